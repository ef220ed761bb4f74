// The instrument, effect-part and voice tables as the shell reads them. Host
// MIDI intake is the block core's (BlockRunner).
#include "shell/Instrument.h"
#include "shell/Synth.h"

int32_t Synth::ClampInstrument(int32_t instrument) const {
  const int32_t last = config_.instruments - 1;
  if (instrument > last) instrument = last;
  return instrument < 0 ? 0 : instrument;
}

Instrument_c* Synth::GetInstrument(int32_t instrument) const {
  if (!instrumentTable_ || config_.instruments <= 0) return nullptr;
  return instrumentTable_[static_cast<size_t>(ClampInstrument(instrument))];
}

Instrument_c* Synth::GetEffectPart(int32_t index) const {
  if (!effectPartTable_ || index < 0 || index >= config_.effectParts) return nullptr;
  return effectPartTable_[static_cast<size_t>(index)];
}

ShellVoice_c* Synth::GetVoice(int32_t voice) const {
  return voiceTable_.Get(voice);
}
