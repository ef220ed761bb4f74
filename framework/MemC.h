// MemC_c: a byte block read as 32-bit little-endian words with range checks,
// so that a short or damaged state chunk ends its reader's walk instead of
// reading past its end. Trailing bytes beyond the last whole word are never
// handed out.
#pragma once

#include <cstdint>

class MemC_c {
 public:
  // With a buffer the block is borrowed; without, an owned block of length + 1
  // bytes is allocated (length 0 when that fails or length is negative).
  MemC_c(int32_t length, void* buffer);
  virtual ~MemC_c();
  MemC_c(const MemC_c&) = delete;
  MemC_c& operator=(const MemC_c&) = delete;

  int32_t GetSize() const { return length_; }
  // Copies min(length, block) bytes; the rest of the block is zeroed.
  bool Fill(const void* data, int32_t length);
  bool GetWordAddress(int32_t i, uint8_t** out) const;
  // out unchanged for an index out of range, 0 when there is no block.
  bool GetWord(int32_t i, int32_t* out) const;
  // out = 0 first, then as GetWord; false for a null out.
  bool GetWordOrZero(int32_t i, uint32_t* out) const;

 private:
  int32_t WordCount() const { return length_ / 4; }

  uint8_t* data_ = nullptr;
  int32_t length_ = 0;
  bool owned_ = false;
};

// Size words of blocks written with a complemented order index are stored
// scrambled; these restore and produce them.
uint32_t UnscrambleChunkSize(uint32_t word);
uint32_t ScrambleChunkSize(uint32_t size);
