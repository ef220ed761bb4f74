// The test instrument's four parameters: normalised values, their real-world
// units, and text in both directions. Text is formatted and parsed by hand so
// that the host's locale (decimal comma) never changes it.
#pragma once

namespace testplug {

enum ParamIndex : int { kGain = 0, kAttack, kRelease, kTune, kNumParams };

struct ParamInfo {
  const char* name;
  const char* label;
  float minimum;
  float maximum;
  int decimals;
};

const ParamInfo& paramInfo(int index);

// Normalised 0..1 to the unit value and back (linear in both directions).
float toUnits(int index, float normalised);
float toNormalised(int index, float units);

constexpr int kParamTextSize = 32;

// Writes the unit value with the parameter's decimals; text must hold
// kParamTextSize bytes.
void formatParam(int index, float normalised, char* text);
// Reads a number (leading spaces, sign, '.' or ',' as decimal mark; trailing
// unit text is ignored), clamps it to the range and answers it normalised.
bool parseParam(int index, const char* text, float& normalised);

}  // namespace testplug
