/*
 * Writes and reads the program chunk byte by byte in little-endian order, so a chunk saved on one
 * machine reads the same on any other. writeChunk lays out the header and then each program's
 * float bit patterns and padded name. readChunk checks the whole block into a local copy first,
 * and copies it out only if every check passes, so a refused chunk leaves the caller's programs
 * and current index untouched.
 */
#include "tools/testplug/TestChunk.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace testplug {

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint8_t kMagic[4] = {'T', 'P', 'c', 'k'};

// Least significant byte first, whatever the machine's own byte order.
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// out must hold 16 + count × 40 bytes, since kNumParams is 4 and each program takes 16 value bytes
// plus 24 name bytes. A preset is 56 bytes and a full bank of four is 176.
size_t writeChunk(const Program* programs, int count, int current, uint8_t* out) {
  std::memcpy(out, kMagic, 4);
  put32(out + 4, kVersion);
  put32(out + 8, static_cast<uint32_t>(count));
  put32(out + 12, static_cast<uint32_t>(current));
  uint8_t* p = out + kChunkHeaderBytes;
  for (int i = 0; i < count; ++i) {
    for (float v : programs[i].values) {
      put32(p, std::bit_cast<uint32_t>(v));
      p += 4;
    }
    // Zero padding keeps the bytes of a saved chunk reproducible.
    std::memset(p, 0, kNameBytes);
    // At most 23 characters are copied, so every saved name ends with at least one zero byte. This
    // is the terminator the reader demands.
    std::memcpy(p, programs[i].name, strnlen(programs[i].name, kNameBytes - 1));
    p += kNameBytes;
  }
  return static_cast<size_t>(p - out);
}

bool readChunk(const uint8_t* data, size_t size, int expectedCount, Program* programs, int& current) {
  // Checked before count is compared with it, so count × kProgramBytes below cannot grow past one
  // bank.
  if (expectedCount <= 0 || expectedCount > kNumPrograms) {
    return false;
  }
  if (data == nullptr || size < kChunkHeaderBytes || std::memcmp(data, kMagic, 4) != 0 || get32(data + 4) != kVersion) {
    return false;
  }
  const uint32_t count = get32(data + 8);
  const uint32_t index = get32(data + 12);
  // A preset has count 1, so its current index must be 0. The size must match exactly, so trailing
  // or missing bytes are refused.
  if (count != static_cast<uint32_t>(expectedCount) || index >= count ||
      size != kChunkHeaderBytes + count * kProgramBytes) {
    return false;
  }
  Program loaded[kNumPrograms];
  const uint8_t* p = data + kChunkHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    for (float& v : loaded[i].values) {
      v = std::bit_cast<float>(get32(p));
      p += 4;
      if (!(v >= 0.0f && v <= 1.0f)) {  // also refuses NaN
        return false;
      }
    }
    // The name needs a zero somewhere in its 24 bytes to count as terminated.
    if (std::memchr(p, 0, kNameBytes) == nullptr) {
      return false;
    }
    std::memcpy(loaded[i].name, p, kNameBytes);
    p += kNameBytes;
  }
  std::memcpy(programs, loaded, count * sizeof(Program));
  current = static_cast<int>(index);
  return true;
}

}  // namespace testplug
