#pragma once
// SweepLfo_c: the triangle LFO that sweeps an insert effect (phaser, filter
// effect): an embedded LFOSimp_c bound to outputs of its own, advanced once
// per 8-frame control tick from the effect's block.
//
// Blocks need not be whole ticks. A tick cut short by the end of a block
// counts its missing frames; once more than a whole tick has been given
// away that way, one advance is taken back, so the sweep keeps its rate on
// average whatever the block sizes.
//
// The product registers the LFO as a module row of its own (its parameter
// sets then follow the effect's, so its set index is the effect's), which
// also gives it the sample rate; the effect sets its wave, rate and note
// value through its parameters. The effect also passes its own sample rate
// on, so a sweep runs at the right speed before the row is bound.

#include <cstdint>

#include "framework/DspUtil.h"
#include "framework/NoteValue.h"
#include "modulators/LFOSimp.h"

class SweepLfo_c {
 public:
  static constexpr int32_t kTickFrames = 8;

  SweepLfo_c() {
    lfo_.InitSegmentTables();
    lfo_.BindOutputs(&value_, &increment_, &ticks_);
  }
  SweepLfo_c(const SweepLfo_c&) = delete;
  SweepLfo_c& operator=(const SweepLfo_c&) = delete;

  // The triangle wave, restarted at phase 0 with the fixed note (key 60,
  // velocity 100), both in the given set; nothing for a negative set.
  void Restart(int32_t set) {
    if (set < 0) return;
    lfo_.SetText(set, LFOSimp_c::kWaveform, "Triang");
    lfo_.NoteOn(set, Note_c(60, 100), false, false);
  }

  // Free rate in 1/100 Hz and note value (kNoteValueOff: free) of a set;
  // the LFO clamps both to its own ranges.
  void SetRate(int32_t set, int32_t centiHz, SyncNoteValue note) {
    lfo_.SetInt(set, LFOSimp_c::kFrequency, centiHz);
    lfo_.SetInt(set, LFOSimp_c::kNoteValue, note);
  }

  // One control tick at a block position where `remaining` frames of the
  // block are left; returns the LFO value (-1..1) after it.
  float Tick(int32_t remaining) {
    --ticks_;
    value_ += increment_;
    if (remaining < kTickFrames) partialTicks_ += kTickFrames - remaining;
    if (partialTicks_ > kTickFrames) {
      value_ -= increment_;
      ++ticks_;
      partialTicks_ -= kTickFrames;
    }
    // Once per segment, never per frame: the qualified call needs no lookup.
    if (ticks_ <= 0) lfo_.LFOSimp_c::NextSegment();
    return dsp::ClampFinite(value_, -1.0f, 1.0f, 0.0f);
  }

  LFOSimp_c& Lfo() { return lfo_; }
  float Value() const { return value_; }
  float Increment() const { return increment_; }
  int32_t Ticks() const { return ticks_; }
  int32_t PartialTicks() const { return partialTicks_; }

 private:
  LFOSimp_c lfo_;
  float value_ = 0.0f;
  float increment_ = 0.0f;
  int32_t ticks_ = 0;
  int32_t partialTicks_ = 0;
};
