// Every modulator under extreme settings: all parameters at their minimum,
// their maximum, alternating, or set from a not-a-number, with modulation
// inputs (stage-time inputs, rate offset, tempo) streaming huge, infinite or
// not-a-number values each piece, at low and high sample rates, through a
// note's whole life. The output must stay finite and within full scale.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "modulator_rig.h"
#include "modulators/AdvLFO.h"
#include "modulators/EnvADSFR.h"
#include "modulators/EnvDAD.h"
#include "modulators/LFOSimp.h"
#include "modulators/RampGlide.h"

namespace modulator_extremes_test {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Upper bound on the output's ticks at the end of every run.
constexpr int32_t kHold = 2147482623;

// How Apply sets every parameter in a run.
enum class Setting { kMin, kMax, kAlternating, kNotANumber };

// One module behind a common face, so one scenario drives them all.
class Subject {
 public:
  virtual ~Subject() = default;
  // Gives each module type the same face, so one scenario drives any Rig.
  virtual Modulator_c& Module() = 0;
  virtual ModulatorOutput_c& Out() = 0;
  virtual std::vector<float>& Trace() = 0;
  virtual void Render(int32_t ticks) = 0;
  // The voice's rate modulation, as it would apply it once per block.
  virtual void ApplyRate(float offset) { Module().SetRateOffset(offset); }
};

template <class M>
class SubjectOf : public Subject {
 public:
  explicit SubjectOf(float rate) : rig_(rate) {}
  Modulator_c& Module() override { return rig_.module; }
  ModulatorOutput_c& Out() override { return rig_.out; }
  std::vector<float>& Trace() override { return rig_.trace; }
  void Render(int32_t ticks) override { rig_.Render(ticks); }
  // Each module type takes the rate offset its own way: LFOSimp loads working copies before
  // ChangeRate, AdvLFO calls ChangeRate, and the rest use SetRateOffset.
  void ApplyRate(float offset) override {
    if constexpr (std::is_same_v<M, LFOSimp_c>) {
      rig_.module.LoadWorkingCopies();
      rig_.module.ChangeRate(offset);
    } else if constexpr (std::is_same_v<M, AdvLFO_c>) {
      rig_.module.ChangeRate(offset);
    } else {
      rig_.module.SetRateOffset(offset);
    }
  }

 private:
  // Owns the module, its output and the trace of rendered ticks.
  modtest::Rig<M> rig_;
};

struct ModuleCase {
  const char* name;
  // Builds a fresh subject at a given sample rate; count comes from M::kCount.
  std::function<std::unique_ptr<Subject>(float)> make;
  int32_t count;  // parameters
};

template <class M>
ModuleCase Make(const char* name) {
  return {name, [](float rate) { return std::unique_ptr<Subject>(new SubjectOf<M>(rate)); }, M::kCount};
}

// Sets parameters 1 to count − 1 of instance 0, leaving index 0 alone: the int32 minimum, the
// maximum, max on odd indices and min on even ones, or a normalised NaN.
void Apply(Subject& s, int32_t count, Setting setting) {
  Part_c& p = s.Module();
  for (int32_t i = 1; i < count; ++i) {
    switch (setting) {
      case Setting::kMin:
        p.SetInt(0, i, std::numeric_limits<int32_t>::min());
        break;
      case Setting::kMax:
        p.SetInt(0, i, std::numeric_limits<int32_t>::max());
        break;
      case Setting::kAlternating:
        p.SetInt(0, i, (i & 1) ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
        break;
      case Setting::kNotANumber:
        p.SetNormalised(0, i, kNaN);
        break;
    }
  }
}

// Renders pieces, feeding the inputs before each one as a voice would.
void Drive(Subject& s, float input, int32_t pieces) {
  for (int32_t n = 0; n < pieces; ++n) {
    // Every per-note input, the rate offset and the tempo get the same extreme value before each
    // piece, so it is applied again after every piece.
    for (int32_t k = 0; k < Part_c::kPerNoteValues; ++k) *s.Module().GetModOutput(k) = input;
    s.ApplyRate(input);
    s.Module().SetTempo(input);
    s.Render(modtest::kTicksPerPiece);
  }
}

struct ExtremeCase {
  const char* name;
  Setting setting;
};

class ModulatorExtremes : public ::testing::TestWithParam<std::tuple<ModuleCase, ExtremeCase>> {};

TEST_P(ModulatorExtremes, OutputStaysFiniteAndWithinFullScale) {
  const ModuleCase& m = std::get<0>(GetParam());
  const ExtremeCase& e = std::get<1>(GetParam());
  // Three sample rates times six inputs, with a fresh subject for each so no state carries between
  // runs.
  for (float rate : {8000.0f, 44100.0f, 192000.0f}) {
    for (float input : {0.0f, 1e30f, -1e30f, kNaN, kInf, -kInf}) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << " input " << input);
      std::unique_ptr<Subject> s = m.make(rate);
      Apply(*s, m.count, e.setting);
      Modulator_c& mod = s->Module();
      // RampGlide is given a last note before its first note-on.
      if (auto* glide = dynamic_cast<RampGlide_c*>(&mod)) glide->SetLastNote(0, 0, true);
      mod.NoteOn(0, Note_c(127, 127), false, false);
      Drive(*s, input, 200);
      mod.NoteOff(0, Note_c(127, 0));
      Drive(*s, input, 100);
      mod.NoteOn(0, Note_c(0, 0), true, false);  // retrigger from the present level
      Drive(*s, input, 100);
      mod.NoteOn(0, Note_c(64, 64), true, true);  // legato
      Drive(*s, input, 100);
      mod.FastRelease();
      Drive(*s, input, 20);
      const std::vector<float>& t = s->Trace();
      // 200 + 100 + 100 + 100 + 20 = 520 pieces of output.
      ASSERT_EQ(t.size(), 520u * modtest::kTicksPerPiece);
      for (size_t i = 0; i < t.size(); ++i) {
        ASSERT_TRUE(std::isfinite(t[i])) << "tick " << i;
        // 1.001 allows only rounding above full scale.
        ASSERT_LE(std::fabs(t[i]), 1.001f) << "tick " << i;
      }
      EXPECT_TRUE(std::isfinite(s->Out().increment));
      // Ticks may overrun a little within a piece, but not below −kTicksPerPiece and not above
      // kHold.
      EXPECT_GE(s->Out().ticks, -modtest::kTicksPerPiece);
      EXPECT_LE(s->Out().ticks, kHold);
    }
  }
}

// Each case is named module_setting, such as EnvDAD_allMax.
INSTANTIATE_TEST_SUITE_P(
    Modules, ModulatorExtremes,
    ::testing::Combine(::testing::Values(Make<EnvADSFR_c>("EnvADSFR"), Make<EnvDAD_c>("EnvDAD"),
                                         Make<LFOSimp_c>("LFOSimp"), Make<AdvLFO_c>("AdvLFO"),
                                         Make<RampGlide_c>("RampGlide")),
                       ::testing::Values(ExtremeCase{"allMin", Setting::kMin}, ExtremeCase{"allMax", Setting::kMax},
                                         ExtremeCase{"alternating", Setting::kAlternating},
                                         ExtremeCase{"notANumber", Setting::kNotANumber})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

}  // namespace

}  // namespace modulator_extremes_test
