// The Synth's side of the program work (ProgramHooks_i): what a landed bank
// rebuilds of the state the block reads.
#include "shell/Synth.h"

void Synth::SettleAfterBank() {
  // No block runs while the edit instrument and the counts that the block
  // reads are rebuilt.
  const bool settle = !resumeRunning_.load();
  if (settle) resumeRunning_.store(true);
  {
    GateScope gate(*this);
    SelectEditInstrument(synGlo_.GetInt(0, SynGlo_c::kEditIns));
    curProgram = synGloIns_.GetInt(GetEditInstrument(), SynGloIns_c::kProgram);
    int32_t soloed = 0;
    for (int32_t i = 0; i < config_.instruments; ++i) soloed += synGloIns_.GetInt(i, SynGloIns_c::kSolo);
    soloMute_.SetSoloedCount(false, soloed);
  }
  if (settle) resumeRunning_.store(false);
}
