#include "generators/SamTC3.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "framework/WideSteps.h"
#include "generators/IntegralRead.h"
#include "platform/os/Assert.h"
#include "platform/os/ProcessorFeatures.h"
#include "waves/WaveRAM.h"
#include "waves/WaveSample.h"

namespace {

// A head always moves forward: a pitch or FM factor at or below zero
// becomes this small step.
constexpr double kSamplerMinStep = 0.0001;

// The pitch step and the crossfade step a tick's pitch and time inputs make,
// kept while the inputs stand to the bit: a held note's ticks would repeat
// the curve and the division with the same inputs.
struct TickSteps {
  uint64_t inputs;  // the pitch's bits, then the time input's
  double step;
  float fadeIncrement;

  static uint64_t Inputs(float pitch, float timeMod) {
    return (uint64_t{std::bit_cast<uint32_t>(pitch)} << 32) | std::bit_cast<uint32_t>(timeMod);
  }
  static TickSteps Of(float pitch, float timeMod, double pitchStep, float timeStep, double period) {
    double s = dsp::OctaveCurve(static_cast<double>(Generator_c::ClampPitch(pitch))) * pitchStep;
    const double time = (static_cast<double>(dsp::ClampSample(timeMod)) + 1.0) * static_cast<double>(timeStep);
    const auto fadeIncrement = static_cast<float>((s - time) / period);
    if (s <= 0.0) s = kSamplerMinStep;
    return {Inputs(pitch, timeMod), s, fadeIncrement};
  }
};

}  // namespace

// A copy render's working values, kept in locals for the kernels.
struct SamTC3_c::Run {
  CopyState c;
  IntegralData data;
  double period;
  double limit;
  double pitchStep;  // base pitch step of this copy
  float timeStep;
  float sampleGain;
  const float* amp;
  const float* pitch;
  const float* timeMod;
  const float* input;
  float* out;
  float gain;
  double step;  // s: modulated pitch step
  float fadeIncrement;
  TickSteps steps;
  int32_t tick;
  int32_t left;
};

namespace {

// What a control tick reads and sets, copied out of the run for the
// two-head loop: fields of a local whose address never leaves it stay in
// registers, where the run's (a caller's object the output stores might
// alias) went back to memory at every tick.
struct HeadsControls {
  const float* amp;
  const float* pitch;
  const float* timeMod;
  double pitchStep;
  double period;
  float timeStep;
  float sampleGain;
  float gain;
  double step;
  float fadeIncrement;
  TickSteps steps;

  template <class R>
  static HeadsControls From(const R& r) {
    return {r.amp,        r.pitch, r.timeMod, r.pitchStep,     r.period, r.timeStep,
            r.sampleGain, r.gain,  r.step,    r.fadeIncrement, r.steps};
  }
  template <class R>
  void Into(R& r) const {
    r.amp = amp;
    r.pitch = pitch;
    r.timeMod = timeMod;
    r.gain = gain;
    r.step = step;
    r.fadeIncrement = fadeIncrement;
    r.steps = steps;
  }
};

template <bool kTwoHeads, class R>
inline void SamplerTick(R& r) {
  r.gain = dsp::ClampSample(*r.amp++) * r.sampleGain;
  const float pitch = *r.pitch++;
  const float timeMod = *r.timeMod++;
  if (TickSteps::Inputs(pitch, timeMod) != r.steps.inputs) [[unlikely]]
    r.steps = TickSteps::Of(pitch, timeMod, r.pitchStep, r.timeStep, r.period);
  if constexpr (kTwoHeads) r.fadeIncrement = r.steps.fadeIncrement;
  r.step = r.steps.step;
}

// Head A alone up to lim; true when it has reached lim.
template <int kInput, class R>
inline bool SingleHead(R& r, double lim) {
  double a = r.c.a;
  double aPrev = r.c.aPrev;
  if (lim < a || a <= aPrev) return true;
  float yPrev = r.data.Linear(aPrev);
  float* out = r.out;
  const float* input = r.input;
  int32_t tick = r.tick;
  int32_t left = r.left;
  while (a < lim && left > 0) {
    if ((tick & 7) == 0) SamplerTick<false>(r);
    ++tick;
    --left;
    const float y = r.data.Linear(a);
    float v = static_cast<float>(static_cast<double>((y - yPrev) * r.gain) / (a - aPrev));
    if constexpr (kInput == Generator_c::kAmpMod) v *= dsp::ClampSample(*input++);
    *out++ += v;
    yPrev = y;
    aPrev = a;
    if constexpr (kInput == Generator_c::kRateMod)
      a += static_cast<double>(Generator_c::ClampRateFactor(*input++)) * r.step;
    else
      a += r.step;
  }
  r.c.a = a;
  r.c.aPrev = aPrev;
  r.out = out;
  r.input = input;
  r.tick = tick;
  r.left = left;
  return a >= lim;
}

// Linear reads of both heads at once: lane 0 head B, lane 1 head A, the
// bits of IntegralData::Linear lane by lane. Heads inside the data take the
// branch-free pair; either head at or past an end reads alone.
inline __m128 LinearPair(const IntegralData& d, __m128d p, __m128d last) {
  const __m128d inside = _mm_and_pd(_mm_cmpge_pd(p, _mm_setzero_pd()), _mm_cmplt_pd(p, last));
  if (_mm_movemask_pd(inside) != 3) {
    double heads[2];
    _mm_storeu_pd(heads, p);
    return _mm_setr_ps(d.Linear(heads[0]), d.Linear(heads[1]), 0.0f, 0.0f);
  }
  const __m128i i = _mm_cvttpd_epi32(p);
  const __m128d t = _mm_sub_pd(p, _mm_cvtepi32_pd(i));
  // x[i], x[i + 1] of each head in one load.
  const __m128i pairB = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d.x + _mm_cvtsi128_si32(i)));
  const __m128i pairA =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d.x + _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1))));
  const __m128 both = _mm_castsi128_ps(_mm_unpacklo_epi64(pairB, pairA));
  const __m128 ordered = _mm_shuffle_ps(both, both, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128d x0 = _mm_cvtps_pd(ordered);
  const __m128d x1 = _mm_cvtps_pd(_mm_movehl_ps(ordered, ordered));
  const __m128d y = _mm_add_pd(_mm_mul_pd(x0, _mm_sub_pd(_mm_set1_pd(1.0), t)), _mm_mul_pd(x1, t));
  return _mm_cvtpd_ps(y);
}

// The frames of both heads up to the next control tick: the positions are
// walked first, then the frames are heard without a carried chain longer
// than one read, several at a time. a[k + 1], b[k + 1] and l[k] are frame
// k's positions and weight of head A, a[0], b[0] the positions before it.
struct TwoHeadSpan {
  static constexpr int32_t kMost = 8;
  alignas(32) double a[kMost + 2];
  alignas(32) double b[kMost + 2];
  alignas(32) double l[kMost + 1];  // weight of head A
  const IntegralData* data;
  const float* input;  // the amplitude input, when there is one
  float* out;
  double gain;
  // The reads of the last frame heard: lane 0 head B, lane 1 head A.
  __m128 yPrev;
  // Every head position of the run lies inside the data.
  bool inside;
  // Heads before this read their four frames from one window of samples.
  double windowEnd;
};

// How many of the walked frames play: up to the first whose heads reached
// the limit or whose weight left 0..1, as the frame-by-frame test ends.
inline int32_t Playable(const TwoHeadSpan& s, int32_t room, double limit) {
  int32_t n = 0;
  while (n < room && s.a[n + 1] < limit && s.b[n + 1] < limit && s.l[n] >= 0.0 && s.l[n] <= 1.0) ++n;
  return n;
}

template <int kInput>
inline void HearFrame(TwoHeadSpan& s, int32_t k) {
  const __m128d heads = _mm_setr_pd(s.b[k + 1], s.a[k + 1]);
  const __m128d prev = _mm_setr_pd(s.b[k], s.a[k]);
  const __m128 y = LinearPair(*s.data, heads, _mm_set1_pd(static_cast<double>(s.data->last)));
  const __m128d rise = _mm_cvtps_pd(_mm_sub_ps(y, s.yPrev));
  const double l = s.l[k];
  const __m128d weighted = _mm_div_pd(_mm_mul_pd(rise, _mm_setr_pd(1.0 - l, l)), _mm_sub_pd(heads, prev));
  const double sum = _mm_cvtsd_f64(_mm_add_sd(weighted, _mm_unpackhi_pd(weighted, weighted)));
  float v = static_cast<float>(sum * s.gain);
  if constexpr (kInput == Generator_c::kAmpMod) v *= dsp::ClampSample(s.input[k]);
  s.out[k] += v;
  s.yPrev = y;
}

// A step below this keeps four frames' reads within eight samples of the
// first frame's index (three steps span less than six samples).
constexpr double kWindowStep = 1.9;
// Samples a window reads from its first index on: x[i + 1] of the last of
// eight samples.
constexpr int32_t kWindowReach = 8;

// Each product rounded before its sum: the baseline loop's bits.
namespace heads_exact {
using dsp::exact_steps::MulAdd;
using dsp::exact_steps::Mix;
constexpr bool kStepScaled = false;
#define SAMTC3_WIDE_TARGET "avx2"
#include "generators/SamTC3Wide.inc"
#undef SAMTC3_WIDE_TARGET
}  // namespace heads_exact

// Fused multiply-adds in the interpolation and the crossfade, and a whole
// tick's frames over the step: within a rounding of the exact values. The
// positions, the samples read and every decision are the exact loop's own.
namespace heads_fused {
using dsp::fused_steps::MulAdd;
using dsp::fused_steps::Mix;
constexpr bool kStepScaled = true;
#define SAMTC3_WIDE_TARGET "avx2,fma"
#include "generators/SamTC3Wide.inc"
#undef SAMTC3_WIDE_TARGET
}  // namespace heads_fused

// The two-head loops: frame pairs on the baseline set, four frames to a
// vector, and the same with fused steps.
enum class HeadsLoop { kBaseline, kWide, kFused };

// Both heads, crossfaded by l; true when head A has reached the limit.
template <int kInput, HeadsLoop kLoop, class R>
inline bool TwoHeadsWith(R& r) {
  double a = r.c.a;
  double aPrev = r.c.aPrev;
  double b = r.c.b;
  double bPrev = r.c.bPrev;
  double l = r.c.fade;
  const double limit = r.limit;
  if (limit < a || a <= aPrev || b <= bPrev) return false;
  TwoHeadSpan s;
  s.data = &r.data;
  s.windowEnd = static_cast<double>(r.data.last - kWindowReach);
  const auto placeHeads = [&] {
    // The heads only move forward and stop at the limit.
    s.inside = a >= 0.0 && b >= 0.0 && limit <= static_cast<double>(r.data.last);
    s.yPrev = _mm_setr_ps(r.data.Linear(bPrev), r.data.Linear(aPrev), 0.0f, 0.0f);
  };
  placeHeads();
  const float* input = r.input;
  int32_t tick = r.tick;
  int32_t left = r.left;
  // The control values stay in locals between ticks: a store to the output
  // could otherwise be the gain's and force a reload every frame.
  HeadsControls controls = HeadsControls::From(r);
  double step = controls.step;
  double fadeIncrement = static_cast<double>(controls.fadeIncrement);
  s.gain = static_cast<double>(controls.gain);
  s.out = r.out;
  while (a < limit && b < limit && l >= 0.0 && l <= 1.0 && left > 0) {
    if ((tick & 7) == 0) {
      SamplerTick<true>(controls);
      s.gain = static_cast<double>(controls.gain);
      step = controls.step;
      fadeIncrement = static_cast<double>(controls.fadeIncrement);
    }
    const int32_t room = std::min(TwoHeadSpan::kMost - (tick & 7), left);
    s.input = input;
    int32_t n = 0;
    bool heard = false;
    if constexpr (kLoop != HeadsLoop::kBaseline && kInput != Generator_c::kRateMod) {
      if (room == TwoHeadSpan::kMost && s.inside) {
        if constexpr (kLoop == HeadsLoop::kFused)
          n = heads_fused::HearTick<kInput>(s, a, aPrev, b, bPrev, l, step, fadeIncrement, limit);
        else
          n = heads_exact::HearTick<kInput>(s, a, aPrev, b, bPrev, l, step, fadeIncrement, limit);
        heard = true;
      }
    }
    if (!heard) {
      s.a[0] = aPrev;
      s.b[0] = bPrev;
      // Every frame up to the tick is walked, then the run ends at the first
      // that fails the test, as it would frame by frame.
      for (int32_t k = 0; k < room; ++k) {
        s.a[k + 1] = a;
        s.b[k + 1] = b;
        s.l[k] = l;
        double move = step;
        if constexpr (kInput == Generator_c::kRateMod)
          move *= static_cast<double>(Generator_c::ClampRateFactor(input[k]));
        a += move;
        b += move;
        l += fadeIncrement;
      }
      s.a[room + 1] = a;
      s.b[room + 1] = b;
      s.l[room] = l;
      n = Playable(s, room, limit);
      aPrev = s.a[n];
      bPrev = s.b[n];
      a = s.a[n + 1];
      b = s.b[n + 1];
      l = s.l[n];
      if constexpr (kLoop == HeadsLoop::kFused)
        heads_fused::HearWide<kInput>(s, n);
      else if constexpr (kLoop == HeadsLoop::kWide)
        heads_exact::HearWide<kInput>(s, n);
      else
        for (int32_t k = 0; k < n; ++k) HearFrame<kInput>(s, k);
    }
    if constexpr (kInput != Generator_c::kNoInput) input += n;
    s.out += n;
    tick += n;
    left -= n;
    if (!(l >= 0.0 && l <= 1.0) && limit > b) {
      // The crossfade left 0..1: both heads move by whole periods, as the
      // caller would on a return, and the run goes on here without a fresh
      // set-up while they stay before the limit and keep moving forward.
      r.c.a = a;
      r.c.aPrev = aPrev;
      r.c.b = b;
      r.c.bPrev = bPrev;
      r.c.fade = l;
      SamTC3_c::MovePeriods(r.c, r.period);
      a = r.c.a;
      aPrev = r.c.aPrev;
      b = r.c.b;
      bPrev = r.c.bPrev;
      l = r.c.fade;
      if (left == 0 || !(a < limit && b < limit) || a <= aPrev || b <= bPrev) break;
      placeHeads();
    }
  }
  r.c.a = a;
  r.c.aPrev = aPrev;
  r.c.b = b;
  r.c.bPrev = bPrev;
  r.c.fade = l;
  controls.Into(r);
  r.out = s.out;
  r.input = input;
  r.tick = tick;
  r.left = left;
  return a >= limit;
}

template <int kInput, class R>
bool TwoHeadsBaseline(R& r) {
  return TwoHeadsWith<kInput, HeadsLoop::kBaseline>(r);
}

// Flattened: the wide hearing is inlined once it runs in this target.
template <int kInput, class R>
__attribute__((target("avx2"), flatten)) bool TwoHeadsWide(R& r) {
  return TwoHeadsWith<kInput, HeadsLoop::kWide>(r);
}

template <int kInput, class R>
__attribute__((target("avx2,fma"), flatten)) bool TwoHeadsFused(R& r) {
  return TwoHeadsWith<kInput, HeadsLoop::kFused>(r);
}

const bool kWideHeads = platform::ProcessorHasAvx2();
const bool kFusedHeads = platform::ProcessorHasAvx2Fma();
std::atomic<bool> wideHeads{kWideHeads};
std::atomic<bool> fusedHeads{kFusedHeads};

}  // namespace

SamTC3_c::SamTC3_c() : Generator_c(true) {}

SamTC3_c::~SamTC3_c() = default;

const SamTC3_c::CopyState& SamTC3_c::GetCopyState(int32_t copy) const {
  return copies_[std::clamp(copy, 0, kCopies - 1)];
}

void SamTC3_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  Parameter_c* p = BeginDefinitions(shared, sets, kParameterCount);
  if (p == nullptr) return;
  DefineVersionAndPitch(p);
  p[kTime].DefineNumeric("Time    ", "%", 4.0f, 25, 3200, 2, 100, 4);
  p[kPitchTrack].DefineOffOn("PitchTrack On/Off", 1);
  p[kTimeTrk].DefineNumeric("TimeTrk", "", 0.0f, -100, 100, 2, 0, 0);
  p[kFullLoop].DefineOffOn("FullLoop On/Off", 0);
  p[kSpread].DefineNumeric("Spread", "cent", 4.0f, 0, 5000, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t SamTC3_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("GS02");
}

void SamTC3_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  spread_ = p[kSpread].GetReal();
  fullLoop_ = p[kFullLoop].IsOn();
}

void SamTC3_c::RestartCopy(CopyState& c, double playStart, double playEnd, double period) const {
  c.segmentStart = playStart;
  c.playEnd = playEnd;
  c.a = playStart;
  c.aPrev = playStart - 1.0;
  c.b = playStart + period;
  c.bPrev = c.b - 1.0;
  c.fade = kStartFade;
  c.startPhase = true;
}

void SamTC3_c::StartNote(int32_t set, Note_c note, bool flag) {
  if (!(sampleRate_ > 0.0f)) return;
  Generator_c::StartNote(set, note, flag);
  if (!currentParameters_ || !part_) return;
  RecalculateNow();
  sample_ = nullptr;
  SampleSelection selection;
  part_->SelectSamples(currentSet_, note_, selection);
  WaveSample_c* sample = selection.cells[0];
  if (!sample) return;
  // The slot's fields change only under its lock; a sample taken for a load
  // since the selection is treated as not selected.
  if (!sample->lock_.TryEnter()) return;
  const double playStart = sample->playStart_;
  const double playEnd = sample->playEnd_;
  const double period = static_cast<double>(sample->rootPeriod_);
  const float rootFrequency = sample->rootFrequency_;
  const float sampleRate = static_cast<float>(sample->sampleRate_);
  sample->lock_.Leave();
  sample_ = sample;
  for (CopyState& c : copies_) RestartCopy(c, playStart, playEnd, period);

  const Parameter_c* p = currentParameters_;
  rateRatio_ = sampleRate / sampleRate_;
  const double keyRatio = SafeDivideDouble(static_cast<double>(NoteToFrequency(static_cast<float>(note_.key))),
                                           static_cast<double>(rootFrequency));
  const double offset = static_cast<double>(p[kCent].GetReal()) / 1200.0 +
                        static_cast<double>(p[kSemitone].GetReal()) / 12.0 + static_cast<double>(p[kOctave].GetReal());
  basePitchStep_ = static_cast<double>(rateRatio_) * (p[kPitchTrack].IsOn() ? keyRatio : 1.0) * std::exp2(offset);
  // The playing time follows the key whether the pitch does or not.
  const auto timeFromKey = static_cast<float>(static_cast<double>(rateRatio_) *
                                              std::pow(keyRatio, static_cast<double>(p[kTimeTrk].GetReal())));
  timeStep_ = SafeDivide(timeFromKey, p[kTime].GetReal());
}

void SamTC3_c::MovePeriods(CopyState& c, double period) {
  double& l = c.fade;
  if (!std::isfinite(l)) l = kStartFade;
  double shift = 0.0;
  if (l > 1.0) {
    const double steps = std::ceil(l) - 1.0;
    // Step j (from 0) moves the heads back when head A is still past one
    // period: A - j x period > period.
    const double allowed = c.a > period ? std::ceil(c.a / period - 1.0) : 0.0;
    shift = -std::min(steps, allowed) * period;
    l -= steps;
  }
  if (l < 0.0) {
    const double steps = std::ceil(-l);
    shift += steps * period;
    l += steps;
  }
  l = std::clamp(l, 0.0, 1.0);
  c.a += shift;
  c.aPrev += shift;
  c.b += shift;
  c.bPrev += shift;
}

template <int kInput>
bool SamTC3_c::Play(Run& r) {
  CopyState& c = r.c;
  bool end = false;
  int32_t stalls = 0;
  while (r.left > 0) {
    const int32_t before = r.left;
    if (c.startPhase) {
      // The first root period plays straight from the play start.
      const double periodEnd = std::min(c.segmentStart + r.period, r.limit);
      SingleHead<kInput>(r, periodEnd);
      if (c.a >= r.limit) return true;
      if (c.a >= periodEnd) {
        c.a = c.segmentStart;
        c.aPrev = c.segmentStart - 1.0;
        c.startPhase = false;
      }
    } else {
      if (r.limit > c.b) {
        if (!wideHeads.load(std::memory_order_relaxed))
          TwoHeadsBaseline<kInput>(r);
        else if (fusedHeads.load(std::memory_order_relaxed))
          TwoHeadsFused<kInput>(r);
        else
          TwoHeadsWide<kInput>(r);
      } else if (!fullLoop_) {
        SingleHead<kInput>(r, r.limit);
      }
      if (r.limit > c.b && !(c.fade >= 0.0 && c.fade <= 1.0)) MovePeriods(c, r.period);
      end = fullLoop_ ? c.b >= r.limit : c.a >= r.limit;
      if (end && fullLoop_) {
        RestartCopy(c, sample_->playStart_, sample_->playEnd_, r.period);
        r.limit = c.playEnd - 1.0;
        end = false;
      }
      if (end) return true;
    }
    // Every pass either plays frames or changes phase; a pass that does
    // neither twice in a row would never end.
    stalls = r.left == before ? stalls + 1 : 0;
    if (stalls > 2) break;
  }
  return false;
}

void SamTC3_c::UseBaselineLoop(bool baseline) {
  wideHeads.store(kWideHeads && !baseline, std::memory_order_relaxed);
}

void SamTC3_c::UseExactWideLoop(bool exact) {
  fusedHeads.store(kFusedHeads && !exact, std::memory_order_relaxed);
}

bool SamTC3_c::Render(int32_t frames) {
  // What Generator_c::Render makes of a copy that finishes at once, every
  // copy: the request taken (it never selects a sample). The pitch factor
  // is 1 between renders already (every render puts it back), and storing
  // it again would fetch one more line of every such voice each piece; a
  // render that left it off 1 would detune the layer's next note, so the
  // rule is checked where the store was left out.
  if (RendersNothing()) {
    DRAVO_ASSERT(pitchFactor_ == 1.0f);
    ApplyRecalculateRequest();
    return mayFinish_;
  }
  return Generator_c::Render(frames);
}

bool SamTC3_c::RenderCopy(int32_t frames, int32_t copy) {
  if (sampleRate_ <= 1.0f) return false;
  if (!sample_) return true;
  if (!ampStream_ || !pitchStream_ || !auxStream_ || copy < 0 || copy >= kCopies) return false;
  if (!HasKnownInputMode()) return false;
  WaveSample_c& sample = *sample_;
  // A sample being loaded or edited plays silence for this piece; the note
  // goes on and finds it again at the next piece.
  if (!sample.lock_.TryEnter()) return false;
  Run r;
  r.c = copies_[copy];
  r.period = static_cast<double>(sample.rootPeriod_);
  if (sample.sampleRate_ <= 1 || !(r.period > 1.0)) {
    sample.lock_.Leave();
    return false;
  }
  if (!sample.HasData()) {
    sample.lock_.Leave();
    return true;
  }
  r.limit = r.c.playEnd - 1.0;
  if (r.c.a >= r.limit) {
    sample.lock_.Leave();
    return true;
  }
  r.out = OpenMonoOutput();
  if (!r.out) {
    sample.lock_.Leave();
    return false;
  }
  r.data.x = sample.data1_;
  r.data.last = sample.frameCount_ - 1;
  // Each copy plays at its own spread factor.
  r.pitchStep = basePitchStep_ * static_cast<double>(pitchFactor_);
  r.timeStep = timeStep_;
  r.sampleGain = sample.gain_;
  r.amp = ampStream_;
  r.pitch = pitchStream_;
  r.timeMod = auxStream_;
  r.gain = 0.0f;
  r.step = kSamplerMinStep;
  r.fadeIncrement = fadeIncrement_;
  r.steps = TickSteps::Of(0.0f, 0.0f, r.pitchStep, r.timeStep, r.period);
  r.tick = 0;
  r.left = std::clamp(frames, 0, kMaxFrames);
  const int32_t mode = OpenInputForMode(&r.input);
  bool finished;
  switch (mode) {
    case kRateMod:
      finished = Play<Generator_c::kRateMod>(r);
      break;
    case kAmpMod:
      finished = Play<Generator_c::kAmpMod>(r);
      break;
    default:
      finished = Play<Generator_c::kNoInput>(r);
      break;
  }
  copies_[copy] = r.c;
  fadeIncrement_ = r.fadeIncrement;
  sample.lock_.Leave();
  CloseMonoOutput();
  return finished;
}
