// The text of the box that tells a user a sample file was not loaded: the
// path, then why, in words a user can act on.
#pragma once

#include <cstdint>
#include <string>

namespace samplefile {

// code: the negative result of ReadSampleFile (WaveSample_c::LoadResult).
std::string LoadFailureText(const std::string& path, int32_t code);

}  // namespace samplefile
