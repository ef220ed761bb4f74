#include "shell/ParameterReadouts.h"

#include <cstdio>

void ParameterReadouts::Add(const Readout& readout) {
  if (count_ < kMax) readouts_[count_++] = readout;
}

void ParameterReadouts::Format(char* out, size_t size, int32_t format, const char* name, const char* value,
                               const char* unit) {
  if (out == nullptr || size == 0) return;
  if (format == 2) {
    std::snprintf(out, size, "%s %s", value, unit);
  } else if (format == 3) {
    std::snprintf(out, size, "%s %s %s", name, value, unit);
  } else {
    std::snprintf(out, size, "%s", value);
  }
}
