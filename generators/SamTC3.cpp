#include "generators/SamTC3.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "generators/IntegralRead.h"
#include "platform/os/Assert.h"
#include "waves/WaveRAM.h"
#include "waves/WaveSample.h"

namespace {

// A head always moves forward: a pitch or FM factor at or below zero
// becomes this small step.
constexpr double kSamplerMinStep = 0.0001;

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
  int32_t tick;
  int32_t left;
};

namespace {

template <bool kTwoHeads, class R>
inline void SamplerTick(R& r) {
  r.gain = dsp::ClampSample(*r.amp++) * r.sampleGain;
  double s = dsp::OctaveCurve(static_cast<double>(Generator_c::ClampPitch(*r.pitch++))) * r.pitchStep;
  const double time = (static_cast<double>(dsp::ClampSample(*r.timeMod++)) + 1.0) * static_cast<double>(r.timeStep);
  if constexpr (kTwoHeads) r.fadeIncrement = static_cast<float>((s - time) / r.period);
  if (s <= 0.0) s = kSamplerMinStep;
  r.step = s;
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

// Both heads, crossfaded by l; true when head A has reached the limit.
template <int kInput, class R>
inline bool TwoHeads(R& r) {
  double a = r.c.a;
  double aPrev = r.c.aPrev;
  double b = r.c.b;
  double bPrev = r.c.bPrev;
  double l = r.c.fade;
  const double limit = r.limit;
  if (limit < a || a <= aPrev || b <= bPrev) return false;
  float yaPrev = r.data.Linear(aPrev);
  float ybPrev = r.data.Linear(bPrev);
  float* out = r.out;
  const float* input = r.input;
  int32_t tick = r.tick;
  int32_t left = r.left;
  while (a < limit && b < limit && l >= 0.0 && l <= 1.0 && left > 0) {
    if ((tick & 7) == 0) SamplerTick<true>(r);
    ++tick;
    --left;
    const float ya = r.data.Linear(a);
    const float yb = r.data.Linear(b);
    float v = static_cast<float>((static_cast<double>(yb - ybPrev) * (1.0 - l) / (b - bPrev) +
                                  static_cast<double>(ya - yaPrev) * l / (a - aPrev)) *
                                 static_cast<double>(r.gain));
    if constexpr (kInput == Generator_c::kAmpMod) v *= dsp::ClampSample(*input++);
    *out++ += v;
    yaPrev = ya;
    ybPrev = yb;
    aPrev = a;
    bPrev = b;
    double move = r.step;
    if constexpr (kInput == Generator_c::kRateMod) move *= static_cast<double>(Generator_c::ClampRateFactor(*input++));
    a += move;
    b += move;
    l += static_cast<double>(r.fadeIncrement);
  }
  r.c.a = a;
  r.c.aPrev = aPrev;
  r.c.b = b;
  r.c.bPrev = bPrev;
  r.c.fade = l;
  r.out = out;
  r.input = input;
  r.tick = tick;
  r.left = left;
  return a >= limit;
}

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
      if (r.limit > c.b)
        TwoHeads<kInput>(r);
      else if (!fullLoop_)
        SingleHead<kInput>(r, r.limit);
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
