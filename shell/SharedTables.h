// Process-wide tables of 256 floats that every instance shares: a constant
// gain of 1 and the template that every buffer clear copies instead of
// writing zeros. Alternating +-1e-7 keeps buffers away from exact zeros and
// denormals while staying far below audibility (-140 dBFS).
//
// Both are built at compile time and never written, so instances made or
// opened on different threads share them without any locking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t kSharedTableSize = 256;
using SharedTable = std::array<float, kSharedTableSize>;

namespace shared_tables {

constexpr float kSilenceLevel = 1e-7f;

constexpr SharedTable MakeUnity() {
  SharedTable t{};
  for (float& v : t) v = 1.0f;
  return t;
}

// Element 0 is negative, the last one positive.
constexpr SharedTable MakeSilence() {
  SharedTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = (i % 2 == 0) ? -kSilenceLevel : kSilenceLevel;
  return t;
}

}  // namespace shared_tables

inline constexpr SharedTable UnityTable = shared_tables::MakeUnity();
inline constexpr SharedTable SilenceTemplate = shared_tables::MakeSilence();

// Fills frames samples with SilenceTemplate's pattern from its first element
// on (it repeats every four floats); nothing for a null buffer or frames <= 0.
void FillSilence(float* buffer, int32_t frames);
