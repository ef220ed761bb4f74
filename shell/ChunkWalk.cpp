/*
 * Reads a state chunk as a chain of blocks, each with a little-endian header of id, size and
 * index. It checks each size against the bytes left before handing the block out. Next keeps the
 * read offset and the count of whole blocks; that count decides whether a trailing zero rest ends
 * the walk or the chunk is broken.
 */
#include "shell/ChunkWalk.h"

#include <algorithm>
#include <cstring>

#include "framework/MemC.h"

namespace {

int32_t ReadWord(const uint8_t* p) {
  const uint32_t w = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  // The cast keeps the high bit as a sign, which is how a negative index is seen.
  return static_cast<int32_t>(w);
}

}  // namespace

// Null data or a size below 1 leaves zero bytes, so the first Next reports broken.
ChunkWalk::ChunkWalk(const void* data, int32_t bytes)
    : data_(static_cast<const uint8_t*>(data)), bytes_(data != nullptr && bytes > 0 ? bytes : 0) {}

bool ChunkWalk::RestIsZero() const {
  for (int32_t i = offset_; i < bytes_; ++i) {
    if (data_[i] != 0) return false;
  }
  return true;
}

ChunkWalk::Step ChunkWalk::Next(ChunkBlock* block) {
  const int32_t left = bytes_ - offset_;
  // Also true at the exact end, where the rest is empty.
  if (blocks_ > 0 && RestIsZero()) return kEnd;
  *block = ChunkBlock{};
  const uint8_t* at = data_ + offset_;
  block->data = at;
  block->offset = offset_;
  if (left < kHeaderBytes) {
    // A cut header: the id as far as it is there names it in the message.
    uint8_t id[4] = {};
    if (left > 0) std::memcpy(id, at, static_cast<size_t>(std::min(left, 4)));
    block->id = ReadWord(id);
    block->size = left;
    return kBroken;
  }
  block->id = ReadWord(at);
  block->size = ReadWord(at + 4);
  block->index = ReadWord(at + 8);
  if (block->index < 0) {
    // An index of -1 gives 0, and -6 gives 5.
    block->index = ~block->index;
    block->size = static_cast<int32_t>(UnscrambleChunkSize(static_cast<uint32_t>(block->size)));
  }
  // A size of 8 or 14, or one larger than the bytes left, stops the walk.
  if (block->size < kHeaderBytes || block->size % 4 != 0 || block->size > left) return kBroken;
  offset_ += block->size;
  ++blocks_;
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
    // Non-printable bytes, including any at or above 0x7F whether char is signed or not, show as
    // '?'.
    out[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  out[4] = 0;
}
