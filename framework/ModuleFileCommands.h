// ModuleFileCommands_i: a module-file command (load, save, copy, paste,
// init) for a module's parameter set, as a module's own file parameter asks
// for it. ModuleManager_c runs it; tests record it instead.
#pragma once

#include <cstdint>

class Part_c;

class ModuleFileCommands_i {
 public:
  // Loading and saving ask the user and touch files: a caller never runs a
  // command on the audio thread.
  virtual void RunFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) = 0;

 protected:
  ~ModuleFileCommands_i() = default;
};
