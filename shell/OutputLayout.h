#pragma once
// OutputLayout: the shell's outputs as the host sees them (stereo pairs
// first, pair p being outputs 2p and 2p + 1, then mono outputs) and the host
// buffers of the current block. The pointer cache and flags hold Capacity()
// entries, so a layout that shrinks (the output probe, on the audio thread)
// allocates nothing; only a layout larger than any before allocates, and that
// never happens on the audio thread. The counts are atomics: pin queries read
// them while the probe may cut them.
//
// The active count is how many of the outputs the product really renders
// into (a surround product that falls back to stereo keeps its six outputs
// for the host but renders two): the cache holds the host's pointers of the
// active outputs only and null for the others.

#include <atomic>
#include <cstdint>
#include <memory>

class OutputLayout {
 public:
  // A probe may turn a mono-only layout into one pair plus the mono outputs,
  // so the arrays keep room for one more pair than the layout needs.
  static constexpr int32_t kSpareOutputs = 2;

  // Negative counts read 0. Every cached pointer and flag is cleared.
  // Returns the output count (a layout the arrays could not grow to keeps
  // what fits).
  int32_t Set(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs);

  // The active count, held to 0..Count(); Set makes it the output count.
  void SetActive(int32_t active);
  // Takes the host's output pointers of a block (null past the active
  // outputs); true when any cached pointer changed.
  bool Track(float** outputs);
  // The outputs of one piece of an oversized block, done frames in.
  float** PieceOutputs(float** outputs, int32_t done);

  int32_t Pairs() const { return pairs_.load(); }
  int32_t Mono() const { return mono_.load(); }
  int32_t Inputs() const { return inputs_; }
  int32_t Count() const { return count_.load(); }
  int32_t Active() const { return active_.load(); }
  int32_t Selectable() const { return selectable_.load(); }
  int32_t Capacity() const { return capacity_; }
  float* const* Cache() const { return cache_.get(); }
  bool Unchanged(int32_t i) const { return i >= 0 && i < capacity_ && unchanged_[static_cast<size_t>(i)] != 0; }

 private:
  std::atomic<int32_t> pairs_{0};
  std::atomic<int32_t> mono_{0};
  int32_t inputs_ = 0;
  std::atomic<int32_t> count_{0};
  std::atomic<int32_t> active_{0};
  std::atomic<int32_t> selectable_{0};
  int32_t capacity_ = 0;
  std::unique_ptr<float*[]> cache_;
  std::unique_ptr<uint8_t[]> unchanged_;
  std::unique_ptr<float*[]> piece_;
};
