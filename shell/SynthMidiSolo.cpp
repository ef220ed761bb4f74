// Mute, solo and choke of the instruments (the solo rule is SoloMute's).
// Solo and mute changes come from whatever thread changed the setting and
// touch only settings; choking runs on the audio thread inside the block
// (which instruments a note silences is ChokeRule's).
#include "shell/ChokeRule.h"
#include "shell/PolyNoteTable.h"
#include "shell/Synth.h"

int32_t Synth::GetSolo(int32_t instrument, bool alternate) {
  if (alternate) return GetAlternateSolo(instrument);
  return synGloIns_.GetInt(instrument, SynGloIns_c::kSolo);
}

int32_t Synth::GetMute(int32_t instrument, bool alternate) {
  if (alternate) return GetAlternateMute(instrument);
  return synGloIns_.GetInt(instrument, SynGloIns_c::kMute);
}

void Synth::SetSolo(int32_t instrument, bool alternate, int32_t value) {
  if (alternate) {
    SetAlternateSolo(instrument, value);
  } else {
    synGloIns_.SetInt(instrument, SynGloIns_c::kSolo, value);
  }
}

void Synth::SetMute(int32_t instrument, bool alternate, int32_t value) {
  if (alternate) {
    SetAlternateMute(instrument, value);
  } else {
    synGloIns_.SetInt(instrument, SynGloIns_c::kMute, value);
  }
}

namespace {

// One lane of the Synth's solo and mute switches.
class LaneFlags : public SoloMute::Flags_i {
 public:
  LaneFlags(Synth& synth, bool alternate) : synth_(synth), alternate_(alternate) {}
  int32_t GetSolo(int32_t i) override { return synth_.GetSolo(i, alternate_); }
  int32_t GetMute(int32_t i) override { return synth_.GetMute(i, alternate_); }
  void SetSolo(int32_t i, int32_t value) override { synth_.SetSolo(i, alternate_, value); }
  void SetMute(int32_t i, int32_t value) override { synth_.SetMute(i, alternate_, value); }

 private:
  Synth& synth_;
  const bool alternate_;
};

}  // namespace

void Synth::ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) {
  if (!gate_.CanProcess()) return;
  LaneFlags flags(*this, alternate);
  if (soloMute_.Apply(flags, instrument, soloChanged, first, last, alternate)) RefreshEditor();
}

void Synth::ChokeInstrument(int32_t instrument) {
  for (int32_t v = 0; v < config_.voices; ++v) {
    const VoiceSlot* slot = polyNoteTable_.GetSlot(v);
    if (slot != nullptr && slot->instrument == instrument && slot->state != kVoiceFree && slot->state != kVoiceKilled) {
      KillVoice(v);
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
