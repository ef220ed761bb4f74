// Modulator and envelope bases: output binding, the 5 ms fast release, the
// control rate, curves cut into straight pieces, resuming a curve at a level,
// and stage-time modulation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modulators/Envelope.h"
#include "modulators/ModulatorOutput.h"

namespace modulator_base_test {

namespace {

// Not-a-number input for the stage-time case that expects the longest time.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Tick count a freshly bound output must report, and the ceiling ClampTicks returns for counts too
// large for int32.
constexpr int32_t kHold = 2147482623;

// The bases alone: no stages of its own, so a test drives the curve directly.
class CurveProbe : public Envelope_c {
 public:
  // Sets the sample rate and binds `out`, so the curve helpers below write value, increment and
  // ticks through it; the default 44100 gives 5512.5 control ticks per second.
  explicit CurveProbe(float rate = 44100.0f) {
    SetSampleRate(rate);
    out.Bind(*this);
  }
  // Writes per-note input `which` directly, which is the slot ModulateStageTime reads for that
  // stage.
  void SetInput(int32_t which, float v) { *GetModOutput(which) = v; }
  ModulatorOutput_c out;
};

TEST(ModulatorBind, AnyNullPointerLeavesTheModulatorUnbound) {
  float value = 7.0f, increment = 7.0f;
  int32_t ticks = 7;
  struct Case {
    const char* name;
    float* v;
    float* i;
    int32_t* t;
  };
  // Each case nulls a different pointer, and the loop checks that binding fails and that none of
  // the real variables left at 7 was written, so a partial bind touches nothing.
  const Case cases[] = {
      {"value", nullptr, &increment, &ticks},
      {"increment", &value, nullptr, &ticks},
      {"ticks", &value, &increment, nullptr},
      {"all", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh module per case, so one failed bind cannot carry into the next.
    Envelope_c fresh;
    fresh.BindOutputs(c.v, c.i, c.t);
    EXPECT_FALSE(fresh.IsBound()) << c.name;
    EXPECT_EQ(value, 7.0f) << c.name;
    EXPECT_EQ(increment, 7.0f) << c.name;
    EXPECT_EQ(ticks, 7) << c.name;
  }
}

TEST(ModulatorBind, BindingWritesARestingHold) {
  float value = 7.0f, increment = 7.0f;
  int32_t ticks = 7;
  Envelope_c m;
  EXPECT_TRUE(m.IsFinished());
  m.BindOutputs(&value, &increment, &ticks);
  EXPECT_TRUE(m.IsBound());
  // Binding puts the output at rest: value and increment zero, ticks at kHold.
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(increment, 0.0f);
  EXPECT_EQ(ticks, kHold);
}

TEST(ModulatorRate, TheControlRateIsAnEighthOfTheSampleRate) {
  Envelope_c m;
  m.SetSampleRate(44100.0f);
  // The control rate is the sample rate over 8: 44100 / 8 = 5512.5 and 96000 / 8 = 12000.
  EXPECT_FLOAT_EQ(m.GetControlRate(), 5512.5f);
  m.SetSampleRate(96000.0f);
  EXPECT_FLOAT_EQ(m.GetControlRate(), 12000.0f);
}

TEST(ModulatorFastRelease, UnboundModulatorIgnoresIt) {
  Envelope_c m;
  m.SetSampleRate(44100.0f);
  m.FastRelease();
  // With no bound outputs FastRelease leaves the stage at 0.
  EXPECT_EQ(m.GetStage(), 0);
}

struct FastReleaseCase {
  const char* name;
  float sampleRate;
  int32_t ticks;  // 5 ms of control ticks, rounded
};

class ModulatorFastReleaseAt : public ::testing::TestWithParam<FastReleaseCase> {};

TEST_P(ModulatorFastReleaseAt, FadesToSilenceIn5Ms) {
  const FastReleaseCase& c = GetParam();
  CurveProbe m(c.sampleRate);
  // The level the release must fade from.
  m.out.value = 0.8f;
  m.FastRelease();
  EXPECT_EQ(m.GetStage(), Modulator_c::kFastReleaseStage);
  EXPECT_EQ(m.GetTarget(), 0.0f);
  // Ticks equal 5 ms of control ticks, rounded: 44100 / 8 × 0.005 = 27.56 becomes 28, 48000 gives
  // 30 and 96000 gives 60.
  EXPECT_EQ(m.out.ticks, c.ticks);
  // Filled with -1 so any sample Render skips fails the checks; 200 exceeds the largest ticks + 1,
  // which is 61.
  float stream[200];
  for (float& s : stream) s = -1.0f;
  // One tick past the release, so the last sample shows the level after every tick has played.
  m.out.Render(m, stream, c.ticks + 1);
  EXPECT_FLOAT_EQ(stream[0], 0.8f);
  for (int32_t i = 1; i < c.ticks; ++i) EXPECT_LT(stream[i], stream[i - 1]) << i;
  EXPECT_NEAR(stream[c.ticks], 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ModulatorFastReleaseAt,
                         ::testing::Values(FastReleaseCase{"at44100", 44100.0f, 28},
                                           FastReleaseCase{"at48000", 48000.0f, 30},
                                           FastReleaseCase{"at96000", 96000.0f, 60}),
                         [](const auto& info) { return info.param.name; });

TEST(ModulatorFastRelease, WithoutASampleRateItStillTakesOneFiniteTick) {
  Envelope_c m;
  float value = 0.5f, increment = 0.0f;
  int32_t ticks = 0;
  m.BindOutputs(&value, &increment, &ticks);
  // Set again after binding, because binding zeroes the value.
  value = 0.5f;
  m.FastRelease();
  // With no sample rate set the count is still 1, so the whole 0.5 comes off in one step of -0.5.
  EXPECT_EQ(ticks, 1);
  EXPECT_FLOAT_EQ(increment, -0.5f);
}

TEST(ModulatorTicks, CountsAreHeldToOneAndTheHoldCount) {
  // Zero, negative and NaN counts become 1, fractions truncate (172.9 to 172), and 99999 × 24000 ≈
  // 2.4e9 overflows int32 and clamps to kHold, as 1e300 does.
  EXPECT_EQ(Modulator_c::ClampTicks(0.0), 1);
  EXPECT_EQ(Modulator_c::ClampTicks(-5.0), 1);
  EXPECT_EQ(Modulator_c::ClampTicks(std::nan("")), 1);
  EXPECT_EQ(Modulator_c::ClampTicks(172.9), 172);
  EXPECT_EQ(Modulator_c::ClampTicks(99999.0 * 24000.0), kHold);  // beyond int32
  EXPECT_EQ(Modulator_c::ClampTicks(1e300), kHold);
}

// ---- curves ----------------------------------------------------------------

TEST(EnvelopeCurve, OneSecondAt44100IsThirtyTwoPiecesOf172Or173Ticks) {
  // 5512 ticks over 32 pieces averages 172.25, so each piece has 172 or 173 ticks and they must
  // sum to exactly 5512; shape 1.0 is straight, so piece k ends at (k + 1) / 32.
  CurveProbe m;
  m.out.value = 0.0f;
  // Sentinels that show BuildCurve wrote the first piece out.
  float inc = -9.0f;
  int32_t ticks = -9;
  m.BuildCurve(1.0f, 5512, 1.0f, &inc, &ticks);
  ASSERT_EQ(m.GetPieceCount(), 32);
  int32_t total = 0;
  float previous = 0.0f;
  for (int32_t k = 0; k < 32; ++k) {
    const Envelope_c::Piece* p = m.GetPiece(k);
    EXPECT_TRUE(p->ticks == 172 || p->ticks == 173) << k << ": " << p->ticks;
    EXPECT_GT(p->endLevel, previous) << k;
    // A straight shape: every piece ends on the line.
    EXPECT_NEAR(p->endLevel, (k + 1) / 32.0f, 1e-5f) << k;
    previous = p->endLevel;
    total += p->ticks;
  }
  EXPECT_EQ(total, 5512);
  EXPECT_NEAR(m.GetPiece(31)->endLevel, 1.0f, 2e-6f);
  // BuildCurve returns the first piece through its pointers, so playing starts without a
  // NextCurveSegment call.
  EXPECT_EQ(inc, m.GetPiece(0)->increment);
  EXPECT_EQ(ticks, m.GetPiece(0)->ticks);
}

// Driving every piece through the output protocol lands on the target after
// exactly the stage's ticks, whatever the shape.
struct ShapeCase {
  const char* name;
  float shape;
  bool fastFirst;  // the first half of the time covers more than half the change
};

class EnvelopeCurveShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EnvelopeCurveShape, PiecesPlayToTheTargetInTheStageTime) {
  const ShapeCase& c = GetParam();
  CurveProbe m;
  m.out.value = 1.0f;
  // Builds straight into the output, so its first piece plays at once.
  m.BuildCurve(0.0f, 5512, c.shape, &m.out.increment, &m.out.ticks);
  std::vector<float> trace;
  float stream[32];
  // Plays in blocks of 32; 5512 = 172 × 32 + 8, so the last block is 8 ticks.
  for (int32_t played = 0; played < 5512;) {
    // The probe moves only through its pieces.
    const int32_t n = std::min(32, 5512 - played);
    for (float& s : stream) s = -1.0f;
    for (int32_t i = 0; i < n; ++i) {
      stream[i] = m.out.value;
      m.out.value += m.out.increment;
      // When ticks run out the next piece is fetched, the same hand-off Render makes.
      if (--m.out.ticks <= 0) m.NextCurveSegment(&m.out.increment, &m.out.ticks);
    }
    trace.insert(trace.end(), stream, stream + n);
    played += n;
  }
  EXPECT_NEAR(m.out.value, 0.0f, 1e-4f);
  // The level may never rise by more than rounding.
  for (size_t i = 1; i < trace.size(); ++i) ASSERT_LE(trace[i], trace[i - 1] + 1e-6f) << i;
  // Level at tick 2756, the midpoint: fast-first shapes must have covered more than 0.6 of the
  // fall there (level under 0.4), slow shapes less than 0.4 (level over 0.6).
  const float half = trace[5512 / 2];
  if (c.fastFirst)
    EXPECT_LT(half, 0.4f);
  else
    EXPECT_GT(half, 0.6f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EnvelopeCurveShape,
                         ::testing::Values(ShapeCase{"steep0_15", 0.15f, true}, ShapeCase{"default0_33", 0.33f, true},
                                           ShapeCase{"slow1_5", 1.5f, false}, ShapeCase{"slowest1_85", 1.85f, false}),
                         [](const auto& info) { return info.param.name; });

TEST(EnvelopeCurve, SmallChangesAreOneStraightPieceWhateverLengthAndShape) {
  for (float shape : {0.15f, 1.0f, 1.85f}) {
    CurveProbe m;
    m.out.value = 0.50f;
    float inc = 0.0f;
    int32_t ticks = 0;
    // A 0.02 change is one piece of the full 5512 ticks for every shape, and the test expects its
    // slope to cover 0.999999 of the change.
    m.BuildCurve(0.52f, 5512, shape, &inc, &ticks);
    EXPECT_EQ(m.GetPieceCount(), 1) << shape;
    EXPECT_EQ(ticks, 5512) << shape;
    EXPECT_NEAR(inc * 5512.0f, 0.02f * 0.999999f, 1e-6f) << shape;
  }
}

TEST(EnvelopeCurve, NothingIsDrawnBelowEightyControlTicksPerSecond) {
  CurveProbe m(400.0f);  // control rate 50: no whole tick per 12.5 ms
  m.out.value = 0.0f;
  float inc = -9.0f;
  int32_t ticks = -9;
  // At control rate 50 these 50 ticks are one second, yet BuildCurve writes nothing: inc and ticks
  // keep their -9 sentinels and no piece exists.
  m.BuildCurve(1.0f, 50, 0.5f, &inc, &ticks);
  EXPECT_EQ(inc, -9.0f);
  EXPECT_EQ(ticks, -9);
  EXPECT_EQ(m.GetPieceCount(), 0);
}

TEST(EnvelopeCurve, ExhaustedCurveReportsFalseWithZeroes) {
  CurveProbe m;
  m.out.value = 0.0f;
  float inc = 0.0f;
  int32_t ticks = 0;
  // 200 ticks is well under a second at 5512.5 ticks per second.
  m.BuildCurve(1.0f, 200, 1.0f, &inc, &ticks);
  const int32_t n = m.GetPieceCount();
  // BuildCurve already handed out the first piece, so only n − 1 further calls succeed.
  for (int32_t k = 1; k < n; ++k) EXPECT_TRUE(m.NextCurveSegment(&inc, &ticks));
  inc = 5.0f;
  ticks = 5;
  // Past the last piece it reports false and zeroes both outputs, and another call stays false.
  EXPECT_FALSE(m.NextCurveSegment(&inc, &ticks));
  EXPECT_EQ(inc, 0.0f);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(m.NextCurveSegment(&inc, &ticks));
}

TEST(EnvelopeCurve, ResumingAtALevelPlaysOnlyTheRestOfTheCurve) {
  CurveProbe m;
  // A straight release drawn from full level over 5512 ticks.
  m.out.value = 1.0f;
  m.BuildCurve(0.0f, 5512, 1.0f, &m.out.increment, &m.out.ticks);
  // Restarts a curve that spans 1 down to 0 at level 0.4, writing that level to the output.
  m.ResumeCurveAt(1.0f, 0.4f);
  EXPECT_EQ(m.out.value, 0.4f);
  int32_t played = 0;
  // Expected about 0.4 × 5512 = 2204.8 ≈ 2205 ticks; the 10000 cap ends the loop if the level
  // never reaches zero.
  while (m.out.value > 1e-4f && played < 10000) {
    m.out.value += m.out.increment;
    ++played;
    if (--m.out.ticks <= 0 && !m.NextCurveSegment(&m.out.increment, &m.out.ticks)) break;
  }
  // 40 % of the level is 40 % of the time, at the full release's slope.
  EXPECT_NEAR(played, 2205, 12);  // pieces differ by a tick
}

TEST(EnvelopeCurve, ResumingOutsideEveryPieceHoldsTheLevelForOneTick) {
  CurveProbe m;
  m.out.value = 1.0f;
  m.BuildCurve(0.0f, 5512, 1.0f, &m.out.increment, &m.out.ticks);
  // 1.5 lies above the whole curve from 1 to 0, so the output holds 1.5 for one tick with zero
  // increment and no piece follows.
  m.ResumeCurveAt(1.0f, 1.5f);
  EXPECT_EQ(m.out.value, 1.5f);
  EXPECT_EQ(m.out.increment, 0.0f);
  EXPECT_EQ(m.out.ticks, 1);
  float inc = 0.0f;
  int32_t ticks = 0;
  EXPECT_FALSE(m.NextCurveSegment(&inc, &ticks));
}

// ---- stage-time modulation -------------------------------------------------

struct StageTimeCase {
  const char* name;
  float input;
  float factor;  // expected time factor
  float tolerance;
};

class EnvelopeStageTime : public ::testing::TestWithParam<StageTimeCase> {};

TEST_P(EnvelopeStageTime, ScalesByTheOctaveCurve) {
  const StageTimeCase& c = GetParam();
  // Inputs 0, 1 and 2 are each tried alone; the (which + 1) % 3 call checks that a time scaled
  // through another input is left unchanged.
  for (int32_t which = 0; which < 3; ++which) {
    CurveProbe m;
    m.SetInput(which, c.input);
    float time = 2.0f;
    m.ModulateStageTime(&time, which);
    // Expected factor is 2^(−2 × input) with input held to [−2, 2]: +2 gives 1/16, −2 gives 16 and
    // 0.5 gives 0.5; the zero case has zero tolerance, so the time must come back exact.
    EXPECT_NEAR(time / 2.0f, c.factor, c.factor * c.tolerance) << "input " << which;
    // The other inputs are left alone.
    float other = 2.0f;
    m.ModulateStageTime(&other, (which + 1) % 3);
    EXPECT_EQ(other, 2.0f);
  }
}

// ±50 clamp to ±2, and NaN gives the −2 result, a time 16 times longer.
INSTANTIATE_TEST_SUITE_P(Inputs, EnvelopeStageTime,
                         ::testing::Values(StageTimeCase{"zeroUnchanged", 0.0f, 1.0f, 0.0f},
                                           StageTimeCase{"plusTwoDividesBy16", 2.0f, 1.0f / 16.0f, 0.01f},
                                           StageTimeCase{"minusTwoMultipliesBy16", -2.0f, 16.0f, 0.01f},
                                           StageTimeCase{"plusHalfHalves", 0.5f, 0.5f, 0.01f},
                                           StageTimeCase{"beyondTwoIsTwo", 50.0f, 1.0f / 16.0f, 0.01f},
                                           StageTimeCase{"beyondMinusTwoIsMinusTwo", -50.0f, 16.0f, 0.01f},
                                           StageTimeCase{"notANumberLengthens", kNaN, 16.0f, 0.01f}),
                         [](const auto& info) { return info.param.name; });

TEST(EnvelopeStageTime, LargerInputsGiveShorterTimes) {
  CurveProbe m;
  float previous = 1e30f;
  // Steps the input from −2.0 to 2.0 in tenths; each time must be strictly shorter than the one
  // before and never negative.
  for (int32_t i = -20; i <= 20; ++i) {
    m.SetInput(0, i * 0.1f);
    float time = 1.0f;
    m.ModulateStageTime(&time, 0);
    EXPECT_LT(time, previous) << i;
    EXPECT_GE(time, 0.0f);
    previous = time;
  }
}

}  // namespace

}  // namespace modulator_base_test
