#pragma once
// DelayLines<N>: the delay lines of an insert effect, N lines of one length
// owned together (each with the 17 spare floats of Part_c::AllocBuffer
// behind it, so an interpolating reader may touch the entry after the last).
//
// Resize replaces all lines or none: when any allocation fails, what was
// allocated is freed and the lines there were stay as they were. An effect
// whose lines must then be gone calls Free itself.
//
// Lengths follow the sample rate. Rates above kMaxRate are refused by the
// effects (not ready) rather than sized: a damaged or absurd host rate must
// not turn into gigabytes of lines.
//
// Not thread-safe: the owner resizes and frees only inside an AudioPause
// (AudioHandshake.h) or while the audio thread cannot reach the part.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "framework/Part.h"
#include "framework/SafeDivide.h"
#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"

namespace variator {

// Highest sample rate an effect sizes lines for.
inline constexpr float kMaxRate = 768000.0f;

// Whether rate lies in (low, kMaxRate]; false for not-a-number.
inline bool RateInRange(float rate, float low) {
  return rate > low && rate <= kMaxRate;
}

// Echoes until a loop of feedback f has fallen by `decades` powers of ten
// (4: -80 dB, 5: -100 dB), since f^(-decades / log10 f) = 10^-decades: 1 for
// f = 0, about 10.05 for 0.4, about 925.7 for 0.99. The guarded division
// gives 999999999.9 where the logarithm is 0.
inline double EchoesToFall(double feedback, double decades) {
  return SafeDivideDouble(-decades, std::log10(feedback + 0.0001));
}

// The count of a line's writes and two read taps (positions in that count
// and per-frame speeds), kept together so a kernel takes them into locals
// and back in one step each.
struct TapPair {
  int32_t write = 0;
  double left = 0.0;
  double right = 0.0;
  double leftSpeed = 0.0;
  double rightSpeed = 0.0;

  // The count is never wrapped per frame: once it reaches `at` it steps back
  // by `by` frames, both taps with it. With `by` a whole number of line
  // lengths every tap keeps its place in the ring.
  void StepBack(int32_t at, int32_t by) {
    if (write < at) return;
    write -= by;
    left -= by;
    right -= by;
  }
};

// Asks the cache for the lines of the ring `line` (mask + 1 floats) that
// hold the `count` (at least 1) entries from `from` on, wrapped into the
// ring. kWrite: for a write. Only a hint: a count that turns out wrong
// costs time, never a sample.
template <int32_t kWrite>
inline void PrefetchRing(const float* line, int32_t mask, int32_t from, int32_t count) {
  constexpr int32_t kLineFloats = 16;
  for (int32_t k = 0; k < count; k += kLineFloats) __builtin_prefetch(&line[(from + k) & mask], kWrite, 3);
  // The steps above may end one line short of the last entry.
  __builtin_prefetch(&line[(from + count - 1) & mask], kWrite, 3);
}

}  // namespace variator

template <int32_t N>
class DelayLines {
 public:
  using Allocator = float* (*)(int32_t frames);

  DelayLines() = default;
  ~DelayLines() { Free(); }
  DelayLines(const DelayLines&) = delete;
  DelayLines& operator=(const DelayLines&) = delete;

  // All N lines at `length` frames, zeroed, or (false) no change at all.
  bool Resize(int32_t length) {
    DRAVO_ASSERT(!platform::IsAudioThread());
    if (length <= 0) return false;
    float* fresh[N] = {};
    for (int32_t i = 0; i < N; ++i) {
      fresh[i] = allocate_(length);
      if (fresh[i]) continue;
      for (int32_t j = 0; j < i; ++j) std::free(fresh[j]);
      return false;
    }
    Free();
    for (int32_t i = 0; i < N; ++i) lines_[i] = fresh[i];
    length_ = length;
    return true;
  }

  void Free() {
    for (float*& line : lines_) {
      std::free(line);
      line = nullptr;
    }
    length_ = 0;
  }

  // Tests put a failing allocator here.
  void SetAllocator(Allocator allocate) { allocate_ = allocate ? allocate : &Part_c::AllocBuffer; }

  bool Present() const { return length_ > 0; }
  int32_t Length() const { return length_; }
  float* Line(int32_t i) const { return lines_[i]; }

 private:
  float* lines_[N] = {};
  int32_t length_ = 0;
  Allocator allocate_ = &Part_c::AllocBuffer;
};
