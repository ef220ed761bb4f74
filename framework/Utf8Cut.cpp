#include "framework/Utf8Cut.h"

#include <cstring>

namespace {

// A UTF-8 character is at most four bytes: three may follow its lead byte.
constexpr size_t kMaxContinuation = 3;

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8CutLength(const char* text, size_t maxBytes) {
  if (text == nullptr) return 0;
  const size_t length = strnlen(text, maxBytes + 1);
  if (length <= maxBytes) return length;
  // text[maxBytes] is the first byte left out: when it continues a
  // character, that character is left out whole.
  size_t cut = maxBytes;
  while (cut > 0 && maxBytes - cut < kMaxContinuation && IsContinuation(text[cut])) --cut;
  return IsContinuation(text[cut]) ? maxBytes : cut;
}

void CopyUtf8Cut(char* out, size_t capacity, const char* text) {
  if (out == nullptr || capacity == 0) return;
  const size_t n = Utf8CutLength(text, capacity - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
}
