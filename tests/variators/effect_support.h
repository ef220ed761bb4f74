// Test rig for the insert effects: an effect bound as the product binds it
// (a module row of its own reading a stereo effect bus, routed to another,
// started with the product's fixed note so set 0 is current, activated), a
// driver that runs it through Run as the instrument's effect chain does, and
// measurements of echoes (where an impulse arrives and with how much).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/VariatorInst.h"

namespace fxtest {

using vartest::kRate;
using Input = vartest::Driver::Input;
using Stereo = std::array<std::vector<float>, 2>;

// Sets stored value `value` of parameter `index` in set 0 and recalculates,
// as the shell does after every change.
void Put(Part_c& fx, int32_t index, int32_t value);

// An effect on two stereo buses of the rig.
class EffectBench {
 public:
  explicit EffectBench(float rate = kRate);

  // Binds, starts (note 60/100 in set 0), activates and resumes the effect.
  void Start(VariatorInst_c& fx);
  // Runs `frames` through fx.Run(on, ...) in pieces; appends the output.
  void Render(int64_t frames, const Input& input, bool stereoInput = true, int32_t piece = vartest::kPiece,
              bool on = true);
  // Like Render, but returns what Run answered for each piece.
  std::vector<bool> RenderGated(int64_t frames, const Input& input, bool on, int32_t piece = vartest::kPiece);
  void Clear();
  int64_t Frames() const { return static_cast<int64_t>(out[0].size()); }

  vartest::Rig rig;
  InBuffer2_c inBus;
  InBuffer2_c outBus;
  VariatorInst_c* fx = nullptr;
  Stereo out;
  bool allFinite = true;
  // Output samples seen before the effect wrote (what the bus held).
  float busMark = 0.0f;
};

Input Silence();
// A single sample of the given heights at `at`.
Input Impulse(int64_t at, float left = 1.0f, float right = 1.0f);
// Impulses of `height` every `period` frames, from frame 0.
Input ImpulseTrain(int64_t period, float height = 1.0f, bool leftOnly = false);
// Uniform noise at the given level, the same series on both sides unless
// decorrelated.
Input Noise(float level, bool decorrelated = false);

// Sum of y over [from, to), and its centre: the frame weighted by |y| where
// |y| rises above the near-silent fill (1e-5).
double WindowSum(const std::vector<float>& y, int64_t from, int64_t to);
double Centroid(const std::vector<float>& y, int64_t from, int64_t to);
// Largest |y| over [from, to), and the frame where it is (-1 for none).
double WindowPeak(const std::vector<float>& y, int64_t from, int64_t to);
int64_t PeakFrame(const std::vector<float>& y, int64_t from, int64_t to);

// Times (frames) where x crosses `level`, placed linearly between its
// values, which are taken every `step` frames.
std::vector<double> Crossings(const std::vector<double>& x, double level, double step);

// The delay of each impulse of a train (period frames, from frame 0) as it
// reappears in y: the centroid of |y - dry| in the window after it, where the
// dry part is the impulse itself at offset 0 (skipped with skipDry).
std::vector<double> TrainDelays(const std::vector<float>& y, int64_t period, int64_t count, bool skipDry,
                                int64_t first = 0);

// One parameter definition as the module's chunk and editor rely on it.
struct ParamRow {
  int32_t index;
  const char* name;
  const char* unit;
  int32_t min;
  int32_t max;
  int32_t decimals;  // entry width for lists
  int32_t defaultValue;
};
// Every row matches set 0 of the part (a freshly set-up part), and the part
// defines exactly `count` parameters under `typeId`.
void ExpectParameters(Part_c& fx, const char* typeId, int32_t count, const std::vector<ParamRow>& rows);

// Each insert effect of the folder behind one face, for what holds for all.
struct EffectKind {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> plain;
  std::function<std::unique_ptr<VariatorInst_c>()> twin;
  // Settings under which the effect is clearly heard within 0.2 s of an impulse.
  std::function<void(VariatorInst_c&)> audible;
  // Whether the effect owns delay lines sized for the rate.
  bool lines;
  // Whether the plain effect adds to its bus (the bit crusher stores, as
  // its twin does).
  bool plainAdds;
};
const std::vector<EffectKind>& EffectKinds();
// Indices of the kinds that own lines.
std::vector<size_t> LineKindIndices();
// Bench::Start, with embedded modulators (the chorus's LFOs) registered as
// module rows of their own first, as the product registers them.
void StartAny(EffectBench& bench, VariatorInst_c& fx);

}  // namespace fxtest
