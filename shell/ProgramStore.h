// ProgramStore_c: the stored program block of each program slot (or of each
// effect-program slot): an owned run of module blocks, captured from the
// module rows or received from the host, a bank or a preset file.
//
// Used only on the host's main thread and the idle side, never by the block.
#pragma once

#include <cstdint>
#include <memory>

class ProgramStore_c {
 public:
  ProgramStore_c() = default;
  ProgramStore_c(const ProgramStore_c&) = delete;
  ProgramStore_c& operator=(const ProgramStore_c&) = delete;

  // count empty slots; false (and no slots) when the table cannot be made.
  bool Init(int32_t count);
  void Free();
  int32_t Count() const { return count_; }
  void Clear(int32_t slot);
  // A block of `bytes` zeroed bytes for the slot (replacing its old one);
  // null when it cannot be had.
  uint8_t* Allocate(int32_t slot, int32_t bytes);
  // The slot now holds `bytes` (at most what was allocated).
  void SetSize(int32_t slot, int32_t bytes);
  // A private copy of the bytes; false (slot left as it was) without memory.
  bool Replace(int32_t slot, const void* data, int32_t bytes);
  const uint8_t* Data(int32_t slot) const;
  uint8_t* MutableData(int32_t slot);
  // 0 for an empty slot or one outside the table.
  int32_t Size(int32_t slot) const;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0;
  };
  bool Valid(int32_t slot) const { return slot >= 0 && slot < count_; }

  std::unique_ptr<Block[]> blocks_;
  int32_t count_ = 0;
};
