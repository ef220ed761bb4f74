/*
 * Defines the four parameters both modules share on one set, and reads "Intense" back as the
 * voice's control value.
 */
#include "variators/SaturParameters.h"

#include "framework/Part.h"

namespace satur_parameters {

void Define(Parameter_c* p, const char* modeName) {
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("S0 On/Off", 1);
  p[kIntense].DefineNumeric("Intense", "%", 0.0f, 0, 100, 2, 0, 0);
  // Only this name comes from the caller, so the two modules' parameter layouts stay identical.
  p[kMode].DefineList(modeName, "", 0, 2, 6, 0, "Hard  Soft  Modula", nullptr);
}

float ControlValue(const Part_c& part, int32_t which) {
  const Parameter_c* p = part.GetCurrentParameters();
  if (!p || which != 0) return 0.0f;
  return p[kIntense].GetReal();
}

}  // namespace satur_parameters
