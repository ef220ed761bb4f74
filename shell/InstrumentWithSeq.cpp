#include "shell/InstrumentWithSeq.h"

#include "shell/StepSeqShell.h"

namespace {
// The note that binds a module to its set; its key and velocity mean nothing.
const Note_c kBindingNote(60, 100);
}  // namespace

InstrumentWithSeq_c::InstrumentWithSeq_c(int32_t outputChannels)
    : Instrument_c(outputChannels), stepSeq_(this, kSequencerSteps, &stepValue_), chordMem_(this) {
  // The arpeggiator keeps time while nothing sounds and no event comes.
  alwaysProcess_ = true;
}

InstrumentWithSeq_c::~InstrumentWithSeq_c() = default;

void InstrumentWithSeq_c::Reset() {
  stepSeq_.Reset();
  Part_c::Reset();
}

void InstrumentWithSeq_c::Setup(const InstrumentShell& shell, int32_t index, int32_t maxPolyphony, bool directStart) {
  Instrument_c::Setup(shell, index, maxPolyphony, directStart);
  if (!shell.Bound()) return;
  stepSeq_.SetSynth(shell.seq);
  stepSeq_.StartNote(index, kBindingNote, false);
  chordMem_.StartNote(index, kBindingNote, false);
}

void InstrumentWithSeq_c::StopTakingEvents() {
  // The caller may be a loading thread: the sounding notes are the audio
  // thread's, which ends them before it renders again.
  stepSeq_.RequestStop();
  Instrument_c::StopTakingEvents();
}

float InstrumentWithSeq_c::GetStepSyncOffset(bool earlier, int32_t resolution) {
  return stepSeq_.GetStepSyncOffset(earlier, resolution);
}

void InstrumentWithSeq_c::ReleaseSustainedNotes(int32_t /*channel*/) {
  const int32_t n = heldCount_;
  heldCount_ = 0;
  for (int32_t i = 0; i < n; ++i) {
    const NoteC_c held(held_[i].key, held_[i].velocity, held_[i].channel);
    bool start = true;
    NoteC_c off;
    while (chordMem_.NextChordNoteOff(start, held, off)) stepSeq_.NoteOffIn(off);
  }
}

void InstrumentWithSeq_c::AllNotesOff(int32_t channel) {
  stepSeq_.ClearHeldNotes();
  Instrument_c::AllNotesOff(channel);
}

void InstrumentWithSeq_c::RenderFrames(int32_t frames) {
  stepSeq_.Render(frames);
}

void InstrumentWithSeq_c::NoteOn(const NoteC_c& note) {
  if (!shell_.Bound()) return;
  if (shell_.seq.clock != nullptr) {
    const StepSeqHostTiming timing = shell_.seq.clock->GetHostTiming();
    if (timing.tempoValid) stepSeq_.SetTempo(timing.tempo);
    // The key comes this far into the block, so this far past the bar position.
    if (timing.positionValid) {
      stepSeq_.AlignToPosition(static_cast<float>(static_cast<int64_t>(timing.positionInBar) + frameOffset_));
    } else {
      // A correction worked out at a key while the transport played belongs
      // to that moment; a pattern starting now without a grid keeps none.
      stepSeq_.ClearSyncOffset();
    }
  }
  if (chordMem_.GetMode() == ChordMem_c::kModeLearn) chordMem_.LearnNote(note);
  bool start = true;
  NoteC_c chordNote;
  while (chordMem_.NextChordNoteOn(start, note, chordNote)) stepSeq_.NoteIn(chordNote, note);
}

void InstrumentWithSeq_c::NoteOff(const NoteC_c& note) {
  if (IsSustainDown(note.channel) && HoldNoteOff(note)) return;
  bool start = true;
  NoteC_c off;
  while (chordMem_.NextChordNoteOff(start, note, off)) stepSeq_.NoteOffIn(off);
}
