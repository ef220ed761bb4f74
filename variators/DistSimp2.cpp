/*
 * Provides the distortion setting's shared saturation parameter definitions, its type id and the
 * control value read through satur_parameters::ControlValue.
 */
#include "variators/DistSimp2.h"

#include "variators/VariatorTypeIds.h"

void DistSimp2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, satur_parameters::kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  satur_parameters::Define(p, "Type ");
  paraSet_->CopyFirstSetToAll();
}

int32_t DistSimp2_c::GetTypeId() {
  return variator_ids::kDistSimp2;
}

float DistSimp2_c::GetControlValue(int32_t which) {
  return satur_parameters::ControlValue(*this, which);
}
