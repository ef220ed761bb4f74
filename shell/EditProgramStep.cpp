/*
 * Turns a controller's program or bank step into an idle-queue command for the edit instrument.
 */
#include "shell/EditProgramStep.h"

#include "shell/CommandPost.h"
#include "shell/PresetFiles.h"
#include "shell/QueueCommand.h"
#include "shell/SynGloIns.h"

void EditProgramStep::StepEditProgram(bool bank, int32_t direction) {
  const int32_t edit = edit_.load();
  // A bank step starts from the preset side's bank, a program step from the edit instrument's
  // stored program (program 5, direction -1, posts 4).
  const int32_t current = bank ? presets_.CurrentBank() : settings_.GetInt(edit, SynGloIns_c::kProgram);
  post_.PostIdleCommand(bank ? IdleQueueCommand::kMidiBank : IdleQueueCommand::kMidiProgram,
                        static_cast<int16_t>(edit), static_cast<int16_t>(current + direction), nullptr, nullptr,
                        CmdBuffer_c::kNewestWins);
}
