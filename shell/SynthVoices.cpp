// The note path from an instrument to the voices: NoteOn asks the voice table
// for a voice and starts it, NoteOff releases the held one (VoiceDriver frees,
// kills, walks and renders them). "NotesOn" of the instrument follows every
// change.
// Audio thread, inside the block (the instrument holds its render locks).
#include "shell/Instrument.h"
#include "shell/Synth.h"

namespace {

int32_t ClampChannel(int32_t channel) {
  return channel < 0 ? 0 : (channel > 15 ? 15 : channel);
}

}  // namespace

int32_t Synth::NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  if (config_.instruments <= 0) return -1;
  const int32_t n = ClampInstrument(instrument);
  Instrument_c* owner = GetInstrument(n);
  if (owner == nullptr || synGloIns_.GetInt(n, SynGloIns_c::kMute) != 0) return -1;
  bool takenOver = false;
  const int32_t voice = polyNoteTable_.Allocate(n, owner, owner->GetPolyphony(), note, takenOver);
  if (voice < 0) return -1;
  UpdateNotesOn(n);
  notices_.Note(note);
  const int32_t channel = ClampChannel(note.channel);
  // The voice's glide starts from the channel's last note; the first note
  // glides from itself.
  if (owner->GetChannelLastNote(channel) == -1) owner->SetChannelLastNote(channel, note.key);
  StartVoice(n, voice, takenOver, played);
  owner->SetChannelLastNote(channel, note.key);
  return voice;
}

void Synth::StartVoice(int32_t instrument, int32_t voice, bool legatoRequest, const NoteC_c& note) {
  if (config_.instruments <= 0) return;
  const int32_t n = ClampInstrument(instrument);
  Instrument_c* owner = GetInstrument(n);
  NoteC_c stored;
  if (owner == nullptr || !polyNoteTable_.GetSlotNote(voice, stored)) return;
  // The played note decides the zone gain; with one instrument no zone overlaps.
  if (config_.instruments > 1) voiceTable_.SetLayerGain(voice, midi_.GetLayerGain(n, note));
  const bool legato = owner->GetPolyphony() < 2 && owner->IsLegato() && legatoRequest;
  if (ShellVoice_c* tone = GetVoice(voice)) tone->StartVoice(n, stored, legatoRequest, legato);
}

void Synth::NoteOff(int32_t instrument, const NoteC_c& note) {
  if (config_.instruments <= 0) return;
  const int32_t n = ClampInstrument(instrument);
  if (GetInstrument(n) == nullptr) return;
  notices_.Note(NoteC_c(note.key, 0, note.channel));
  const int32_t voice = polyNoteTable_.ReleaseNote(n, note);
  if (voice < 0) return;
  UpdateNotesOn(n);
  if (ShellVoice_c* tone = GetVoice(voice)) tone->NoteOff(n, note);
}

void Synth::UpdateNotesOn(int32_t instrument) {
  if (instrument < 0 || instrument >= config_.instruments) return;
  Instrument_c* owner = GetInstrument(instrument);
  if (owner == nullptr) return;
  synGloIns_.SetInt(instrument, SynGloIns_c::kNotesOn, owner->GetSoundingVoices());
  RefreshActivityIndicator(instrument);
}

ToneInstrument_i* Synth::GetToneInstrument(int32_t instrument) {
  return GetInstrument(instrument);
}

float Synth::GetVelocityCurve() {
  return synGlo_.GetNormalised(0, SynGlo_c::kVelCurve);
}

float Synth::GetBendUpSemitones(int32_t instrument) {
  if (config_.instruments <= 0) return 0.0f;
  return static_cast<float>(synGloIns_.GetInt(ClampInstrument(instrument), SynGloIns_c::kPitchBendUp));
}

float Synth::GetBendDownSemitones(int32_t instrument) {
  if (config_.instruments <= 0) return 0.0f;
  return static_cast<float>(synGloIns_.GetInt(ClampInstrument(instrument), SynGloIns_c::kPitchBendDown));
}
