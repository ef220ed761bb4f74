// The instrument-global parameters as data: one row per parameter number
// (0 to 220), and the modulation-destination rows from which DravoGlo_c
// builds the entry text and the alias tables of the "Mod.Dest." lists.
#pragma once

#include <cstdint>

#include "product/DravoGloIndex.h"

namespace dravo_glo {

enum class RowKind : uint8_t {
  Undefined,     // parameter 0: never defined, always 0
  Text,          // no initial text, no display flags
  FileNameText,  // a text shown as its file name only
  Decibel,       // min and max in dB; the lowest step is "-oo"
  Note,
  Numeric,
  List,
  OffOn,
  ModDestination,  // a list whose texts come from the destination table
};

struct Row {
  RowKind kind = RowKind::Undefined;
  const char* name = nullptr;
  const char* unit = nullptr;
  int32_t min = 0;
  int32_t max = 0;
  int32_t decimals = 0;  // digits, or a list's entry width
  int32_t defaultValue = 0;
  float curve = 0.0f;
  int32_t displayCut = 0;
  const char* entries = nullptr;
  const char* const* aliases = nullptr;
  bool infiniteMax = false;
};

extern const Row kRows[kParameterCount];

// Width of a destination code and of each of its older names.
inline constexpr int32_t kDestinationWidth = 16;
// Older naming schemes a destination may have been stored under.
inline constexpr int32_t kDestinationColumns = 6;
inline constexpr int32_t kDestinationRows = kModDestinations + 1;  // with "no destination"
// Pointers per row: the code, the labels and the null that ends the row.
inline constexpr int32_t kDestinationStride = kDestinationColumns + 2;
// kDestinationRows rows and a row whose code is null.
extern const char* const kDestinationTable[(kDestinationRows + 1) * kDestinationStride];

}  // namespace dravo_glo
