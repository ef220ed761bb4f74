#pragma once
// Pan_c: divides a voice bus between two output buses (patch links A and B)
// by a pan value the voice streams in (-1..1, one per 8 frames): B gets
// (p + 1) / 2, A the rest, a linear law that never silences either side
// completely. Mono content stays mono in both outputs, stereo content keeps
// its channels. Its parameters ("S0 On/Off", "Pan") are the voice's to read:
// the voice forms the stream from them and their modulation.

#include <cstdint>

#include "shell/ControlStream.h"
#include "variators/VariatorTone.h"

class Pan_c : public VariatorTone_c {
 public:
  static constexpr int32_t kParameterCount = 3;
  enum Index : int32_t { kVersion = 0, kOnOff = 1, kPan = 2 };

  Pan_c() = default;
  ~Pan_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void Process(int32_t frames) override;
  // The base's work, then whether a piece may run (ready_).
  void StartNote(int32_t set, Note_c note, bool flag) override;
  void SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) override;
  void SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) override;

  // Bound once by the voice.
  void SetPanStream(const float* panStream) {
    panStream_ = panStream;
    holdLink_ = {};
    Ready();
  }
  // Where the voice tells whether the bound stream holds one value through
  // a piece: slot of hold (StreamHold), which must lie a whole number of
  // rows after it (null: nowhere).
  void SetStreamHold(const StreamHold* hold, int32_t slot) {
    holdLink_ = HoldLink::To(panStream_, hold, slot);
    Ready();
  }
  // The gains of the last stretch of the last piece (A's is 1 - B's).
  float GetGainA() const { return 1.0f - gainB_; }
  float GetGainB() const { return gainB_; }

 private:
  // The voice's piece: the mono content x of the voice's own bus, outputs
  // that take a mono write as it is, one stream value for the whole piece.
  // False where any of that fails, having changed nothing a general piece
  // would not change alike.
  bool ProcessVoicePiece(int32_t frames, const float* x);
  // Every piece ProcessVoicePiece does not take; out of line, so that the
  // voice's piece keeps a small frame.
  __attribute__((noinline)) void ProcessAny(int32_t frames);
  // One piece of content in that layout into both outputs (buses given).
  void ProcessMono(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB);
  void ProcessStereo(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB);
  // Calls stretch(start, frames, gainA, gainB) for each run of steps with one
  // stream value, in order.
  template <class Stretch>
  void ForEachStretch(int32_t frames, const Stretch& stretch);

  // ready_ and readyRows_ anew from what they stand for.
  void Ready() {
    ready_ = panStream_ && currentParameters_ && patchLinkA_ && patchLinkB_;
    readyRows_ = ready_ ? holdLink_.rows : 0;
  }

  const float* panStream_ = nullptr;
  // A stream, a note's parameters and both outputs: what every piece needs,
  // told where any of them changes. A piece reads it next to the stream
  // pointer instead of the base's parameter pointer, which lies on another
  // line of the object.
  bool ready_ = false;
  // In ready_'s padding: the voice's piece reads it with the stream pointer.
  HoldLink holdLink_;
  // holdLink_.rows where ready_, else 0: a piece whose stream the hold
  // speaks for tests one byte for both (the last byte of the padding).
  uint8_t readyRows_ = 0;
  // A's gain is 1 minus this, bit for bit, so only B's is kept: the object
  // keeps its size and every module after it in the voice its place.
  float gainB_ = 0.0f;
};
