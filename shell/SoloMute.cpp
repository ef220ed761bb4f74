// The count of the last change tells the first solo (save the mutes) and the
// last one going (restore them) apart.
#include "shell/SoloMute.h"

void SoloMute::Init(int32_t instruments) {
  instruments_ = instruments > 0 ? instruments : 0;
  savedMute_ = std::make_unique<int32_t[]>(static_cast<size_t>(instruments_) + 1);
}

bool SoloMute::Apply(Flags_i& flags, int32_t instrument, bool soloChanged, int32_t first, int32_t last,
                     bool alternate) {
  const int32_t a = instrument;
  // The range must lie inside the table as well: the saved-mute table has one
  // entry per instrument.
  if (first < 0) first = 0;
  if (last >= instruments_) last = instruments_ - 1;
  if (a < first || a > last || a >= instruments_ || !savedMute_) return false;
  int32_t& soloedCount = soloedCount_[alternate ? 1 : 0];
  const int32_t previous = soloedCount;
  if (previous <= 0 && soloChanged) {
    for (int32_t i = first; i <= last; ++i) savedMute_[static_cast<size_t>(i)] = flags.GetMute(i);
  }
  int32_t soloedBefore = 0;
  for (int32_t i = first; i <= last; ++i) soloedBefore += flags.GetSolo(i);
  if (soloChanged) {
    flags.SetMute(a, 1 - flags.GetSolo(a));
  } else if (flags.GetMute(a) != 0) {
    flags.SetSolo(a, 0);
  } else if (soloedBefore > 0) {
    flags.SetSolo(a, 1);
  }
  int32_t soloed = 0;
  for (int32_t i = first; i <= last; ++i) soloed += flags.GetSolo(i);
  if (soloed > 0) {
    for (int32_t i = first; i <= last; ++i) {
      if (i != a) flags.SetMute(i, flags.GetSolo(i) != 0 ? 0 : 1);
    }
  } else if (previous > 0) {
    for (int32_t i = first; i <= last; ++i) {
      if (i == a && !soloChanged) continue;
      flags.SetMute(i, savedMute_[static_cast<size_t>(i)]);
    }
  }
  soloedCount = soloed;
  return true;
}
