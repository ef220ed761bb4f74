#include "generators/OscAnalog4.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>

#include "framework/DspUtil.h"
#include "framework/OpaqueAddress.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "platform/os/Assert.h"
#include "platform/os/ProcessorFeatures.h"
#include "shell/InBuffer2.h"

namespace {

// Octave folding keeps the modulated increment below the Nyquist limit.
constexpr double kMaxIncrement = 0.9;
// Pulse-width bounds: the fold reflects q into 0.05..1, and the first
// segment never gets shorter than two frames while it can last that long.
constexpr double kMinPulse = 0.05;
constexpr float kFreeRunSpan = 0.99f;
// Sub-frame edge positions span 31.9 of the 32 so that t = 0 still lands
// inside the table.
constexpr float kEdgeSpan = 31.9f;
// Each step of the edge table closes 5 % of the remaining distance to 1.
constexpr float kEdgeRise = 0.05f;
constexpr float kMinSampleRate = 22000.0f;

double FoldPulse(double q, double g) {
  if (q > 1.0) q = 2.0 - q;
  if (q < kMinPulse) q = 2.0 * kMinPulse - q;
  const double m = std::clamp(2.0 * g, kMinPulse, 1.0);
  if (q < m)
    q = m;
  else if (q > 1.0)
    q = 1.0;
  return q;
}

}  // namespace

// Everything a kernel touches, copied out of the object for one copy render,
// except the copy's state: a run moves what moves into locals (Motion),
// and a whole copy in and out each piece made the copy back load
// what narrower stores had just written, a stall on every piece.
// Measured by bench_generators BM_OscAnalog4.
struct OscAnalog4_c::Run {
  CopyState* s;
  const float* amp;
  const float* pitch;
  const float* aux;
  const float* input;
  float* out;
  const float* edge;
  // Read where it lies, only when a tick finds a new pitch value: a held
  // piece does not touch its line.
  const double* baseIncrement;
  double morph;
  double pulseSetting;
  float gain;
  int32_t frame;
  int32_t left;
  static constexpr bool kGainTicks = false;
  static constexpr bool kWide = false;
};

// A piece of one copy that reads the streams, from its first frame, without
// input (a caller with an input sets it).
inline OscAnalog4_c::Run OscAnalog4_c::StreamRun(int32_t copy, int32_t frames, float* out) {
  Run r;
  r.s = &running_;
  r.amp = ampStream_;
  r.pitch = pitchStream_;
  r.aux = auxStream_;
  r.input = nullptr;
  r.out = out;
  r.edge = edgeTable_;
  r.baseIncrement = &baseIncrement_[copy];
  r.morph = morph_;
  r.pulseSetting = pulseSetting_;
  r.gain = 0.0f;
  r.frame = 0;
  r.left = frames;
  return r;
}

// A held run whose ticks still read the amplitude (GainTicks).
struct OscAnalog4_c::GainRun : Run {
  static constexpr bool kGainTicks = true;
};

// A held run on a processor with AVX2 (RenderHeldWide): its whole ticks
// play eight frames to a register.
struct OscAnalog4_c::WideRun : Run {
  static constexpr bool kWide = true;
};

// A gain run on a processor with AVX2 (RenderGainWide): a note's attack
// plays its whole ticks eight to a register, as its held pieces do later.
struct OscAnalog4_c::WideGainRun : GainRun {
  static constexpr bool kWide = true;
};

namespace {

// The control tick: amplitude, pitch-modulated increment and the unfolded
// pulse width, once per 8 frames.
// The base increment raised by the pitch value, folded down by octaves
// until it is below the Nyquist limit.
inline double ModulatedIncrement(float pitch, double base) {
  double g = dsp::OctaveCurve(static_cast<double>(Generator_c::ClampPitch(pitch))) * base;
  if (!(g <= 1e30)) g = kMaxIncrement;
  while (g > kMaxIncrement) g *= 0.5;
  return g;
}

template <class R>
inline void NewPitch(R& r, float pitch) {
  r.s->tickPitch = pitch;
  r.s->modIncrement = ModulatedIncrement(pitch, *r.baseIncrement);
  r.s->cycleMade = false;
}

// A held note's tick finds the width it made before: the next cycle start
// then keeps its increments.
template <class R>
__attribute__((always_inline)) inline void SetPulseWidth(R& r, double q) {
  if (!(q == r.s->pulseWidth)) {
    r.s->pulseWidth = q;
    r.s->cycleMade = false;
  }
}

template <class R>
__attribute__((always_inline)) inline void FullTick(R& r) {
  r.gain = dsp::ClampSample(*r.amp);
  ++r.amp;
  const float pitch = *r.pitch;
  ++r.pitch;
  // A held note's pitch stream repeats one value, and the octave curve is
  // the dearest part of a tick: the copy keeps what it last made of a value
  // (CopyState::tickPitch). NaN never equals itself, so it is converted
  // every time.
  if (!(pitch == r.s->tickPitch)) NewPitch(r, pitch);
  SetPulseWidth(r, static_cast<double>(dsp::ClampSample(*r.aux)) * 0.95 + r.pulseSetting);
  ++r.aux;
}

// The signal limits as vectors, read where they are used through an
// address the optimiser cannot see into: where it sees the values it
// broadcasts each anew, two instructions every piece.
// Measured by bench_generators BM_OscAnalog4.
alignas(16) constexpr float kSignalLimits[2][4] = {
    {-dsp::kSignalLimit, -dsp::kSignalLimit, -dsp::kSignalLimit, -dsp::kSignalLimit},
    {dsp::kSignalLimit, dsp::kSignalLimit, dsp::kSignalLimit, dsp::kSignalLimit}};

// FullTick for values held in a StreamHold, the amplitude clamped as
// dsp::ClampSample does (NaN as 0). The pitch and the auxiliary value's
// bits that the state's last tick made its increment and width of
// (auxBits: OscAnalog4_c::tickAuxBits_) leave nothing to make.
template <class R>
__attribute__((always_inline)) inline void HeldTick(R& r, const float* values, const double& pulseSetting,
                                                    uint32_t& auxBits) {
  // Four at a time: one load takes the word before the amplitude too,
  // which lies in the hold whatever the slot, and the auxiliary value.
  const __m128 v = _mm_loadu_ps(values - 1);
  const float(*const limits)[4] = OpaqueAddress(kSignalLimits);
  const __m128 c =
      _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, _mm_load_ps(limits[0])), _mm_load_ps(limits[1])));
  r.gain = _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)));
  const float pitch = values[1];
  uint32_t bits;
  std::memcpy(&bits, values + 2, sizeof bits);
  if (__builtin_expect(pitch == r.s->tickPitch && bits == auxBits, 1)) return;
  if (!(pitch == r.s->tickPitch)) NewPitch(r, pitch);
  const float aux = _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
  SetPulseWidth(r, static_cast<double>(aux) * 0.95 + pulseSetting);
  auxBits = bits;
}

// With held values every tick makes what the piece's first made of them;
// with a moving amplitude (a GainRun) it reads the gain, and nothing more.
template <bool kHeld, class R>
inline void Tick(R& r) {
  if constexpr (!kHeld) {
    FullTick(r);
  } else if constexpr (R::kGainTicks) {
    r.gain = dsp::ClampSample(*r.amp);
    ++r.amp;
  }
}

// Runs of frames without a tick between them (HeldTicks, HeldEdge) only
// where no tick reads anything: a GainRun's ticks read the gain.
template <int kInput, bool kHeld, class R>
inline constexpr bool kTickFree = kHeld && kInput == Generator_c::kNoInput && !R::kGainTicks;

inline float FmRate(float x) {
  x = dsp::ClampSample(x);
  return x > 0.0f ? x : 0.0f;
}

// second's y where set, else x, without a branch: the segments alternate,
// and where copies take turns (a chord) no branch learns which one a copy
// is in.
// Measured by bench_generators BM_OscAnalog4Chord.
template <class T, class Bits>
inline T Pick(bool second, T x, T y) {
  static_assert(sizeof(T) == sizeof(Bits));
  Bits a;
  Bits b;
  std::memcpy(&a, &x, sizeof a);
  std::memcpy(&b, &y, sizeof b);
  a ^= (a ^ b) & (Bits{0} - static_cast<Bits>(second));
  T picked;
  std::memcpy(&picked, &a, sizeof picked);
  return picked;
}

// Level and slope at the start of a segment (the first runs from 1 to w,
// the second from -w to -1); returns the level it ends at.
inline float SegmentStart(bool second, double morph, double increment, float& level, float& slope) {
  level = Pick<float, uint32_t>(second, 1.0f, static_cast<float>(-morph));
  const float end =
      Pick<float, uint32_t>(second, static_cast<float>(morph), static_cast<float>(-morph - (1.0 - morph)));
  slope = static_cast<float>(static_cast<double>(end - level) * increment);
  return end;
}

// The edge table and, right after it, its four frames for each start
// position in the order an edge plays them (EdgeKernel's quad: one load).
struct EdgeTables {
  alignas(16) float entries[OscAnalog4_c::kEdgeEntries];
  float quads[OscAnalog4_c::kEdgeStep][4];
};
static_assert(offsetof(EdgeTables, quads) == sizeof(float) * OscAnalog4_c::kEdgeEntries);

// The moving part of a copy's state, held in locals through a whole run
// of kernels: a kernel that took it from the state and stored it back
// made the next kernel load what had just been stored, the segment
// change's phase among it, a store-to-load wait on the phase's chain at
// every segment change and edge end.
// Measured by bench_generators BM_OscAnalog4Held.
struct Motion {
  template <class R>
  explicit Motion(const R& r)
      : phase(r.s->phase),
        increment(r.s->increment),
        level(r.s->level),
        slope(r.s->slope),
        rate(r.s->rate),
        edgeScale(r.s->edgeScale),
        edgeOffset(r.s->edgeOffset),
        edgePosition(r.s->edgePosition),
        out(r.out),
        input(r.input),
        frame(r.frame),
        left(r.left) {}
  // Without FM the rate is not read (CopyState::rate).
  template <int kInput, class R>
  void Store(R& r) const {
    r.s->phase = phase;
    r.s->increment = increment;
    r.s->level = level;
    r.s->slope = slope;
    if constexpr (kInput == Generator_c::kRateMod) r.s->rate = rate;
    r.s->edgeScale = edgeScale;
    r.s->edgeOffset = edgeOffset;
    r.s->edgePosition = edgePosition;
    r.out = out;
    r.input = input;
    r.frame = frame;
    r.left = left;
  }

  double phase;
  double increment;
  float level;
  float slope;
  float rate;
  float edgeScale;
  float edgeOffset;
  int32_t edgePosition;
  float* out;
  const float* input;
  int32_t frame;
  int32_t left;
};

// The phase has reached 1: the next segment begins, with an edge from x
// to the segment's level placed at the sub-frame point where it fell. In
// line in each kernel: a call there spills the kernel's moving state, and
// the inliner's choice shifts with unrelated changes to the class.
// Measured by bench_generators BM_OscAnalog4.
template <int kInput, class R>
__attribute__((always_inline)) inline void SegmentChange(R& r, Motion& m, float x) {
  auto& s = *r.s;
  const bool second = !s.secondSegment;
  s.secondSegment = second;
  m.phase -= 1.0;
  // A new cycle: pitch and pulse-width modulation take effect here, where
  // its increments are not made already. One test of both: a held note
  // keeps them, so it never passes, where a test of the segment alone
  // missed at every other change (Pick).
  if (!(static_cast<int>(second) | static_cast<int>(s.cycleMade))) {
    const double q = FoldPulse(s.pulseWidth, s.modIncrement);
    s.firstIncrement = s.modIncrement / q;
    s.secondIncrement = s.modIncrement / (2.0 - q);
    s.cycleMade = true;
  }
  const double oldIncrement = m.increment;
  m.increment = Pick<double, uint64_t>(second, s.firstIncrement, s.secondIncrement);
  const float divisor =
      static_cast<float>(kInput == Generator_c::kRateMod ? static_cast<double>(m.rate) * oldIncrement : oldIncrement);
  // Frames the last step went past the segment end; a rounding excess or a
  // frozen FM rate must not push the edge outside its table.
  const float t = dsp::ClampFinite(SafeDivide(static_cast<float>(m.phase), divisor), 0.0f, 1.0f, 0.0f);
  m.phase = static_cast<double>(t) * m.increment;
  const float end = SegmentStart(second, r.morph, m.increment, m.level, m.slope);
  // t lies in 0..1, so the position is never negative and truncation is
  // its floor: std::floor has no instruction on the SSE2 baseline and costs
  // a chain of conversions and masks at every segment change.
  // Measured by bench_generators BM_OscAnalog4.
  m.edgePosition = r.edge ? static_cast<int32_t>((1.0f - t) * kEdgeSpan) + OscAnalog4_c::kEdgeStart : 0;
  // A segment shorter than its edge ends inside it, and the edge value
  // becomes the next edge's start: held to the wave's own range, or strong
  // FM at high pitch would feed it back into growth without bound.
  x = std::clamp(x, -1.0f, 1.0f);
  m.edgeScale = std::fabs(x - end) * 0.5f;
  m.edgeOffset = (x + end) * 0.5f;
}

// One output frame of value, then the level and phase move on (FM scales
// the move by the previous layer's clamped signal).
template <int kInput, bool kHeld, class R>
inline void Emit(R& r, Motion& m, float value) {
  if ((m.frame & 7) == 0) Tick<kHeld>(r);
  ++m.frame;
  --m.left;
  float y = r.gain * value;
  if constexpr (kInput == Generator_c::kAmpMod) y *= dsp::ClampSample(*m.input++);
  *m.out++ += y;
  if constexpr (kInput == Generator_c::kRateMod) {
    m.rate = FmRate(*m.input++);
    m.level += m.rate * m.slope;
    m.phase += static_cast<double>(m.rate) * m.increment;
  } else {
    m.level += m.slope;
    m.phase += m.increment;
  }
}

// At most n frames of the ramp, while the phase is below 1, without a
// tick between them: the moving state in registers (the output may alias
// nothing it reads).
// Measured by bench_generators BM_OscAnalog4.
template <int kInput>
inline void RampFrames(Motion& m, float gain, int32_t n) {
  float* out = m.out;
  const float* input = m.input;
  double phase = m.phase;
  float level = m.level;
  float rate = m.rate;
  const double increment = m.increment;
  const float slope = m.slope;
  int32_t i = 0;
  for (; i < n && phase < 1.0; ++i) {
    float y = gain * level;
    if constexpr (kInput == Generator_c::kAmpMod) y *= dsp::ClampSample(*input++);
    *out++ += y;
    if constexpr (kInput == Generator_c::kRateMod) {
      rate = FmRate(*input++);
      level += rate * slope;
      phase += static_cast<double>(rate) * increment;
    } else {
      level += slope;
      phase += increment;
    }
  }
  m.out = out;
  m.input = input;
  m.phase = phase;
  m.level = level;
  m.rate = rate;
  m.frame += i;
  m.left -= i;
}

// The eight frames from one tick to the next (without FM the level and
// phase move by fixed steps): level and phase at frame j are the start
// values plus j steps, four frames to a register, the frames from the
// segment end on masked out. Differs from stepping frame by frame only by
// rounding, far below hearing.
// Measured by bench_generators BM_OscAnalog4.
// The frames of a tick from phase that lie before the segment end (the
// caller saw phase below 1): 1 to 8.
inline int32_t FramesBeforeEnd(double phase, double increment) {
  // The phase only grows, so a last frame below 1 means all eight are.
  if (phase + 7.0 * increment < 1.0) return 8;
  int32_t k = 1;
  while (k < 8 && phase + static_cast<double>(k) * increment < 1.0) ++k;
  return k;
}

template <int kInput>
inline void RampTick(Motion& m, float gain) {
  const double phase = m.phase;
  const double increment = m.increment;
  const int32_t k = FramesBeforeEnd(phase, increment);
  const __m128 low = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  const __m128 high = _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f);
  const __m128 level = _mm_set1_ps(m.level);
  const __m128 slope = _mm_set1_ps(m.slope);
  const __m128 g = _mm_set1_ps(gain);
  const __m128 count = _mm_set1_ps(static_cast<float>(k));
  __m128 y0 = _mm_mul_ps(g, _mm_add_ps(level, _mm_mul_ps(low, slope)));
  __m128 y1 = _mm_mul_ps(g, _mm_add_ps(level, _mm_mul_ps(high, slope)));
  if constexpr (kInput == Generator_c::kAmpMod) {
    const __m128 lo = _mm_set1_ps(-dsp::kSignalLimit);
    const __m128 hi = _mm_set1_ps(dsp::kSignalLimit);
    // dsp::ClampSample, four at a time: NaN as 0.
    auto held = [&](const float* x) {
      const __m128 v = _mm_loadu_ps(x);
      return _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, lo), hi));
    };
    y0 = _mm_mul_ps(y0, held(m.input));
    y1 = _mm_mul_ps(y1, held(m.input + 4));
    m.input += k;
  }
  y0 = _mm_and_ps(y0, _mm_cmplt_ps(low, count));
  y1 = _mm_and_ps(y1, _mm_cmplt_ps(high, count));
  _mm_storeu_ps(m.out, _mm_add_ps(_mm_loadu_ps(m.out), y0));
  _mm_storeu_ps(m.out + 4, _mm_add_ps(_mm_loadu_ps(m.out + 4), y1));
  m.out += k;
  m.phase = phase + static_cast<double>(k) * increment;
  m.level += static_cast<float>(k) * m.slope;
  m.frame += k;
  m.left -= k;
}

// RampTick's whole ticks in a row for held values (no tick between them
// changes the gain), from a tick's first frame while eight frames are left
// and the segment goes on past them: what is the same in every tick made
// once, each tick's frames the same values. A tick that ends the segment
// is RampTick's.
// Measured by bench_generators BM_OscAnalog4Held.
inline void HeldTicks(Motion& m, float gain) {
  const double increment = m.increment;
  const double seventh = 7.0 * increment;
  double phase = m.phase;
  if (!(phase + seventh < 1.0)) {
    RampTick<Generator_c::kNoInput>(m, gain);
    return;
  }
  const double step = 8.0 * increment;
  const __m128 slope = _mm_set1_ps(m.slope);
  const __m128 low = _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), slope);
  const __m128 high = _mm_mul_ps(_mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f), slope);
  const __m128 g = _mm_set1_ps(gain);
  const float levelStep = 8.0f * m.slope;
  float level = m.level;
  float* out = m.out;
  int32_t left = m.left;
  do {
    const __m128 l = _mm_set1_ps(level);
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(g, _mm_add_ps(l, low))));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(g, _mm_add_ps(l, high))));
    out += 8;
    left -= 8;
    phase += step;
    level += levelStep;
  } while (left >= 8 && phase + seventh < 1.0);
  m.frame += m.left - left;
  m.left = left;
  m.out = out;
  m.phase = phase;
  m.level = level;
}

// RampTick without input on AVX2's eight lanes: the same operations lane
// by lane, so the same bits. (FramesBeforeEnd's count from all seven
// phases side by side, without a branch, cost more time than the branches
// it saved for one oscillator, and gained nothing in a chord: the count
// then waits on the phase's chain where the branch ran ahead.)
// Measured by bench_generators BM_OscAnalog4Held and BM_OscAnalog4Chord.
__attribute__((target("avx2"))) inline void RampTickWide(Motion& m, float gain) {
  const double phase = m.phase;
  const double increment = m.increment;
  const int32_t k = FramesBeforeEnd(phase, increment);
  const __m256 frames = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  const __m256 y = _mm256_mul_ps(
      _mm256_set1_ps(gain), _mm256_add_ps(_mm256_set1_ps(m.level), _mm256_mul_ps(frames, _mm256_set1_ps(m.slope))));
  const __m256 kept = _mm256_cmp_ps(frames, _mm256_set1_ps(static_cast<float>(k)), _CMP_LT_OQ);
  _mm256_storeu_ps(m.out, _mm256_add_ps(_mm256_loadu_ps(m.out), _mm256_and_ps(y, kept)));
  m.out += k;
  m.phase = phase + static_cast<double>(k) * increment;
  m.level += static_cast<float>(k) * m.slope;
  m.frame += k;
  m.left -= k;
}

// HeldTicks with AVX2's eight lanes: the same operations on the same values
// lane by lane, so the same bits in half the operations (the loads of the
// output fold into the sums). The tick that ends the segment follows at
// once where eight frames are left: a second pass through the ramp's loop
// tested the phase against the segment end once more. A gain run's ticks
// (an attack) read the gain before each whole tick after the first; its
// tick that ends the segment falls to the ramp's loop, which reads it.
// Measured by bench_generators BM_OscAnalog4Held and bench_product NoteOn.
template <class R>
__attribute__((target("avx2"))) inline void HeldTicksWide(R& r, Motion& m) {
  const double increment = m.increment;
  const double seventh = 7.0 * increment;
  double phase = m.phase;
  if (phase + seventh < 1.0) {
    const double step = 8.0 * increment;
    const __m256 offsets =
        _mm256_mul_ps(_mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f), _mm256_set1_ps(m.slope));
    __m256 g = _mm256_set1_ps(r.gain);
    const float levelStep = 8.0f * m.slope;
    float level = m.level;
    float* out = m.out;
    int32_t left = m.left;
    for (;;) {
      const __m256 v = _mm256_mul_ps(g, _mm256_add_ps(_mm256_set1_ps(level), offsets));
      _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), v));
      out += 8;
      left -= 8;
      phase += step;
      level += levelStep;
      if (!(left >= 8 && phase + seventh < 1.0)) break;
      if constexpr (R::kGainTicks) {
        Tick<true>(r);
        g = _mm256_set1_ps(r.gain);
      }
    }
    m.frame += m.left - left;
    m.left = left;
    m.out = out;
    m.phase = phase;
    m.level = level;
    if (R::kGainTicks || left < 8 || !(phase < 1.0)) return;
  }
  RampTickWide(m, r.gain);
}

template <int kInput, bool kHeld, class R>
inline void RampKernel(R& r, Motion& m) {
  while (m.left > 0 && m.phase < 1.0) {
    if ((m.frame & 7) == 0) Tick<kHeld>(r);
    const int32_t n = std::min(m.left, 8 - (m.frame & 7));
    if ((kTickFree<kInput, kHeld, R> || R::kGainTicks) && R::kWide && n == 8)
      HeldTicksWide(r, m);
    else if (kTickFree<kInput, kHeld, R> && n == 8)
      HeldTicks(m, r.gain);
    else if (kInput == Generator_c::kNoInput && R::kWide && n == 8)
      RampTickWide(m, r.gain);
    else if (kInput != Generator_c::kRateMod && n == 8)
      RampTick<kInput>(m, r.gain);
    else
      RampFrames<kInput>(m, r.gain, n);
  }
  if (m.phase >= 1.0) SegmentChange<kInput>(r, m, 1.0f);
}

// A held piece's whole edge where its four frames lie before the segment
// end: the frames' values side by side, each from the level and phase the
// frame loop gives it (one after the other); true where it played them.
// The phase only moves one way, so the first and the last frame below 1
// mean all four are. (Segment ends at the edge's frames come only at the
// highest pitches.)
// Measured by bench_generators BM_OscAnalog4Held.
inline bool HeldEdge(Motion& m, const float* edge, int32_t position, float gain) {
  if (position < OscAnalog4_c::kEdgeStart || m.left < 4) return false;
  const double increment = m.increment;
  const double p1 = m.phase + increment;
  const double p2 = p1 + increment;
  const double p3 = p2 + increment;
  if (!(m.phase < 1.0 && p3 < 1.0)) return false;
  const float l0 = m.level;
  const float l1 = l0 + m.slope;
  const float l2 = l1 + m.slope;
  const float l3 = l2 + m.slope;
  const float* quad = edge + OscAnalog4_c::kEdgeEntries + 4 * (position - OscAnalog4_c::kEdgeStart);
  const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_load_ps(quad), _mm_setr_ps(l0, l1, l2, l3)),
                                         _mm_set1_ps(m.edgeScale)),
                              _mm_set1_ps(m.edgeOffset));
  _mm_storeu_ps(m.out, _mm_add_ps(_mm_loadu_ps(m.out), _mm_mul_ps(_mm_set1_ps(gain), v)));
  m.out += 4;
  m.frame += 4;
  m.left -= 4;
  m.level = l3 + m.slope;
  m.phase = p3 + increment;
  m.edgePosition = position - 4 * OscAnalog4_c::kEdgeStep;
  return true;
}

template <int kInput, bool kHeld, class R>
inline void EdgeKernel(R& r, Motion& m) {
  const float* edge = r.edge;
  int32_t position = std::min(m.edgePosition, OscAnalog4_c::kEdgeStart + OscAnalog4_c::kEdgeStep - 1);
  const float scale = m.edgeScale;
  const float offset = m.edgeOffset;
  bool changed = false;
  float x = 0.0f;
  if constexpr (kTickFree<kInput, kHeld, R>) {
    if (HeldEdge(m, edge, position, r.gain)) {
      // The segment change the last frame's step owes falls to the ramp
      // that follows, as where the frame loop ends the edge.
      if (m.phase >= 1.0) r.s->rate = 1.0f;
      return;
    }
  } else if constexpr (R::kGainTicks) {
    // A gain run's edge whose frames after the first hold no tick (an
    // attack's): played side by side too, the tick at its first frame read
    // where it plays.
    // Measured by bench_product NoteOn.
    const int32_t at = m.frame & 7;
    if (at <= 4) {
      const float gain = at == 0 ? dsp::ClampSample(*r.amp) : r.gain;
      if (HeldEdge(m, edge, position, gain)) {
        if (at == 0) {
          r.gain = gain;
          ++r.amp;
        }
        if (m.phase >= 1.0) r.s->rate = 1.0f;
        return;
      }
    }
  }
  for (int32_t count = position / OscAnalog4_c::kEdgeStep; count > 0 && m.left > 0; --count) {
    position -= OscAnalog4_c::kEdgeStep;
    const float v = edge[position] * m.level * scale + offset;
    if (m.phase >= 1.0) {
      changed = true;
      x = v;
      break;
    }
    Emit<kInput, kHeld>(r, m, v);
  }
  m.edgePosition = position;
  if (changed) {
    SegmentChange<kInput>(r, m, x);
  } else if constexpr (kInput != Generator_c::kRateMod) {
    // The segment change this edge owes falls to the next piece, which
    // with FM divides by the rate: the 1 of a piece without it.
    if (m.phase >= 1.0) r.s->rate = 1.0f;
  }
}

}  // namespace

namespace {
bool Stands(const float* stream, int32_t n);

// The held path's copy for AVX2 (RenderHeldWide), unless the baseline is
// asked for (UseBaselineLoop).
const bool kWideHeld = platform::ProcessorHasAvx2();
std::atomic<bool> wideHeld{kWideHeld};
}  // namespace

OscAnalog4_c::OscAnalog4_c() : Generator_c(false) {
  SetSampleRate(44100.0f);
}

OscAnalog4_c::~OscAnalog4_c() = default;

float OscAnalog4_c::OscSpreadFactor(int32_t copy, float spread) {
  switch (copy) {
    case 1:
      return 1.0f + 0.0011f * spread;
    case 2:
      return 1.0f + 0.00056f * spread;
    case 3:
      return 1.0f - 0.0006f * spread;
    case 4:
      return 1.0f - 0.00117f * spread;
    default:
      return 1.0f;
  }
}

double OscAnalog4_c::GetBaseIncrement(int32_t copy) const {
  return baseIncrement_[std::clamp(copy, 0, kCopies - 1)];
}

const OscAnalog4_c::CopyState& OscAnalog4_c::GetSavedState(int32_t copy) const {
  return saved_[std::clamp(copy, 0, kCopies - 1)];
}

void OscAnalog4_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  Parameter_c* p = BeginDefinitions(shared, sets, kParameterCount);
  if (p == nullptr) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWaveform].DefineNumeric("Waveform", "%", 0.0f, 0, 100, 2, 50, 0);
  p[kPulseWidth].DefineNumeric("PulseWidth", "%", 0.0f, 5, 100, 2, 100, 0);
  p[kUnused4].DefineList("", "", 0, 2, 1, 2, "XA0", nullptr);
  p[kOctave].DefineNumeric("Octave", "", 0.0f, -2, 7, 0, 0, 0);
  p[kSemitone].DefineNumeric("Semitone", "", 0.0f, -11, 11, 0, 0, 0);
  p[kTrack].DefineOffOn("Track", 1);
  p[kCent].DefineNumeric("Cent", "cent", 0.0f, -99, 99, 0, 0, 0);
  p[kUnused10].DefineNumeric("", "", 0.0f, 50, 150, 2, 100, 0);
  p[kUnused11].DefineNumeric("", "", 0.0f, 1, 3, 0, 2, 0);
  p[kSpread].DefineNumeric("Spread", "cent", 4.0f, 0, 5000, 2, 0, 0);
  p[kFreeRun].DefineOffOn("FreeRun", 0);
  p[kSubOscVol].DefineNumeric("SubOsc Vol", "%", 0.0f, 0, 100, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t OscAnalog4_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("GO02");
}

void OscAnalog4_c::BuildEdgeTable() {
  // One table for every oscillator of the process: it never changes once
  // made, and the first caller makes it (a function-local static).
  static const EdgeTables tables = [] {
    EdgeTables t{};
    // A rising step sampled at its 64 positions on each side of the middle.
    float s = kEdgeRise;
    for (int32_t n = 0; n < kEdgeEntries / 2; ++n) {
      t.entries[kEdgeEntries / 2 - 1 - n] = s;
      t.entries[kEdgeEntries / 2 + n] = -s;
      s += (1.0f - s) * kEdgeRise;
    }
    for (int32_t f = 0; f < kEdgeStep; ++f)
      for (int32_t j = 0; j < 4; ++j) t.quads[f][j] = t.entries[f + (3 - j) * kEdgeStep];
    return t;
  }();
  edgeTable_ = tables.entries;
}

void OscAnalog4_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && ampStream_ && pitchStream_ && auxStream_ && currentParameters_ && sampleRate_ > kMinSampleRate;
  SetPlain();
}

void OscAnalog4_c::SetPlain() {
  const bool plain = ready_ && inputMode_ == kNoInput;
  pieceFlags_ = static_cast<uint8_t>(plain ? pieceFlags_ & ~kNotPlain : pieceFlags_ | kNotPlain);
}

void OscAnalog4_c::SetInputMode(int32_t mode) {
  Generator_c::SetInputMode(mode);
  SetPlain();
}

void OscAnalog4_c::SetBaseIncrements() {
  // Bits, not values: the increments are a function of the bits, and a NaN
  // key is then found made too.
  if (std::memcmp(&madeFrequency_, &noteFrequency_, sizeof madeFrequency_) != 0 ||
      std::memcmp(&madeSpread_, &spread_, sizeof madeSpread_) != 0 ||
      std::memcmp(&madeSampleRate_, &sampleRate_, sizeof madeSampleRate_) != 0) {
    madeFrequency_ = noteFrequency_;
    madeSpread_ = spread_;
    madeSampleRate_ = sampleRate_;
    const double k = SafeDivideDouble(2.0, static_cast<double>(sampleRate_));
    for (int32_t c = 0; c < kCopies; ++c)
      baseIncrement_[c] = static_cast<double>(OscSpreadFactor(c, spread_)) * noteFrequency_ * k;
  }
  // What the ticks made is stale all the same: the pulse setting may have
  // moved (tickAuxBits_).
  running_.tickPitch = std::numeric_limits<float>::quiet_NaN();
  for (CopyState& s : saved_) s.tickPitch = std::numeric_limits<float>::quiet_NaN();
}

void OscAnalog4_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  pulseSetting_ = static_cast<double>(p[kPulseWidth].GetReal());
  morph_ = static_cast<double>(p[kWaveform].GetNormalised());
  spread_ = p[kSpread].GetReal();
  SetBaseIncrements();
}

void OscAnalog4_c::ResetCopies(float randomSpan) {
  running_.phase = 0.0;
  running_.increment = 1.0;
  running_.rate = 1.0f;
  running_.secondSegment = false;
  running_.cycleMade = false;
  pieceFlags_ |= (1u << kCopies) - 1;
  // One row of draws, the thread's random state looked up once: the same
  // draws in the same order as one at a time.
  float draws[kCopies];
  OsLib_c::RandomUnits(draws, kCopies);
  for (int32_t c = 0; c < kCopies; ++c) {
    CopyState& s = saved_[c];
    s.phase = static_cast<double>(draws[c] * randomSpan * 2.0f);
    s.increment = 1.0;
    s.rate = 1.0f;
    s.pulseWidth = 1.0;
    s.modIncrement = 1.0;
    s.tickPitch = std::numeric_limits<float>::quiet_NaN();
    s.secondSegment = false;
    s.cycleMade = false;
  }
}

void OscAnalog4_c::TakeNoteDraws() {
  float draws[kCopies];
  OsLib_c::RandomUnits(draws, kCopies);
}

void OscAnalog4_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  Part_c::NoteOn(set, note, flag, legato);
  CheckReady();
  // The note's frequency first: the derivation then makes the copies' base
  // increments once, for this note.
  noteFrequency_ = static_cast<double>(NoteFrequency(note_.key, kTrack, kOctave, kSemitone, kCent));
  RecalculateNow();
  const Parameter_c* p = currentParameters_;
  const bool freeRun = p != nullptr && p[kFreeRun].IsOn();
  if (flag && legato) {
    // A legato note keeps every copy running; without FreeRun the copies
    // line up on copy 0's phase.
    if (!freeRun)
      for (int32_t c = 1; c < kCopies; ++c) saved_[c].phase = saved_[0].phase;
    return;
  }
  ResetCopies(freeRun ? kFreeRunSpan : 0.0f);
  running_.phase = saved_[0].phase;
  running_.edgePosition = 0;
  for (CopyState& s : saved_) s.edgePosition = 0;
}

void OscAnalog4_c::StartCopy(int32_t copy, float pitch, float aux) {
  CopyState& s = running_;
  StartMade& made = startMade_[copy];
  uint64_t base;
  uint64_t pulseSetting;
  uint64_t morph;
  uint32_t pitchBits;
  uint32_t auxBits;
  std::memcpy(&base, &baseIncrement_[copy], sizeof base);
  std::memcpy(&pulseSetting, &pulseSetting_, sizeof pulseSetting);
  std::memcpy(&morph, &morph_, sizeof morph);
  std::memcpy(&pitchBits, &pitch, sizeof pitchBits);
  std::memcpy(&auxBits, &aux, sizeof auxBits);
  // Bits, not values: all it makes is a function of the bits, a NaN pitch
  // included.
  if (base != made.base || pulseSetting != made.pulseSetting || morph != made.morph || pitchBits != made.pitch ||
      auxBits != made.aux) {
    const double g = ModulatedIncrement(pitch, baseIncrement_[copy]);
    const double w = static_cast<double>(dsp::ClampSample(aux)) * 0.95 + pulseSetting_;
    const double q = FoldPulse(w, g);
    made.modIncrement = g;
    made.pulseWidth = w;
    made.firstIncrement = g / q;
    made.secondIncrement = g / (2.0 - q);
    SegmentStart(false, morph_, made.firstIncrement, made.level[0], made.slope[0]);
    SegmentStart(true, morph_, made.secondIncrement, made.level[1], made.slope[1]);
    made.base = base;
    made.pulseSetting = pulseSetting;
    made.morph = morph;
    made.pitch = pitchBits;
    made.aux = auxBits;
  }
  s.modIncrement = made.modIncrement;
  s.pulseWidth = made.pulseWidth;
  // Made as the piece's first tick makes them from the same values: that
  // tick finds them made (a NaN pitch is made again, as at every tick).
  s.tickPitch = pitch;
  tickAuxBits_ = auxBits;
  s.firstIncrement = made.firstIncrement;
  s.secondIncrement = made.secondIncrement;
  s.cycleMade = true;
  // A random start phase of 1 or more starts in the second segment.
  const bool second = s.phase >= 1.0;
  if (second) {
    s.phase -= 1.0;
    s.secondSegment = true;
  }
  s.increment = second ? made.secondIncrement : made.firstIncrement;
  if (s.secondSegment == second) {
    s.level = made.level[second];
    s.slope = made.slope[second];
  } else {
    SegmentStart(s.secondSegment, morph_, s.increment, s.level, s.slope);
  }
  pieceFlags_ &= static_cast<uint8_t>(~(1u << copy));
}

template <int kInput, bool kHeld, class R>
void OscAnalog4_c::RenderRun(R& r) {
  RunKernels<kInput, kHeld>(r);
}

template <int kInput, bool kHeld, class R>
__attribute__((always_inline)) inline void OscAnalog4_c::RunKernels(R& r) {
  Motion m(r);
  while (m.left > 0) {
    // Only a segment change with an edge table sets a position that plays.
    if (m.edgePosition >= kEdgeStep) {
      DRAVO_ASSERT(r.edge != nullptr);
      EdgeKernel<kInput, kHeld>(r, m);
    } else {
      RampKernel<kInput, kHeld>(r, m);
    }
  }
  m.Store<kInput>(r);
}

void OscAnalog4_c::SetStreamHold(const StreamHold* hold, int32_t slot) {
  holdLink_ = {};
  pieceFlags_ |= kNoHold;
  constexpr int32_t kRow = StreamHold::kRowStride;
  if (ampStream_ == nullptr || pitchStream_ != ampStream_ + kRow || auxStream_ != ampStream_ + 2 * kRow ||
      slot > StreamHold::kSlots - 3)
    return;
  const HoldLink link = HoldLink::To(ampStream_, hold, slot);
  // The hold lies past all three streams.
  if (link.rows > 2) {
    holdLink_ = link;
    pieceFlags_ &= static_cast<uint8_t>(~kNoHold);
  }
}

inline bool OscAnalog4_c::RenderAttackCopy(int32_t frames, int32_t copy, Standing& standing) {
  // A chord's first piece (32 fresh voices, five copies each) in the
  // general render spent most of its set-up on inputs an attack without
  // input never reads.
  // Measured by bench_product NoteOn.
  if ((pieceFlags_ & kNotPlain) != 0 || frames <= 0) return false;
  const bool fresh = (pieceFlags_ >> copy) & 1;
  // A piece owing a segment change takes the general run (GainTicks hands
  // it on); a fresh copy's start owes none.
  if (!fresh && OwesSegmentChange()) return false;
  if (standing == kStandUnknown) {
    const int32_t ticks = (frames + 7) / 8;
    const float pitch = pitchStream_[0];
    standing = pitch == pitch && Stands(pitchStream_, ticks) && Stands(auxStream_, ticks) ? kStands : kStandsNot;
  }
  if (standing == kStandsNot) return false;
  InBuffer2_c* const bus = patchLinkA_;
  if (!bus) return false;
  float* out = bus->OpenEndedWriteOfEmpty();
  if (!out) out = bus->OpenEndedMonoWrite();
  if (!out) return false;
  Run r = StreamRun(copy, frames, out);
  if (fresh) StartCopy(copy, r.pitch[0], r.aux[0]);
  if (!GainTicks(r, frames, standing)) RenderRun<Generator_c::kNoInput, false>(r);
  std::memcpy(&tickAuxBits_, r.aux - 1, sizeof tickAuxBits_);
  return true;
}

// The copies play one after the other. Four side by side in AVX lanes,
// each lane taking its copy's held steps to the bit (whole ticks from the
// tick's start values, edges and segment ends frame by frame, the segment
// change a masked step of all lanes, the lanes summed in copy order), cost
// 1.13x (key 36) to 1.61x (key 96) as much: a copy's ramp already plays
// four frames to a register, and each frame near any lane's segment end
// became a step of all four.
// Measured by bench_generators BM_OscAnalog4Held.
bool OscAnalog4_c::RenderSpread(int32_t frames, float) {
  // The note began without spread: only copy 0 ran, on the running state.
  if (((pieceFlags_ >> 1) ^ pieceFlags_) & 1) saved_[0] = running_;
  float standing[4];
  const float* const held = PieceHeldValues(frames, standing);
  // Every copy's last tick read the same auxiliary value: what the held
  // path compares with is that value for each copy, whichever copy went
  // before it in this piece.
  const uint32_t before = tickAuxBits_;
  // The streams are the piece's for every copy: a note's attack tests them
  // once, not five times.
  // Measured by bench_product NoteOn.
  Standing stands = kStandUnknown;
  for (int32_t c = 0; c < kCopies; ++c) {
    running_ = saved_[c];
    tickAuxBits_ = before;
    if (!RenderHeldCopy(frames, c, held) && !RenderAttackCopy(frames, c, stands)) RenderAny(frames, c, stands);
    saved_[c] = running_;
  }
  return false;
}

namespace {

// Whether the stream's first n values are one value, to the bit: ticks
// that read them then make what the first made. Four at a time, leaving
// at the first that differs: a moving stream costs its piece little.
bool Stands(const float* stream, int32_t n) {
  uint32_t first;
  std::memcpy(&first, stream, sizeof first);
  const __m128i all = _mm_set1_epi32(static_cast<int32_t>(first));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stream + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, all)) != 0xFFFF) return false;
  }
  for (; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, stream + i, sizeof bits);
    if (bits != first) return false;
  }
  return true;
}

}  // namespace

inline const float* OscAnalog4_c::PieceHeldValues(int32_t frames, float (&standing)[4]) const {
  if ((pieceFlags_ & kNotPlain) != 0 || frames <= 0) return nullptr;
  if ((pieceFlags_ & kNoHold) == 0) {
    const HoldLink link = holdLink_;
    const StreamHold* const hold = HoldLink::Of(ampStream_, link.rows);
    if (((hold->held >> link.slot) & 7) == 7) return hold->value + link.slot;
  }
  // Where the voice tells no hold (a source it counts as moving, or a
  // caller that tells none) the streams may still stand through a held
  // note's pieces: the copies' ticks then have nothing to make after the
  // first.
  // Measured by bench_generators BM_OscAnalog4Held.
  const int32_t ticks = (frames + 7) / 8;
  // The pitch first: a vibrato moves it where the others stand.
  if (!Stands(pitchStream_, ticks) || !Stands(ampStream_, ticks) || !Stands(auxStream_, ticks)) return nullptr;
  standing[0] = 0.0f;
  standing[1] = ampStream_[0];
  standing[2] = pitchStream_[0];
  standing[3] = auxStream_[0];
  return standing + 1;
}

bool OscAnalog4_c::RenderHeldCopy(int32_t frames, int32_t copy, const float* values) {
  if (!values || OwesSegmentChange()) return false;
  InBuffer2_c* const bus = patchLinkA_;
  if (!bus) return false;
  // The copies before this one have written the bus: it is no longer empty.
  float* out = bus->OpenEndedWriteOfEmpty();
  if (!out) out = bus->OpenEndedMonoWrite();
  if (!out) return false;
  // A fresh copy's start from the held values, which are the streams'
  // first: the general render's start from the same values, and its held
  // ticks would make nothing more (a note's first piece of 32 fresh
  // voices, five copies each, otherwise takes the general render).
  if ((pieceFlags_ >> copy) & 1) StartCopy(copy, values[1], values[2]);
  RenderHeld(frames, out, values, copy);
  return true;
}

bool OscAnalog4_c::RenderStandingOrAny(int32_t frames, int32_t copy) {
  float standing[4];
  if (copy < 0 || copy >= kCopies) return false;
  if (RenderHeldCopy(frames, copy, PieceHeldValues(frames, standing))) return false;
  Standing stands = kStandUnknown;
  if (RenderAttackCopy(frames, copy, stands)) return false;
  return RenderAny(frames, copy, stands);
}

bool OscAnalog4_c::RenderAny(int32_t frames, int32_t copy, Standing& standing) {
  // Read once: the bus writes below could alias it.
  const int32_t inputMode = inputMode_;
  if (!ready_ || copy < 0 || copy >= kCopies || frames <= 0) return false;
  if (inputMode < kNoInput || inputMode > kAmpMod) return false;
  // The voice's bus takes the write without conversion and hands it out
  // ended, which saves the end's second pass over the bus flags; any other
  // bus takes the Begin/End pair.
  InBuffer2_c* const bus = patchLinkA_;
  float* out = bus ? bus->OpenEndedWriteOfEmpty() : nullptr;
  bool ended = true;
  if (!out) {
    out = bus ? bus->OpenEndedMonoWrite() : nullptr;
    ended = out != nullptr;
    if (!ended) out = OpenMonoOutput();
    if (!out) return false;
  }
  Run r = StreamRun(copy, frames, out);
  // The piece's first tick sets the gain before any frame plays.
  if ((pieceFlags_ >> copy) & 1) StartCopy(copy, r.pitch[0], r.aux[0]);
  // An input bus that cannot be read as mono counts as no input. Through
  // a local: the input's address handed out would keep the whole run in
  // memory.
  const float* input = nullptr;
  const int32_t mode = inputMode == kNoInput ? kNoInput : OpenModulationInput(&input, nullptr);
  r.input = input;
  switch (mode) {
    case kRateMod:
      RenderRun<Generator_c::kRateMod, false>(r);
      break;
    case kAmpMod:
      RenderRun<Generator_c::kAmpMod, false>(r);
      break;
    default:
      if (!GainTicks(r, frames, standing)) RenderRun<Generator_c::kNoInput, false>(r);
      break;
  }
  if (!ended) CloseMonoOutput();
  // Frame 0 ticked, so the last tick's auxiliary value lies just before
  // where the stream stands.
  std::memcpy(&tickAuxBits_, r.aux - 1, sizeof tickAuxBits_);
  return false;
}

bool OscAnalog4_c::GainTicks(Run& r, int32_t frames, Standing& standing) {
  // A note's first pieces: its pitch and auxiliary value stand (to the bit)
  // while the amplitude's attack moves. The first tick makes what every
  // later one would find made, and those read the gain alone. A NaN pitch
  // is made at every tick: the full ticks keep it. A segment change owed
  // from the piece before comes before the first tick there, as on the
  // held path.
  // Measured by bench_product NoteOn.
  const int32_t ticks = (frames + 7) / 8;
  const float pitch = r.pitch[0];
  if (OwesSegmentChange()) return false;
  if (standing == kStandUnknown)
    standing = pitch == pitch && Stands(r.pitch, ticks) && Stands(r.aux, ticks) ? kStands : kStandsNot;
  if (standing == kStandsNot) return false;
  if (!(pitch == r.s->tickPitch)) NewPitch(r, pitch);
  SetPulseWidth(r, static_cast<double>(dsp::ClampSample(r.aux[0])) * 0.95 + r.pulseSetting);
  if (wideHeld.load(std::memory_order_relaxed)) {
    RenderGainWide(r);
  } else {
    GainRun g;
    static_cast<Run&>(g) = r;
    RenderRun<Generator_c::kNoInput, true>(g);
    r.amp = g.amp;
  }
  // As the full ticks leave them: the last tick's auxiliary value, the
  // standing one, just before.
  r.pitch += ticks;
  r.aux += ticks;
  return true;
}

bool OscAnalog4_c::RenderHeld(int32_t frames, float* out, const float* held, int32_t copy) {
  DRAVO_ASSERT(frames > 0 && copy >= 0 && copy < kCopies);
  if (frames <= 0) __builtin_unreachable();
  Run r;
  r.s = &running_;
  r.edge = edgeTable_;
  r.baseIncrement = &baseIncrement_[copy];
  r.morph = morph_;
  r.frame = 0;
  r.left = frames;
  r.out = out;
  r.input = nullptr;
  // The piece's first tick (at frame 0) reads the values from the hold, and
  // the kernels' ticks then have nothing to do: the streams' own lines need
  // not be fetched (the streams of 32 voices do not stay in the data cache).
  HeldTick(r, held, pulseSetting_, tickAuxBits_);
  if (wideHeld.load(std::memory_order_relaxed))
    RenderHeldWide(r);
  else
    RenderRun<Generator_c::kNoInput, true>(r);
  return false;
}

__attribute__((target("avx2"), flatten)) void OscAnalog4_c::RenderHeldWide(Run& r) {
  WideRun w;
  static_cast<Run&>(w) = r;
  RunKernels<Generator_c::kNoInput, true>(w);
}

__attribute__((target("avx2"), flatten)) void OscAnalog4_c::RenderGainWide(Run& r) {
  WideGainRun w;
  static_cast<Run&>(w) = r;
  RunKernels<Generator_c::kNoInput, true>(w);
  r.amp = w.amp;
}

void OscAnalog4_c::UseBaselineLoop(bool baseline) {
  wideHeld.store(kWideHeld && !baseline, std::memory_order_relaxed);
}
