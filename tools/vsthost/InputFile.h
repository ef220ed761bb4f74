// Reading a file named on the command line: only a regular file is read, and
// only up to a limit, so a folder, a device that never ends (/dev/zero) or a
// FIFO with no writer gives a plain error instead of an abort, a memory
// exhaustion or a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

// Reads the whole file into data. On failure returns false with error set to
// one line naming the file as "<kind> <path>" and what is wrong with it.
bool ReadInputFile(const std::string& path, const char* kind, std::size_t limit, std::vector<uint8_t>& data,
                   std::string& error);

}  // namespace vsthost
