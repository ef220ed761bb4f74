#include "generators/SamWT.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "framework/WideSteps.h"
#include "platform/os/Assert.h"
#include "platform/os/ProcessorFeatures.h"
#include "waves/WaveTable.h"

namespace {

constexpr int32_t kBlockPoints = SamWT_c::kWaves * SamWT_c::kPoints;
constexpr double kCycle = SamWT_c::kPoints;
// The ride moves once per control tick of 8 frames.
constexpr int32_t kTick = 8;
constexpr double kTicksPerFrame = 1.0 / kTick;

// The two waves a control tick blends. No initial values: a block's table
// of them is written before it is read.
struct TickWaves {
  int32_t first;   // first point of wave w in the block
  int32_t second;  // first point of wave w + 1
  float g;         // share of wave w + 1
  bool ring;       // wave 63 is one of them
};

// Points i and i + 1 of four frames: a pair a load. Only where point
// i + 1 lies in the block without the ring's wrap.
inline void ReadPairs(const float* wave, const int32_t* i, __m128& at, __m128& next) {
  const auto pair = [wave](__m128 into, int32_t point, bool high) {
    const auto* p = reinterpret_cast<const __m64*>(wave + point);
    return high ? _mm_loadh_pi(into, p) : _mm_loadl_pi(into, p);
  };
  const __m128 low = pair(pair(_mm_setzero_ps(), i[0], false), i[1], true);
  const __m128 high = pair(pair(_mm_setzero_ps(), i[2], false), i[3], true);
  at = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  next = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// The same through the ring: point i + 1 runs on into the next wave of the
// block, and the last point of wave 63 is followed by wave 0's first.
inline void ReadRing(const float* waves, int32_t first, const int32_t* i, __m128& at, __m128& next) {
  const auto read = [&](int32_t step) {
    const auto point = [&](int32_t lane) { return waves[(first + i[lane] + step) & (kBlockPoints - 1)]; };
    return _mm_setr_ps(point(0), point(1), point(2), point(3));
  };
  at = read(0);
  next = read(1);
}

// Four frames at phases p01 and p23, times gain: interpolated within the
// cycle and between the two waves, one frame to a lane. The operations and
// their order are those of a frame-by-frame loop, so the samples are the
// same to the last bit. kRing: a tick that reads wave 63.
template <bool kRing>
__attribute__((always_inline)) inline __m128 BlendQuad(const float* waves, const TickWaves& tick, __m128d p01,
                                                       __m128d p23, float gain) {
  const __m128i w01 = _mm_cvttpd_epi32(p01);
  const __m128i w23 = _mm_cvttpd_epi32(p23);
  const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(w01))),
                                 _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(w23))));
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i),
                  _mm_and_si128(_mm_unpacklo_epi64(w01, w23), _mm_set1_epi32(SamWT_c::kPoints - 1)));
  __m128 a0, a1, b0, b1;
  if constexpr (kRing) {
    ReadRing(waves, tick.first, i, a0, a1);
    ReadRing(waves, tick.second, i, b0, b1);
  } else {
    ReadPairs(waves + tick.first, i, a0, a1);
    ReadPairs(waves + tick.second, i, b0, b1);
  }
  const __m128 notT = _mm_sub_ps(_mm_set1_ps(1.0f), t);
  const __m128 a = _mm_add_ps(_mm_mul_ps(notT, a0), _mm_mul_ps(t, a1));
  const __m128 b = _mm_add_ps(_mm_mul_ps(notT, b0), _mm_mul_ps(t, b1));
  const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - tick.g), a), _mm_mul_ps(_mm_set1_ps(tick.g), b));
  return _mm_mul_ps(v, _mm_set1_ps(gain));
}

// The two waves a tick at wave position u blends.
inline void FindWaves(double u, TickWaves& tick) {
  // Most ticks lie on the ring already.
  if (!(u >= 0.0 && u < SamWT_c::kWaves)) u = SamWT_c::WrapPosition(u);
  const int32_t w = std::min(static_cast<int32_t>(u), SamWT_c::kWaves - 1);
  tick.g = static_cast<float>(u - w);
  tick.first = w * SamWT_c::kPoints;
  tick.second = ((w + 1) & (SamWT_c::kWaves - 1)) * SamWT_c::kPoints;
  // Point 127 of wave 63 is followed by wave 0's first, not by the next
  // point in memory.
  tick.ring = w >= SamWT_c::kWaves - 2;
}

// The copies of a block and the control values of its ticks.
template <int kCount>
struct Copies {
  const float* waves = nullptr;
  const float* amp = nullptr;
  const float* pitch = nullptr;
  const float* offset = nullptr;
  double rideStep = 0.0;
  double increment[kCount] = {};
  double p[kCount] = {};  // phase
  double e[kCount] = {};  // ride
  // Copies that have ridden together since the note started stay together
  // (the same steps from the same place): their waves are found once a tick.
  bool oneRide = false;
  // The tick's values.
  float gain = 0.0f;
  double curve = 0.0;
  TickWaves tick[kCount] = {};

  // In line: a call would cost the wide loop its registers every tick.
  __attribute__((always_inline)) void NextTick() {
    gain = dsp::ClampSample(*amp++);
    curve = dsp::OctaveCurve(static_cast<double>(Generator_c::ClampPitch(*pitch++)));
    const double position = static_cast<double>(dsp::ClampSample(*offset++) * static_cast<float>(SamWT_c::kWaves));
    for (int32_t c = 0; c < kCount; ++c) {
      e[c] += rideStep;
      if (c == 0 || !oneRide) FindWaves(position + e[c], tick[c]);
    }
  }
  const TickWaves& WavesOf(int32_t c) const { return tick[oneRide ? 0 : c]; }
  // A steady step that passes less than a cycle in a tick: the tick's
  // phases come from its start, with no chain from frame to frame.
  template <int kInput>
  static bool Direct(double step) {
    return kInput != Generator_c::kRateMod && step >= 0.0 && step * kTick < kCycle;
  }
  // After a direct tick of length frames.
  static void Advance(double& p, double step, int32_t length) {
    p += static_cast<double>(length) * step;
    if (p >= kCycle) p -= kCycle;
  }
  // The phases of a tick stepped frame by frame as a chain; frames after
  // its length hold the last.
  template <int kInput>
  static void Chain(double& p, double step, const float* input, int32_t length, double* at) {
    for (int32_t k = 0; k < kTick; ++k) {
      at[k] = p;
      if (k >= length) continue;
      if constexpr (kInput == Generator_c::kRateMod)
        p += static_cast<double>(Generator_c::ClampRateFactor(input[k])) * step;
      else
        p += step;
      // One subtraction is not enough when a step passes a whole cycle.
      if (p >= kCycle) p = dsp::ExactFmod<SamWT_c::kPoints>(p);
    }
  }
};

// dsp::ClampSample on four lanes: NaN as 0.
inline __m128 ClampSamples(__m128 v) {
  const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-dsp::kSignalLimit)), _mm_set1_ps(dsp::kSignalLimit));
  return _mm_and_ps(_mm_cmpord_ps(v, v), held);
}

// A tick's frames; a short last tick padded with zeros.
struct TickFrames {
  alignas(32) float x[kTick] = {};

  void Read(const float* from, int32_t length) { std::copy_n(from, length, x); }
  void Write(float* to, int32_t length) const { std::copy_n(x, length, to); }
};

// The copies four frames at a time, in the processor's baseline set: the
// phases stepped frame by frame, the copies' chains side by side so that
// one's steps fill the other's waits.
template <int kInput, int kCount>
void PlayFours(Copies<kCount>& copies, int32_t frames, float* out, const float* input) {
  // The chains in registers, not in memory the output might share.
  double phase[kCount];
  std::copy_n(copies.p, kCount, phase);
  for (int32_t start = 0; start < frames; start += kTick) {
    const int32_t end = std::min(start + kTick, frames);
    copies.NextTick();
    const float gain = copies.gain;
    double step[kCount];
    for (int32_t c = 0; c < kCount; ++c) step[c] = copies.curve * copies.increment[c];
    for (int32_t n = start; n < end; n += 4) {
      __m128 y[kCount];
      for (int32_t c = 0; c < kCount; ++c) {
        double at[4];
        double& p = phase[c];
        for (int32_t k = 0; k < 4; ++k) {
          at[k] = p;
          if (n + k >= frames) continue;
          if constexpr (kInput == Generator_c::kRateMod)
            p += static_cast<double>(Generator_c::ClampRateFactor(input[n + k])) * step[c];
          else
            p += step[c];
          // One subtraction is not enough when a step passes a whole cycle.
          if (p >= kCycle) p = dsp::ExactFmod<SamWT_c::kPoints>(p);
        }
        // Lane by lane: one load across the chain's two stores would wait
        // for both to leave the store queue.
        const __m128d p01 = _mm_setr_pd(at[0], at[1]);
        const __m128d p23 = _mm_setr_pd(at[2], at[3]);
        const TickWaves& w = copies.WavesOf(c);
        y[c] = w.ring ? BlendQuad<true>(copies.waves, w, p01, p23, gain)
                      : BlendQuad<false>(copies.waves, w, p01, p23, gain);
      }
      // Added copy after copy, as rendering them one by one adds them.
      if (n + 4 <= frames) {
        __m128 sum = _mm_loadu_ps(out + n);
        const __m128 scale = kInput == Generator_c::kAmpMod ? ClampSamples(_mm_loadu_ps(input + n)) : __m128{};
        for (int32_t c = 0; c < kCount; ++c)
          sum = _mm_add_ps(sum, kInput == Generator_c::kAmpMod ? _mm_mul_ps(y[c], scale) : y[c]);
        _mm_storeu_ps(out + n, sum);
      } else {
        for (int32_t c = 0; c < kCount; ++c) {
          alignas(16) float rest[4];
          _mm_store_ps(rest, y[c]);
          for (int32_t k = 0; n + k < frames; ++k) {
            if constexpr (kInput == Generator_c::kAmpMod) rest[k] *= dsp::ClampSample(input[n + k]);
            out[n + k] += rest[k];
          }
        }
      }
    }
  }
  std::copy_n(phase, kCount, copies.p);
}

#define EIGHTS_INLINE __attribute__((target("avx2"), always_inline)) inline

// A tick's eight frames in one register.
EIGHTS_INLINE __m256 ReadEight(const float* x, int32_t length) {
  if (length == kTick) return _mm256_loadu_ps(x);
  TickFrames padded;
  padded.Read(x, length);
  return _mm256_load_ps(padded.x);
}

EIGHTS_INLINE void WriteEight(__m256 v, float* x, int32_t length) {
  if (length == kTick) return _mm256_storeu_ps(x, v);
  TickFrames padded;
  _mm256_store_ps(padded.x, v);
  padded.Write(x, length);
}

// Points i and i + 1 of the two waves for eight frames. Where the frames
// read no more than eight (or sixteen) neighbouring points of the waves,
// without a wrap of the cycle or the ring, one run (or two) of each is read
// and spread to the frames; else point by point, through the ring.
EIGHTS_INLINE void ReadPoints(const float* waves, const TickWaves& tick, __m256i i, __m256& a0, __m256& a1, __m256& b0,
                              __m256& b1) {
  const int32_t i0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(i));
  // Broadcast from the register: no trip of i0 through a general one.
  const __m256i d = _mm256_sub_epi32(i, _mm256_broadcastd_epi32(_mm256_castsi256_si128(i)));
  if (!tick.ring && _mm256_testz_si256(d, _mm256_set1_epi32(~(kTick - 1)))) {
    const float* a = waves + tick.first + i0;
    const float* b = waves + tick.second + i0;
    a0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(a), d);
    a1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(a + 1), d);
    b0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(b), d);
    b1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(b + 1), d);
    return;
  }
  if (!tick.ring && _mm256_testz_si256(d, _mm256_set1_epi32(~(2 * kTick - 1)))) {
    // Up to sixteen: two runs of each, every frame's point taken from the
    // run its offset falls in (the spread reads an offset's low three bits).
    const __m256 later = _mm256_castsi256_ps(_mm256_cmpgt_epi32(d, _mm256_set1_epi32(kTick - 1)));
    const auto spread = [&](const float* run) __attribute__((target("avx2"), always_inline)) {
      return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(run), d),
                              _mm256_permutevar8x32_ps(_mm256_loadu_ps(run + kTick), d), later);
    };
    const float* a = waves + tick.first + i0;
    const float* b = waves + tick.second + i0;
    a0 = spread(a);
    a1 = spread(a + 1);
    b0 = spread(b);
    b1 = spread(b + 1);
    return;
  }
  const __m256i block = _mm256_set1_epi32(kBlockPoints - 1);
  const __m256i one = _mm256_set1_epi32(1);
  const auto read = [&](int32_t first, __m256 & at, __m256 & next) __attribute__((target("avx2"), always_inline)) {
    const __m256i point = _mm256_add_epi32(i, _mm256_set1_epi32(first));
    at = _mm256_i32gather_ps(waves, _mm256_and_si256(point, block), 4);
    next = _mm256_i32gather_ps(waves, _mm256_and_si256(_mm256_add_epi32(point, one), block), 4);
  };
  read(tick.first, a0, a1);
  read(tick.second, b0, b1);
}

// The phases of a tick that starts at p0 and moves inc a frame, as the
// start plus whole steps: no chain from frame to frame, the same phases to
// within the chain's rounding. Only where Copies::Direct. Left past the
// cycle's end: a phase q in [128, 256) and q - 128 (exact there) have the
// same point within the cycle and the same fraction, to the last bit.
EIGHTS_INLINE void TickPhases(double p0, double inc, __m256d& low, __m256d& high) {
  const __m256d start = _mm256_set1_pd(p0);
  const __m256d step = _mm256_set1_pd(inc);
  low = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), step));
  high = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(4.0, 5.0, 6.0, 7.0), step));
}

// ClampSamples on eight lanes.
EIGHTS_INLINE __m256 ClampSamples(__m256 v) {
  const __m256 held =
      _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
  return _mm256_and_ps(_mm256_cmp_ps(v, v, _CMP_ORD_Q), held);
}

// The control values of a block's ticks, read before its frames: the
// streams' clamps and the pitch curve eight ticks to a register, the waves
// four, so that the frame loop waits on none of them. The values are
// NextTick's, to the last bit.
constexpr int32_t kBlockTicks = Generator_c::kMaxFrames / kTick;
// A wave's first point in the block: the wave times kPoints, as a shift.
constexpr int kPointBits = 7;
static_assert(1 << kPointBits == SamWT_c::kPoints);

// TickWaves of a block's ticks, a field to an array.
struct WaveRows {
  alignas(16) int32_t first[kBlockTicks];
  alignas(16) int32_t second[kBlockTicks];
  alignas(16) float g[kBlockTicks];
  alignas(16) int32_t ring[kBlockTicks];

  TickWaves At(int32_t t) const { return {first[t], second[t], g[t], ring[t] != 0}; }
};

template <int kCount>
struct TickControls {
  alignas(32) float gain[kBlockTicks];
  alignas(32) double curve[kBlockTicks];
  alignas(32) double position[kBlockTicks];
  // Copy 0's waves, or each copy's where they ride apart.
  WaveRows waves[kCount];
  // Every tick at the first's pitch (the same clamped bits, so the same
  // curve), and that curve.
  bool steady;
  double firstCurve;
};

// FindWaves for four ticks at wave positions u, lane by lane the same.
EIGHTS_INLINE void FindFourWaves(__m256d u, int32_t t, WaveRows& w) {
  const __m256d waves = _mm256_set1_pd(SamWT_c::kWaves);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d onRing = _mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(u, waves, _CMP_LT_OQ));
  if (_mm256_movemask_pd(onRing) != 0xf) {
    // WrapPosition's steps: dsp::ExactFmod, then onto the ring.
    const __m256d q = _mm256_mul_pd(u, _mm256_set1_pd(1.0 / SamWT_c::kWaves));
    const __m256d sign = _mm256_set1_pd(-0.0);
    if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, q), _mm256_set1_pd(2147483648.0), _CMP_LT_OQ)) != 0xf) {
      // Not a number, infinities and the far ends: one by one.
      alignas(32) double at[4];
      _mm256_store_pd(at, u);
      for (int32_t j = 0; j < 4; ++j) {
        TickWaves tick;
        FindWaves(at[j], tick);
        w.first[t + j] = tick.first;
        w.second[t + j] = tick.second;
        w.g[t + j] = tick.g;
        w.ring[t + j] = tick.ring;
      }
      return;
    }
    __m256d r = _mm256_sub_pd(u, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(q)), waves));
    r = _mm256_or_pd(_mm256_andnot_pd(sign, r), _mm256_and_pd(sign, u));
    r = _mm256_blendv_pd(r, _mm256_add_pd(r, waves), _mm256_cmp_pd(r, zero, _CMP_LT_OQ));
    r = _mm256_blendv_pd(r, _mm256_sub_pd(r, waves), _mm256_cmp_pd(r, waves, _CMP_GE_OQ));
    u = _mm256_blendv_pd(r, u, onRing);
  }
  const __m128i last = _mm_set1_epi32(SamWT_c::kWaves - 1);
  const __m128i wave = _mm_min_epi32(_mm256_cvttpd_epi32(u), last);
  _mm_store_ps(w.g + t, _mm256_cvtpd_ps(_mm256_sub_pd(u, _mm256_cvtepi32_pd(wave))));
  _mm_store_si128(reinterpret_cast<__m128i*>(w.first + t), _mm_slli_epi32(wave, kPointBits));
  _mm_store_si128(reinterpret_cast<__m128i*>(w.second + t),
                  _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(wave, _mm_set1_epi32(1)), last), kPointBits));
  // Waves 62 and 63.
  _mm_store_si128(reinterpret_cast<__m128i*>(w.ring + t), _mm_cmpgt_epi32(wave, _mm_set1_epi32(SamWT_c::kWaves - 3)));
}

// ClampSamples, then held to lo..hi.
EIGHTS_INLINE __m256 ClampLanes(__m256 v, float lo, float hi) {
  return _mm256_min_ps(_mm256_max_ps(ClampSamples(v), _mm256_set1_ps(lo)), _mm256_set1_ps(hi));
}

template <int kCount>
EIGHTS_INLINE void ReadControls(Copies<kCount>& copies, int32_t ticks, TickControls<kCount>& k) {
  __m256i first = _mm256_setzero_si256();
  __m256i same = _mm256_set1_epi32(-1);
  k.firstCurve = 0.0;
  for (int32_t t = 0; t < ticks; t += 8) {
    // A masked read stops at the block's last tick.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(ticks - t), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_store_ps(k.gain + t, ClampSamples(_mm256_maskload_ps(copies.amp + t, lanes)));
    const __m256 pitch = ClampLanes(_mm256_maskload_ps(copies.pitch + t, lanes), -1.0f, 1.0f);
    if (t == 0) first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(_mm256_castps_si256(pitch)));
    // Lanes past the last tick are alike.
    same = _mm256_and_si256(same, _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_castps_si256(pitch), first),
                                                  _mm256_xor_si256(lanes, _mm256_set1_epi32(-1))));
    for (int32_t half = 0; half < 2; ++half) {
      const __m256d x = _mm256_cvtps_pd(half ? _mm256_extractf128_ps(pitch, 1) : _mm256_castps256_ps128(pitch));
      __m256d curve;
      dsp::OctaveCurveOf(x, curve);
      _mm256_store_pd(k.curve + t + 4 * half, curve);
      if (t == 0 && half == 0) k.firstCurve = _mm256_cvtsd_f64(curve);
    }
    const __m256 position = _mm256_mul_ps(ClampSamples(_mm256_maskload_ps(copies.offset + t, lanes)),
                                          _mm256_set1_ps(static_cast<float>(SamWT_c::kWaves)));
    _mm256_store_pd(k.position + t, _mm256_cvtps_pd(_mm256_castps256_ps128(position)));
    _mm256_store_pd(k.position + t + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(position, 1)));
  }
  // Copies that ride together take the same steps from the same place.
  const int32_t riders = copies.oneRide ? 1 : kCount;
  for (int32_t c = 0; c < riders; ++c)
    for (int32_t t = 0; t < ticks; t += 4) {
      // The ride's chain tick by tick; lanes past the block's end stay.
      double e[4];
      for (int32_t j = 0; j < 4; ++j) {
        if (t + j < ticks) copies.e[c] += copies.rideStep;
        e[j] = copies.e[c];
      }
      // Lane by lane, as in PlayFours.
      FindFourWaves(_mm256_add_pd(_mm256_load_pd(k.position + t), _mm256_setr_pd(e[0], e[1], e[2], e[3])), t,
                    k.waves[c]);
    }
  for (int32_t c = riders; c < kCount; ++c) copies.e[c] = copies.e[0];
  k.steady = ticks > 0 && _mm256_movemask_ps(_mm256_castsi256_ps(same)) == 0xff;
}

// A tick's phases stepped frame by frame as a chain, its steps scaled by the
// previous layer's eight frames (factor): the steps multiplied on all lanes
// at once, the chain in registers.
EIGHTS_INLINE void ScaledPhases(double& p, double step, __m256d factorLow, __m256d factorHigh, __m256d& low,
                                __m256d& high) {
  alignas(32) double d[kTick];
  _mm256_store_pd(d, _mm256_mul_pd(factorLow, _mm256_set1_pd(step)));
  _mm256_store_pd(d + 4, _mm256_mul_pd(factorHigh, _mm256_set1_pd(step)));
  // Four frames at a time, each four put in its register as soon as they
  // are stepped: with all eight phases held to the end the chain ran short
  // of registers and passed through memory, a store and a load on its path.
  const auto four = [&](const double* steps) __attribute__((target("avx2"), always_inline)) {
    double at[4];
    for (int32_t k = 0; k < 4; ++k) {
      at[k] = p;
      p += steps[k];
      // One subtraction is not enough when a step passes a whole cycle.
      if (p >= kCycle) p = dsp::ExactFmod<SamWT_c::kPoints>(p);
    }
    // Lane by lane, as in PlayFours.
    return _mm256_setr_pd(at[0], at[1], at[2], at[3]);
  };
  low = four(d);
  high = four(d + 4);
}

// What a block's ticks are known to be, so that the loop leaves out the
// tests and steps they make needless. kWhole and kSteady: whole ticks only,
// every copy's step direct at every tick (Copies::Direct); kSteady also the
// same pitch curve at every tick, so each copy's frame offsets within a tick
// (whole steps) and its step over a tick are made once a block.
enum class Ticks { kAny, kWhole, kSteady };

template <int kCount>
struct SteadySteps {
  __m256d low[kCount];
  __m256d high[kCount];
  double tick[kCount];
};

// Which loop a block's ticks may take: whole ticks whose every step is
// direct, and of those the ones at one pitch curve (the same bits at every
// tick, as a held note without pitch modulation reads).
template <int kInput, int kCount>
EIGHTS_INLINE Ticks KindOfTicks(const Copies<kCount>& copies, const TickControls<kCount>& k, int32_t frames,
                                int32_t ticks) {
  if (kInput == Generator_c::kRateMod || frames % kTick != 0 || ticks == 0) return Ticks::kAny;
  if (k.steady) {
    for (int32_t c = 0; c < kCount; ++c)
      if (!Copies<kCount>::template Direct<kInput>(k.firstCurve * copies.increment[c])) return Ticks::kAny;
    return Ticks::kSteady;
  }
  // The curves are read in fours (ReadControls wrote them in eights); lanes
  // past the block's last tick pass every test.
  const auto past = [ticks](int32_t t) __attribute__((target("avx2"), always_inline)) {
    return _mm256_cmpgt_epi64(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(ticks - t - 1));
  };
  // Direct's tests on four ticks at once.
  const __m256d zero = _mm256_setzero_pd();
  const __m256d cycle = _mm256_set1_pd(kCycle);
  const __m256d tick = _mm256_set1_pd(static_cast<double>(kTick));
  __m256d direct = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int32_t c = 0; c < kCount; ++c)
    for (int32_t t = 0; t < ticks; t += 4) {
      const __m256d step = _mm256_mul_pd(_mm256_load_pd(k.curve + t), _mm256_set1_pd(copies.increment[c]));
      const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(step, zero, _CMP_GE_OQ),
                                       _mm256_cmp_pd(_mm256_mul_pd(step, tick), cycle, _CMP_LT_OQ));
      direct = _mm256_and_pd(direct, _mm256_or_pd(ok, _mm256_castsi256_pd(past(t))));
    }
  return _mm256_movemask_pd(direct) == 0xf ? Ticks::kWhole : Ticks::kAny;
}

// The blend with each product rounded before its sum: PlayFours's bits.
namespace exact {
using dsp::exact_steps::Mix;
using dsp::exact_steps::MulAdd;
#define SAMWT_EIGHTS_TARGET "avx2"
#include "generators/SamWTEights.inc"
#undef SAMWT_EIGHTS_TARGET
}  // namespace exact

// The same loops with fused multiply-adds in the blend and the sum: one
// rounding fewer per step, within a rounding of the exact blend. The phases,
// the points read and every decision are the exact loops' own.
namespace fused {
using dsp::fused_steps::Mix;
using dsp::fused_steps::MulAdd;
#define SAMWT_EIGHTS_TARGET "avx2,fma"
#include "generators/SamWTEights.inc"
#undef SAMWT_EIGHTS_TARGET
}  // namespace fused

#undef EIGHTS_INLINE

enum class Loop { kFours, kEights, kFusedEights };

template <int kInput, int kCount>
void Play(Loop loop, Copies<kCount>& copies, int32_t frames, float* out, const float* input) {
  switch (loop) {
    case Loop::kFusedEights:
      return fused::PlayEights<kInput>(copies, frames, out, input);
    case Loop::kEights:
      return exact::PlayEights<kInput>(copies, frames, out, input);
    default:
      return PlayFours<kInput>(copies, frames, out, input);
  }
}

const bool kEights = platform::ProcessorHasAvx2();
const bool kFused = platform::ProcessorHasAvx2Fma();

}  // namespace

std::atomic<bool> SamWT_c::eights_{kEights};
std::atomic<bool> SamWT_c::fused_{kFused};

void SamWT_c::UseBaselineLoop(bool baseline) {
  eights_.store(kEights && !baseline, std::memory_order_relaxed);
}

void SamWT_c::UseExactBlend(bool exact) {
  fused_.store(kFused && !exact, std::memory_order_relaxed);
}

SamWT_c::SamWT_c() : Generator_c(false) {}

SamWT_c::~SamWT_c() = default;

double SamWT_c::GetPhase(int32_t copy) const {
  return phase_[std::clamp(copy, 0, kCopies - 1)];
}

double SamWT_c::GetRidePosition(int32_t copy) const {
  return ride_[std::clamp(copy, 0, kCopies - 1)];
}

void SamWT_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  Parameter_c* p = BeginDefinitions(shared, sets, kParameterCount);
  if (p == nullptr) return;
  DefineVersionAndPitch(p);
  p[kPitchTrack].DefineOffOn("PitchTrack On/Off", 1);
  p[kWaveRide].DefineNumeric("WaveRide", "", 4.0f, 0, 3200, 2, 100, 0);
  p[kRideTrack].DefineNumeric("RideTrack", "", 0.0f, -100, 100, 2, 0, 0);
  p[kSpread].DefineNumeric("Spread", "cent", 4.0f, 0, 5000, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t SamWT_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("GWT0");
}

void SamWT_c::DeriveFromParameters() {
  if (currentParameters_) spread_ = currentParameters_[kSpread].GetReal();
}

void SamWT_c::StartNote(int32_t set, Note_c note, bool flag) {
  Generator_c::StartNote(set, note, flag);
  if (!currentParameters_) return;
  RecalculateNow();
  // Without its parameter set the part has not been set up: nothing from it,
  // and nothing from an earlier note either.
  waves_ = nullptr;
  if (part_ && part_->GetParaSet()) {
    waves_ = part_->GetTables();
    sourceLength_ = part_->GetSourceLength();
  }
  if (!waves_) return;
  for (int32_t c = 0; c < kCopies; ++c) {
    phase_[c] = 0.0;
    ride_[c] = 0.0;
  }
  const Parameter_c* p = currentParameters_;
  const double f =
      p[kPitchTrack].IsOn() ? static_cast<double>(NoteToFrequency(static_cast<float>(note_.key))) : kUntrackedHz;
  const double h =
      f * std::exp2(static_cast<double>(p[kSemitone].GetReal()) / 12.0 +
                    static_cast<double>(p[kCent].GetReal()) / 1200.0 + static_cast<double>(p[kOctave].GetReal()));
  baseIncrement_ = SafeDivideDouble(h * kCycle, static_cast<double>(sampleRate_));
  const float perTick =
      SafeDivide(p[kWaveRide].GetReal(), sourceLength_ * sampleRate_ * static_cast<float>(kTicksPerFrame));
  rideStep_ = static_cast<double>(perTick) *
              std::pow(h * kRideTrackScale, static_cast<double>(p[kRideTrack].GetReal())) * kWaves;
}

double SamWT_c::WrapPosition(double u) {
  if (!std::isfinite(u)) return 0.0;
  u = dsp::ExactFmod<kWaves>(u);
  if (u < 0.0) u += kWaves;
  // A tiny negative remainder plus 64 can round up to 64 itself.
  if (u >= kWaves) u -= kWaves;
  return u;
}

template <int kCount>
void SamWT_c::PlayCopies(int32_t firstCopy, const float* factors, int32_t frames) {
  float* out = OpenMonoOutput();
  if (!out) return;
  const float* input = nullptr;
  const int32_t mode = OpenInputForMode(&input, defaultInput_);
  Copies<kCount> copies;
  // Taken afresh each block: a part that loads a source moves to waves of
  // its own, and a held note hears them as they are built.
  copies.waves = part_->GetTables();
  copies.amp = ampStream_;
  copies.pitch = pitchStream_;
  copies.offset = auxStream_;
  copies.rideStep = rideStep_;
  // Each copy plays at its own spread factor.
  for (int32_t c = 0; c < kCount; ++c) {
    copies.increment[c] = baseIncrement_ * static_cast<double>(factors[c]);
    copies.p[c] = phase_[firstCopy + c];
    copies.e[c] = ride_[firstCopy + c];
  }
  copies.oneRide = std::all_of(copies.e, copies.e + kCount, [&](double e) { return e == copies.e[0]; });
  const Loop loop = !eights_.load(std::memory_order_relaxed) ? Loop::kFours
                    : fused_.load(std::memory_order_relaxed) ? Loop::kFusedEights
                                                             : Loop::kEights;
  switch (mode) {
    case kRateMod:
      Play<kRateMod>(loop, copies, frames, out, input);
      break;
    case kAmpMod:
      Play<kAmpMod>(loop, copies, frames, out, input);
      break;
    default:
      Play<kNoInput>(loop, copies, frames, out, nullptr);
      break;
  }
  for (int32_t c = 0; c < kCount; ++c) {
    phase_[firstCopy + c] = copies.p[c];
    ride_[firstCopy + c] = copies.e[c];
  }
  CloseMonoOutput();
}

bool SamWT_c::CanPlay() const {
  return waves_ && ampStream_ && pitchStream_ && auxStream_ && HasKnownInputMode();
}

bool SamWT_c::RenderCopy(int32_t frames, int32_t copy) {
  if (!CanPlay() || copy < 0 || copy >= kCopies) return false;
  PlayCopies<1>(copy, &pitchFactor_, std::clamp(frames, 0, kMaxFrames));
  return false;
}

bool SamWT_c::RenderSpread(int32_t frames, float spread) {
  if (CanPlay()) {
    float factors[kCopies];
    for (int32_t c = 0; c < kCopies; ++c) factors[c] = SpreadFactor(c, spread);
    PlayCopies<kCopies>(0, factors, std::clamp(frames, 0, kMaxFrames));
  }
  pitchFactor_ = 1.0f;
  return false;
}
