#pragma once
// VariatorBase_c: base of every module that turns audio into audio. The
// per-voice processors derive from VariatorTone_c, the insert effects of an
// instrument from VariatorInst_c; both derive from this class.
//
// Binding a processor to buses
// - Input: the bus bound as its first bus link (bus A). The shell's module
//   table sets it for a whole row (ModuleTable_c::ConnectRowInput, which calls
//   Part_c::SetBusA); GetInputBus() reads it.
// - Output: the bus bound as its first routing pointer (patch link A), given by
//   the in-voice patch bay (AudioPatchBay_c routes, which call
//   Part_c::SetPatchLinks or Part_c::SetPatchLinksForSet); GetOutputBus()
//   reads it. A processor with two outputs (the stereo panner) also writes
//   patch link B (GetSecondOutputBus()).
// - The constructor sets route-on-note: a processor that has no routing
//   pointers yet when its first note starts asks the shell for the route of
//   the note's set (Part_c::StartNote -> ShellLink_c::RouteStartingPart).
//
// Rendering
// - Process(frames) renders one piece of at most kMaxFrames frames from the
//   input bus into the output bus. A voice calls Process of its processors
//   directly, piece by piece; it never calls Run.
// - An instrument calls Run(on, frames) of each insert effect once per piece,
//   with on = whether signal reaches the effect. Run keeps the effect sounding
//   for TailSeconds() after its input stops, and asks for a reset
//   (RequestReset) when an effect comes back on after its tail ran out. An
//   effect with memory takes the request with TakeResetRequest() at the start
//   of its next Process and clears its memory then; most processors ignore it.
// - RunFromInput(frames) is Run with on = the input bus was written in this
//   piece; Bypass(frames) adds the input unprocessed into the output.
//
// Writing output
// Processors add their output into the output bus, so several of them can
// share one bus (Part_c::MixSample). The replacing twins of the insert effects
// overwrite it instead (ReplacingTwin in VariatorInst.h). The virtual
// MixSample and StoreSample stay for callers outside sample loops; per-frame
// loops never call them. Write a kernel as a template on an output policy
// (variator::MixOut or variator::StoreOut) and choose the policy once per block
// with ForOutputPolicy, which follows StoresOutput().
//
// Control streams: the voice hands its processors arrays of one value per
// kStepFrames frames; coefficients that follow them are recomputed once per
// step, never per frame.
//
// Audio thread only, except set-up (binding, parameters) before audio runs.

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "framework/Part.h"
#include "shell/InBuffer2.h"

namespace variator {

// Adds the value at the cursor and advances it (what Part_c::MixSample does).
struct MixOut {
  static void Put(float*& cursor, float value) { *cursor++ += value; }
  // Four samples at once, each as Put would.
  static void Put4(float*& cursor, __m128 values) {
    _mm_storeu_ps(cursor, _mm_add_ps(_mm_loadu_ps(cursor), values));
    cursor += 4;
  }
};

// Overwrites the sample at the cursor and advances it (Part_c::StoreSample).
struct StoreOut {
  static void Put(float*& cursor, float value) { *cursor++ = value; }
  static void Put4(float*& cursor, __m128 values) {
    _mm_storeu_ps(cursor, values);
    cursor += 4;
  }
};

}  // namespace variator

class VariatorBase_c : public Part_c {
 public:
  // Frames per control-stream value.
  static constexpr int32_t kStepFrames = 8;
  // Largest piece a processor renders at once (the control streams hold one
  // value per step of it).
  static constexpr int32_t kMaxFrames = InBuffer2_c::kMaxPiece;
  // Release tail of every processor without a rule of its own.
  static constexpr float kDefaultTailSeconds = 0.1f;

  VariatorBase_c();
  ~VariatorBase_c() override;

  // The gate call of an insert effect; returns whether it still sounds.
  virtual bool Run(bool on, int32_t frames);
  // One piece from the input bus into the output bus; empty here.
  virtual void Process(int32_t frames);
  virtual void RunFromInput(int32_t frames);
  virtual void Bypass(int32_t frames);
  // Stored only; no processor reads it.
  virtual void SetMode(int32_t mode);
  virtual float TailSeconds();
  virtual void RequestReset();

  InBuffer2_c* GetInputBus() const { return busA_; }
  InBuffer2_c* GetOutputBus() const { return patchLinkA_; }
  InBuffer2_c* GetSecondOutputBus() const { return patchLinkB_; }
  bool IsRunning() const { return running_; }
  int32_t GetTailFrames() const { return tailFrames_; }
  int32_t GetMode() const { return mode_; }
  bool IsResetRequested() const { return resetRequest_; }
  // True in replacing twins: output overwrites what the bus holds.
  bool StoresOutput() const { return storesOutput_; }

  // Calls fn(variator::StoreOut{}) in a replacing twin, fn(variator::MixOut{})
  // otherwise: the once-per-block choice of a kernel's output policy.
  template <class Fn>
  void ForOutputPolicy(Fn&& fn) const {
    if (storesOutput_)
      fn(variator::StoreOut{});
    else
      fn(variator::MixOut{});
  }

  // frames held to 0..kMaxFrames: what a kernel may render of one call.
  static int32_t PieceFrames(int32_t frames) { return std::clamp(frames, 0, kMaxFrames); }
  // 4, 8, .. kMaxFrames frames, told by one compare: frames - 4 rotated so
  // that a remainder lands in the top bits. The voice's pieces nearly always
  // are, and the modules' in-line pieces take nothing else: a caller running
  // several of them asks once (their ProcessWhole).
  static bool WholeGroups(int32_t frames) {
    static_assert(kMaxFrames % 4 == 0);
    return std::rotr(static_cast<uint32_t>(frames) - 4u, 2) <= static_cast<uint32_t>(kMaxFrames - 4) / 4;
  }

 protected:
  // The pending reset request, cleared on reading.
  bool TakeResetRequest() {
    const bool pending = resetRequest_;
    resetRequest_ = false;
    return pending;
  }
  // TailSeconds() x sample rate, truncated toward zero and held to int32.
  int32_t TailFramesNow();

  bool resetRequest_ = false;
  bool running_ = false;
  int32_t tailFrames_ = 0;
  int32_t mode_ = 0;
  // Set once by a replacing twin's constructor.
  bool storesOutput_ = false;
};
