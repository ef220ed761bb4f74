/*
 * Keeps one owned byte block per slot in a table sized by Init. Every accessor checks the slot
 * against count_ first, so a slot outside the table reads as null data and size 0, and writes to
 * it do nothing. A block is either filled in place (Allocate hands out a zeroed buffer, then
 * SetSize trims its length) or copied in whole by Replace.
 */
#include "shell/ProgramStore.h"

#include <algorithm>
#include <cstring>
#include <new>

bool ProgramStore_c::Init(int32_t count) {
  Free();
  // Init(0) succeeds with no slots, while a negative count fails; either way the old table is
  // already freed.
  if (count <= 0) return count == 0;
  blocks_.reset(new (std::nothrow) Block[static_cast<size_t>(count)]);
  if (!blocks_) return false;
  count_ = count;
  return true;
}

void ProgramStore_c::Free() {
  blocks_.reset();
  count_ = 0;
}

void ProgramStore_c::Clear(int32_t slot) {
  if (!Valid(slot)) return;
  blocks_[static_cast<size_t>(slot)].data.reset();
  blocks_[static_cast<size_t>(slot)].size = 0;
}

uint8_t* ProgramStore_c::Allocate(int32_t slot, int32_t bytes) {
  if (!Valid(slot) || bytes <= 0) return nullptr;
  Block& b = blocks_[static_cast<size_t>(slot)];
  b.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  b.size = b.data ? bytes : 0;
  return b.data.get();
}

void ProgramStore_c::SetSize(int32_t slot, int32_t bytes) {
  if (!Valid(slot)) return;
  Block& b = blocks_[static_cast<size_t>(slot)];
  // SetSize only shrinks: with 64 bytes allocated, SetSize(100) keeps 64, and a size of 0 frees
  // the block.
  b.size = std::clamp(bytes, 0, b.size);
  if (b.size == 0) b.data.reset();
}

bool ProgramStore_c::Replace(int32_t slot, const void* data, int32_t bytes) {
  if (!Valid(slot) || data == nullptr || bytes <= 0) return false;
  // The copy is made before the slot is touched, so a failed allocation leaves the old block in
  // place.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
  if (!copy) return false;
  std::memcpy(copy.get(), data, static_cast<size_t>(bytes));
  Block& b = blocks_[static_cast<size_t>(slot)];
  b.data = std::move(copy);
  b.size = bytes;
  return true;
}

const uint8_t* ProgramStore_c::Data(int32_t slot) const {
  return Valid(slot) ? blocks_[static_cast<size_t>(slot)].data.get() : nullptr;
}

uint8_t* ProgramStore_c::MutableData(int32_t slot) {
  return Valid(slot) ? blocks_[static_cast<size_t>(slot)].data.get() : nullptr;
}

int32_t ProgramStore_c::Size(int32_t slot) const {
  return Valid(slot) && blocks_[static_cast<size_t>(slot)].data ? blocks_[static_cast<size_t>(slot)].size : 0;
}
