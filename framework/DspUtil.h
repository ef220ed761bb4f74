#pragma once
// Small sample-loop helpers shared by every sound module. Header-only and
// branch-light so that the per-frame loops inline them.

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define DRAVO_DSP_HAS_MXCSR 1
#endif

namespace dsp {

// Values below this magnitude are treated as silence: far below audibility
// (-300 dBFS) and well above the denormal range where x86 slows down.
inline constexpr float kTiny = 1e-15f;

// Zero for denormal-sized values, so decaying state settles on exact 0.
inline float FlushDenormal(float x) {
  return std::fabs(x) < kTiny ? 0.0f : x;
}
inline double FlushDenormal(double x) {
  return std::fabs(x) < static_cast<double>(kTiny) ? 0.0 : x;
}

// The one clamp for values that may not be numbers: x held to lo..hi, the
// infinities at the nearer bound, NaN read as ifNan. For control values
// ifNan is 0 ("no modulation" is the safe reading of a broken one); without
// it NaN reads as hi.
inline float ClampFinite(float x, float lo, float hi, float ifNan) {
  if (std::isnan(x)) return ifNan;
  return std::clamp(x, lo, hi);
}
inline float ClampFinite(float x, float lo, float hi) {
  return ClampFinite(x, lo, hi, hi);
}

// x truncated toward zero and held to lo..hi; not-a-number gives lo. Counts
// computed in double (ticks, frames) stay defined past the int32 range.
inline int32_t TruncateClamp(double x, int32_t lo, int32_t hi) {
  if (!(x >= static_cast<double>(lo))) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int32_t>(x);
}

// Largest magnitude a processor lets into its state: 80 dB over full scale,
// beyond any real signal, yet small enough that products inside feedback
// loops stay far from overflow.
inline constexpr float kSignalLimit = 10000.0f;

// An audio sample made safe for filter state: NaN reads as silence, infinities
// and runaway values as the limit. A select, not a branch, in sample loops.
inline float ClampSample(float x) {
  return ClampFinite(x, -kSignalLimit, kSignalLimit, 0.0f);
}

// a + (b - a) x t.
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// ---- delay lines ------------------------------------------------------------

// floor(x) as an integer, for |x| inside the int32 range. Read positions of
// delay taps may lie below zero (a tap reaching back past the start of the
// count); truncation would pick the wrong neighbour there and extrapolate.
inline int32_t FloorToInt(double x) {
  const auto i = static_cast<int32_t>(x);
  return i - (x < static_cast<double>(i) ? 1 : 0);
}

// Linear read at a fractional position of a ring of mask + 1 entries (a power
// of two): between entry floor(position) and the next, both taken AND mask.
inline float ReadRing(const float* line, int32_t mask, double position) {
  const int32_t i = FloorToInt(position);
  const auto f = static_cast<float>(position - static_cast<double>(i));
  return (1.0f - f) * line[i & mask] + f * line[(i + 1) & mask];
}

// The smallest power of two >= n, starting from 1; n is held to 1..2^30.
inline int32_t PowerOfTwoAtLeast(int64_t n) {
  int32_t length = 1;
  while (length < n && length < (1 << 30)) length <<= 1;
  return length;
}

// Entry i = level for even i and -level for odd i: a line that holds this
// instead of zeros keeps its feedback loop away from denormal numbers.
inline void FillAlternating(float* x, int32_t n, float level) {
  for (int32_t i = 0; i < n; ++i) x[i] = (i & 1) ? -level : level;
}

// A delay time halved until it fits: seconds while rate x seconds >= frames.
// 0 when there is no room at all (frames <= 0) or nothing sensible to halve,
// so the halving always ends.
inline double HalveToFit(double seconds, double rate, double frames) {
  if (!(frames > 0.0) || !(seconds > 0.0) || !(rate > 0.0) || !std::isfinite(seconds * rate)) return 0.0;
  while (rate * seconds >= frames) seconds *= 0.5;
  return seconds;
}

// Read speed of a gliding tap, per frame, for one 8-frame tick: the tap
// reaches its target (8 frames ahead of the write index) in one tick at speed
// 1 and otherwise closes 0.15 % of the gap per tick, never slower than a
// quarter and never faster than four times normal speed, so a time change
// bends the pitch of the echoes like a tape delay instead of jumping.
inline double GlideReadSpeed(double target, double position) {
  return std::clamp(((target - position) * 0.125 - 1.0) * 0.0015 + 1.0, 0.25, 4.0);
}

// x - x^3 x sixth (sixth about 1/6) with its argument held at the turning
// points +-sqrt(2): past them the cubic bends back and, inside a feedback
// loop, runs away to infinity.
// Branch-free and with two products formed side by side: it sits on the
// critical path of feedback loops, one sample after the other.
template <typename T>
inline T SoftClipCubic(T x, T sixth) {
  constexpr T kTurn = static_cast<T>(1.4142135623730951);
  x = std::min(std::max(x, -kTurn), kTurn);
  return x - (x * x) * (x * sixth);
}

// x - x^3 x k held at the given turning points +-turn, which for any k are
// +-1 / sqrt(3k) (a constant the caller passes: a root per sample costs
// more than the clipper). 0.02 turns at +-4.0824829.
template <typename T>
inline T SoftClipCubic(T x, T k, T turn) {
  x = std::min(std::max(x, -turn), turn);
  return x - (x * x) * (x * k);
}

inline float SoftClipCubic(float x) {
  return SoftClipCubic(x, 1.0f / 6.0f);
}

// Where SoftClipCubic(x) holds x at: +-sqrt(2).
inline constexpr float kSoftClipTurn = 1.4142135623730951f;
// SoftClipCubic(x) for |x| <= kSoftClipTurn, to the bit, without the clamp
// (for a caller that branches round it).
inline float SoftClipCubicInside(float x) {
  return x - (x * x) * (x * (1.0f / 6.0f));
}

// The octave curve: c(x)^4 with c(x) = 1 + x (0.695 + x (0.248 + x 0.0536)), a
// cubic fit of 2^x on 0..1 raised to the fourth power, so it approximates
// 2^(4x) and a control value of 1/48 is about one semitone. Cheaper than
// exp2 at control rate and exact at x = 0. Outside -1..1 the cubic is no
// longer monotonic, so callers clamp x first where the value comes from a
// modulation sum. OctaveCurveOf takes lanes of doubles (vector types, by
// reference only, see ladder::Expand) too, to the same bits lane by lane.
template <class D>
__attribute__((always_inline)) inline void OctaveCurveOf(const D& x, D& curve) {
  const D c = 1.0 + x * (0.695218770961068 + x * (0.2480732860777168 + x * 0.05362607007876781));
  const D c2 = c * c;
  curve = c2 * c2;
}

inline double OctaveCurve(double x) {
  double curve;
  OctaveCurveOf(x, curve);
  return curve;
}

// x modulo m in [0, m) for m > 0: negative x counts back from m, as a
// position on a repeating grid should, where fmod gives a negative phase.
inline double PositiveMod(double x, double m) {
  const double r = std::fmod(x, m);
  if (r >= 0.0) return r;
  // A remainder too small to move m rounds onto the grid's start.
  return r + m < m ? r + m : 0.0;
}

// std::fmod(x, kModulus) to the last bit, without the library call where
// the quotient fits an int32: x / kModulus and the multiple are exact for a
// power of two, and so is the subtraction, since fmod's remainder is itself
// representable. Phases that pass their cycle pay this every few frames.
template <int32_t kModulus>
inline double ExactFmod(double x) {
  static_assert(kModulus > 0 && (kModulus & (kModulus - 1)) == 0);
  constexpr double m = kModulus;
  const double q = x * (1.0 / m);
  if (!(std::fabs(q) < 2147483648.0)) return std::fmod(x, m);
  // A zero remainder keeps x's sign, as fmod's does.
  return std::copysign(x - static_cast<double>(static_cast<int32_t>(q)) * m, x);
}

// Flush-to-zero and denormals-are-zero for the length of a scope (an audio
// block), then the caller's floating-point state exactly as it was: the host
// owns the thread and may rely on its own settings. Where the processor has
// no such control the scope does nothing.
class DenormalGuard {
 public:
#ifdef DRAVO_DSP_HAS_MXCSR
  // FTZ (bit 15) and DAZ (bit 6) of the SSE control register.
  static constexpr unsigned kFlushBits = 0x8040u;
  DenormalGuard() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFlushBits);
  }
  ~DenormalGuard() {
    _mm_setcsr(saved_);
  }
  static bool Active() {
    return (_mm_getcsr() & kFlushBits) == kFlushBits;
  }
#else
  DenormalGuard() = default;
  ~DenormalGuard() = default;
  static bool Active() {
    return false;
  }
#endif
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
#ifdef DRAVO_DSP_HAS_MXCSR
  unsigned saved_;
#endif
};

}  // namespace dsp
