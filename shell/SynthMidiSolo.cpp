// Mute, solo and choke of the instruments. Solo is kept as mutes: while any
// instrument of a range is soloed every other one is muted; the mute states
// from before the first solo are saved and come back when the last solo goes.
// Solo and mute changes come from whatever thread changed the setting and
// touch only settings; choking runs on the audio thread inside the block.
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

void Synth::ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) {
  const int32_t a = instrument;
  // The range must lie inside the table as well: the saved-mute table has one
  // entry per instrument.
  if (first < 0) first = 0;
  if (last >= config_.instruments) last = config_.instruments - 1;
  if (!gate_.CanProcess() || a < first || a > last || a >= config_.instruments || !savedMute_) return;
  int32_t& soloedCount = soloedCount_[alternate ? 1 : 0];
  const int32_t previous = soloedCount;
  if (previous <= 0 && soloChanged) {
    for (int32_t i = first; i <= last; ++i) savedMute_[static_cast<size_t>(i)] = GetMute(i, alternate);
  }
  int32_t soloedBefore = 0;
  for (int32_t i = first; i <= last; ++i) soloedBefore += GetSolo(i, alternate);
  if (soloChanged) {
    SetMute(a, alternate, 1 - GetSolo(a, alternate));
  } else if (GetMute(a, alternate) != 0) {
    SetSolo(a, alternate, 0);
  } else if (soloedBefore > 0) {
    SetSolo(a, alternate, 1);
  }
  int32_t soloed = 0;
  for (int32_t i = first; i <= last; ++i) soloed += GetSolo(i, alternate);
  if (soloed > 0) {
    for (int32_t i = first; i <= last; ++i) {
      if (i != a) SetMute(i, alternate, GetSolo(i, alternate) != 0 ? 0 : 1);
    }
  } else if (previous > 0) {
    for (int32_t i = first; i <= last; ++i) {
      if (i == a && !soloChanged) continue;
      SetMute(i, alternate, savedMute_[static_cast<size_t>(i)]);
    }
  }
  soloedCount = soloed;
  RefreshEditor();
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
  if (mode == kChokeMe) {
    ChokeInstrument(n);
    NoteOn(n, note, played);
    return;
  }
  NoteOn(n, note, played);
  ChokeAfterNote(n, mode);
}

void Synth::ChokeAfterNote(int32_t n, int32_t mode) {
  const int32_t count = config_.instruments;
  // "prv" and "nxt" name a neighbour; with a single instrument that neighbour
  // is the instrument that just started the note, which must keep it.
  if (mode == kChokePrevious) {
    const int32_t target = (n + count - 1) % count;
    if (target != n) ChokeInstrument(target);
  } else if (mode == kChokeNext) {
    const int32_t target = (n + 1) % count;
    if (target != n) ChokeInstrument(target);
  } else if (mode >= kChokeGroupFirst && mode <= kChokeGroupLastActive) {
    for (int32_t j = 0; j < count; ++j) {
      if (j != n && synGloIns_.GetInt(j, SynGloIns_c::kChoke) == mode) ChokeInstrument(j);
    }
  }
}
