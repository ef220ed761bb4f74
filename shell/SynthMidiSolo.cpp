// Mute, solo and choke of the instruments (the switches and the solo rule
// are SoloMuteSwitches').
// Solo and mute changes come from whatever thread changed the setting and
// touch only settings; choking runs on the audio thread inside the block
// (which instruments a note silences is ChokeRule's).
#include "shell/ChokeRule.h"
#include "shell/PolyNoteTable.h"
#include "shell/Synth.h"

void Synth::ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) {
  if (!gate_.CanProcess()) return;
  if (soloMute_.Apply(instrument, soloChanged, first, last, alternate)) RefreshEditor();
}

void Synth::ChokeInstrument(int32_t instrument) {
  for (int32_t v = 0; v < config_.voices; ++v) {
    const VoiceSlot* slot = polyNoteTable_.GetSlot(v);
    if (slot != nullptr && slot->instrument == instrument && slot->state != kVoiceFree && slot->state != kVoiceKilled) {
      voiceDriver_.KillVoice(v);
    }
  }
}

void Synth::TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  if (config_.instruments <= 0) return;
  const int32_t n = ClampInstrument(instrument);
  const int32_t mode = synGloIns_.GetInt(n, SynGloIns_c::kChoke);
  if (ChokeRule::ChokesSelfFirst(mode)) {
    ChokeInstrument(n);
    NoteOn(n, note, played);
    return;
  }
  NoteOn(n, note, played);
  ChokeRule::AfterNote(
      n, mode, config_.instruments, [this](int32_t j) { return synGloIns_.GetInt(j, SynGloIns_c::kChoke); },
      [this](int32_t j) { ChokeInstrument(j); });
}
