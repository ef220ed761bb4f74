#pragma once
// A pool of control-stream blocks and the per-voice table that hands them
// out. A control stream carries one value per 8 frames of a 256-frame piece,
// plus two spare values for readers that look one step ahead. Voices that
// render one after another whole may share one pool; a voice rendered in
// halves (ShellVoice_c) needs streams of its own. Nothing clears them (their
// writers fill them each piece).

#include <cstdint>

class ControlStreamPool {
 public:
  static constexpr int32_t kBlocks = 32;
  // 256 frames / 8 frames per value, plus two spare values.
  static constexpr int32_t kValues = 256 / 8 + 2;

  // Block k (0..31), null outside.
  float* Block(int32_t k) { return k >= 0 && k < kBlocks ? blocks_[k] : nullptr; }

 private:
  float blocks_[kBlocks][kValues] = {};
};

static_assert(sizeof(float[ControlStreamPool::kValues]) == 136, "a control stream is 136 bytes");

class VoiceBusTable {
 public:
  // Blocks 28..31 of the pool are not handed to voices.
  static constexpr int32_t kEntries = 28;

  // Entry k (0..27), null outside or when unset.
  float* Get(int32_t k) const { return k >= 0 && k < kEntries ? entries_[k] : nullptr; }
  // All kEntries entries, for a writer that visits many each piece.
  float* const* Entries() const { return entries_; }
  // Out-of-range entries are ignored.
  void Set(int32_t k, float* stream) {
    if (k >= 0 && k < kEntries) entries_[k] = stream;
  }
  // Entry k = block k of the pool, for every entry.
  void AttachPool(ControlStreamPool& pool) {
    for (int32_t k = 0; k < kEntries; ++k) entries_[k] = pool.Block(k);
  }

 private:
  float* entries_[kEntries] = {};
};
