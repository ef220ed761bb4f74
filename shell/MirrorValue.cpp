/*
 * Gives the normalised value a mirror target takes, crossing by integer between numeric parameters
 * of equal decimals.
 */
#include "shell/MirrorValue.h"

#include <algorithm>

#include "framework/Parameter.h"

float MirroredValue(const Parameter_c* source, const Parameter_c* target, float value) {
  if (source == nullptr || target == nullptr) return value;
  if (source->GetType() != ParamType::Numeric || target->GetType() != ParamType::Numeric) return value;
  if (source->GetDecimals() != target->GetDecimals()) return value;
  const int32_t wanted = source->GetInt();
  const int32_t low = std::min(source->GetMin(), source->GetMax());
  // Take a source of -99..99 at 99 and a target at 100: 100 clamps to 99, so the target keeps its
  // own value.
  if (std::clamp(target->GetInt(), low, source->GetMax()) == wanted) return target->GetNormalised();
  return target->NormalisedOf(wanted);
}
