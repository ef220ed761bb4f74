// Mute and solo of the instruments (the switches and the solo rule are
// SoloMuteSwitches'; the choke is the note path's). Solo and mute changes
// come from whatever thread changed the setting and touch only settings.
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) {
  if (!parts_->gate_.CanProcess()) return;
  if (parts_->soloMute_.Apply(instrument, soloChanged, first, last, alternate)) RefreshEditor();
}
