// The instrument and effect-part tables as the shell reads them. Host
// MIDI intake is the block core's (BlockRunner).
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

Instrument_c* Synth::GetEffectPart(int32_t index) const {
  if (!parts_->effectPartTable_ || index < 0 || index >= parts_->config_.effectParts) return nullptr;
  return parts_->effectPartTable_[static_cast<size_t>(index)];
}
