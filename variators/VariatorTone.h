#pragma once
// VariatorTone_c: base of the processors that live inside a voice (amplifier,
// filters, saturation, panners). They recalculate their coefficients at every
// note start and end in a gain/pan output stage fed by the voice's control
// streams (one value per 8 frames, arrays the voice owns and binds once).
//
// The voice renders them by calling Process directly for every piece; how a
// processor is bound to its buses is told in VariatorBase.h.
//
// Control-stream values are outside the processor's control (modulation can
// drive them anywhere): every value read from a stream is held to a bound
// before it reaches a coefficient (variator::StreamGain, variator::SmoothPan
// and the processors' own clamps), so no stream value can make state
// non-finite.

#include <cstdint>

#include "framework/DspUtil.h"
#include "variators/VariatorBase.h"

namespace variator {

// Gains taken from a stream are held to +-40 dB: far above any level a voice
// sets, low enough that a runaway stream cannot overflow a bus.
inline constexpr float kStreamGainLimit = 100.0f;

inline float StreamGain(float g) {
  return dsp::ClampFinite(g, -kStreamGainLimit, kStreamGainLimit, 0.0f);
}

// The stereo position follows its stream through a one-pole smoother (0.75 per
// 8 frames) and stays inside 0..2 without touching either end, so neither
// side is ever silenced completely; a position that is not a number goes left.
inline float SmoothPan(float state, float pan) {
  constexpr float kLow = 0.00001f;
  constexpr float kHigh = 1.99999f;
  const float s = (pan + 1.0f) * 0.25f + state * 0.75f;
  return dsp::ClampFinite(s, kLow, kHigh, kLow);
}

// End of the control step that starts at frame `start` of a piece of `frames`.
inline int32_t StepEnd(int32_t start, int32_t frames) {
  const int32_t end = start + VariatorBase_c::kStepFrames;
  return end < frames ? end : frames;
}

// The gain/pan output stage: per step the gain heads for the next stream
// value in a linear ramp of 8 frames and the position follows its stream
// (SmoothPan); left gets (2 - pan) x gain, right pan x gain. For mono
// content pass the same input twice. gain and pan carry over between blocks.
template <class Out>
void GainPanKernel(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                   const float* gainStream, const float* panStream, float& gain, float& pan) {
  float g = gain;
  float p = pan;
  for (int32_t start = 0, step = 0; start < frames; start += VariatorBase_c::kStepFrames, ++step) {
    p = SmoothPan(p, panStream[step]);
    const float increment = (StreamGain(gainStream[step]) - g) * 0.125f;
    const float leftPan = 2.0f - p;
    const int32_t end = StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      g += increment;
      Out::Put(outLeft, leftPan * dsp::ClampSample(inLeft[i]) * g);
      Out::Put(outRight, p * dsp::ClampSample(inRight[i]) * g);
    }
  }
  gain = g;
  pan = p;
}

}  // namespace variator

class VariatorTone_c : public VariatorBase_c {
 public:
  VariatorTone_c() = default;
  ~VariatorTone_c() override = default;

  // Part_c::StartNote, then the coefficients derived at once (a note starts
  // on the audio thread). Part_c::NoteOn ends here, so a note start derives
  // once.
  void StartNote(int32_t set, Note_c note, bool flag) override;

  // Output stage of a processor that keeps its own gain and pan streams;
  // empty here.
  virtual void MixOutput(int32_t frames);
  // Mono input (no down-mix) into the stereo output: the gain ramps linearly
  // to each stream value over 8 frames, the position follows its stream
  // (SmoothPan); left gets (2 - pan) x gain, right pan x gain. gainState and
  // panState carry the ramp and the position from block to block.
  virtual void MixGainPan(int32_t frames, const float* gainStream, const float* panStream, float* gainState,
                          float* panState);
};
