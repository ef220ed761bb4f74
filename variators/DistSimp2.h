#pragma once
// DistSimp2_c: the voice's distortion setting. It processes nothing (its
// Process is the base's empty one) and only holds its parameter set, whose
// "Intense" the voice reads through GetControlValue (0). It shares type id
// VD01 and its parameters with Satur_c, so their chunks are interchangeable.

#include <cstdint>

#include "variators/SaturParameters.h"
#include "variators/VariatorInst.h"

class DistSimp2_c : public VariatorInst_c {
 public:
  DistSimp2_c() = default;
  ~DistSimp2_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  float GetControlValue(int32_t which) override;
};
