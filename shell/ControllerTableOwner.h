// ControllerTableOwner: what the shell's controller table (ECS2_c) asks of
// its owner: how many map indices and instruments an assignment may target,
// the product's factory bindings, and the table as the module file "ECS"
// through the module-file manager. The table reaches only these answers,
// never the rest of the shell; the factory bindings are the product's, asked
// of ControllerTableHooks_i (the Synth implements it, a product overrides).
//
// Threads: the table's mode actions run off the audio thread (the shell
// keeps those changes on the idle side). Lifetime: a part of its Synth (SynthParts),
// constructed before the table it is handed to; the table and the manager it
// refers to are the Synth's and outlive it.
#pragma once

#include <cstdint>

#include "shell/ECS2.h"

class ModuleManager_c;
struct SynthConfig;

class ControllerTableHooks_i {
 public:
  // Enters the product's factory bindings (ECS2_c::AssignController, add set).
  virtual void SetDefaultControllerAssignments() = 0;

 protected:
  ~ControllerTableHooks_i() = default;
};

class ControllerTableOwner final : public ECS2Owner_i {
 public:
  ControllerTableOwner(const SynthConfig& config, ECS2_c& table, ModuleManager_c& files, ControllerTableHooks_i& hooks)
      : config_(config), table_(table), files_(files), hooks_(hooks) {}
  ControllerTableOwner(const ControllerTableOwner&) = delete;
  ControllerTableOwner& operator=(const ControllerTableOwner&) = delete;

  int32_t GetAssignableIndices() override;
  int32_t GetAssignableInstruments() override;
  void SetDefaultControllerAssignments() override { hooks_.SetDefaultControllerAssignments(); }
  void RunControllerFileCommand(bool load) override;

 private:
  const SynthConfig& config_;
  ECS2_c& table_;
  ModuleManager_c& files_;
  ControllerTableHooks_i& hooks_;
};
