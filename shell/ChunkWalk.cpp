#include "shell/ChunkWalk.h"

#include <cstring>

#include "framework/MemC.h"

namespace {

int32_t ReadWord(const uint8_t* p) {
  const uint32_t w = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(w);
}

}  // namespace

ChunkWalk::ChunkWalk(const void* data, int32_t bytes, bool zeroSizeEnds)
    : data_(static_cast<const uint8_t*>(data)),
      bytes_(data != nullptr && bytes > 0 ? bytes : 0),
      zeroSizeEnds_(zeroSizeEnds) {}

ChunkWalk::Step ChunkWalk::Next(ChunkBlock* block) {
  const int32_t left = bytes_ - offset_;
  if (left == 0 || (left < kHeaderBytes && zeroSizeEnds_)) return kEnd;
  if (left < kHeaderBytes) {
    // A bank is whole blocks: a stub after the last one is a cut block.
    *block = ChunkBlock{};
    block->size = left;
    block->offset = offset_;
    return kBroken;
  }
  const uint8_t* at = data_ + offset_;
  block->id = ReadWord(at);
  block->size = ReadWord(at + 4);
  block->index = ReadWord(at + 8);
  block->data = at;
  block->offset = offset_;
  if (block->index < 0) {
    block->index = ~block->index;
    block->size = static_cast<int32_t>(UnscrambleChunkSize(static_cast<uint32_t>(block->size)));
  }
  if (block->size == 0 && zeroSizeEnds_) return kEnd;
  if (block->size < kHeaderBytes || block->size % 4 != 0 || block->size > left) return kBroken;
  offset_ += block->size;
  return kBlock;
}

void PutChunkWord(uint8_t* at, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

void ChunkIdText(int32_t id, char out[5]) {
  const auto u = static_cast<uint32_t>(id);
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((u >> (24 - 8 * i)) & 0xFF);
    out[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  out[4] = 0;
}
