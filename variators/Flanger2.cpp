#include "variators/Flanger2.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/EffectNoteLists.h"
#include "variators/RingTaps.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kFlangerTick = VariatorBase_c::kStepFrames;
constexpr float kFlangerFillLevel = 1e-7f;
constexpr int32_t kFlangerPullAt = 16;
constexpr int32_t kFlangerPullBack = 14;
static_assert(kFlangerTick == 8, "a lane tick is two groups of four frames");

// -1 at phase 0, +1 at one half, -1 at one.

// -1 at phase 0, +1 at one half, -1 at one.
float Triangle(float phase) {
  return phase < 0.5f ? 4.0f * phase - 1.0f : 4.0f * (1.0f - phase) - 1.0f;
}

// Entry `at` of the ring and, where it is entry 0, the guard behind the ring
// that repeats it for the paired reads.
void WriteRing(float* line, int32_t mask, int32_t at, float value) {
  line[at & mask] = value;
  if ((at & mask) == 0) line[mask + 1] = value;
}

// The feedback of eight frames from `at` on, in two groups of four.
void WriteFeedbackTick(float* line, int32_t mask, int32_t at, __m128 first, __m128 second) {
  const int32_t i = at & mask;
  if (i + kFlangerTick <= mask + 1) {
    _mm_storeu_ps(line + i, first);
    _mm_storeu_ps(line + i + 4, second);
    line[mask + 1] = line[0];
    return;
  }
  alignas(16) float v[kFlangerTick];
  _mm_store_ps(v, first);
  _mm_store_ps(v + 4, second);
  for (int32_t k = 0; k < kFlangerTick; ++k) WriteRing(line, mask, at + k, v[k]);
}

// One side of four frames: the dry input clamped, mixed with the tap at its
// pan, and the feedback for the line.
struct SideFour {
  __m128 out;
  __m128 feed;
};
inline SideFour FourFrames(const float* in, __m128 y, __m128 pan, __m128 feedback) {
  const __m128 x = variator::ClampSample4(_mm_loadu_ps(in));
  const __m128 loop = _mm_add_ps(_mm_mul_ps(y, feedback), x);
  const __m128 held = _mm_max_ps(_mm_min_ps(loop, _mm_set1_ps(1.0f)), _mm_set1_ps(-1.0f));
  return {_mm_add_ps(x, _mm_mul_ps(pan, y)), variator::FlushDenormal4(held)};
}

}  // namespace

Flanger2_c::Flanger2_c() : LineEffect_c(kMinRate) {}

Flanger2_c::~Flanger2_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t Flanger2_c::GetTypeId() {
  return variator_ids::kFlanger2;
}

void Flanger2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 0, 0);
  p[kInvertWet].DefineOffOn("InvertFeedback", 0);
  p[kTime].DefineNumeric("Time", "msec", 4.0f, 1, 8500, 2, 200, 0);
  p[kFeed].DefineNumeric("Feed", "%", 0.0f, 0, 999, 3, 100, 0);
  p[kInvertFeedback].DefineOffOn("InvertFeedback", 0);
  p[kPhase].DefineNumeric("Phase", "deg", 4.0f, 0, 180, 0, 5, 0);
  p[kModRate].DefineNumeric("ModRate", "Hz", 4.0f, 1, 5000, 3, 400, 0);
  p[kRateNote].DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, variator::kNoteEntryWidth, 7,
                          variator::kRateNoteEntries, nullptr);
  p[kTimeDepth].DefineNumeric("Time Depth", "", 4.0f, 0, 999, 3, 250, 0);
  p[kPanDepth].DefineNumeric("Pan Depth", "", 4.0f, 0, 999, 3, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

void Flanger2_c::AllocateLines(float rate) {
  // Lines exist only above 11000 Hz and up to the highest rate they are
  // sized for; otherwise there are none and the flanger is not ready.
  if (!variator::RateInRange(rate, kMinRate)) {
    FreeLines();
    return;
  }
  // Twice the longest time, and room for the tick a tap lags behind its
  // target and the neighbour it interpolates with, so no sweep reads wrapped
  // data at any rate.
  const auto sweep = static_cast<int32_t>(0.085f * rate);
  const int64_t frames = 2 + 2 * static_cast<int64_t>(sweep) + kFlangerTick + 1;
  if (!lines_.Resize(dsp::PowerOfTwoAtLeast(frames))) return;
  mask_ = lines_.Length() - 1;
  ClearState();
}

void Flanger2_c::FreeLines() {
  lines_.Free();
  mask_ = 0;
}

void Flanger2_c::CheckReady() {
  ready_ = lines_.Present();
}

void Flanger2_c::Resume() {
  LineEffect_c::Resume();
  taps_.left = taps_.right = 0.0;
  taps_.write = lines_.Length() / 2;
}

void Flanger2_c::ClearState() {
  if (!lines_.Present()) return;
  dsp::FillAlternating(lines_.Line(0), lines_.Length(), kFlangerFillLevel);
  dsp::FillAlternating(lines_.Line(1), lines_.Length(), -kFlangerFillLevel);
  for (int32_t i = 0; i < 2; ++i) lines_.Line(i)[lines_.Length()] = lines_.Line(i)[0];
}

void Flanger2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  wet_ = p[kInvertWet].IsOn() ? -p[kWet].GetReal() : p[kWet].GetReal();
  time_ = p[kTime].GetReal() * 0.001f;
  delay_ = sampleRate_ * time_;
  // Uninverted feedback stops at 0.974: the flanger's peak would ring on.
  feedback_ = p[kInvertFeedback].IsOn() ? -p[kFeed].GetReal() : p[kFeed].GetReal() * 0.975f;
  phaseOffset_ = p[kPhase].GetReal();
  timeDepth_ = p[kTimeDepth].GetReal();
  panDepth_ = p[kPanDepth].GetReal();
  const SyncNoteValue note = p[kRateNote].GetInt();
  const float hz = note > kNoteValueOff ? NoteValueToHz(note) : p[kModRate].GetReal();
  // Cycles per tick; whole cycles are dropped so one wrap per tick suffices.
  const double increment = std::fmod(static_cast<double>(hz) / static_cast<double>(sampleRate_) * kFlangerTick, 1.0);
  phaseIncrement_ = std::isfinite(increment) && increment > 0.0 ? static_cast<float>(increment) : 0.0f;
}

float Flanger2_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeed].GetReal()), 5.0);
  // From the parameters, not the block's coefficients: any side may ask.
  const double time = static_cast<double>(p[kTime].GetReal() * 0.001f);
  return static_cast<float>(time * echoes + 0.1);
}

void Flanger2_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto out) { Kernel<decltype(out)>(n, io); });
                             const int32_t length = lines_.Length();
                             taps_.StepBack(kFlangerPullAt * length, kFlangerPullBack * length);
                           });
}

template <class Out>
void Flanger2_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  float* const left = lines_.Line(0);
  float* const right = lines_.Line(1);
  const int32_t mask = mask_;
  const float wet = wet_;
  const float feedback = feedback_;
  const double d = static_cast<double>(delay_);
  const float timeDepth = timeDepth_;
  const float panDepth = panDepth_;
  const float offset = phaseOffset_ * (1.0f / 360.0f);
  const float increment = phaseIncrement_;
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;

  auto [w, posL, posR, speedL, speedR] = taps_;
  float phase = phase_;
  float triL = leftTriangle_;

  for (int32_t start = 0; start < frames; start += kFlangerTick) {
    float shifted = phase + offset;
    if (shifted > 1.0f) shifted -= 1.0f;
    triL = Triangle(phase);
    const float triR = Triangle(shifted);
    phase += increment;
    if (phase > 1.0f) phase -= 1.0f;
    const double at = w;
    speedL = (at - (static_cast<double>(timeDepth * triL) + 1.0) * d - posL) * 0.125;
    speedR = (at - (static_cast<double>(timeDepth * triR) + 1.0) * d - posR) * 0.125;
    const float leftPan = (panDepth * triL + 1.0f) * wet;
    const float rightPan = (1.0f - panDepth * triL) * wet;

    const int32_t end = std::min(start + kFlangerTick, frames);
    if (end - start == kFlangerTick && lanes_) {
      // The tick's positions one add at a time, as the frame loop steps them.
      __m128d position[kFlangerTick + 1];
      position[0] = _mm_setr_pd(posL, posR);
      const __m128d step = _mm_setr_pd(speedL, speedR);
      for (int32_t k = 0; k < kFlangerTick; ++k) position[k + 1] = _mm_add_pd(position[k], step);
      // Read all eight frames first only where no read (entry and neighbour)
      // reaches an entry the tick writes: between w + 8 - L and w - 1.
      const __m128d lo = _mm_min_pd(position[0], position[kFlangerTick - 1]);
      const __m128d hi = _mm_max_pd(position[0], position[kFlangerTick - 1]);
      const int ok =
          _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(lo, _mm_set1_pd(static_cast<double>(w + kFlangerTick - mask - 1))),
                                     _mm_cmplt_pd(hi, _mm_set1_pd(static_cast<double>(w - 1)))));
      if (ok == 3) {
        const __m128 feed = _mm_set1_ps(feedback);
        const __m128 panL = _mm_set1_ps(leftPan);
        const __m128 panR = _mm_set1_ps(rightPan);
        __m128 feedL[2];
        __m128 feedR[2];
        for (int32_t g = 0; g < 2; ++g) {
          const __m128d* p = position + 4 * g;
          const __m128 yL =
              variator::RingTaps::ReadGuarded(left, mask, _mm_unpacklo_pd(p[0], p[1]), _mm_unpacklo_pd(p[2], p[3]));
          const __m128 yR =
              variator::RingTaps::ReadGuarded(right, mask, _mm_unpackhi_pd(p[0], p[1]), _mm_unpackhi_pd(p[2], p[3]));
          const int32_t k = start + 4 * g;
          const SideFour l = FourFrames(inL + k, yL, panL, feed);
          const SideFour r = FourFrames(inR + k, yR, panR, feed);
          Out::Put4(outL, l.out);
          Out::Put4(outR, r.out);
          feedL[g] = l.feed;
          feedR[g] = r.feed;
        }
        WriteFeedbackTick(left, mask, w, feedL[0], feedL[1]);
        WriteFeedbackTick(right, mask, w, feedR[0], feedR[1]);
        w += kFlangerTick;
        posL = _mm_cvtsd_f64(position[kFlangerTick]);
        posR = _mm_cvtsd_f64(_mm_unpackhi_pd(position[kFlangerTick], position[kFlangerTick]));
        continue;
      }
    }
    for (int32_t k = start; k < end; ++k) {
      const float xL = dsp::ClampSample(inL[k]);
      const float xR = dsp::ClampSample(inR[k]);
      const float yL = dsp::ReadRing(left, mask, posL);
      const float yR = dsp::ReadRing(right, mask, posR);
      Out::Put(outL, xL + leftPan * yL);
      Out::Put(outR, xR + rightPan * yR);
      WriteRing(left, mask, w, dsp::FlushDenormal(std::clamp(yL * feedback + xL, -1.0f, 1.0f)));
      WriteRing(right, mask, w, dsp::FlushDenormal(std::clamp(yR * feedback + xR, -1.0f, 1.0f)));
      ++w;
      posL += speedL;
      posR += speedR;
    }
  }

  taps_ = {w, posL, posR, speedL, speedR};
  phase_ = phase;
  leftTriangle_ = triL;
}
