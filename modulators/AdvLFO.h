#pragma once
// AdvLFO_c: the voice's LFO. It embeds an LFOSimp_c (the wave) and an EnvDAD_c
// (delay, fade-in, optional fade-out) bound to outputs of its own, and
// publishes their product as one chain of straight segments: a segment ends
// at the next event of either, and between events the product is followed
// as a straight line.
//
// Its parameters are copied (as normalised values) into the embedded parts on
// every change: 2, 3, 4, 5, 10 to the wave's 2, 3, 4, 5, 10 and 6, 7, 8 to the
// fade's delay, attack and decay. "S0 On/Off" and "KeyTrack" are for the voice.
//
// Output: -1..1 through the modulator output protocol (Modulator.h). The
// embedded parts advance only at events: CatchUp moves them by the ticks the
// user has consumed since the last event. Rate modulation by the voice, at
// most once per block: ChangeRate (catch-up, the wave's ChangeRate, then
// UpdateOutputSegment). Sample rate and tempo reach the embedded parts
// through this part.

#include <cstdint>

#include "modulators/EnvDAD.h"
#include "modulators/LFOSimp.h"

class AdvLFO_c : public Modulator_c {
 public:
  enum Parameter : int32_t {
    // 0..5 and 10 are the wave's own parameters under the same numbers.
    kVersion = LFOSimp_c::kVersion,
    kOnOff = LFOSimp_c::kOnOff,
    kWaveform = LFOSimp_c::kWaveform,
    kFrequency = LFOSimp_c::kFrequency,
    kSync = LFOSimp_c::kSync,
    kNoteValue = LFOSimp_c::kNoteValue,
    kDelay = 6,
    kAttack = 7,
    kDecay = 8,
    // 9 is not defined.
    kSymmetry = LFOSimp_c::kSymmetry,
    kPhase = 11,
    kKeyTrack = 12,
    kCount = 13,
  };

  static constexpr char kNoteEntries[] =
      " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
      "1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

  AdvLFO_c();
  ~AdvLFO_c() override = default;

  int32_t GetTypeId() override;
  // Also gives the embedded parts sets of their own, filled from this one.
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void SetSampleRate(float rate) override;
  void SetTempo(float bpm) override;
  void ParameterChanged(int32_t set, int32_t index) override;
  // Starts wave and fade; the wave starts at "Phase" (noise at random).
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  void NextSegment() override;

  // The combined segment from the embedded outputs, written to the outputs.
  void UpdateOutputSegment();
  // Moves both embedded parts by the ticks consumed since the last event.
  void CatchUp();
  // Rate modulation mid-segment (see the top of this file).
  void ChangeRate(float rateOffset);
  // For an LFO that runs on a phase kept outside the note: the wave restarts
  // at that phase and the fade stays open (no delay, no fade-in).
  void RunFreeAt(float phase);

  LFOSimp_c& GetLfo() { return lfo_; }
  EnvDAD_c& GetFade() { return fade_; }
  int32_t GetCombinedTicks() const { return combinedTicks_; }

 private:
  void CopyToEmbedded(int32_t set, int32_t index);
  // The wave's rate offset made this part's.
  void PassRateOffset();

  LFOSimp_c lfo_;
  EnvDAD_c fade_;
  float lfoValue_ = 0.0f;
  float lfoIncrement_ = 0.0f;
  int32_t lfoTicks_ = 0;
  float fadeValue_ = 0.0f;
  float fadeIncrement_ = 0.0f;
  int32_t fadeTicks_ = 0;
  int32_t combinedTicks_ = 0;
};
