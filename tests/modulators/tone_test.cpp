// Voice base: note-start values (key, velocity, pressure, bend), the control
// clock, and the modulation matrix: which list a route lands in, the order of
// amount modulation, block and step application, and tables that outside
// values must not overrun.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "tone_fakes.h"

namespace {

using namespace tonetest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A voice with 40 destination values in a live block (as the product binds
// it), destinations 0..7 registered over them, and 16 amount bytes.
class ToneTest : public ::testing::Test {
 protected:
  static constexpr int32_t kValues = 40;
  static constexpr int32_t kAmountDest = 32;  // destinations 32..35: amounts of routes 0..3

  void SetUp() override {
    tone.Bind(&shell, &params, 5, reinterpret_cast<uint8_t*>(snapshot), reinterpret_cast<uint8_t*>(live),
              static_cast<int32_t>(sizeof(live)), 16);
    for (int32_t d = 0; d < 4; ++d) tone.SetModDestination(d, &live[d], true, false, false);
    for (int32_t d = 4; d < 8; ++d) tone.SetModDestination(d, &live[d], false, false, false);
    tone.SetModDestination(8, &own[0], true, false, true);
    tone.SetModDestination(9, &own[1], false, false, true);
    for (int32_t r = 0; r < 4; ++r) {
      tone.SetModDestination(kAmountDest + r, tone.RouteAmountPtr(r), true, false, false);
    }
    tone.SetModSource(0, &blockSource[0], true, false);
    tone.SetModSource(1, &blockSource[1], true, false);
    tone.SetModSource(2, &stepSource[0], false, false);
    tone.SetModSource(3, &stepSource[1], false, false);
  }

  void Start(int32_t instrument = 0, int32_t key = 60, int32_t velocity = 100) {
    tone.StartVoice(instrument, NoteC_c(key, velocity, 0), false, false);
  }
  void Build(int32_t routes = 10) { tone.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, routes, 4); }
  // The product's per-block order: unmodulated values first, then the routes.
  void BeginBlock(float base) {
    for (float& v : live) v = base;
  }

  FakeShell shell;
  RouteParameters params;
  Tone_c tone;
  float live[kValues] = {};
  float snapshot[kValues] = {};
  float own[2] = {};
  float blockSource[2] = {0.5f, 0.25f};
  float stepSource[2] = {0.1f, 0.2f};
};

TEST_F(ToneTest, FreshVoiceDefaults) {
  Tone_c t;
  EXPECT_EQ(t.GetVoiceIndex(), -1);
  EXPECT_EQ(t.GetInstrumentIndex(), -1);
  EXPECT_EQ(t.GetVoiceNote().key, -1);
  EXPECT_FLOAT_EQ(t.GetKeyLinear(), -1.0f);
  EXPECT_FLOAT_EQ(t.GetBendUpRange(), -1.0f);
  EXPECT_FLOAT_EQ(t.GetPressureSmoothing(), 0.0025f);
  EXPECT_TRUE(t.Render(64));
  EXPECT_NE(t.RouteAmountPtr(0), nullptr);
  EXPECT_NE(t.RouteAmountPtr(23), nullptr);
  EXPECT_EQ(t.RouteAmountPtr(24), nullptr);
  EXPECT_EQ(t.RouteAmountPtr(-1), nullptr);
  for (int32_t l = 0; l < Tone_c::kListCount; ++l) {
    EXPECT_EQ(t.GetRouteListLength(static_cast<Tone_c::RouteList>(l)), 0);
  }
  t.StartVoice(0, NoteC_c(60, 100, 0), false, false);  // unbound: nothing
  EXPECT_EQ(t.GetInstrumentIndex(), -1);
}

TEST_F(ToneTest, PressureSmoothingFollowsSampleRate) {
  // 1400 / rate, kept within 0.0025..0.25.
  const struct {
    const char* what;
    float rate;
    float factor;
    float tolerance;
  } cases[] = {{"44.1 kHz", 44100.0f, 0.0317f, 1e-4f},
               {"8 kHz", 8000.0f, 0.175f, 1e-6f},
               {"5 kHz, clamped high", 5000.0f, 0.25f, 1e-6f},
               {"huge rate, clamped low", 1e9f, 0.0025f, 1e-6f},
               {"zero", 0.0f, 0.25f, 1e-6f},
               {"negative", -44100.0f, 0.25f, 1e-6f},
               {"not a number", kNaN, 0.25f, 1e-6f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tone.SetSampleRate(c.rate);
    EXPECT_NEAR(tone.GetPressureSmoothing(), c.factor, c.tolerance);
  }
}

TEST_F(ToneTest, KeyAndVelocityValuesAtNoteStart) {
  const struct {
    int32_t key;
    float linear, squared;
  } keys[] = {{127, 1.0f, 1.0f}, {0, -1.0f, -1.0f}, {64, 0.007874f, 0.000124f}, {300, 1.0f, 1.0f}, {-40, -1.0f, -1.0f}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    Start(0, k.key);
    EXPECT_NEAR(tone.GetKeyLinear(), k.linear, 1e-5f);
    EXPECT_NEAR(tone.GetKeySquared(), k.squared, 1e-5f);
  }
  for (float curve : {0.0f, 0.3f, 1.0f}) {
    SCOPED_TRACE(curve);
    shell.velocityCurve = curve;
    Start(0, 60, 127);
    EXPECT_NEAR(tone.GetVelocityCurved(), 1.0f, 1e-6f);
    EXPECT_NEAR(tone.GetVelocityLinear(), 1.0f, 1e-6f);
  }
  // Velocity 40: linear 40 / 127 x 2 - 1 = -0.37008; fully curved
  // e^(-87 x 0.05) x 2 - 1 = 0.012907 x 2 - 1 = -0.97419; a curve of 0.3
  // mixes the two: (0.3 x 0.012907 + 0.7 x 0.314961) x 2 - 1 = -0.55131.
  const struct { float curve, curved; } velocity40[] = {{0.0f, -0.37008f}, {0.3f, -0.55131f}, {1.0f, -0.97419f}};
  for (const auto& v : velocity40) {
    SCOPED_TRACE(v.curve);
    shell.velocityCurve = v.curve;
    Start(0, 60, 40);
    EXPECT_NEAR(tone.GetVelocityLinear(), -0.37008f, 1e-5f);
    EXPECT_NEAR(tone.GetVelocityCurved(), v.curved, 1e-5f);
  }
}

TEST_F(ToneTest, NoteStartTakesInstrumentStateAndBendRanges) {
  shell.instruments[1].pressure = 0.6f;
  shell.instruments[1].sign = 1.0f;
  shell.bendUp = 12.0f;
  shell.bendDown = -1.0f;  // "link"
  shell.step = 0.5f;
  tone.SetPolyPressure(0.3f);
  tone.StartVoice(1, NoteC_c(60, 100, 3), false, false);
  EXPECT_EQ(tone.GetInstrumentIndex(), 1);
  EXPECT_EQ(tone.GetInstrument(), &shell.instruments[1]);
  EXPECT_EQ(tone.GetVoiceNote().channel, 3);
  EXPECT_EQ(tone.GetInstrumentParameters(), params.GetSetParameters(1));
  EXPECT_FLOAT_EQ(tone.GetChannelPressureValue(), 0.6f);
  EXPECT_FLOAT_EQ(tone.GetPolyPressure(), 0.0f);
  EXPECT_FLOAT_EQ(tone.GetSmoothedPressure(), 0.6f) << "no ramp at note start";
  EXPECT_FLOAT_EQ(tone.GetAlternateSign(), 1.0f);
  // 12 semitones of 48, on a half-semitone tuning step: 0.125; "link" copies it.
  EXPECT_FLOAT_EQ(tone.GetBendUpRange(), 0.125f);
  EXPECT_FLOAT_EQ(tone.GetBendDownRange(), 0.125f);
  shell.bendDown = 3.0f;
  Start();
  EXPECT_FLOAT_EQ(tone.GetBendDownRange(), 0.03125f);  // 3 / 48 x 0.5

  tone.SetPolyPressure(0.25f);
  EXPECT_FLOAT_EQ(tone.GetPressureSum(), 0.25f);
}

// Children hear the note in range, with the instrument as set.
class NoteProbe : public Part_c {
 public:
  void StartNote(int32_t set, Note_c note, bool flag) override {
    lastSet = set;
    lastKey = note.key;
    lastVelocity = note.velocity;
    Part_c::StartNote(set, note, flag);
  }
  int32_t lastSet = -1, lastKey = -1, lastVelocity = -1;
};

// Sources 48 to 63 are as much a part of the table as the first 48: a
// source registered there feeds its route.
TEST_F(ToneTest, HighSourcesFeedTheirRoutes) {
  float high[2] = {0.5f, 0.25f};
  tone.SetModSource(48, &high[0], true, false);
  tone.SetModSource(63, &high[1], true, false);
  params.SetRoute(0, 0, 48, 0);
  params.SetRoute(0, 1, 63, 1);
  Start();
  Build(2);
  *tone.RouteAmountPtr(0) = 1.0f;
  *tone.RouteAmountPtr(1) = 2.0f;
  BeginBlock(0.0f);
  tone.ApplyBlockRoutes();
  EXPECT_FLOAT_EQ(live[0], 0.5f);
  EXPECT_FLOAT_EQ(live[1], 0.5f);  // 0.25 x 2
}

// The render's place inside a control step belongs to one note: whatever the
// previous note left, a new one starts at frame debt 0 on step 0.
TEST_F(ToneTest, NoteStartClearsFrameDebtAndStepIndex) {
  Start();
  EXPECT_EQ(tone.GetFrameDebt(), 0);
  EXPECT_EQ(tone.GetStepIndex(), 0);
  tone.SetFrameDebt(5);
  tone.SetStepIndex(17);
  EXPECT_EQ(tone.GetFrameDebt(), 5);
  EXPECT_EQ(tone.GetStepIndex(), 17);
  Start(1, 64, 90);
  EXPECT_EQ(tone.GetFrameDebt(), 0);
  EXPECT_EQ(tone.GetStepIndex(), 0);
  // Not bound to any shell instrument object: the fake instrument has none.
  EXPECT_EQ(tone.GetInstrumentObject(), nullptr);
}

TEST_F(ToneTest, ChildrenGetTheClampedNote) {
  NoteProbe probe;
  tone.SetChild(0, &probe);
  tone.StartVoice(1, NoteC_c(200, -7, 0), false, false);
  EXPECT_EQ(probe.lastSet, 1);
  EXPECT_EQ(probe.lastKey, 127);
  EXPECT_EQ(probe.lastVelocity, 0);
  tone.SetChild(0, nullptr);
}

// Where a route lands, by its destination's kind and its source's rate.
TEST_F(ToneTest, RoutesLandInTheirLists) {
  const struct {
    int32_t source, destination;
    Tone_c::RouteList list;
  } cases[] = {
      {0, 1, Tone_c::kBlockAdd}, {0, 5, Tone_c::kBlockMul}, {2, 1, Tone_c::kStepAdd},  {2, 5, Tone_c::kStepMul},
      {2, 8, Tone_c::kOwnAdd},   {0, 9, Tone_c::kOwnMul},   {20, 1, Tone_c::kStepAdd},  // unregistered source: constant
                                                                                        // one, not block rate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << "->" << c.destination);
    params.SetRoute(0, 0, c.source, c.destination);
    Start();
    Build();
    for (int32_t l = 0; l < Tone_c::kListCount; ++l) {
      EXPECT_EQ(tone.GetRouteListLength(static_cast<Tone_c::RouteList>(l)), l == c.list ? 1 : 0) << l;
    }
    EXPECT_EQ(tone.GetRouteList(c.list)[0].amount, tone.RouteAmountPtr(0));
  }
  // All at once, as routes 0 to 6 (the rest disabled): every list holds its
  // own routes in route order and nothing of the others.
  const int32_t count = static_cast<int32_t>(std::size(cases));
  for (int32_t j = 0; j < 10; ++j) {
    params.SetRoute(0, j, j < count ? cases[j].source : -1, j < count ? cases[j].destination : -1);
  }
  Start();
  Build();
  for (int32_t l = 0; l < Tone_c::kListCount; ++l) {
    const auto list = static_cast<Tone_c::RouteList>(l);
    std::vector<const float*> want;
    for (int32_t j = 0; j < count; ++j) {
      if (cases[j].list == list) want.push_back(tone.RouteAmountPtr(j));
    }
    ASSERT_EQ(tone.GetRouteListLength(list), static_cast<int32_t>(want.size())) << l;
    for (size_t e = 0; e < want.size(); ++e) EXPECT_EQ(tone.GetRouteList(list)[e].amount, want[e]) << l << " " << e;
  }
}

// A voice may keep the lists of its last build for a note whose route
// parameters are unchanged only while no source or destination was
// registered anew: each change that could make another list says so, and a
// registration as before does not.
TEST_F(ToneTest, RouteInputsMovedSaysWhenTheSameParametersCouldBuildOtherLists) {
  float other = 0.0f;
  const struct {
    const char* what;
    std::function<void()> change;
    bool moves;
  } cases[] = {
      {"source as before", [&] { tone.SetModSource(0, &blockSource[0], true, false); }, false},
      {"source elsewhere", [&] { tone.SetModSource(0, &other, true, false); }, true},
      {"source now step rate", [&] { tone.SetModSource(0, &blockSource[0], false, false); }, true},
      {"destination as before", [&] { tone.SetModDestination(1, &live[1], true, false, false); }, false},
      {"destination elsewhere", [&] { tone.SetModDestination(1, &live[9], true, false, false); }, true},
      {"destination now scaling", [&] { tone.SetModDestination(1, &live[1], false, false, false); }, true},
      {"destination now the product's", [&] { tone.SetModDestination(1, &live[1], true, false, true); }, true},
      {"bound again",
       [&] {
         tone.Bind(&shell, &params, 5, reinterpret_cast<uint8_t*>(snapshot), reinterpret_cast<uint8_t*>(live),
                   static_cast<int32_t>(sizeof(live)), 16);
       },
       true},
  };
  params.SetRoute(0, 0, 0, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // every registration as the voice was made
    Start();
    EXPECT_TRUE(tone.RouteInputsMoved()) << "nothing built since the registrations";
    Build();
    ASSERT_FALSE(tone.RouteInputsMoved());
    c.change();
    EXPECT_EQ(tone.RouteInputsMoved(), c.moves);
  }
}

TEST_F(ToneTest, DisabledAndUnregisteredRoutesAreNotBuilt) {
  params.SetRoute(0, 0, -1, 1);  // no source
  params.SetRoute(0, 1, 0, -1);  // no destination
  params.SetRoute(0, 2, 0, 50);  // unregistered destination: no effect
  params.SetRoute(0, 3, 30, 2);  // unregistered source: reads 1.0
  Start();
  Build();
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 0);
  ASSERT_EQ(tone.GetRouteListLength(Tone_c::kStepAdd), 1);
  tone.GetRouteAmounts()[3] = 0.375f;
  BeginBlock(1.0f);
  tone.ApplyBlockRoutes();
  tone.ApplyStepRoutes();
  EXPECT_FLOAT_EQ(live[2], 1.375f);
}

// Block and step routes: additive then multiplicative. Two destinations of
// either kind over one value show the order, step after step.
TEST_F(ToneTest, RoutesAddThenScale) {
  tone.SetModDestination(10, &live[10], true, false, false);
  tone.SetModDestination(11, &live[10], false, false, false);
  const struct { int32_t addSource, mulSource; } cases[] = {{0, 1}, {2, 3}};  // block rate, step rate
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addSource);
    params.SetRoute(0, 0, c.mulSource, 11);  // x (source * 0.5 + 1)
    params.SetRoute(0, 1, c.addSource, 10);  // + source * 2
    Start();
    Build();
    tone.GetRouteAmounts()[0] = 0.5f;
    tone.GetRouteAmounts()[1] = 2.0f;
    BeginBlock(3.0f);
    tone.ApplyBlockRoutes();
    const float add = c.addSource == 0 ? blockSource[0] : stepSource[0];
    const float mul = c.mulSource == 1 ? blockSource[1] : stepSource[1];
    // Every step starts again from the block's value, whichever route
    // writes it last.
    for (int32_t s = 0; s < 3; ++s) {
      tone.ApplyStepRoutes();
      EXPECT_FLOAT_EQ(live[10], (3.0f + add * 2.0f) * (mul * 0.5f + 1.0f)) << "step " << s;
    }
  }
}

TEST_F(ToneTest, OwnListsAreLeftToTheProductVoice) {
  params.SetRoute(0, 0, 0, 8);
  params.SetRoute(0, 1, 1, 9);
  Start();
  Build();
  tone.GetRouteAmounts()[0] = 1.0f;
  tone.GetRouteAmounts()[1] = 1.0f;
  own[0] = 2.0f;
  own[1] = 2.0f;
  tone.ApplyBlockRoutes();
  tone.ApplyStepRoutes();
  EXPECT_FLOAT_EQ(own[0], 2.0f);
  EXPECT_FLOAT_EQ(own[1], 2.0f);
  // The product applies multiplicative first, then additive.
  tone.ApplyList(Tone_c::kOwnMul);
  tone.ApplyList(Tone_c::kOwnAdd);
  EXPECT_FLOAT_EQ(own[1], 2.0f * 1.25f);
  EXPECT_FLOAT_EQ(own[0], 2.5f);
}

// Step routes restart from the block's values every step when a snapshot is
// bound, and pile up without one.
TEST_F(ToneTest, StepRoutesRestartFromTheBlockSnapshot) {
  params.SetRoute(0, 0, 2, 1);  // + 0.1 * 1, every step
  Start();
  Build();
  tone.GetRouteAmounts()[0] = 1.0f;
  BeginBlock(1.0f);
  tone.ApplyBlockRoutes();
  for (int32_t s = 0; s < 4; ++s) tone.ApplyStepRoutes();
  EXPECT_FLOAT_EQ(live[1], 1.1f);

  Tone_c bare;
  float value = 1.0f, source = 0.1f;
  bare.Bind(&shell, &params, 0, nullptr, nullptr, 0, 0);
  bare.SetModDestination(1, &value, true, false, false);
  bare.SetModSource(2, &source, false, false);
  bare.StartVoice(0, NoteC_c(60, 100, 0), false, false);
  bare.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, 10, 4);
  bare.GetRouteAmounts()[0] = 1.0f;
  bare.ApplyBlockRoutes();
  for (int32_t s = 0; s < 4; ++s) bare.ApplyStepRoutes();
  EXPECT_NEAR(value, 1.4f, 1e-6f);
}

// A route that changes another route's amount runs first, in every list, and
// the amount it changed is restored for the next step.
TEST_F(ToneTest, AmountModulationIsAppliedBeforeItsTarget) {
  params.SetRoute(0, 0, 2, 1);                // route 0: step source 0.1 -> dest 1
  params.SetRoute(0, 5, 3, kAmountDest + 0);  // route 5: step source 0.2 -> amount of route 0
  Start();
  Build();
  ASSERT_EQ(tone.GetRouteListLength(Tone_c::kStepAdd), 2);
  EXPECT_EQ(tone.GetRouteList(Tone_c::kStepAdd)[0].destination, tone.RouteAmountPtr(0));
  tone.GetRouteAmounts()[0] = 0.5f;
  tone.GetRouteAmounts()[5] = 1.0f;
  BeginBlock(1.0f);
  tone.ApplyBlockRoutes();
  for (int32_t s = 0; s < 3; ++s) {
    tone.ApplyStepRoutes();
    EXPECT_FLOAT_EQ(live[1], 1.0f + 0.1f * (0.5f + 0.2f)) << "step " << s;
    EXPECT_FLOAT_EQ(tone.GetRouteAmounts()[0], 0.7f);
  }
}

// Steps whose sources stand leave the record as the last application did;
// a source that moves, or moves back, is applied again. Every step ticks.
// With a route on an amount the lists restart as ApplyStepRoutes does;
// without, each route writes a field of its own (StepRoutesPlain).
TEST_F(ToneTest, MovedStepRoutesLeaveWhatEveryStepsRoutesLeave) {
  for (const bool amountRoute : {true, false}) {
    SCOPED_TRACE(amountRoute);
    params.SetRoute(0, 0, 2, 1);                                     // + source 0 * amount 0
    params.SetRoute(0, 1, 3, 5);                                     // x (source 1 * amount 1 + 1)
    params.SetRoute(0, 5, amountRoute ? 3 : -1, kAmountDest + 0);  // amount 0 + source 1 * amount 5
    Start();
    Build();
    ASSERT_TRUE(tone.StepRoutesRestart());
    EXPECT_EQ(tone.StepRoutesPlain(), !amountRoute);
    float* const amounts = tone.GetRouteAmounts();
    amounts[0] = 0.5f;
    amounts[1] = 2.0f;
    amounts[5] = 1.0f;
    BeginBlock(1.0f);
    tone.ApplyBlockRoutes();
    Tone_c::StepSources applied;
    applied.known = false;
    const struct {
      float add, mul;
    } steps[] = {{0.1f, 0.2f}, {0.1f, 0.2f}, {0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.2f},
                 {0.3f, -0.25f}, {0.1f, 0.2f}, {kInf, 0.2f}, {0.1f, 0.2f}};
    int32_t counter = tone.GetControlCounter();
    for (size_t s = 0; s < std::size(steps); ++s) {
      stepSource[0] = steps[s].add;
      stepSource[1] = steps[s].mul;
      const float amount = 0.5f + (amountRoute ? steps[s].mul : 0.0f);
      // Where a source moved, a step that left the record would show these.
      if (s == 0 || steps[s].add != steps[s - 1].add || steps[s].mul != steps[s - 1].mul) {
        live[1] = live[5] = -7.0f;
        if (amountRoute) amounts[0] = -7.0f;
      }
      tone.ApplyMovedStepRoutes(applied);
      EXPECT_FLOAT_EQ(live[1], 1.0f + steps[s].add * amount) << "step " << s;
      EXPECT_FLOAT_EQ(live[5], steps[s].mul * 2.0f + 1.0f) << "step " << s;
      EXPECT_FLOAT_EQ(amounts[0], amount) << "step " << s;
      counter += 8;
      EXPECT_EQ(tone.GetControlCounter(), counter) << "step " << s;
    }
  }
}

// Only routes whose every destination a step puts back may be skipped, and
// only routes on record fields of their own be applied in one go.
TEST_F(ToneTest, StepRoutesRestartOnlyWhereEveryDestinationIsPutBack) {
  float outside = 0.0f;
  tone.SetModDestination(12, &outside, true, false, false);
  const struct {
    int32_t destination, second;  // second route's destination, -1 none
    bool restart, plain;
  } cases[] = {{1, -1, true, true},   {5, -1, true, true},  {1, 5, true, true},
               {1, 1, true, false},   {1, 4, true, true},   {kAmountDest + 3, -1, true, false},
               {12, -1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " " << c.second);
    params.SetRoute(0, 0, 2, c.destination);
    params.SetRoute(0, 1, c.second >= 0 ? 3 : -1, c.second);
    Start();
    Build();
    ASSERT_EQ(tone.GetRouteListLength(Tone_c::kStepAdd) + tone.GetRouteListLength(Tone_c::kStepMul),
              c.second >= 0 ? 2 : 1);
    EXPECT_EQ(tone.StepRoutesRestart(), c.restart);
    EXPECT_EQ(tone.StepRoutesPlain(), c.plain);
  }
  Tone_c bare;
  bare.Bind(&shell, &params, 0, nullptr, nullptr, 0, 0);
  bare.SetModDestination(1, &outside, true, false, false);
  bare.SetModSource(2, &stepSource[0], false, false);
  params.SetRoute(0, 0, 2, 1);
  bare.StartVoice(0, NoteC_c(60, 100, 0), false, false);
  bare.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, 10, 4);
  ASSERT_EQ(bare.GetRouteListLength(Tone_c::kStepAdd), 1);
  EXPECT_FALSE(bare.StepRoutesRestart());
}

TEST_F(ToneTest, BlockRouteWithStepModulatedAmountRunsEveryStep) {
  params.SetRoute(0, 1, 0, 1);                // block source -> dest 1
  params.SetRoute(0, 2, 2, kAmountDest + 1);  // step source -> amount of route 1
  Start();
  Build();
  EXPECT_FALSE(tone.RouteSourceFlag(1));
  EXPECT_FALSE(tone.RouteSourceFlag(2));
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 0);
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kStepAdd), 2);

  params.SetRoute(0, 2, 1, kAmountDest + 1);  // now a block source modulates it
  Start();
  Build();
  EXPECT_TRUE(tone.RouteSourceFlag(1));
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 2);
  EXPECT_TRUE(tone.RouteSourceFlag(1, 7)) << "beyond the depth limit: block rate";
}

TEST_F(ToneTest, RoutesModulatingEachOtherStillBuild) {
  params.SetRoute(0, 0, 0, kAmountDest + 1);
  params.SetRoute(0, 1, 1, kAmountDest + 0);
  params.SetRoute(0, 2, 0, kAmountDest + 2);  // modulates its own amount
  Start();
  Build();
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 3);
}

// 24 routes, every one modulating the amounts of routes 0..3: a dense
// cycle that must build quickly and completely.
TEST_F(ToneTest, DenseAmountCyclesBuildEveryRoute) {
  for (int32_t r = 0; r < 24; ++r) {
    params.SetRoute(0, r, r % 2, kAmountDest + r % 4);
  }
  Start();
  tone.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, 24, 4);
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 24);
  EXPECT_TRUE(tone.RouteSourceFlag(0));
}

// Outside values: route counts, parameter indices, sources and destinations
// beyond their tables disable routes instead of reading past them.
TEST_F(ToneTest, TablesBoundRouteParameters) {
  params.SetRoute(0, 0, 900, 1);  // source beyond 64
  params.SetRoute(0, 1, 0, 900);  // destination beyond 64
  params.SetRoute(0, 2, 63, 1);   // last source: built
  params.SetRoute(0, 3, 0, 63);   // last destination: unregistered, dropped
  params.SetRoute(0, 4, 64, 1);   // first source past the table
  Start();
  tone.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, 1000, 1000);
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kStepAdd), 1);
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 0);

  // Bases that reach past the parameter set or below it.
  tone.BuildModRoutes(70, 0, 75, kAmountDest, 24, 4);
  tone.BuildModRoutes(-100, 0, -50, -7, 24, -3);
  tone.BuildModRoutes(2147483600, 0, 2147483600, 2147483600, 24, 24);
  tone.BuildModRoutes(kSourceBase, kAmountBase, kDestBase, kAmountDest, -5, 4);
  for (int32_t l = 0; l < Tone_c::kListCount; ++l) {
    EXPECT_EQ(tone.GetRouteListLength(static_cast<Tone_c::RouteList>(l)), 0);
  }
  EXPECT_FALSE(tone.RouteSourceFlag(0));
}

// A note of an instrument without a parameter set plays no routes, not the
// routes left over from the voice's previous note.
TEST_F(ToneTest, NoteWithoutParameterSetDropsOldRoutes) {
  params.SetRoute(0, 0, 0, 1);
  Start(0);
  Build();
  ASSERT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 1);
  Start(7);  // the part has two sets
  EXPECT_EQ(tone.GetInstrumentParameters(), nullptr);
  Build();
  EXPECT_EQ(tone.GetRouteListLength(Tone_c::kBlockAdd), 0);
  BeginBlock(1.0f);
  tone.ApplyBlockRoutes();
  EXPECT_FLOAT_EQ(live[1], 1.0f);
}

TEST_F(ToneTest, AmountBytesAreBoundedByTheAmountTable) {
  Tone_c t;
  float liveBlock[4] = {}, snapBlock[4] = {};
  t.Bind(&shell, &params, 0, reinterpret_cast<uint8_t*>(snapBlock), reinterpret_cast<uint8_t*>(liveBlock),
         static_cast<int32_t>(sizeof(liveBlock)), 1 << 20);
  for (int32_t r = 0; r < Tone_c::kRouteCount; ++r) t.GetRouteAmounts()[r] = static_cast<float>(r);
  t.ApplyBlockRoutes();
  for (int32_t r = 0; r < Tone_c::kRouteCount; ++r) t.GetRouteAmounts()[r] = -1.0f;
  t.ApplyStepRoutes();
  for (int32_t r = 0; r < Tone_c::kRouteCount; ++r) {
    EXPECT_FLOAT_EQ(t.GetRouteAmounts()[r], static_cast<float>(r));
  }
}

TEST_F(ToneTest, BindRefusesInconsistentArguments) {
  float block[4] = {};
  auto* b = reinterpret_cast<uint8_t*>(block);
  const struct {
    bool shell, part;
    uint8_t *snap, *live;
    int32_t snapBytes, amountBytes;
  } cases[] = {{false, true, b, b, 16, 16},      {true, false, b, b, 16, 16}, {true, true, nullptr, b, 16, 16},
               {true, true, b, nullptr, 16, 16}, {true, true, b, b, -4, 16},  {true, true, b, b, 16, -1}};
  for (const auto& c : cases) {
    Tone_c t;
    t.Bind(c.shell ? &shell : nullptr, c.part ? &params : nullptr, 3, c.snap, c.live, c.snapBytes, c.amountBytes);
    EXPECT_EQ(t.GetVoiceIndex(), -1);
    EXPECT_EQ(t.GetToneShell(), nullptr);
  }
}

TEST_F(ToneTest, ControlClockStepsControllersAndSmoothsPressure) {
  tone.SetSampleRate(44100.0f);
  shell.instruments[0].pressure = 0.0f;
  Start();
  tone.SetChannelPressure(1.0f);
  FakeInstrument& inst = shell.instruments[0];
  for (int32_t s = 0; s < 16; ++s) tone.ApplyStepRoutes();  // 128 frames
  EXPECT_EQ(tone.GetControlCounter(), 128);
  EXPECT_EQ(inst.steps, 2);
  EXPECT_EQ(inst.lastVoice, 5);
  EXPECT_EQ(inst.lastTone, &tone);
  // Two smoothing steps (frames 0 and 64) of f = 0.031746 towards 1 from 0:
  // 1 - 0.968254^2 = 0.062484.
  EXPECT_NEAR(tone.GetSmoothedPressure(), 0.062484f, 1e-5f);

  // Released pressure decays to exactly zero, never into denormals.
  tone.SetChannelPressure(0.0f);
  for (int32_t s = 0; s < 8 * 40000; ++s) tone.TickControl();
  EXPECT_EQ(tone.GetSmoothedPressure(), 0.0f);
}

// A piece without step routes ticks its steps in one call: in pieces of any
// length the clock steps the controllers and smooths the pressure at the
// same steps as one tick at a time, the pressure moved between pieces.
TEST_F(ToneTest, TickingAPieceAtOnceMatchesTickingEachStep) {
  tone.SetSampleRate(44100.0f);
  Start();
  Tone_c single;
  FakeShell otherShell;
  RouteParameters otherParams;
  single.Bind(&otherShell, &otherParams, 5, nullptr, nullptr, 0, 0);
  single.SetSampleRate(44100.0f);
  single.StartVoice(0, NoteC_c(60, 100, 0), false, false);
  // Then pieces of a 16-frame block from an even step: one in four ends on
  // a multiple of 64; pieces of 1, 7, 16 and 64 frames' steps, pieces that
  // end right on one, one step past one and across several; a negative
  // count (between edges, where the one compare answers) ticks nothing.
  const int32_t pieces[] = {1, 2, 7, 32, 3, -1, 9, 16, 1, 31, 8, 5,  1, 2, 2, 2,
                            2, 2, 2, 2,  2, 6,  2, 8,  8, 1,  1, 14, 5, 7, 9, 0};
  int32_t n = 0;
  for (int32_t steps : pieces) {
    const float pressure = static_cast<float>(n++ % 5) * 0.25f;
    tone.SetChannelPressure(pressure);
    single.SetChannelPressure(pressure);
    tone.TickSteps(steps);
    for (int32_t s = 0; s < steps; ++s) single.TickControl();
    EXPECT_EQ(tone.GetControlCounter(), single.GetControlCounter()) << steps;
    EXPECT_EQ(shell.instruments[0].steps, otherShell.instruments[0].steps) << steps;
    EXPECT_EQ(tone.GetSmoothedPressure(), single.GetSmoothedPressure()) << steps;
  }
  // 193 steps: controllers stepped at every eighth, at 1544 frames 24 times.
  EXPECT_EQ(shell.instruments[0].steps, 24);
  EXPECT_TRUE(shell.instruments[0].seen == otherShell.instruments[0].seen) << "clock and pressure at each step";
  EXPECT_GT(tone.GetSmoothedPressure(), 0.0f);
}

// The smoothing step against its definition, s = (1 - f) s + f p, held at
// exactly 0 below 1e-15, worked out here in double: pressure pressed,
// released to zero of either sign, pressed again, in pieces of 1, 7, 16
// and 64 frames' steps. A note nobody presses skips the arithmetic; it must
// land where the arithmetic would, +0 included.
TEST_F(ToneTest, PressureSmoothingFollowsItsDefinitionThroughZero) {
  tone.SetSampleRate(44100.0f);
  shell.instruments[0].pressure = 0.0f;
  Start();
  const double f = tone.GetPressureSmoothing();
  double expected = 0.0;
  int32_t counter = tone.GetControlCounter();
  const int32_t pieceSteps[] = {1, 7, 16, 64};
  const float pressures[] = {0.0f, -0.0f, 0.5f, 0.0f, 1.0e-20f, -0.0f, 0.25f, -0.0f};
  int32_t n = 0;
  int32_t zeros = 0;
  for (float pressure : pressures) {
    tone.SetChannelPressure(pressure);
    for (int32_t round = 0; round < 40; ++round) {
      const int32_t steps = pieceSteps[n++ % 4];
      // A smoothing step where a control step starts on a multiple of 64 frames.
      for (int32_t s = 0; s < steps; ++s, counter += 8) {
        if (counter % 64 != 0) continue;
        expected = static_cast<float>((1.0 - f) * expected + f * static_cast<double>(tone.GetPressureSum()));
        if (std::fabs(expected) < 1e-15) expected = 0.0;
      }
      tone.TickSteps(steps);
      const float smoothed = tone.GetSmoothedPressure();
      ASSERT_NEAR(smoothed, expected, 1e-4 * std::fabs(expected)) << pressure << ", round " << round;
      if (expected == 0.0) {
        ASSERT_EQ(std::bit_cast<uint32_t>(smoothed), 0u) << pressure << ", round " << round;
        ++zeros;
      }
    }
  }
  EXPECT_GE(zeros, 80) << "pieces that end without pressure";
}

TEST_F(ToneTest, ExtremeInputsStayFinite) {
  tone.SetSampleRate(kNaN);
  shell.velocityCurve = kNaN;
  shell.bendUp = kInf;
  shell.bendDown = kNaN;
  shell.step = kInf;
  shell.instruments[0].pressure = kInf;
  params.SetRoute(0, 0, 2, 1);
  params.SetRoute(0, 1, 0, 5);
  tone.StartVoice(-100, NoteC_c(1 << 30, -(1 << 30), 99), true, true);
  Build();
  tone.SetPolyPressure(kNaN);
  tone.SetChannelPressure(-kInf);
  for (float v : {tone.GetKeyLinear(), tone.GetKeySquared(), tone.GetVelocityCurved(), tone.GetVelocityLinear(),
                  tone.GetPressureSum(), tone.GetSmoothedPressure(), tone.GetBendUpRange(), tone.GetBendDownRange(),
                  tone.GetPressureSmoothing()}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
  }
  tone.GetRouteAmounts()[0] = 1.0f;
  tone.GetRouteAmounts()[1] = -1.0f;
  for (int32_t block = 0; block < 100; ++block) {
    BeginBlock(0.5f);
    tone.ApplyBlockRoutes();
    for (int32_t s = 0; s < 32; ++s) tone.ApplyStepRoutes();
    for (float v : live) ASSERT_TRUE(std::isfinite(v));
    ASSERT_TRUE(std::isfinite(tone.GetSmoothedPressure()));
  }
}

}  // namespace
