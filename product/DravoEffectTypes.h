// The four effect slots of rack X (slots 2 to 5) hold four different effect
// types: a rack has one module of each type, and one module cannot run in two
// slots.
#pragma once

#include <cstdint>

#include "product/DravoGloIndex.h"

namespace dravo_fx {

inline constexpr int32_t kRackXSlots = 4;
// Their type selectors among the instrument-global parameters.
inline constexpr int32_t kRackXType[kRackXSlots] = {dravo_glo::kSlotType[2], dravo_glo::kSlotType[3],
                                                    dravo_glo::kSlotType[4], dravo_glo::kSlotType[5]};

// Each selector but `kept` (-1: none) in turn, while it equals one of the
// other three, takes the smallest type none of the other three holds.
inline void MakeDistinct(int32_t (&types)[kRackXSlots], int32_t kept) {
  for (int32_t i = 0; i < kRackXSlots; ++i) {
    if (i == kept) continue;
    auto collides = [&types, i](int32_t value) {
      for (int32_t k = 0; k < kRackXSlots; ++k) {
        if (k != i && types[k] == value) return true;
      }
      return false;
    };
    if (!collides(types[i])) continue;
    int32_t candidate = 0;
    while (collides(candidate)) ++candidate;
    types[i] = candidate;
  }
}

}  // namespace dravo_fx
