// The shell's controller table as a module file.
#include "shell/Synth.h"

void Synth::RunControllerFileCommand(bool load) {
  moduleManager_.RunFileCommand(&ecs2_, 0, load ? ModuleManager_c::kLoad : ModuleManager_c::kSave, "ECS");
}
