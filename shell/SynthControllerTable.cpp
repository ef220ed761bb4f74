// The shell's controller table: its factory bindings, its stored copy and its
// module file.
#include "shell/Synth.h"

void Synth::ReloadControllerTable() {
  // A stored table replaces the factory bindings; without one they stay.
  SetDefaultControllerAssignments();
  ecs2_.LoadFromRegistry();
}

void Synth::RunControllerFileCommand(bool load) {
  moduleManager_.RunFileCommand(&ecs2_, 0, load ? ModuleManager_c::kLoad : ModuleManager_c::kSave, "ECS");
}
