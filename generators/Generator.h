#pragma once
// Generator_c: base of the four sound generators a voice layer can hold (the
// analog oscillator, the loop sampler, the time sampler and the wavetable
// generator). It adds to Part_c what they share: the render protocol the
// voice calls once per piece, the three ways a generator treats the signal
// of the layer before it (ignore it, let it scale the playback rate, let it
// scale the output), the five detuned copies of the Spread parameter, and the
// conversion of a key and the pitch parameters into a frequency through the
// tuning table.
//
// How a voice binds and drives a generator:
//   - set-up, once: AttachVoice (shell, the shell's per-copy frame bit
//     sets), then SetControlStreams with the layer's amplitude, pitch and
//     auxiliary streams (one float per 8 frames, at least 34 floats: a
//     256-frame piece plus two spare), then the generator's own binding
//     (edge table, sample or wave part); the shell's module row then
//     attaches the tuning table and the parameter set, and the output bus
//     arrives as patch link A, the input bus (the previous layer's output)
//     as bus A.
//   - every piece: SetMonoOutput on the first generator of a layer pair and
//     SetInputMode on the second (modes kNoInput, kRateMod, kAmpMod), then
//     Render (frames <= 256) on each layer that is switched on, after the
//     streams hold the piece's values and the output bus has begun its block.
//   - note start: Activate, then NoteOn through the voice's group.
// Render reports true when the generator has nothing more to play for the
// note; only generators built with mayFinish ever do.
//
// Audio thread only, except set-up and Recalculate (a request that Render
// takes at its start, Part.h). Per-frame loops live in the concrete
// generators as kernels chosen once per piece (input mode and layout as
// template parameters); the virtual render slots are called once per copy.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "framework/DspUtil.h"
#include "framework/Part.h"

class ShellLink_c;
class FrameBitSets;

class Generator_c : public Part_c {
 public:
  // How the signal on bus A is used.
  enum InputMode : int32_t {
    kNoInput = 0,
    kRateMod = 1,  // scales the playback rate (frequency modulation)
    kAmpMod = 2,   // scales the output (amplitude modulation)
  };
  static constexpr int32_t kCopies = 5;
  // Largest piece a voice renders; the control streams hold one value per
  // 8 frames of it plus two spare.
  static constexpr int32_t kMaxFrames = 256;
  static constexpr int32_t kStreamValues = kMaxFrames / 8 + 2;
  // Spread amounts at or below this render one copy.
  static constexpr float kSpreadThreshold = 0.001f;

  explicit Generator_c(bool mayFinish);
  ~Generator_c() override;

  virtual void AttachVoice(ShellLink_c* shell, FrameBitSets* frameTable);
  virtual void SetInputMode(int32_t mode);
  virtual void SetMonoOutput(int32_t mode);
  // One piece of the current note into patch link A; true when finished.
  virtual bool Render(int32_t frames);
  // Render as a Kind object's own, its render slots called by name: for a
  // voice that holds the generator as a Kind (not a further derived one). A
  // call through the generator's function table reads the generator's first
  // line, which its piece has no other use for.
  template <class Kind>
  bool RenderAs(int32_t frames) {
    static_assert(std::is_base_of_v<Generator_c, Kind>);
    Kind& self = static_cast<Kind&>(*this);
    return RenderWith(
        frames, [&self](int32_t f, float spread) { return self.Kind::RenderSpread(f, spread); },
        [&self](int32_t f) { return self.Kind::RenderCopy(f, 0); });
  }
  virtual bool RenderSpread(int32_t frames, float spread);
  virtual bool RenderCopy(int32_t frames, int32_t copy);
  virtual bool RenderPlain(int32_t frames, int32_t copy);
  virtual bool RenderAmpMod(int32_t frames, int32_t copy);
  virtual bool RenderRateMod(int32_t frames, int32_t copy);
  void StartNote(int32_t set, Note_c note, bool flag) override;

  // The layer's control streams (null: not bound). The pitch stream is in
  // units of 48 semitones. Anything a generator learnt about the streams
  // bound before is forgotten (ControlStreamsRebound).
  void SetControlStreams(const float* amplitude, const float* pitch, const float* auxiliary);

  // Pitch helpers; each index names a parameter of the current set, -1 none.
  int32_t NoteNumber(int32_t key, int32_t trackIndex, int32_t octaveIndex, int32_t semitoneIndex);
  float NoteFrequency(int32_t key, int32_t trackIndex, int32_t octaveIndex, int32_t semitoneIndex, int32_t centIndex);

  bool GetMayFinish() const { return mayFinish_; }
  int32_t GetInputMode() const { return inputMode_; }
  // One of the three modes the voice sets; any other renders nothing.
  bool HasKnownInputMode() const { return inputMode_ >= kNoInput && inputMode_ <= kAmpMod; }
  int32_t GetMonoOutput() const { return monoOutput_; }
  float GetSpreadAmount() const { return spread_; }
  float GetPitchFactor() const { return pitchFactor_; }
  FrameBitSets* GetFrameTable() const { return frameTable_; }

  // Detuning of copy i in the base order (copy 0 is 1.0).
  static float SpreadFactor(int32_t copy, float spread);

  // Stream values and input samples pass dsp::ClampSample on their way in
  // (NaN as 0, runaway values at the shared limit); pitch values also keep
  // to -1..1, where the octave curve is monotonic.
  static float ClampPitch(float x) { return dsp::ClampFinite(x, -1.0f, 1.0f, 0.0f); }
  // The rate factor the time sampler and the wavetable generator take from
  // the previous layer: 0.0001..2, NaN as the smallest.
  static float ClampRateFactor(float x) {
    return std::clamp(dsp::ClampSample(x), kMinRateFactor, kMaxRateFactor);
  }
  static constexpr float kMinRateFactor = 0.0001f;
  static constexpr float kMaxRateFactor = 2.0f;

 protected:
  // Called by SetControlStreams after the new streams are bound.
  virtual void ControlStreamsRebound() {}
  // Render's steps, with the spread and single-copy renders given.
  template <class Spread, class Single>
  bool RenderWith(int32_t frames, Spread spread, Single single) {
    // The whole piece, every copy included, runs on one derived set.
    ApplyRecalculateRequest();
    // The streams hold one piece; a longer request would read past them.
    frames = std::clamp(frames, 0, kMaxFrames);
    bool finished;
    if (spread_ > kSpreadThreshold) {
      finished = spread(frames, spread_);
    } else {
      pitchFactor_ = 1.0f;
      finished = single(frames);
    }
    return finished && mayFinish_;
  }

  // The mono output of patch link A, opened for adding; null when there is
  // no bus or it refuses a mono write. Close with CloseMonoOutput.
  float* OpenMonoOutput();
  void CloseMonoOutput();
  // The mono input of bus A without down-mixing; null when there is none.
  const float* OpenMonoInput();
  // The input of this render by the input mode: bus A, else fallback. The
  // mode to render in: kNoInput when there is no input to read (an input bus
  // that is not mono counts as none), or for a mode the voice never sets.
  // Most generators run without an input: that answer comes in line, where
  // every piece of every voice asks.
  int32_t OpenInputForMode(const float** input, const float* fallback = nullptr) {
    if (inputMode_ != kRateMod && inputMode_ != kAmpMod) {
      *input = nullptr;
      return kNoInput;
    }
    return OpenModulationInput(input, fallback);
  }
  // The set-up protocol of every generator's parameters: the set to define
  // (set 0), or null when the shared set is defined already.
  Parameter_c* BeginDefinitions(ParaSet_c** shared, int32_t sets, int32_t count);
  // Parameters 0..4 of the samplers and the wavetable generator: "Version",
  // "On/Off", "Octave" (-3..3), "Semitone" and "Cent".
  static void DefineVersionAndPitch(Parameter_c* p);
  // OpenInputForMode in a modulation mode.
  int32_t OpenModulationInput(const float** input, const float* fallback);

  // What a piece reads sits together at the end, next to the fields of the
  // concrete generator that follow: 32 voices' generators do not stay in the
  // first-level cache between two pieces of one voice.
  FrameBitSets* frameTable_ = nullptr;
  const float* ampStream_ = nullptr;
  const float* pitchStream_ = nullptr;
  const float* auxStream_ = nullptr;
  int32_t inputMode_ = kNoInput;
  int32_t monoOutput_ = 0;
  float spread_ = 0.0f;
  float pitchFactor_ = 1.0f;
  bool mayFinish_;
};
