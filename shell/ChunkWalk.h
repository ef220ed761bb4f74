// ChunkWalk: the blocks of a state chunk one after another, each checked
// against the bytes really there before anyone reads it.
//
// A block starts with three little-endian words: id, size (whole block, this
// header included) and index. A negative index marks a block written with a
// complemented index and a scrambled size word; the walk hands out the plain
// index and size. A chunk may end in zero bytes (the slack of a stored
// program sized by an upper bound, a host's zero-filled buffer), so after at
// least one whole block a rest of nothing but zero bytes ends the walk; a
// rest that holds anything else is a cut or damaged block. A chunk without a
// single whole block is broken: an empty, cut or zero-filled chunk must not
// pass for a program whose every value is the default. The walk stops as
// broken at a block whose size is below 12, not a multiple of 4 or beyond
// the bytes left.
#pragma once

#include <cstdint>

struct ChunkBlock {
  int32_t id = 0;
  int32_t size = 0;
  int32_t index = 0;
  const uint8_t* data = nullptr;  // the block, header included
  int32_t offset = 0;             // of the block within the chunk
};

class ChunkWalk {
 public:
  static constexpr int32_t kHeaderBytes = 12;
  enum Step { kBlock, kEnd, kBroken };

  ChunkWalk(const void* data, int32_t bytes);
  // kBlock fills *block; kBroken fills what the header said (the words that
  // are there, for the message).
  Step Next(ChunkBlock* block);

 private:
  const uint8_t* data_;
  int32_t bytes_;
  int32_t offset_ = 0;
  int32_t blocks_ = 0;

  bool RestIsZero() const;
};

// Writes a little-endian word (a header field patched after the block).
void PutChunkWord(uint8_t* at, int32_t value);

// "ABCD" as text (non-printable bytes as '?'), for messages: out holds 5 bytes.
void ChunkIdText(int32_t id, char out[5]);
