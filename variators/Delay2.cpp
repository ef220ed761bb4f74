#include "variators/Delay2.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/OpaqueAddress.h"
#include "variators/AvxVectors.h"
#include "variators/EffectNoteLists.h"
#include "variators/RingTaps.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kDelayTick = VariatorBase_c::kStepFrames;
static_assert(kDelayTick == 8, "a vector tick is two groups of four frames, written by RingTaps::WriteEight");
constexpr int32_t kSineMask = Delay2_c::kSineSize - 1;
// Level of the alternating fill that keeps the loop off denormal numbers.
constexpr float kDelayFillLevel = 1e-7f;
// The DC blocker ahead of the low-pass: a fixed, very slow one-pole.
constexpr float kDcBlock = 0.0001f;

// One sine cycle, entry i = sin(2 pi i / 512), shared by every instance and
// padded like an allocated buffer.
const float* SineTable() {
  struct Table {
    float v[Delay2_c::kSineSize + 17];
  };
  static const Table table = [] {
    Table t{};
    constexpr float kStep = 1.0f / 512.0f;
    for (int32_t i = 0; i < Delay2_c::kSineSize; ++i)
      t.v[i] =
          static_cast<float>(std::sin(static_cast<double>(i) * static_cast<double>(kStep) * 2.0 * 3.141592653589793));
    return t;
  }();
  return table.v;
}

// The doubles of a tick on one cache line. The library's constant pool
// holds them on four lines, which the voices push out of the cache before
// every effect block; read through an opaque address, they come from here.
struct alignas(64) TickConstants {
  double one = 1.0;
  double tick = kDelayTick;
  double eighth = 0.125;
  double glideStep = 0.0015;
  double slowest = 0.25;
  double fastest = 4.0;
};
constexpr TickConstants kTickConstants{};

// dsp::GlideReadSpeed, its constants taken from k.
inline double GlideSpeed(const TickConstants& k, double target, double position) {
  return std::clamp(((target - position) * k.eighth - k.one) * k.glideStep + k.one, k.slowest, k.fastest);
}

// Frames of the next block whose lines a block asks the cache for.
constexpr int32_t kPrefetchFrames = 256;

// Entries a tap at `speed` reads over `frames` frames, the interpolation's
// neighbour included; a speed past the glide's fastest (or not a number)
// counts as the fastest.
inline int32_t TapReach(double speed, int32_t frames) {
  return static_cast<int32_t>(std::min(4.0, speed) * static_cast<double>(frames)) + 2;
}

// Whether no read of a tick's taps, standing at first on its first frame
// and at last on its last, touches an entry the tick writes (w .. w + 7 in
// the ring): then all its reads may come before its writes, which the frame
// loop interleaves. A tap ahead of the write or a line's length behind it
// fails this and takes the frame loop.
inline bool ReadsMissTheTick(__m128d first, __m128d last, int32_t w, int32_t mask) {
  __m128d whole;
  alignas(16) int32_t from[4];
  alignas(16) int32_t to[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(from), variator::RingTaps::Floor2(_mm_min_pd(first, last), whole));
  _mm_store_si128(reinterpret_cast<__m128i*>(to), variator::RingTaps::Floor2(_mm_max_pd(first, last), whole));
  for (int32_t tap = 0; tap < 2; ++tap) {
    // The entries from[tap] .. to[tap] + 1, as offsets after the write.
    const int32_t offset = (from[tap] - w) & mask;
    const int32_t span = to[tap] + 1 - from[tap];
    if (offset < kDelayTick || span < 0 || offset + span > mask) return false;
  }
  return true;
}

// ReadsMissTheTick for every tick of a block of `frames` frames, from taps
// `behind` frames behind the write at its start: a tap gains at most three
// frames a frame on the write (speed 4) and falls back at most 0.75 (speed
// 0.25); two frames spare for the rounding. False for not a number.
inline bool BlockMissesItsWrites(double behind, int32_t frames, int32_t mask) {
  const double n = frames;
  return behind >= 3.0 * n + kDelayTick + 4.0 && behind <= static_cast<double>(mask) - n - kDelayTick - 4.0;
}

// The frame loop for every tick (tests and benchmarks).
std::atomic<bool> wholeTicks{true};

const bool kWideTicks = variator::ProcessorHasAvx2();
std::atomic<bool> wideTicks{kWideTicks};

// A whole tick of eight frames for the kernel compiled for AVX2: both
// taps read four positions to a vector (left and right of two frames), the
// outputs and the loop's input eight frames to a vector. Inlined there by
// flattening, so the wide vectors stay within that one function. Each lane
// gets the narrow tick's operations in its order: the same bits.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
struct WideTick {
  // The taps' eight frames, left and right.
  __m256 yL, yR;
  __m128 fed[2];

  __attribute__((target("avx2"))) void Read(const float* line, int32_t mask, const __m128d* at) {
    __m128 taps[kDelayTick / 2];
    for (int32_t k = 0; k < kDelayTick; k += 2)
      taps[k / 2] = variator::RingTaps::ReadGuarded(line, mask, _mm256_set_m128d(at[k + 1], at[k]));
    // Frames 0..3 in the low halves, 4..7 in the high.
    const __m256 y02 = _mm256_set_m128(taps[2], taps[0]);
    const __m256 y13 = _mm256_set_m128(taps[3], taps[1]);
    yL = _mm256_shuffle_ps(y02, y13, _MM_SHUFFLE(2, 0, 2, 0));
    yR = _mm256_shuffle_ps(y02, y13, _MM_SHUFFLE(3, 1, 3, 1));
  }

  // Read where each tap's eight entries are neighbours short of the ring's
  // end (a tap at normal speed: no glide, no modulation): one run of the
  // line per tap and its run of neighbours, each frame's floor, fraction
  // and blend as ReadGuarded makes them, so the same taps to the bit.
  // False (nothing read) where they are not.
  __attribute__((target("avx2"))) bool ReadRuns(const float* line, int32_t mask, const __m128d* at) {
    __m256 y[2];
    for (int32_t tap = 0; tap < 2; ++tap) {
      __m128 fraction[2];
      __m128i index[2];
      for (int32_t half = 0; half < 2; ++half) {
        const __m128d* const q = at + 4 * half;
        // Frames 0, 2 | 1, 3 of the tap, then in order.
        const __m256d low = _mm256_set_m128d(q[1], q[0]);
        const __m256d high = _mm256_set_m128d(q[3], q[2]);
        const __m256d mixed = tap == 0 ? _mm256_unpacklo_pd(low, high) : _mm256_unpackhi_pd(low, high);
        const __m256d p = _mm256_permute4x64_pd(mixed, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256d whole = _mm256_floor_pd(p);
        fraction[half] = _mm256_cvtpd_ps(_mm256_sub_pd(p, whole));
        index[half] = _mm256_cvttpd_epi32(whole);
      }
      const __m256i i = _mm256_set_m128i(index[1], index[0]);
      const __m256i run = _mm256_add_epi32(_mm256_broadcastd_epi32(index[0]), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      const int32_t first = _mm_cvtsi128_si32(index[0]) & mask;
      if (!_mm256_testc_si256(_mm256_cmpeq_epi32(i, run), _mm256_set1_epi32(-1)) || first > mask - (kDelayTick - 1))
        return false;
      const __m256 f = _mm256_set_m128(fraction[1], fraction[0]);
      const __m256 a = _mm256_loadu_ps(line + first);
      const __m256 b = _mm256_loadu_ps(line + first + 1);
      y[tap] = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), a), _mm256_mul_ps(f, b));
    }
    yL = y[0];
    yR = y[1];
    return true;
  }

  // ClampSample4 on eight.
  __attribute__((target("avx2"), always_inline)) static __m256 Clamp(const float* x) {
    const __m256 v = _mm256_loadu_ps(x);
    const __m256 held =
        _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
    return _mm256_and_ps(held, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
  }

  template <class Out, bool kStereo>
  __attribute__((target("avx2"))) void Mix(const float* inL, const float* inR, float*& outL, float*& outR, float wet,
                                           float feedback) {
    const __m256 xL = Clamp(inL);
    const __m256 xR = kStereo ? Clamp(inR) : xL;
    const __m256 feedIn = kStereo ? _mm256_mul_ps(_mm256_add_ps(xL, xR), _mm256_set1_ps(0.5f)) : xL;
    const __m256 left = _mm256_add_ps(xL, _mm256_mul_ps(yL, _mm256_set1_ps(wet)));
    const __m256 right = _mm256_add_ps(xR, _mm256_mul_ps(yR, _mm256_set1_ps(wet)));
    Out::Put4(outL, _mm256_castps256_ps128(left));
    Out::Put4(outL, _mm256_extractf128_ps(left, 1));
    Out::Put4(outR, _mm256_castps256_ps128(right));
    Out::Put4(outR, _mm256_extractf128_ps(right, 1));
    const __m256 loop = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(yL, yR), _mm256_set1_ps(feedback)), feedIn);
    fed[0] = _mm256_castps256_ps128(loop);
    fed[1] = _mm256_extractf128_ps(loop, 1);
  }
};
#pragma GCC diagnostic pop

}  // namespace

void Delay2_c::UseFrameLoop(bool frameLoop) {
  wholeTicks.store(!frameLoop, std::memory_order_relaxed);
}

void Delay2_c::UseBaselineTicks(bool baseline) {
  wideTicks.store(kWideTicks && !baseline, std::memory_order_relaxed);
}

Delay2_c::Delay2_c() : LineEffect_c(kMinRate) {
  SineTable();
  // The taps are seated on their targets at the first block.
  resetRequest_ = true;
  Part_c::Deactivate();
}

Delay2_c::~Delay2_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t Delay2_c::GetTypeId() {
  return variator_ids::kDelay2;
}

void Delay2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kTime].DefineNumeric("Time", "msec", 4.0f, 10, 6800, 1, 1000, 0);
  p[kFeed].DefineNumeric("Feed", "%", 0.0f, 0, 99, 2, 40, 0);
  p[kFilterOld].DefineNumeric("Fil ", "", 0.0f, -100, 100, 2, 0, 0);
  p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 40, 0);
  p[kModRate].DefineNumeric("ModRate", "Hz", 4.0f, 1, 200, 2, 100, 0);
  p[kModDepth].DefineNumeric("ModDept", "", 4.0f, 0, 990, 3, 0, 0);
  // The defaults are the form an announced default program takes (the older
  // switch folded: on, the note value off), so a fresh effect sounds and
  // saves as it will after its program has been loaded back.
  p[kSyncOld].DefineOffOn("Sync", 1);
  p[kTimeNote].DefineList("Frequency", "Notes", variator::kDelayNoteFirst, variator::kDelayNoteLast,
                          variator::kNoteEntryWidth, variator::kDelayNoteFirst, variator::kDelayNoteEntries, nullptr);
  p[kFilter].DefineNumeric("Fil ", "", 0.0f, -100, 100, 2, 0, 0);
  p[kRateNote].DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, variator::kNoteEntryWidth, kNoteValueOff,
                          variator::kRateNoteEntries, nullptr);
  paraSet_->CopyFirstSetToAll();
}

void Delay2_c::ParameterChanged(int32_t set, int32_t index) {
  LineEffect_c::ParameterChanged(set, index);
  if (index == -1 || index == kSyncOld) {
    Parameter_c* sync = GetParameter(set, kSyncOld);
    Parameter_c* note = GetParameter(set, kTimeNote);
    if (sync && note && !sync->IsOn()) {
      note->SetInt(variator::kDelayNoteFirst);
      sync->SetBool(true);
    }
  }
  if (index == -1 || index == kFilterOld) {
    Parameter_c* old = GetParameter(set, kFilterOld);
    Parameter_c* filter = GetParameter(set, kFilter);
    if (old && filter && old->GetInt() != 0) {
      filter->SetInt(-old->GetInt());
      old->SetInt(0);
    }
  }
}

void Delay2_c::AllocateLines(float rate) {
  FreeLines();
  if (!variator::RateInRange(rate, kMinRate)) return;
  const auto frames = static_cast<int64_t>(static_cast<double>(rate) * 0.68);
  if (!line_.Resize(dsp::PowerOfTwoAtLeast(frames))) return;
  mask_ = line_.Length() - 1;
  ClearState();
}

void Delay2_c::FreeLines() {
  line_.Free();
  mask_ = 0;
}

void Delay2_c::CheckReady() {
  ready_ = line_.Present() && paraSet_ && sampleRate_ > kMinRate;
}

void Delay2_c::Resume() {
  LineEffect_c::Resume();
  RequestReset();
  lowState_ = 0.0f;
  highState_ = 0.0f;
  lfoPhase_ = 0.0f;
}

void Delay2_c::ClearState() {
  if (!line_.Present()) return;
  const int32_t length = line_.Length();
  taps_.left = taps_.right = 0.0;
  taps_.leftSpeed = taps_.rightSpeed = 0.0;
  taps_.write = length + length / 2;
  dsp::FillAlternating(line_.Line(0), length, kDelayFillLevel);
  // The entry after the last repeats the first (RingTaps::WriteEight).
  line_.Line(0)[length] = line_.Line(0)[0];
}

double Delay2_c::DelaySeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0;
  const double t =
      variator::NoteOrMsSeconds(*this, p[kTime].GetReal(), p[kTimeNote].GetInt(), variator::kDelayNoteFirst);
  return dsp::HalveToFit(t, static_cast<double>(sampleRate_), line_.Length());
}

void Delay2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const float rate = sampleRate_;
  const float r = p[kFilter].GetReal();
  noFilter_ = p[kFilter].GetInt() == 0;
  lowPass_ = r < 0.0f;
  // The corners are tuned at 44100 Hz and scaled to the rate.
  const float c =
      r < 0.0f ? ((1.0f + r) * 0.996f + 0.04f) * 44100.0f / rate : (r * r * 0.996f + 0.004f) * 0.125f * 44100.0f / rate;
  coefficient_ = std::min(c, 1.0f);
  delaySamples_ = static_cast<float>(static_cast<double>(rate) * DelaySeconds());

  const SyncNoteValue note = p[kRateNote].GetInt();
  const float hz = note > kNoteValueOff ? NoteValueToHz(note) : p[kModRate].GetReal();
  // Table entries per tick; whole cycles are dropped so one wrap per tick
  // keeps the phase inside the table at any tempo.
  const double increment = std::fmod(static_cast<double>(hz) * kSineSize / static_cast<double>(rate) * kDelayTick, kSineSize);
  lfoIncrement_ = std::isfinite(increment) && increment > 0.0 ? static_cast<float>(increment) : 0.0f;
  depth_ = p[kModDepth].GetReal();
  feedback_ = p[kFeed].GetReal() * 0.5f;
  wet_ = p[kWet].GetReal();
}

float Delay2_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  // The full "Feed", not the halved loop gain: both taps feed the loop.
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeed].GetReal()), 4.0);
  return static_cast<float>(DelaySeconds() * echoes + 0.1);
}

void Delay2_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             const int32_t length = line_.Length();
                             taps_.StepBack(32 * length, 30 * length);
                             const bool seat = TakeResetRequest();
                             ForOutputPolicy([&](auto out) { Dispatch<decltype(out)>(n, io, seat); });
                           });
}

template <class Out>
void Delay2_c::Dispatch(int32_t frames, const variator::EffectBlock& io, bool seat) {
  const int32_t kind = noFilter_ ? kNoFilter : (lowPass_ ? kLowPass : kHighPass);
  if (io.stereoInput) {
    if (kind == kNoFilter) KernelFor<Out, true, kNoFilter>(frames, io, seat);
    if (kind == kLowPass) KernelFor<Out, true, kLowPass>(frames, io, seat);
    if (kind == kHighPass) KernelFor<Out, true, kHighPass>(frames, io, seat);
  } else {
    if (kind == kNoFilter) KernelFor<Out, false, kNoFilter>(frames, io, seat);
    if (kind == kLowPass) KernelFor<Out, false, kLowPass>(frames, io, seat);
    if (kind == kHighPass) KernelFor<Out, false, kHighPass>(frames, io, seat);
  }
}

template <class Out, bool kStereo, int32_t kFilterKind>
void Delay2_c::KernelFor(int32_t frames, const variator::EffectBlock& io, bool seat) {
  if (wideTicks.load(std::memory_order_relaxed))
    KernelWide<Out, kStereo, kFilterKind>(frames, io, seat);
  else
    Kernel<Out, kStereo, kFilterKind>(frames, io, seat);
}

template <class Out, bool kStereo, int32_t kFilterKind>
__attribute__((target("avx2"), flatten)) void Delay2_c::KernelWide(int32_t frames, const variator::EffectBlock& io,
                                                                   bool seat) {
  Kernel<Out, kStereo, kFilterKind, true>(frames, io, seat);
}

template <class Out, bool kStereo, int32_t kFilterKind, bool kWide>
void Delay2_c::Kernel(int32_t frames, const variator::EffectBlock& io, bool seat) {
  float* const line = line_.Line(0);
  const float* const sine = SineTable();
  const TickConstants& tc = *OpaqueAddress(&kTickConstants);
  const int32_t mask = mask_;
  const float c = coefficient_;
  const float depth = depth_;
  const double d = static_cast<double>(delaySamples_);
  const float feedback = feedback_;
  const float wet = wet_;
  const float lfoIncrement = lfoIncrement_;
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;

  auto [w, posL, posR, speedL, speedR] = taps_;
  float phase = lfoPhase_;
  int32_t partial = partialTicks_;
  float low = lowState_;
  float high = highState_;
  // The loop filter on one frame's loop signal.
  const auto filter = [&](float loop) {
    if constexpr (kFilterKind == kLowPass) {
      const float x = loop - high;
      high += x * kDcBlock;
      low += (x - low) * c;
      return low;
    } else if constexpr (kFilterKind == kHighPass) {
      const float x = loop - high;
      high += x * c;
      return std::clamp(x, -1.0f, 1.0f);
    } else {
      return loop;
    }
  };

  // A seat moves the taps anywhere.
  const bool wholeBlock = !seat && wholeTicks.load(std::memory_order_relaxed) &&
                          BlockMissesItsWrites(static_cast<double>(w) - posL, frames, mask) &&
                          BlockMissesItsWrites(static_cast<double>(w) - posR, frames, mask);
  for (int32_t start = 0; start < frames; start += kDelayTick) {
    const auto i = static_cast<int32_t>(phase);
    const float f = phase - static_cast<float>(i);
    const double s = static_cast<double>(((1.0f - f) * sine[i] + f * sine[(i + 1) & kSineMask]) * depth);
    // Targets eight frames ahead, where the taps stand at the end of the tick.
    const double ahead = static_cast<double>(w) + tc.tick;
    const double targetL = ahead - (tc.one + s) * d;
    const double targetR = ahead - (tc.one - s) * d;
    if (seat) {
      seat = false;
      posL = targetL - tc.tick;
      posR = targetR - tc.tick;
    }
    speedL = GlideSpeed(tc, targetL, posL);
    speedR = GlideSpeed(tc, targetR, posR);
    // A tick cut short by the block's end counts its frames; once they add up
    // past a whole tick, one advance is skipped so the LFO keeps its rate.
    const int32_t remaining = frames - start;
    if (remaining < kDelayTick) partial += kDelayTick - remaining;
    phase += lfoIncrement;
    if (partial > kDelayTick) {
      phase -= lfoIncrement;
      partial -= kDelayTick;
    }
    if (phase >= static_cast<float>(kSineSize)) phase -= static_cast<float>(kSineSize);

    const int32_t end = std::min(start + kDelayTick, frames);
    // Both taps in one vector over the tick, read together.
    __m128d pos = _mm_setr_pd(posL, posR);
    const __m128d speed = _mm_setr_pd(speedL, speedR);
    // The tick's positions, chained frame by frame as the frame loop steps.
    __m128d at[kDelayTick];
    for (__m128d& p : at) {
      p = pos;
      pos = _mm_add_pd(pos, speed);
    }
    if (end - start == kDelayTick &&
        (wholeBlock ||
         (wholeTicks.load(std::memory_order_relaxed) && ReadsMissTheTick(at[0], at[kDelayTick - 1], w, mask)))) {
      // Two frames' taps a vector (left, right, left, right); the loop's
      // input four frames a vector.
      __m128 taps[kDelayTick / 2];
      __m128 fed[2];
      if constexpr (kWide) {
        WideTick tick;
        if (!tick.ReadRuns(line, mask, at)) tick.Read(line, mask, at);
        tick.Mix<Out, kStereo>(inL + start, kStereo ? inR + start : nullptr, outL, outR, wet, feedback);
        fed[0] = tick.fed[0];
        fed[1] = tick.fed[1];
      } else {
        for (int32_t k = 0; k < kDelayTick; k += 2)
          taps[k / 2] = variator::RingTaps::ReadGuarded(line, mask, at[k], at[k + 1]);
      }
      for (int32_t half = 0; !kWide && half < 2; ++half) {
        const __m128 y01 = taps[2 * half];
        const __m128 y23 = taps[2 * half + 1];
        const __m128 yL = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 yR = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1));
        const int32_t n = start + 4 * half;
        const __m128 xL = variator::ClampSample4(_mm_loadu_ps(inL + n));
        const __m128 xR = kStereo ? variator::ClampSample4(_mm_loadu_ps(inR + n)) : xL;
        const __m128 feedIn = kStereo ? _mm_mul_ps(_mm_add_ps(xL, xR), _mm_set1_ps(0.5f)) : xL;
        Out::Put4(outL, _mm_add_ps(xL, _mm_mul_ps(yL, _mm_set1_ps(wet))));
        Out::Put4(outR, _mm_add_ps(xR, _mm_mul_ps(yR, _mm_set1_ps(wet))));
        fed[half] = _mm_add_ps(_mm_mul_ps(_mm_add_ps(yL, yR), _mm_set1_ps(feedback)), feedIn);
      }
      if constexpr (kFilterKind != kNoFilter) {
        // The loop filter waits on its previous value: frame by frame.
        alignas(16) float v[kDelayTick];
        _mm_store_ps(v, fed[0]);
        _mm_store_ps(v + 4, fed[1]);
        for (float& sample : v) sample = filter(sample);
        fed[0] = _mm_load_ps(v);
        fed[1] = _mm_load_ps(v + 4);
      }
      variator::RingTaps::WriteEight(line, mask, w, variator::FlushDenormal4(fed[0]), variator::FlushDenormal4(fed[1]));
      w += kDelayTick;
      posL = _mm_cvtsd_f64(pos);
      posR = _mm_cvtsd_f64(_mm_unpackhi_pd(pos, pos));
      continue;
    }
    pos = at[0];
    for (int32_t k = start; k < end; ++k) {
      const __m128 y = variator::RingTaps::Read(line, mask, pos);
      const float yL = _mm_cvtss_f32(y);
      const float yR = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
      const float xL = dsp::ClampSample(inL[k]);
      const float xR = kStereo ? dsp::ClampSample(inR[k]) : xL;
      const float feedIn = kStereo ? (xL + xR) * 0.5f : xL;
      Out::Put(outL, xL + yL * wet);
      Out::Put(outR, xR + yR * wet);
      line[w & mask] = dsp::FlushDenormal(filter((yL + yR) * feedback + feedIn));
      ++w;
      pos = _mm_add_pd(pos, speed);
    }
    line[mask + 1] = line[0];
    posL = _mm_cvtsd_f64(pos);
    posR = _mm_cvtsd_f64(_mm_unpackhi_pd(pos, pos));
  }

  taps_ = {w, posL, posR, speedL, speedR};
  // Before the next block reaches here its voices have pushed the lines far
  // out of the cache, and its reads would wait for them one after another;
  // asked for now, all at once, they are nearer by then. The next block is
  // taken to be as long as this one and the taps to keep their speeds: a
  // glide moves its speed by 0.15 % of its gap per tick, so only a new time
  // (the speed jumps, up to 4x) outruns the lines asked for, for a block or
  // so. Longer blocks ask for their first kPrefetchFrames: the hardware's
  // own prefetch follows a run by then.
  const int32_t ahead = std::min(frames, kPrefetchFrames);
  variator::PrefetchRing<1>(line, mask, w, ahead);
  // Up to the entry after the last read, which the interpolation takes.
  variator::PrefetchRing<0>(line, mask, dsp::FloorToInt(posL), TapReach(speedL, ahead));
  variator::PrefetchRing<0>(line, mask, dsp::FloorToInt(posR), TapReach(speedR, ahead));
  lfoPhase_ = phase;
  partialTicks_ = partial;
  lowState_ = dsp::FlushDenormal(low);
  highState_ = dsp::FlushDenormal(high);
}
