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

// What a voice tells the readers of its own streams about the current piece:
// with bit s of held set, the stream in slot s holds value[s] at every step
// of the piece (its spare values are not told: a reader that looks past the
// piece reads the stream). A held note keeps most streams so, and the rows
// of 32 voices do not stay in the data cache: one line of these saves a
// fetch per stream read. The voice writes it with the streams, in its
// control half, and clears held wherever it writes a stream another way.
//
// The voice keeps it right after its streams, which are rows kRowStride
// floats apart, so a reader finds it a whole number of rows after its own
// stream (HoldLink): a byte or two where a pointer would not fit.
struct StreamHold {
  // One cache line.
  static constexpr int32_t kSlots = 15;
  static constexpr int32_t kRowStride = 48;
  uint32_t held = 0;
  float value[kSlots] = {};
};
static_assert(sizeof(StreamHold) == 64);

// A reader's way from its stream to its voice's StreamHold: rows rows on
// (none: 0), slot slot.
struct HoldLink {
  uint8_t rows = 0;
  uint8_t slot = 0;

  // The link from stream to hold's slot, none where hold does not lie a
  // whole number of rows (1 to 255) after stream or slot is out of range.
  static HoldLink To(const float* stream, const StreamHold* hold, int32_t slot) {
    if (stream == nullptr || hold == nullptr || slot < 0 || slot >= StreamHold::kSlots) return {};
    const auto bytes = reinterpret_cast<uintptr_t>(hold) - reinterpret_cast<uintptr_t>(stream);
    constexpr uintptr_t kRowBytes = StreamHold::kRowStride * sizeof(float);
    if (bytes % kRowBytes != 0 || bytes / kRowBytes == 0 || bytes / kRowBytes > 255) return {};
    return {static_cast<uint8_t>(bytes / kRowBytes), static_cast<uint8_t>(slot)};
  }
  // The hold the link leads to from stream (the link must be set).
  static const StreamHold* Of(const float* stream, int32_t rows) {
    return reinterpret_cast<const StreamHold*>(reinterpret_cast<uintptr_t>(stream) +
                                               static_cast<uintptr_t>(rows) * StreamHold::kRowStride * sizeof(float));
  }
};
