/*
 * Wraps a borrowed or owned byte block and reads it as range-checked little-endian 32-bit words.
 * Also turns chunk size words into scrambled form and back, by a fixed rotate and XOR.
 */
#include "framework/MemC.h"

#include <cstdlib>
#include <cstring>

MemC_c::MemC_c(int32_t length, void* buffer) {
  if (length < 0) length = 0;
  if (buffer != nullptr) {
    data_ = static_cast<uint8_t*>(buffer);
    length_ = length;
    return;
  }
  // The + 1 means a length of 0 still asks for one byte. On failure length_ stays 0 and owned_
  // false, so the destructor frees nothing.
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  if (data_ != nullptr) {
    owned_ = true;
    length_ = length;
  }
}

MemC_c::~MemC_c() {
  if (owned_) std::free(data_);
  data_ = nullptr;
  length_ = 0;
}

bool MemC_c::Fill(const void* data, int32_t length) {
  if (data == nullptr || data_ == nullptr) return false;
  // n clamps length to 0..length_. Length 10 into an 8-byte block copies 8; length 3 zeroes all 8
  // bytes, then copies 3.
  const int32_t n = length < 0 ? 0 : (length < length_ ? length : length_);
  if (n < length_) std::memset(data_, 0, static_cast<size_t>(length_));
  std::memcpy(data_, data, static_cast<size_t>(n));
  return true;
}

bool MemC_c::GetWordAddress(int32_t i, uint8_t** out) const {
  if (out == nullptr || data_ == nullptr || i < 0 || i >= WordCount()) return false;
  *out = data_ + static_cast<size_t>(i) * 4;
  return true;
}

bool MemC_c::GetWord(int32_t i, int32_t* out) const {
  if (out == nullptr) return false;
  if (data_ == nullptr) {
    *out = 0;
    return false;
  }
  // WordCount drops trailing bytes: a 10-byte block has only words 0 and 1.
  if (i < 0 || i >= WordCount()) return false;
  const uint8_t* p = data_ + static_cast<size_t>(i) * 4;
  // The low byte comes first, so the bytes 01 02 03 04 give 0x04030201 on any host.
  const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  *out = static_cast<int32_t>(word);
  return true;
}

bool MemC_c::GetWordOrZero(int32_t i, uint32_t* out) const {
  if (out == nullptr) return false;
  *out = 0;
  int32_t word = 0;
  if (!GetWord(i, &word)) return false;
  *out = static_cast<uint32_t>(word);
  return true;
}

namespace {

constexpr uint32_t kScrambleMask = 0x5A3C96E1u;
constexpr int kScrambleRotation = 11;

uint32_t RotateLeft(uint32_t x, int n) {
  // Only called here with 11 and 21, so neither shift is by 32.
  return (x << n) | (x >> (32 - n));
}

}  // namespace

// Our scramble: the size is rotated left by 11 bits, then XORed with
// 0x5A3C96E1; unscrambling undoes both. Any invertible choice would do, as no
// writer of ours produces such blocks.
uint32_t UnscrambleChunkSize(uint32_t word) {
  // Reverses ScrambleChunkSize: XOR first, then rotate left by 21, which is a right rotation by
  // 11.
  return RotateLeft(word ^ kScrambleMask, 32 - kScrambleRotation);
}

uint32_t ScrambleChunkSize(uint32_t size) {
  return RotateLeft(size, kScrambleRotation) ^ kScrambleMask;
}
