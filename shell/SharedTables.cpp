#include "shell/SharedTables.h"

#include <cstring>

void FillSilence(float* buffer, int32_t frames) {
  if (buffer == nullptr) return;
  while (frames > 0) {
    const int32_t run = frames < kSharedTableSize ? frames : kSharedTableSize;
    std::memcpy(buffer, SilenceTemplate.data(), static_cast<size_t>(run) * sizeof(float));
    buffer += run;
    frames -= run;
  }
}
