#include "generators/SamWT.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "waves/WaveTable.h"

namespace {

constexpr int32_t kBlockPoints = SamWT_c::kWaves * SamWT_c::kPoints;
constexpr double kCycle = SamWT_c::kPoints;
// The ride moves once per control tick of 8 frames.
constexpr int32_t kTick = 8;
constexpr double kTicksPerFrame = 1.0 / kTick;

// The two waves a control tick blends.
struct TickWaves {
  int32_t first = 0;   // first point of wave w in the block
  int32_t second = 0;  // first point of wave w + 1
  float g = 0.0f;      // share of wave w + 1
  bool ring = false;   // wave 63 is one of them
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
inline __m128 BlendQuad(const float* waves, const TickWaves& tick, __m128d p01, __m128d p23, float gain) {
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

// dsp::ClampSample on four lanes: NaN as 0.
inline __m128 ClampSamples(__m128 v) {
  const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-dsp::kSignalLimit)), _mm_set1_ps(dsp::kSignalLimit));
  return _mm_and_ps(_mm_cmpord_ps(v, v), held);
}

}  // namespace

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

template <int kInput, int kCount>
void SamWT_c::Play(int32_t firstCopy, const float* factors, int32_t frames, float* out, const float* input) {
  // Taken afresh each block: a part that loads a source moves to waves of
  // its own, and a held note hears them as they are built.
  const float* waves = part_->GetTables();
  const float* amp = ampStream_;
  const float* pitch = pitchStream_;
  const float* offset = auxStream_;
  const double rideStep = rideStep_;
  // Each copy plays at its own spread factor. The copies' phases are chains
  // of their own, run side by side so that one's steps fill the other's
  // waits.
  double increment[kCount];
  double p[kCount];
  double e[kCount];
  for (int32_t c = 0; c < kCount; ++c) {
    increment[c] = baseIncrement_ * static_cast<double>(factors[c]);
    p[c] = phase_[firstCopy + c];
    e[c] = ride_[firstCopy + c];
  }
  for (int32_t start = 0; start < frames; start += kTick) {
    const int32_t end = std::min(start + kTick, frames);
    const float gain = dsp::ClampSample(*amp++);
    const double curve = dsp::OctaveCurve(static_cast<double>(ClampPitch(*pitch++)));
    const double position = static_cast<double>(dsp::ClampSample(*offset++) * static_cast<float>(kWaves));
    double modIncrement[kCount];
    TickWaves tick[kCount];
    for (int32_t c = 0; c < kCount; ++c) {
      e[c] += rideStep;
      modIncrement[c] = curve * increment[c];
      const double u = WrapPosition(position + e[c]);
      const int32_t w = std::min(static_cast<int32_t>(u), kWaves - 1);
      tick[c].g = static_cast<float>(u - w);
      tick[c].first = w * kPoints;
      tick[c].second = ((w + 1) & (kWaves - 1)) * kPoints;
      // Point 127 of wave 63 is followed by wave 0's first, not by the next
      // point in memory.
      tick[c].ring = w >= kWaves - 2;
    }
    // The phase steps frame by frame as it always has; the reads and the
    // blend run four frames at a time, the phases handed over in registers.
    for (int32_t n = start; n < end; n += 4) {
      __m128 y[kCount];
      for (int32_t c = 0; c < kCount; ++c) {
        double at[4];
        for (int32_t k = 0; k < 4; ++k) {
          at[k] = p[c];
          if (n + k >= frames) continue;
          if constexpr (kInput == Generator_c::kRateMod)
            p[c] += static_cast<double>(Generator_c::ClampRateFactor(input[n + k])) * modIncrement[c];
          else
            p[c] += modIncrement[c];
          // One subtraction is not enough when a step passes a whole cycle.
          if (p[c] >= kCycle) p[c] = dsp::ExactFmod<SamWT_c::kPoints>(p[c]);
        }
        const __m128d p01 = _mm_setr_pd(at[0], at[1]);
        const __m128d p23 = _mm_setr_pd(at[2], at[3]);
        y[c] = tick[c].ring ? BlendQuad<true>(waves, tick[c], p01, p23, gain)
                            : BlendQuad<false>(waves, tick[c], p01, p23, gain);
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
  for (int32_t c = 0; c < kCount; ++c) {
    phase_[firstCopy + c] = p[c];
    ride_[firstCopy + c] = e[c];
  }
}

template <int kCount>
void SamWT_c::PlayCopies(int32_t firstCopy, const float* factors, int32_t frames) {
  float* out = OpenMonoOutput();
  if (!out) return;
  const float* input = nullptr;
  switch (OpenInputForMode(&input, defaultInput_)) {
    case kRateMod:
      Play<Generator_c::kRateMod, kCount>(firstCopy, factors, frames, out, input);
      break;
    case kAmpMod:
      Play<Generator_c::kAmpMod, kCount>(firstCopy, factors, frames, out, input);
      break;
    default:
      Play<Generator_c::kNoInput, kCount>(firstCopy, factors, frames, out, nullptr);
      break;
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
