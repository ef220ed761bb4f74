/*
 * Maps each parameter's normalised 0..1 value linearly onto its unit range and back, and turns
 * values into text and text into values. formatParam and parseParam both go through toUnits and
 * toNormalised, so display and entry share one scale. An index outside 0..3 falls back to
 * parameter 0 everywhere.
 */
#include "tools/testplug/TestParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace testplug {

namespace {

// Gain stops at -48 dB rather than silence so every setting stays audible;
// the envelope times cover short clicks to slow pads.
constexpr ParamInfo kParams[kNumParams] = {
    {"Gain", "dB", -48.0f, 6.0f, 2},
    {"Attack", "ms", 1.0f, 2000.0f, 1},
    {"Release", "ms", 5.0f, 4000.0f, 1},
    {"Tune", "cents", -100.0f, 100.0f, 1},
};

// Indexed by decimals, which is 1 or 2 in the table, giving the scale for fixed-point rounding.
constexpr long kPowersOfTen[] = {1, 10, 100, 1000};

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

const ParamInfo& paramInfo(int index) {
  return kParams[index >= 0 && index < kNumParams ? index : 0];
}

// For Gain, normalised 0.5 gives -48 + 0.5 × 54 = -21 dB.
float toUnits(int index, float normalised) {
  const ParamInfo& p = paramInfo(index);
  return p.minimum + clamp01(normalised) * (p.maximum - p.minimum);
}

// For Gain, -6 dB gives (−6 + 48) / 54 ≈ 0.778.
float toNormalised(int index, float units) {
  const ParamInfo& p = paramInfo(index);
  return clamp01((units - p.minimum) / (p.maximum - p.minimum));
}

// The value is rounded to an integer count of the smallest decimal step, then split into whole and
// fraction parts. For example, Gain at 0.5 gives -21 × 100 = -2100, which prints as "-21.00".
void formatParam(int index, float normalised, char* text) {
  const ParamInfo& p = paramInfo(index);
  const long scale = kPowersOfTen[p.decimals];
  const long scaled = std::lround(static_cast<double>(toUnits(index, normalised)) * static_cast<double>(scale));
  // The unit value is clamped to the range, so these stay small.
  const int whole = static_cast<int>((scaled < 0 ? -scaled : scaled) / scale);
  const int fraction = static_cast<int>((scaled < 0 ? -scaled : scaled) % scale);
  // The sign is printed on its own, so values between -1 and 0 keep it. For example, -0.05 gives
  // whole 0 and fraction 5, printed as "-0.05".
  const char* sign = scaled < 0 ? "-" : "";
  if (p.decimals == 0) {
    std::snprintf(text, kParamTextSize, "%s%d", sign, whole);
  } else {
    std::snprintf(text, kParamTextSize, "%s%d.%0*d", sign, whole, p.decimals, fraction);
  }
}

bool parseParam(int index, const char* text, float& normalised) {
  if (text == nullptr) {
    return false;
  }
  const char* c = text;
  while (*c == ' ' || *c == '\t') {
    ++c;
  }
  bool negative = false;
  if (*c == '-' || *c == '+') {
    negative = *c == '-';
    ++c;
  }
  double value = 0.0;
  int digits = 0;
  // At most 12 integer digits are read.
  while (*c >= '0' && *c <= '9' && digits < 12) {
    value = value * 10.0 + (*c - '0');
    ++c;
    ++digits;
  }
  if (*c == '.' || *c == ',') {
    ++c;
    double place = 0.1;
    while (*c >= '0' && *c <= '9') {
      // Digits past the ninth decimal place are skipped but still consumed.
      if (place > 1e-9) {
        value += (*c - '0') * place;
        place *= 0.1;
      }
      ++c;
      ++digits;
    }
  }
  // A lone sign or a lone decimal mark is refused. ".5" counts as one digit and reads as 0.5.
  if (digits == 0) {
    return false;
  }
  const ParamInfo& p = paramInfo(index);
  float units = static_cast<float>(negative ? -value : value);
  // For example, "  -12,5 dB" reads as -12.5 and becomes about 0.657 for Gain. A value past a
  // bound is clamped to that bound.
  units = units < p.minimum ? p.minimum : (units > p.maximum ? p.maximum : units);
  normalised = toNormalised(index, units);
  return true;
}

}  // namespace testplug
