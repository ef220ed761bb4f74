// The instrument and effect-part tables as the shell reads them. Host
// MIDI intake is the block core's (BlockRunner).
#include "shell/Instrument.h"
#include "shell/Synth.h"

int32_t Synth::ClampInstrument(int32_t instrument) const {
  return instruments_.Clamp(instrument);
}

Instrument_c* Synth::GetEffectPart(int32_t index) const {
  if (!effectPartTable_ || index < 0 || index >= config_.effectParts) return nullptr;
  return effectPartTable_[static_cast<size_t>(index)];
}
