// The Synth's side of the program work: the idle commands of programs and
// banks, handed to PresetFiles, and ProgramHooks_i (what a landed bank
// rebuilds of the state the block reads).
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

void Synth::HandleProgramRecord(const HoldData_c& record) {
  switch (record.code) {
    case IdleQueueCommand::kChangeProgram:
      presets_.ChangeProgram(record.b);
      break;
    case IdleQueueCommand::kInstrumentProgram:
    case IdleQueueCommand::kMidiProgram:
      presets_.SelectInstrumentProgram(record.a, record.b);
      break;
    case IdleQueueCommand::kSelectBank:
    case IdleQueueCommand::kMidiBank:
      presets_.SelectBank(record.a, record.b);
      break;
    default:
      // A synth-wide preset list ('E', 'F') is never made here.
      break;
  }
}

void Synth::SettleAfterBank() {
  // No block runs while the edit instrument and the counts that the block
  // reads are rebuilt.
  const bool settle = !life_.IsResumeRunning();
  if (settle) life_.SetResumeRunning(true);
  {
    GateScope gate(*this);
    sideEffects_.SelectEditInstrument(synGlo_.GetInt(0, SynGlo_c::kEditIns));
    curProgram = synGloIns_.GetInt(sideEffects_.GetEditInstrument(), SynGloIns_c::kProgram);
    int32_t soloed = 0;
    for (int32_t i = 0; i < config_.instruments; ++i) soloed += synGloIns_.GetInt(i, SynGloIns_c::kSolo);
    soloMute_.SetSoloedCount(false, soloed);
  }
  if (settle) life_.SetResumeRunning(false);
}
