/*
 * Keeps a rack's modules in two tables, one by effect type and one by graph offset; writes out of
 * range are dropped, and reads out of range return null.
 */
#include "product/DravoRack.h"

VariatorInst_c* DravoRackBase_c::Module(int32_t type) const {
  return type >= 0 && type < dravo_glo::kEffectTypes ? modules_[type] : nullptr;
}

Part_c* DravoRackBase_c::GraphModule(int32_t offset) const {
  return offset >= 0 && offset < dravo_fx::kRackGraphIds ? graph_[offset] : nullptr;
}

void DravoRackBase_c::Enter(int32_t type, VariatorInst_c* module) {
  if (type >= 0 && type < dravo_glo::kEffectTypes) modules_[type] = module;
}

void DravoRackBase_c::EnterGraph(int32_t offset, Part_c* module) {
  if (offset >= 0 && offset < dravo_fx::kRackGraphIds) graph_[offset] = module;
}

void DravoRackBase_c::DeactivateAll() {
  // Entries left null because no module was entered for them are skipped.
  for (VariatorInst_c* module : modules_) {
    if (module != nullptr) module->Deactivate();
  }
}
