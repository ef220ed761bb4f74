/*
 * Keeps the arrays behind OutputLayout: Set sizes and clears them and fixes the counts, SetActive
 * narrows how many outputs are rendered, Track compares each block's host pointers with the cached
 * ones, and PieceOutputs offsets them for one piece of a block. Track answers false until Set has
 * made arrays, and it reads only the active entries of the host array. Its per-entry flags are
 * what Unchanged reports.
 */
#include "shell/OutputLayout.h"

#include <algorithm>
#include <new>

int32_t OutputLayout::Set(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs) {
  const int32_t pairs = stereoPairs > 0 ? stereoPairs : 0;
  const int32_t mono = monoOutputs > 0 ? monoOutputs : 0;
  const int32_t count = 2 * pairs + mono;
  // Grows only when the layout outgrows the arrays or none exist yet, so a Set that shrinks the
  // layout reuses them and allocates nothing.
  if (count > capacity_ || !cache_) {
    // Example: 1 pair and 2 mono outputs give a count of 4 and arrays of 6 entries.
    const int32_t capacity = count + kSpareOutputs;
    const auto size = static_cast<size_t>(capacity);
    std::unique_ptr<float*[]> cache(new (std::nothrow) float*[size]);
    std::unique_ptr<uint8_t[]> unchanged(new (std::nothrow) uint8_t[size]);
    std::unique_ptr<float*[]> piece(new (std::nothrow) float*[size]);
    // The three arrays are replaced together or not at all; when any allocation fails, the old
    // arrays and capacity stay and the layout is cut to fit them below.
    if (cache && unchanged && piece) {
      cache_ = std::move(cache);
      unchanged_ = std::move(unchanged);
      piece_ = std::move(piece);
      capacity_ = capacity;
    }
  }
  // Clears every entry up to the capacity, so the first Track after Set reports a change for any
  // non-null host pointer.
  for (int32_t i = 0; i < capacity_; ++i) {
    cache_[static_cast<size_t>(i)] = nullptr;
    unchanged_[static_cast<size_t>(i)] = 0;
    piece_[static_cast<size_t>(i)] = nullptr;
  }
  // A layout the arrays cannot hold keeps what fits.
  const int32_t fitting = count <= capacity_ ? count : capacity_;
  // Pairs are cut before mono: with 6 entries kept after a failed growth and 3 pairs plus 1 mono
  // asked, fitting is 6, pairs 3, mono 0, and Set returns 6.
  pairs_ = 2 * pairs <= fitting ? pairs : fitting / 2;
  mono_ = fitting - 2 * pairs_.load() < mono ? fitting - 2 * pairs_.load() : mono;
  inputs_ = inputs > 0 ? inputs : 0;
  count_ = 2 * pairs_.load() + mono_.load();
  active_ = count_.load();
  // Selectable counts each pair once, not per channel.
  selectable_ = pairs_.load() + mono_.load();
  return count_.load();
}

void OutputLayout::SetActive(int32_t active) {
  const int32_t count = count_.load();
  active_ = active < 0 ? 0 : (active > count ? count : active);
}

bool OutputLayout::Track(float** outputs) {
  if (outputs == nullptr || !cache_) return false;
  // Every block runs this: the arrays are held in locals (a flag store
  // could alias them) and the active outputs and the rest go in two loops.
  float** const cache = cache_.get();
  uint8_t* const unchanged = unchanged_.get();
  const int32_t count = count_.load();
  const int32_t active = std::min(active_.load(), count);
  bool changed = false;
  int32_t i = 0;
  // Each active entry takes the host pointer; its flag records whether that pointer equals the
  // cached one.
  for (; i < active; ++i) {
    float* const pointer = outputs[i];
    const bool same = cache[i] == pointer;
    unchanged[i] = same ? 1 : 0;
    cache[i] = pointer;
    changed |= !same;
  }
  // Entries past the active count are forced to null, so one that held a pointer before SetActive
  // lowered the count reports a change.
  for (; i < count; ++i) {
    const bool same = cache[i] == nullptr;
    unchanged[i] = same ? 1 : 0;
    cache[i] = nullptr;
    changed |= !same;
  }
  return changed;
}

float** OutputLayout::PieceOutputs(float** outputs, int32_t done) {
  const int32_t count = count_.load();
  for (int32_t i = 0; i < count; ++i) {
    float* out = outputs != nullptr ? outputs[i] : nullptr;
    // A null host array or output stays null; otherwise the pointer moves done frames in. The
    // returned array is the same one on every call and is overwritten by the next.
    piece_[static_cast<size_t>(i)] = out != nullptr ? out + done : nullptr;
  }
  return piece_.get();
}
