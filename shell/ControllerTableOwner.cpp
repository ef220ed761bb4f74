/*
 * Answers the controller table's limits from the Synth's configuration and runs the table's load
 * or save as the module file "ECS" through the module-file manager.
 */
#include "shell/ControllerTableOwner.h"

#include "framework/ModuleManager.h"
#include "shell/SynthConfig.h"

int32_t ControllerTableOwner::GetAssignableIndices() {
  return config_.parameterTotal;
}

int32_t ControllerTableOwner::GetAssignableInstruments() {
  return config_.instruments;
}

void ControllerTableOwner::RunControllerFileCommand(bool load) {
  files_.RunFileCommand(&table_, 0, load ? ModuleManager_c::kLoad : ModuleManager_c::kSave, "ECS");
}
