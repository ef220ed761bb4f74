// Bulk note work: the full reset that resume and the product's open run, and
// the audio queue's note records (VoiceDriver walks the held notes, the note
// path plays each note-off).
#include "shell/Instrument.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::ResetAllNotes() {
  if (parts_->instrumentTable_) {
    for (int32_t i = 0; i < parts_->config_.instruments; ++i) {
      Instrument_c* instrument = parts_->instrumentTable_[static_cast<size_t>(i)];
      if (instrument == nullptr) break;
      instrument->AllNotesOffAndReset();
    }
  }
  for (int32_t i = 0; i < parts_->config_.effectParts; ++i) {
    Instrument_c* part = Parts().GetEffectPart(i);
    if (part == nullptr) break;
    part->AllNotesOffAndReset();
  }
  parts_->voiceDriver_.ReleaseAllHeldNotes();
  parts_->polyNoteTable_.Reset();
  // Also runs on the audio thread (a system reset): the cancel never waits.
  parts_->queues_.Audio().CancelCodeWithoutLock(AudioQueueCommand::kNote);
  // Host events not yet played belong to the notes just ended.
  parts_->blocks_.ClearPendingMidi();
}

void Synth::HandleAudioRecord(const HoldData_c& record) {
  if (record.code == AudioQueueCommand::kControllerFeedback) {
    if (record.b == -1) {
      parts_->controllers_.SendAllControllerFeedback();
    } else {
      parts_->controllers_.SendControllerFeedback(record.a, record.b);
    }
    return;
  }
  // A record for an instrument that does not exist is skipped, not clamped.
  const int32_t instrument = record.a;
  if (instrument < 0 || instrument >= parts_->config_.instruments) return;
  Instrument_c* target = GetInstrument(instrument);
  if (target == nullptr) return;
  if (record.code == AudioQueueCommand::kNote) {
    target->HandleMidiMessage(record.midi, true);
  } else if (record.code == AudioQueueCommand::kReleaseNotes) {
    parts_->voiceDriver_.ReleaseInstrumentNotes(instrument);
  }
}
