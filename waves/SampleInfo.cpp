/*
 * Keeps SampleInfo_c's packed code, its heap copy of the name and its source pointer together. The
 * copy constructor and assignment duplicate the name through SetName, so each record frees only
 * its own copy. SetLent, SetBorrowed and SetOwn change only the state part of the code and set or
 * clear the source to match.
 */
#include "waves/SampleInfo.h"

#include <cstdlib>
#include <cstring>

SampleInfo_c::~SampleInfo_c() {
  // SetName(nullptr) frees the held name and leaves none.
  SetName(nullptr);
}

SampleInfo_c::SampleInfo_c(const SampleInfo_c& other) : code_(other.code_), source_(other.source_) {
  SetName(other.name_);
}

SampleInfo_c& SampleInfo_c::operator=(const SampleInfo_c& other) {
  if (this != &other) {
    code_ = other.code_;
    source_ = other.source_;
    SetName(other.name_);
  }
  return *this;
}

void SampleInfo_c::Assign(const SampleInfo_c& other) {
  if (this == &other) return;
  code_ = other.code_;
  SetName(other.name_);
}

int32_t SampleInfo_c::SetId(int32_t part, int32_t slot, int32_t state) {
  // Example: part 2, slot 5, state 1 gives 8000 + 20 + 1 = 8021, and the getters recover 2, 5 and
  // 1 from it.
  code_ = part * 4000 + slot * 4 + state;
  return code_;
}

void SampleInfo_c::SetName(const char* text) {
  // Passing the record's own name back returns here; otherwise the free below would release text
  // before it was copied.
  if (text == name_ && text != nullptr) return;  // already ours
  std::free(name_);
  name_ = nullptr;
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  // One byte beyond the terminator, as the stored records always had.
  name_ = static_cast<char*>(std::malloc(length + 2));
  if (name_) std::memcpy(name_, text, length + 1);
}

void SampleInfo_c::SetLent() {
  SetState(kStateLent);
  source_ = nullptr;
}

void SampleInfo_c::SetBorrowed(WaveSample_c* source) {
  SetState(kStateBorrowed);
  source_ = source;
}

void SampleInfo_c::SetOwn() {
  SetState(kStateOwn);
  source_ = nullptr;
}
