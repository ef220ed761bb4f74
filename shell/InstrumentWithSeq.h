// InstrumentWithSeq_c: an instrument with a chord memory and an arpeggiator
// between its MIDI input and its voices.
//
// Key path: the event walk's note-on -> chord memory (one key may become a
// chord) -> arpeggiator, which either passes each note on at once ("Off") or
// plays the held notes as steps in time with the host -> Instrument_c's own
// StartNote / StopNote -> the shell's voices. Between events the instrument
// renders through the arpeggiator, so step notes fall on their exact frames.
// At each note-on the arpeggiator takes the host's tempo and, while the
// transport plays, lines its next pattern start up with the host's bar grid.
//
// Threads: as Instrument_c, everything that sounds runs on the audio thread.
// A loading thread that switches the event input off only asks the
// arpeggiator to stop; the audio thread does it before it renders again.
//
// The instrument also carries the step value, the velocity / 127 of the
// arpeggiator's current step, which voices read by address as a modulation
// source.
#pragma once

#include <cstdint>

#include "shell/ChordMem.h"
#include "shell/Instrument.h"
#include "shell/StepSeq.h"

class InstrumentWithSeq_c : public Instrument_c {
 public:
  // The most steps a pattern of this instrument offers.
  static constexpr int32_t kSequencerSteps = 32;

  explicit InstrumentWithSeq_c(int32_t outputChannels);
  ~InstrumentWithSeq_c() override;

  // The arpeggiator stops (back to step 1) before the group reset.
  void Reset() override;
  // Binds the instrument, then the arpeggiator to the shell's arpeggiator
  // parts (InstrumentShell::seq, null where the shell has none) and both
  // modules to this instrument's set.
  void Setup(const InstrumentShell& shell, int32_t index, int32_t maxPolyphony, bool directStart) override;
  float GetStepSyncOffset(bool earlier, int32_t resolution) override;
  // Every held note-off, of any channel, goes through the chord memory into
  // the arpeggiator.
  void ReleaseSustainedNotes(int32_t channel) override;
  void AllNotesOff(int32_t channel) override;
  void RenderFrames(int32_t frames) override;
  void NoteOff(const NoteC_c& note) override;
  void NoteOn(const NoteC_c& note) override;

  StepSeq_c& GetStepSeq() { return stepSeq_; }
  ChordMem_c& GetChordMem() { return chordMem_; }
  // The step value; voices keep the address.
  const float* GetStepValuePtr() const override { return &stepValue_; }
  float GetStepValue() const { return stepValue_; }

 protected:
  void StopTakingEvents() override;

 private:
  float stepValue_ = 0.0f;
  StepSeq_c stepSeq_;
  // Destroyed before the arpeggiator, as it was made after it.
  ChordMem_c chordMem_;
};
