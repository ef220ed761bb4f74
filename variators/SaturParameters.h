#pragma once
// The four parameters that saturation (Satur_c) and distortion (DistSimp2_c)
// share under one type id (VD01), so that their chunks are interchangeable;
// only the name of parameter 3 differs, and neither module's processing reads
// it. The voice reads "S0 On/Off" and, through GetControlValue (0), "Intense".

#include <cstdint>

class Parameter_c;
class Part_c;

namespace satur_parameters {

inline constexpr int32_t kCount = 4;
enum Index : int32_t { kVersion = 0, kOnOff = 1, kIntense = 2, kMode = 3 };

// Defines them on set 0 (p holds kCount parameters).
void Define(Parameter_c* p, const char* modeName);
// "Intense" (0..1) of the part's current set for which = 0; 0 otherwise or
// without a current set.
float ControlValue(const Part_c& part, int32_t which);

}  // namespace satur_parameters
