// Where a sample named by a stored path lives after its preset moved: the same
// file name in the preset's folder, or else in a "Samples" folder beside it.
#pragma once

#include <cstdint>

// Writes the new path into out (size bytes); false when the stored path has
// no file name, a path does not fit, or the file is in neither place.
bool RelocatedSamplePath(const char* storedPath, const char* folder, char* out, int32_t size);
