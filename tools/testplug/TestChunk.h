// The test instrument's state chunk: a small versioned block of programs.
//
//   bytes 0..3   "TPck"
//   bytes 4..7   version (1), little-endian
//   bytes 8..11  program count: 1 for a preset, kNumPrograms for a bank
//   bytes 12..15 current program of a bank (0 for a preset)
//   then per program: kNumParams little-endian floats, kNameBytes name bytes
//
// The reader refuses anything that is not exactly this (size, counts, values
// outside 0..1, unterminated names), so a damaged chunk changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/testplug/TestParams.h"

namespace testplug {

constexpr int kNumPrograms = 4;
constexpr int kNameBytes = 24;

struct Program {
  float values[kNumParams];
  char name[kNameBytes];
};

constexpr size_t kChunkHeaderBytes = 16;
constexpr size_t kProgramBytes = kNumParams * 4 + kNameBytes;
constexpr size_t kMaxChunkBytes = kChunkHeaderBytes + kNumPrograms * kProgramBytes;

// Writes count programs into out (kMaxChunkBytes); answers the byte size.
size_t writeChunk(const Program* programs, int count, int current, uint8_t* out);

// Reads a chunk that must hold exactly expectedCount programs; fills programs
// and current only when the whole chunk is sound.
bool readChunk(const uint8_t* data, size_t size, int expectedCount, Program* programs, int& current);

}  // namespace testplug
