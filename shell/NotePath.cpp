// The note path from an instrument to the voices and the choke around it.
// Audio thread, inside the block (the instrument holds its render locks).
#include "shell/NotePath.h"

#include <algorithm>

#include "shell/ChokeRule.h"
#include "shell/EditorNotices.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/MidiRouter.h"
#include "shell/PolyNoteTable.h"
#include "shell/SynGloIns.h"
#include "shell/VoiceTable.h"

// Clamps the instrument index to a present slot and returns -1 when there are no instruments, the
// slot is empty or it is muted. It then asks the note table for a voice; takenOver comes back set
// when an existing voice was taken over, and it becomes StartVoice's legato request.
int32_t NotePath::NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  const InstrumentSlots& instruments = parts_.instruments;
  if (instruments.Count() <= 0) return -1;
  const int32_t n = instruments.Clamp(instrument);
  Instrument_c* owner = instruments.Get(n);
  if (owner == nullptr || parts_.settings.GetInt(n, SynGloIns_c::kMute) != 0) return -1;
  bool takenOver = false;
  const int32_t voice = parts_.notes.Allocate(n, owner, owner->GetPolyphony(), note, takenOver);
  if (voice < 0) return -1;
  UpdateNotesOn(n);
  parts_.notices.Note(note);
  // Clamped to 0..15 so it can index the owner's per-channel last note.
  const int32_t channel = std::clamp(note.channel, 0, 15);
  // The voice's glide starts from the channel's last note; the first note
  // glides from itself.
  if (owner->GetChannelLastNote(channel) == -1) owner->SetChannelLastNote(channel, note.key);
  StartVoice(n, voice, takenOver, played);
  // This runs only after StartVoice, so the voice started above still sees the previous key as its
  // glide origin.
  owner->SetChannelLastNote(channel, note.key);
  return voice;
}

// The voice starts from the note the table stored for its slot, not from the argument. The
// argument note only sets the zone gain, and nothing starts when the slot holds no note.
void NotePath::StartVoice(int32_t instrument, int32_t voice, bool legatoRequest, const NoteC_c& note) {
  const InstrumentSlots& instruments = parts_.instruments;
  if (instruments.Count() <= 0) return;
  const int32_t n = instruments.Clamp(instrument);
  Instrument_c* owner = instruments.Get(n);
  NoteC_c stored;
  if (owner == nullptr || !parts_.notes.GetSlotNote(voice, stored)) return;
  // The played note decides the zone gain; with one instrument no zone overlaps.
  if (instruments.Count() > 1) parts_.voices.SetLayerGain(voice, parts_.midi.GetLayerGain(n, note));
  // Legato needs polyphony below 2, legato switched on and a taken-over voice. The raw request is
  // still passed to the voice.
  const bool legato = owner->GetPolyphony() < 2 && owner->IsLegato() && legatoRequest;
  if (ShellVoice_c* tone = parts_.voices.Get(voice)) tone->StartVoice(n, stored, legatoRequest, legato);
}

void NotePath::NoteOff(int32_t instrument, const NoteC_c& note) {
  const InstrumentSlots& instruments = parts_.instruments;
  if (instruments.Count() <= 0) return;
  const int32_t n = instruments.Clamp(instrument);
  if (instruments.Get(n) == nullptr) return;
  // The editor is told of the release as the same key with velocity 0.
  parts_.notices.Note(NoteC_c(note.key, 0, note.channel));
  const int32_t voice = parts_.notes.ReleaseNote(n, note);
  if (voice < 0) return;
  UpdateNotesOn(n);
  if (ShellVoice_c* tone = parts_.voices.Get(voice)) tone->NoteOff(n, note);
}

void NotePath::TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  const InstrumentSlots& instruments = parts_.instruments;
  if (instruments.Count() <= 0) return;
  const int32_t n = instruments.Clamp(instrument);
  SynGloIns_c& settings = parts_.settings;
  const int32_t mode = settings.GetInt(n, SynGloIns_c::kChoke);
  // Self-choking modes kill the instrument's own voices before the new note, so the new note
  // survives. Other modes sound the note first, then AfterNote picks which instruments to choke
  // from their modes.
  if (ChokeRule::ChokesSelfFirst(mode)) {
    ChokeInstrument(n);
    NoteOn(n, note, played);
    return;
  }
  NoteOn(n, note, played);
  ChokeRule::AfterNote(
      n, mode, instruments.Count(), [&settings](int32_t j) { return settings.GetInt(j, SynGloIns_c::kChoke); },
      [this](int32_t j) { ChokeInstrument(j); });
}

void NotePath::ChokeInstrument(int32_t instrument) {
  for (int32_t v = 0; v < parts_.voiceCount; ++v) {
    const VoiceSlot* slot = parts_.notes.GetSlot(v);
    // Free and already killed voices are skipped, so no voice is killed twice.
    if (slot != nullptr && slot->instrument == instrument && slot->state != kVoiceFree && slot->state != kVoiceKilled) {
      parts_.driver.KillVoice(v);
    }
  }
}

void NotePath::UpdateNotesOn(int32_t instrument) {
  // This method does not clamp the index: one outside the instruments is ignored.
  if (instrument < 0 || instrument >= parts_.instruments.Count()) return;
  Instrument_c* owner = parts_.instruments.Get(instrument);
  if (owner == nullptr) return;
  parts_.settings.SetInt(instrument, SynGloIns_c::kNotesOn, owner->GetSoundingVoices());
  RefreshActivityIndicator(instrument);
}

void NotePath::ReleaseHeldNote(int32_t instrument, const NoteC_c& note) {
  // The release comes first; the instrument forgets the key only after its voice is let go.
  NoteOff(instrument, note);
  if (Instrument_c* held = parts_.instruments.Get(instrument)) held->ClearKey(note);
}
