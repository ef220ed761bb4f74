// The parts of one Synth (SynthParts.h): the members that need their
// arguments at construction (the others are wired where they are declared)
// and the Synth's instrument lookup.
#include "shell/SynthParts.h"

#include "shell/Synth.h"

SynthParts::SynthParts(const SynthConfig& config, Synth& synth)
    : synth_(synth),
      config_(config),
      sysGlo_(config.internalName),
      synGlo_(config.stereoPairs + config.monoOutputs),
      synGloIns_(config.hostPrograms, config.stereoPairs, config.monoOutputs),
      ecs2_(&ecs2Owner_, config.internalName),
      polyNoteTable_(config.voices > 0 ? config.voices : 0),
      moduleManager_(&modules_, &modules_),
      moduleTable_(&modules_),
      patchBay_(AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &moduleTable_),
      idle_(&Synth::TimerTick, &synth),
      parameterMap_(config.parameterTotal, config.hostParameters, config.instruments, editInstrument_),
      programs_({config_, moduleTable_, synGlo_, synGloIns_, noteFreqTable_, ecs2_, loadLocks_, voiceTable_, post_,
                 notices_, life_, ports_, host_, editInstrument_, presets_, &synth},
                synth, synth),
      presets_({config_, sysGlo_, synGloIns_, graph_, programs_, loadLocks_, post_, notices_, parameterMap_, host_, life_,
                sideEffects_, *synth.getAeffect(), &synth},
               synth, synth) {}

Instrument_c* Synth::GetInstrument(int32_t instrument) const {
  return parts_->instruments_.Get(instrument);
}
