/*
 * An array-backed key-to-value list. It is searched with a stored cursor (FindFirst, then
 * FindNext) or all at once with Collect.
 */
#include "editor/Dependency.h"

#include <cstddef>
#include <new>

Dependency_c::Dependency_c(int32_t capacity) {
  // Starts from empty fields so that a zero capacity or a failed allocation leaves null arrays,
  // and Usable then reports false.
  Reset();
  if (capacity <= 0) return;
  keys_ = new (std::nothrow) int32_t[static_cast<size_t>(capacity) + 1]();
  values_ = new (std::nothrow) int32_t[static_cast<size_t>(capacity) + 1]();
  capacity_ = capacity;
}

Dependency_c::~Dependency_c() {
  delete[] keys_;
  delete[] values_;
}

void Dependency_c::Reset() {
  keys_ = nullptr;
  values_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  cursor_ = 0;
  currentKey_ = 0;
}

bool Dependency_c::Usable() const {
  // A list with missing arrays, or no room for one more pair, counts as unusable: FindNext gives
  // -1 and Collect gives 0.
  return keys_ != nullptr && values_ != nullptr && count_ + 1 <= capacity_;
}

int32_t Dependency_c::FindFirst(int32_t key) {
  cursor_ = 0;
  currentKey_ = key;
  return FindNext();
}

int32_t Dependency_c::FindNext() {
  if (!Usable()) return -1;
  // The cursor moves past each match, so the next FindNext resumes after it and every pair is
  // returned at most once.
  while (cursor_ < count_) {
    const int32_t i = cursor_++;
    if (keys_[i] == currentKey_) return values_[i];
  }
  return -1;
}

int32_t Dependency_c::Collect(int32_t key, int32_t* out, int32_t capacity) const {
  if (!Usable() || out == nullptr) return 0;
  int32_t n = 0;
  // Stops at the caller's capacity, so any further matches are dropped.
  for (int32_t i = 0; i < count_ && n < capacity; ++i) {
    if (keys_[i] == key) out[n++] = values_[i];
  }
  return n;
}
