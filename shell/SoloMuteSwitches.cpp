// The two lanes of solo and mute switches (see SoloMuteSwitches.h).
#include "shell/SoloMuteSwitches.h"

#include "shell/SynGloIns.h"

// Sends each solo or mute read and write to one of two lanes: the main lane uses the
// per-instrument settings kSolo and kMute, and the alternate lane uses the alternate hooks. Apply
// hands the chosen lane to the shared SoloMute rule.
int32_t SoloMuteSwitches::GetSolo(int32_t instrument, bool alternate) {
  if (alternate) return GetAlternateSolo(instrument);
  return settings_.GetInt(instrument, SynGloIns_c::kSolo);
}

int32_t SoloMuteSwitches::GetMute(int32_t instrument, bool alternate) {
  if (alternate) return GetAlternateMute(instrument);
  return settings_.GetInt(instrument, SynGloIns_c::kMute);
}

void SoloMuteSwitches::SetSolo(int32_t instrument, bool alternate, int32_t value) {
  if (alternate) {
    SetAlternateSolo(instrument, value);
  } else {
    settings_.SetInt(instrument, SynGloIns_c::kSolo, value);
  }
}

void SoloMuteSwitches::SetMute(int32_t instrument, bool alternate, int32_t value) {
  if (alternate) {
    SetAlternateMute(instrument, value);
  } else {
    settings_.SetInt(instrument, SynGloIns_c::kMute, value);
  }
}

bool SoloMuteSwitches::Apply(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) {
  // The same flag picks both the Lane object and which of the rule's two soloed counts is kept, so
  // the two always stay matched.
  return rule_.Apply(alternate ? alternate_ : main_, instrument, soloChanged, first, last, alternate);
}
