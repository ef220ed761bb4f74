/*
 * Helpers for the insert-effect tests. An EffectBench binds one effect between two stereo buses of
 * the rig, and Start or StartAny must run before Render or RenderGated. Rendering feeds an Input
 * generator through Run in pieces and appends both output channels to out. Input frame numbers
 * continue from Frames() until Clear empties out. Window measurements turn that output into sums,
 * peaks, centroids and echo delays. EffectKinds lists every effect with its factories, audible
 * settings and flags for the tests that hold for all.
 */
#include "tests/variators/effect_support.h"

#include <algorithm>
#include <cmath>

#include "variators/Chorus1.h"
#include "variators/CrushX.h"
#include "variators/Delay2.h"
#include "variators/DelayPingPong.h"
#include "variators/DelayStereo.h"
#include "variators/EQ2.h"
#include "variators/Flanger2.h"
#include "variators/Gator.h"
#include "variators/GloFil.h"
#include "variators/Phaser1S.h"
#include "variators/Reverb2.h"
#include "variators/StereoEnh1.h"

namespace fxtest {

namespace {

// Levels at or below this are the buses' and lines' silence, not signal.
constexpr double kFloor = 1e-5;

}  // namespace

// Writes the stored value in set 0 first and recalculates second, so the recalculation sees the
// new value.
void Put(Part_c& fx, int32_t index, int32_t value) {
  fx.SetInt(0, index, value);
  fx.Recalculate(1, 0, index);
}

// Both buses are two-channel, named EffBuf0 for input and EffBuf1 for output.
EffectBench::EffectBench(float rate) : rig(rate) {
  vartest::MakeBus(inBus, "EffBuf0", 2);
  vartest::MakeBus(outBus, "EffBuf1", 2);
}

// fx is set first so Render can reach the effect. It is then bound to the buses, started with note
// 60 at velocity 100, notified of a parameter change, activated, updated and resumed, in that
// order.
void EffectBench::Start(VariatorInst_c& effect) {
  fx = &effect;
  rig.Add(effect, &inBus, &outBus);
  effect.NoteOn(0, Note_c(60, 100), false, false);
  effect.ParameterChanged(0, -1);
  effect.Activate();
  effect.Update();
  effect.Resume();
}

// Emptying out resets Frames() to 0, so the next render's inputs start again at frame 0.
void EffectBench::Clear() {
  for (auto& c : out) c.clear();
  allFinite = true;
}

// Unlike Render, input is always stereo and the output bus is never prefilled. The returned vector
// holds one Run answer per piece.
std::vector<bool> EffectBench::RenderGated(int64_t frames, const Input& input, bool on, int32_t piece) {
  std::vector<bool> answers;
  std::vector<float> left(static_cast<size_t>(piece)), right(static_cast<size_t>(piece));
  for (int64_t done = 0; done < frames;) {
    // Pieces are the remainder capped at piece: 300 frames with piece 128 run as 128, 128 and 44.
    const auto n = static_cast<int32_t>(std::min<int64_t>(piece, frames - done));
    // base is the number of frames already collected, so generator frames continue across calls.
    const int64_t base = Frames();
    for (int32_t i = 0; i < n; ++i) input(base + i, &left[static_cast<size_t>(i)], &right[static_cast<size_t>(i)]);
    vartest::WriteBus(inBus, {left.data(), right.data()}, n);
    outBus.BeginBlock(n);
    answers.push_back(fx->Run(on, n));
    const auto y = vartest::ReadBus(outBus, n);
    for (size_t c = 0; c < 2; ++c) {
      // allFinite only falls here; only Clear raises it again.
      if (!vartest::AllFinite(y[c])) allFinite = false;
      out[c].insert(out[c].end(), y[c].begin(), y[c].end());
    }
    done += n;
  }
  return answers;
}

// For mono input only the left generator series is written to the input bus.
void EffectBench::Render(int64_t frames, const Input& input, bool stereoInput, int32_t piece, bool on) {
  std::vector<float> left(static_cast<size_t>(piece)), right(static_cast<size_t>(piece));
  for (int64_t done = 0; done < frames;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(piece, frames - done));
    const int64_t base = Frames();
    for (int32_t i = 0; i < n; ++i) input(base + i, &left[static_cast<size_t>(i)], &right[static_cast<size_t>(i)]);
    if (stereoInput)
      vartest::WriteBus(inBus, {left.data(), right.data()}, n);
    else
      vartest::WriteBus(inBus, {left.data()}, n);
    outBus.BeginBlock(n);
    // A non-zero busMark fills both output channels before Run, so the output shows whether the
    // effect adds to the bus or stores over it.
    if (busMark != 0.0f) {
      std::vector<float> mark(static_cast<size_t>(n), busMark);
      vartest::WriteBus(outBus, {mark.data(), mark.data()}, n);
    }
    // Run's answer is dropped here; RenderGated keeps it.
    fx->Run(on, n);
    const auto y = vartest::ReadBus(outBus, n);
    for (size_t c = 0; c < 2; ++c) {
      if (!vartest::AllFinite(y[c])) allFinite = false;
      out[c].insert(out[c].end(), y[c].begin(), y[c].end());
    }
    done += n;
  }
}

Input Silence() {
  return vartest::Constant(0.0f);
}

// Captured by value, so the generator outlives the call. Only frame at is non-zero.
Input Impulse(int64_t at, float left, float right) {
  return [=](int64_t frame, float* l, float* r) {
    *l = frame == at ? left : 0.0f;
    *r = frame == at ? right : 0.0f;
  };
}

Input ImpulseTrain(int64_t period, float height, bool leftOnly) {
  return [=](int64_t frame, float* l, float* r) {
    // period must be positive, because a zero period would divide by zero. Frames 0, period,
    // 2·period and so on carry the impulse.
    const float v = frame % period == 0 ? height : 0.0f;
    *l = v;
    *r = leftOnly ? 0.0f : v;
  };
}

Input Noise(float level, bool decorrelated) {
  return [level, decorrelated](int64_t frame, float* l, float* r) {
    // A small integer hash: repeatable, no shared generator state.
    auto hash = [](uint64_t x) {
      x ^= x >> 33;
      x *= 0xff51afd7ed558ccdULL;
      x ^= x >> 33;
      x *= 0xc4ceb9fe1a85ec53ULL;
      x ^= x >> 33;
      // The top 24 bits of x, divided by 2^24, lie in [0, 1) and are mapped to [-1, 1). For
      // example, 2^23 gives 0.5·2 − 1 = 0.
      return static_cast<float>(x >> 40) / static_cast<float>(1 << 24) * 2.0f - 1.0f;
    };
    *l = level * hash(static_cast<uint64_t>(frame));
    *r = decorrelated ? level * hash(static_cast<uint64_t>(frame) + 0x9e3779b97f4a7c15ULL) : *l;
  };
}

// The window is clamped to [0, y.size()), so an empty or out-of-range window gives 0. Values are
// summed with their signs.
double WindowSum(const std::vector<float>& y, int64_t from, int64_t to) {
  double sum = 0.0;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, static_cast<int64_t>(y.size())); ++i)
    sum += y[static_cast<size_t>(i)];
  return sum;
}

// For example, |y| = 1 at frame 10 and 3 at frame 20 give (10 + 60) / 4 = 17.5. When nothing rises
// above kFloor, the result is -1.
double Centroid(const std::vector<float>& y, int64_t from, int64_t to) {
  double weight = 0.0;
  double moment = 0.0;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, static_cast<int64_t>(y.size())); ++i) {
    const double a = std::fabs(y[static_cast<size_t>(i)]);
    // The near-silent fill of buses and lines (1e-7) is no echo.
    if (a < kFloor) continue;
    weight += a;
    moment += a * static_cast<double>(i);
  }
  return weight > 0.0 ? moment / weight : -1.0;
}

// An empty window gives 0.
double WindowPeak(const std::vector<float>& y, int64_t from, int64_t to) {
  double peak = 0.0;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, static_cast<int64_t>(y.size())); ++i)
    peak = std::max(peak, static_cast<double>(std::fabs(y[static_cast<size_t>(i)])));
  return peak;
}

int64_t PeakFrame(const std::vector<float>& y, int64_t from, int64_t to) {
  int64_t at = -1;
  double peak = 0.0;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, static_cast<int64_t>(y.size())); ++i) {
    const double a = std::fabs(y[static_cast<size_t>(i)]);
    // The comparison is strict, so the first of equal peaks wins. A window of zeros or no frames
    // gives -1.
    if (a > peak) {
      peak = a;
      at = i;
    }
  }
  return at;
}

std::vector<double> Crossings(const std::vector<double>& x, double level, double step) {
  std::vector<double> at;
  for (size_t i = 1; i < x.size(); ++i) {
    const double a = x[i - 1] - level;
    const double b = x[i] - level;
    // The crossing is placed between samples by the fraction a/(a−b). For x = 0.2 then 0.6 at
    // level 0.5, a = −0.3 and b = 0.1, giving 0.75·step after sample i−1. The differing signs mean
    // a−b is never zero.
    if ((a < 0.0) != (b < 0.0)) at.push_back(step * (static_cast<double>(i - 1) + a / (a - b)));
  }
  return at;
}

std::vector<double> TrainDelays(const std::vector<float>& y, int64_t period, int64_t count, bool skipDry,
                                int64_t first) {
  std::vector<double> delays;
  // Impulse k's window runs from k·period, or one frame later with skipDry, up to the next
  // impulse. For example, with period 1000 and k = 2, a centroid at 2450 gives a delay of 450. A
  // silent window gives -1.
  for (int64_t k = first; k < first + count; ++k) {
    const int64_t at = k * period;
    const int64_t from = at + (skipDry ? 1 : 0);
    const double c = Centroid(y, from, at + period);
    delays.push_back(c < 0.0 ? -1.0 : c - static_cast<double>(at));
  }
  return delays;
}

void ExpectParameters(Part_c& fx, const char* typeId, int32_t count, const std::vector<ParamRow>& rows) {
  // The part owns a set it creates itself.
  ParaSet_c* set = nullptr;
  // A null set is passed in, and the part is expected to end up holding one.
  fx.SetupParameters(&set, 2);
  ASSERT_NE(fx.GetParaSet(), nullptr);
  EXPECT_STREQ(fx.TypeIdToString(fx.GetTypeId()).get(), typeId);
  EXPECT_EQ(fx.GetParaSet()->GetCount(), count);
  for (const ParamRow& row : rows) {
    // Rows are read through GetParameter(1, …), and the final check expects that set's stored
    // value to equal the row's default. An ASSERT failure ends this function only, not the calling
    // test.
    const Parameter_c* p = fx.GetParameter(1, row.index);
    ASSERT_NE(p, nullptr) << row.index;
    char name[64] = {};
    char unit[64] = {};
    p->GetName(name, sizeof name);
    p->GetUnit(unit, sizeof unit);
    EXPECT_STREQ(name, row.name) << row.index;
    EXPECT_STREQ(unit, row.unit) << row.index;
    EXPECT_EQ(p->GetMin(), row.min) << row.name;
    EXPECT_EQ(p->GetMax(), row.max) << row.name;
    EXPECT_EQ(p->GetDecimals(), row.decimals) << row.name;
    EXPECT_EQ(p->GetDefault(), row.defaultValue) << row.name;
    EXPECT_EQ(p->GetInt(), row.defaultValue) << row.name << " in a copied set";
  }
}

namespace {

// Produces the plain and twin factories stored in each EffectKind.
template <class T>
std::unique_ptr<VariatorInst_c> Make() {
  return std::make_unique<T>();
}

}  // namespace

const std::vector<EffectKind>& EffectKinds() {
  // The list is built once, on the first call, as a function-local static and shared by reference.
  // The last two fields of each entry are lines and plainAdds. Only BitCrusher has plainAdds
  // false, and lines is false for Phaser, GlobalFilter, Gate, BitCrusher and Equaliser.
  static const std::vector<EffectKind> kinds = {
      {"Delay", Make<Delay2_c>, Make<Delay2R_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Delay2_c::kWet, 100);
         Put(fx, Delay2_c::kFeed, 60);
         Put(fx, Delay2_c::kModDepth, 300);
       },
       true, true},
      {"PingPong", Make<DelayPingPong_c>, Make<DelayPingPongR_c>,
       [](VariatorInst_c& fx) {
         // All three taps, centre, left and right, get the same sync and time values, so every
         // tap's echo is present.
         for (int32_t sync : {DelayPingPong_c::kSyncCentre, DelayPingPong_c::kSyncLeft, DelayPingPong_c::kSyncRight})
           Put(fx, sync, 3);
         for (int32_t time : {DelayPingPong_c::kTimeCentre, DelayPingPong_c::kTimeLeft, DelayPingPong_c::kTimeRight})
           Put(fx, time, 50);
         Put(fx, DelayPingPong_c::kWet, 100);
         Put(fx, DelayPingPong_c::kFeedback, 60);
       },
       true, true},
      {"Stereo", Make<DelayStereo_c>, Make<DelayStereoR_c>,
       [](VariatorInst_c& fx) {
         Put(fx, DelayStereo_c::kSyncLeft, 3);
         Put(fx, DelayStereo_c::kSyncRight, 3);
         Put(fx, DelayStereo_c::kTimeLeft, 60);
         Put(fx, DelayStereo_c::kTimeRight, 90);
         Put(fx, DelayStereo_c::kWet, 100);
         Put(fx, DelayStereo_c::kCrossdelay, 1);
       },
       true, true},
      {"Chorus", Make<Chorus1_c>, Make<Chorus1R_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Chorus1_c::kWet, 100);
         Put(fx, Chorus1_c::kMode, 1);
         Put(fx, Chorus1_c::kTime, 400);
       },
       true, true},
      {"Flanger", Make<Flanger2_c>, Make<Flanger2R_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Flanger2_c::kWet, 100);
         Put(fx, Flanger2_c::kFeed, 700);
         Put(fx, Flanger2_c::kTimeDepth, 900);
         Put(fx, Flanger2_c::kPanDepth, 500);
       },
       true, true},
      {"Phaser", Make<Phaser1S_c>, Make<Phaser1SR_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Phaser1S_c::kWet, 100);
         Put(fx, Phaser1S_c::kFeedback, 90);
         Put(fx, Phaser1S_c::kStages, 9);
       },
       false, true},
      {"Reverb", Make<Reverb2_c>, Make<Reverb2R_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Reverb2_c::kWet, 1000);
         Put(fx, Reverb2_c::kPredelay, 0);
       },
       true, true},
      {"GlobalFilter", Make<GloFil_c>, Make<GloFilR_c>,
       [](VariatorInst_c& fx) {
         Put(fx, GloFil_c::kCutoff, 1000);
         Put(fx, GloFil_c::kResonance, 80);
         Put(fx, GloFil_c::kModDepth, 100);
       },
       false, true},
      {"Gate", Make<Gator_c>, Make<GatorR_c>,
       [](VariatorInst_c& fx) {
         Put(fx, Gator_c::kWet, 100);
         Put(fx, Gator_c::kFrequency, Gator_c::kLastNote);
       },
       false, true},
      {"BitCrusher", Make<CrushX_c>, Make<CrushXR_c>,
       [](VariatorInst_c& fx) {
         Put(fx, CrushX_c::kResolution, 100);
         Put(fx, CrushX_c::kDivider, 4);
         Put(fx, CrushX_c::kDividerMode, CrushX_c::kStp);
       },
       false, false},
      {"StereoEnhancer", Make<StereoEnh1_c>, Make<StereoEnh1R_c>,
       [](VariatorInst_c& fx) { Put(fx, StereoEnh1_c::kWet, 100); }, true, true},
      {"Equaliser", Make<EQ2_c>, Make<EQ2R_c>,
       [](VariatorInst_c& fx) {
         Put(fx, EQ2_c::kGain1, 180);
         Put(fx, EQ2_c::kGain2, -180);
         Put(fx, EQ2_c::kFreq2, 5000);
       },
       false, true},
  };
  return kinds;
}

// The result indexes EffectKinds(), so it stays valid because that list is static and fixed.
std::vector<size_t> LineKindIndices() {
  std::vector<size_t> indices;
  for (size_t i = 0; i < EffectKinds().size(); ++i)
    if (EffectKinds()[i].lines) indices.push_back(i);
  return indices;
}

void StartAny(EffectBench& bench, VariatorInst_c& fx) {
  // The embedded modulators are registered as rows of their own, without buses, before Start adds
  // the effect itself.
  if (auto* chorus = dynamic_cast<Chorus1_c*>(&fx))
    for (int32_t i = 0; i < Chorus1_c::kLfoCount; ++i) bench.rig.Add(chorus->GetLfo(i), nullptr, nullptr);
  if (auto* phaser = dynamic_cast<Phaser1S_c*>(&fx)) bench.rig.Add(phaser->GetLfo(), nullptr, nullptr);
  if (auto* filter = dynamic_cast<GloFil_c*>(&fx)) bench.rig.Add(filter->GetLfo(), nullptr, nullptr);
  bench.Start(fx);
}

}  // namespace fxtest
