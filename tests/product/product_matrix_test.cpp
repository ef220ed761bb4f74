// The voice's modulation matrix heard through the product object: each of
// the 24 routes set up alone and the note compared with the same note
// without it (routes 1 to 10 move their destination by the amount, 11 to 24
// are not played); and the note start and render rules a listener cannot
// tell apart by ear but the voice's streams show (frame debt, layer
// switches, routing modes, bend, analog spread).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "modulators/AdvLFO.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "tests/tools/tools_support.h"

namespace product_test {
namespace product_matrix_test {
namespace {

namespace glo = dravo_glo;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;
constexpr int32_t kKey = 60;

double KeyHz(int32_t key) {
  return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Graph ids of voice 0's modules the fixture adjusts.
constexpr int32_t kBalance1Id = 80;
constexpr int32_t kSaturation1Id = 70;
constexpr int32_t kLfo1Id = 40;

// Mod.Source values.
constexpr int32_t kKeyLinear = 1;
constexpr int32_t kVelocity = 2;
constexpr int32_t kModEnvelope1 = 19;
constexpr int32_t kConstant = 27;
// Mod.Dest. values.
constexpr int32_t kLayer1Amplitude = 0;
constexpr int32_t kLayer1Pitch = 1;
constexpr int32_t kPath1Cutoff = 18;
constexpr int32_t kPath1Amplitude = 23;
constexpr int32_t kMainAmplitude = 30;
constexpr int32_t kMainPitch = 31;
constexpr int32_t kRoute1Amount = 32;
constexpr int32_t kLfo1Speed = 36;

class ProductHarness : public OpenedProductFixture {
 protected:
  void SetUp() override {
    OpenProduct(kRate, kBlock);
    if (HasFatalFailure()) return;
    dravo->resume();
    globals = &dravo->GetGlobals();
    buffers.assign(6, std::vector<float>(kBlock));
  }
  void Set(int32_t index, int32_t value) { globals->SetInt(0, index, value); }
  void Midi(uint8_t status, uint8_t data1, uint8_t data2) {
    OneMidiEvent message(status, data1, data2);
    dravo->processEvents(message.Events());
  }
  // Mono sum of the outputs, and the share of the right front output.
  std::vector<float> Render(double seconds, double* rightShare = nullptr) {
    std::vector<float> mono;
    double left = 0.0, right = 0.0;
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
    for (int i = 0; i < blocks; ++i) {
      dravo->processReplacing(nullptr, outputs.data(), kBlock);
      for (int32_t f = 0; f < kBlock; ++f) {
        float sum = 0.0f;
        for (const auto& b : buffers) sum += b[static_cast<size_t>(f)];
        mono.push_back(sum);
        left += std::fabs(buffers[0][static_cast<size_t>(f)]);
        right += std::fabs(buffers[1][static_cast<size_t>(f)]);
      }
    }
    if (rightShare != nullptr) *rightShare = right / std::max(left + right, 1e-30);
    return mono;
  }

  void SetRoute(int32_t route, int32_t source, double amount, int32_t destination) {
    Set(glo::kModSource + route, source);
    Set(glo::kModAmount + route, static_cast<int32_t>(std::lround(amount * 10000.0)));
    Set(glo::kModDestination + route, destination);
  }

  DravoGlo_c* globals = nullptr;
  std::vector<std::vector<float>> buffers;
};

// What a route does to a note: its level, pitch and place between left and
// right, against the note without the route.
struct Heard {
  double level;
  double pitch;
  double right;
  double eighthHarmonic;
};

class MatrixTest : public ProductHarness {
 protected:
  void SetUp() override {
    ProductHarness::SetUp();
    if (HasFatalFailure()) return;
    // One layer, an oscillator, wholly into filter path 1, the saturation at
    // its linear end, no effect slot: every level route scales the output.
    Set(glo::kGen1OnOff, 0);
    Set(glo::kSlotOn[0], 0);
    Set(glo::kSlotOn[1], 0);
    dravo->GetVoicePart(0).GraphModule(kBalance1Id)->SetInt(0, 2, -100);
    dravo->GetVoicePart(0).GraphModule(kSaturation1Id)->SetInt(0, 2, 0);
    for (int32_t r = 0; r < glo::kRoutes; ++r) SetRoute(r, -1, 0.0, -1);
  }
  Heard Play() {
    Midi(0x90, kKey, 127);
    Heard h{};
    const std::vector<float> sound = Render(0.5, &h.right);
    Midi(0x80, kKey, 0);
    Render(0.3);
    const size_t settled = static_cast<size_t>(0.15 * kRate);
    h.level = toolstest::Rms(sound, settled, 8192);
    h.pitch = toolstest::StrongestFrequency(sound, kRate, settled, 16384);
    h.eighthHarmonic = LevelAt(sound, kRate, settled, 8192, 8.0 * KeyHz(kKey));
    return h;
  }
};

enum class Effect { kLevel, kPitch, kDarker, kNone };

struct RouteCase {
  std::string name;
  int32_t route;  // 0-based
  int32_t source;
  double amount;
  int32_t destination;
  Effect effect;
  double expected;  // level or pitch ratio
  // A second route that the case needs (route 1 when an amount is modulated).
  int32_t helperRoute = -1;
};

// Pitch offsets are in units of 48 semitones (four octaves).
double PitchRatio(double offset) {
  return std::pow(2.0, 4.0 * offset);
}

const double kKeyLinearValue = kKey / 127.0 * 2.0 - 1.0;

const RouteCase kRouteCases[] = {
    {"Route1ConstantHalvesMainLevel", 0, kConstant, -0.5, kMainAmplitude, Effect::kLevel, 0.5},
    {"Route2ConstantRaisesMainPitchAnOctave", 1, kConstant, 0.25, kMainPitch, Effect::kPitch, 2.0},
    {"Route3ConstantLowersLayerPitchAnOctave", 2, kConstant, -0.25, kLayer1Pitch, Effect::kPitch, 0.5},
    {"Route4ConstantHalvesPathLevel", 3, kConstant, -0.5, kPath1Amplitude, Effect::kLevel, 0.5},
    {"Route5ConstantQuartersLayerLevel", 4, kConstant, -0.75, kLayer1Amplitude, Effect::kLevel, 0.25},
    {"Route6VelocityRaisesMainLevel", 5, kVelocity, 0.5, kMainAmplitude, Effect::kLevel, 1.5},
    {"Route7KeyMovesMainPitch", 6, kKeyLinear, 0.5, kMainPitch, Effect::kPitch, PitchRatio(0.5 * kKeyLinearValue)},
    {"Route8ModulatesTheAmountOfRoute1", 7, kConstant, -0.5, kRoute1Amount, Effect::kLevel, 0.5, 0},
    {"Route9EnvelopeAtSustainHalvesMainLevel", 8, kModEnvelope1, -0.5, kMainAmplitude, Effect::kLevel, 0.5},
    {"Route10ConstantLowersCutoff", 9, kConstant, -0.6, kPath1Cutoff, Effect::kDarker, 0.0},
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<RouteCase> AllRouteCases() {
  std::vector<RouteCase> cases(std::begin(kRouteCases), std::end(kRouteCases));
  for (int32_t r = 10; r < 24; ++r) {
    cases.push_back(
        {"Route" + std::to_string(r + 1) + "IsNotPlayed", r, kConstant, -0.5, kMainAmplitude, Effect::kNone, 1.0});
  }
  return cases;
}

class RouteTableTest : public MatrixTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTableTest, MovesItsDestination) {
  const RouteCase& c = GetParam();
  // Route 1 at amount 0 is part of the reference when the case modulates it.
  if (c.helperRoute >= 0) SetRoute(c.helperRoute, kConstant, 0.0, kMainAmplitude);
  const Heard without = Play();
  ASSERT_GT(without.level, 1e-3);
  ASSERT_NEAR(without.pitch / KeyHz(kKey), 1.0, 0.01);
  SetRoute(c.route, c.source, c.amount, c.destination);
  const Heard with = Play();
  switch (c.effect) {
    case Effect::kLevel:
      EXPECT_NEAR(with.level / without.level, c.expected, 0.03 * c.expected);
      EXPECT_NEAR(with.pitch / without.pitch, 1.0, 0.01);
      break;
    case Effect::kPitch:
      EXPECT_NEAR(with.pitch / without.pitch, c.expected, 0.01 * c.expected);
      break;
    case Effect::kDarker:
      // The upper partials go first: the eighth drops by 12 dB or more.
      EXPECT_LT(with.eighthHarmonic / without.eighthHarmonic, 0.25);
      EXPECT_NEAR(with.pitch / without.pitch, 1.0, 0.01);
      break;
    case Effect::kNone:
      EXPECT_NEAR(with.level / without.level, 1.0, 0.01);
      EXPECT_NEAR(with.pitch / without.pitch, 1.0, 0.01);
      EXPECT_NEAR(with.right, without.right, 0.01);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteTableTest, ::testing::ValuesIn(AllRouteCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// A route that modulates another route's amount runs first, whatever the
// order of the two routes.
TEST_F(MatrixTest, AnAmountRouteActsBeforeTheRouteItModulates) {
  SetRoute(0, kConstant, 0.0, kMainAmplitude);
  const Heard without = Play();
  SetRoute(1, kConstant, -0.5, kRoute1Amount);
  const Heard with = Play();
  EXPECT_NEAR(with.level / without.level, 0.5, 0.015);
}

// The voice itself: what its streams and modules show after a note start
// and renders.
class VoiceRenderTest : public ProductHarness {
 protected:
  DravoTone_c& Voice() { return dravo->GetVoicePart(3); }
  // As the shell starts a voice: a legato start is always one that took the
  // voice over from a sounding note.
  void Start(int32_t key = kKey, bool legato = false) { Voice().StartVoice(0, NoteC_c(key, 100, 0), legato, legato); }
  float Stream(int32_t entry, int32_t step = 0) { return Voice().GetBusTable().Get(entry)[step]; }

  // A setting moved after two unchanged pieces of `frames` must show in the
  // stream's steps of the very next piece as if the note had started with
  // it, and differ by more than `apart` from the setting left alone.
  void ExpectMoveReachesTheNextPiece(const std::function<void(int32_t)>& set, int32_t from, int32_t to, int32_t stream,
                                     int32_t frames, float apart) {
    const int32_t steps = (frames + 7) / 8;
    auto after = [&](int32_t atStart, int32_t moved) {
      set(atStart);
      Start();
      Voice().Render(256);
      Voice().Render(frames);
      Voice().Render(frames);
      set(moved);
      Voice().Render(frames);
      std::vector<float> values;
      for (int32_t s = 0; s < steps; ++s) values.push_back(Stream(stream, s));
      return values;
    };
    const std::vector<float> moved = after(from, to);
    const std::vector<float> started = after(to, to);
    const std::vector<float> kept = after(from, from);
    for (int32_t s = 0; s < steps; ++s) {
      EXPECT_FLOAT_EQ(moved[s], started[s]) << s;
      EXPECT_GT(std::fabs(moved[s] - kept[s]), apart) << s;
    }
    set(from);
  }
};

TEST_F(VoiceRenderTest, PiecesOffTheStepGridRunTheModulatorsBackOnceTheDebtPassesAStep) {
  Start();
  const int32_t expected[] = {4, 8, 4, 8};
  for (int32_t want : expected) {
    Voice().Render(100);
    EXPECT_EQ(Voice().GetFrameDebt(), want);
  }
  // Whole steps add nothing; an empty piece computes nothing.
  Voice().Render(64);
  EXPECT_EQ(Voice().GetFrameDebt(), 8);
  Voice().Render(0);
  EXPECT_EQ(Voice().GetFrameDebt(), 8);
  EXPECT_EQ(Voice().GetStepIndex(), 0);
}

TEST_F(VoiceRenderTest, AVoiceWithoutANoteOrWithoutLayersIsFinished) {
  EXPECT_TRUE(Voice().Render(64));  // never started
  Start();
  EXPECT_FALSE(Voice().Render(64));
  for (int32_t on : glo::kLayerOn) Set(on, 0);
  Start();
  EXPECT_TRUE(Voice().Render(64));
}

TEST_F(VoiceRenderTest, RoutingSwitchGivesTheLayerPairItsModes) {
  struct Case {
    int32_t routing;
    int32_t firstMono;
    int32_t secondInput;
  };
  const Case cases[] = {{glo::kRoutingAm, 2, 2}, {glo::kRoutingFm, 1, 1}, {glo::kRoutingMix, 0, 0}};
  for (int32_t pair = 0; pair < 2; ++pair) {
    for (const Case& c : cases) {
      Set(pair == 0 ? glo::kGen0Routing : glo::kGen2Routing, c.routing);
      Start();
      Voice().Render(64);
      EXPECT_EQ(Voice().GetActiveGenerator(2 * pair)->GetMonoOutput(), c.firstMono) << pair << " " << c.routing;
      EXPECT_EQ(Voice().GetActiveGenerator(2 * pair + 1)->GetInputMode(), c.secondInput) << pair << " " << c.routing;
    }
  }
}

// The voice tells its generators the modes only when they change: a switch
// moved while the note sounds still reaches them at the next piece, and
// back again.
TEST_F(VoiceRenderTest, RoutingSwitchMovedDuringTheNoteReachesTheGenerators) {
  Start();
  Voice().Render(64);
  const int32_t modes[][2] = {{glo::kRoutingAm, 2}, {glo::kRoutingFm, 1}, {glo::kRoutingMix, 0}, {glo::kRoutingAm, 2}};
  for (const auto& m : modes) {
    Set(glo::kGen2Routing, m[0]);
    Voice().Render(64);
    EXPECT_EQ(Voice().GetActiveGenerator(2)->GetMonoOutput(), m[1]) << m[0];
    EXPECT_EQ(Voice().GetActiveGenerator(3)->GetInputMode(), m[1]) << m[0];
  }
}

TEST_F(VoiceRenderTest, AnAmplitudeModulatingOscillatorIsNotHalved) {
  Set(glo::kGen1OnOff, 0);
  Start();
  Voice().Render(64);
  const float mixed = Stream(0, 7);
  Set(glo::kGen0Routing, glo::kRoutingAm);
  Start();
  Voice().Render(64);
  EXPECT_NEAR(Stream(0, 7) / mixed, 2.0f, 1e-4f);
}

TEST_F(VoiceRenderTest, ThePitchWheelBendsEveryLayerOnlyWithItsSwitch) {
  // Bend up 2 semitones, equal temperament (the shell's defaults).
  Start();
  Voice().Render(64);
  const float still = Stream(1, 3);
  // The instrument smooths the wheel while it plays; a note keeps it
  // playing until the wheel has reached the top.
  Midi(0x90, 40, 100);
  Midi(0xE0, 0x7F, 0x7F);
  Render(1.0);
  struct Case {
    int32_t wheelSwitch;
    float added;
  };
  for (const Case& c : {Case{1, 2.0f / 48.0f}, Case{0, 0.0f}}) {
    Set(glo::kOldWheelSwitch, c.wheelSwitch);
    Start();
    Voice().Render(64);
    for (int32_t layer = 0; layer < 4; ++layer) {
      EXPECT_NEAR(Stream(1 + 3 * layer, 3) - still, c.added, 2e-4f) << c.wheelSwitch << " layer " << layer;
    }
  }
}

TEST_F(VoiceRenderTest, ExactnessSetsTheWidthOfTheAnalogSpread) {
  Set(glo::kExactness, 100);
  Start();
  for (int32_t i = 0; i < DravoTone_c::kSpreadFields; ++i) {
    const bool gain = i >= DravoTone_c::kSpreadLayerGain && i < DravoTone_c::kSpreadLayerGain + 4;
    EXPECT_EQ(Voice().GetAnalogSpread()[i], gain ? 1.0f : 0.0f) << i;
  }
  // At 85 % a layer's pitch moves at most about 0.22 semitone, and some do.
  Set(glo::kExactness, 85);
  float widest = 0.0f;
  for (int note = 0; note < 20; ++note) {
    Start();
    for (int32_t n = 0; n < 4; ++n) {
      const float semitones = Voice().GetAnalogSpread()[DravoTone_c::kSpreadPitch + n] * 48.0f;
      EXPECT_GE(semitones, 0.0f);
      EXPECT_LE(semitones, 0.2232f);
      widest = std::max(widest, semitones);
      const float gain = Voice().GetAnalogSpread()[DravoTone_c::kSpreadLayerGain + n];
      EXPECT_GE(gain, 1.0f - 2.0f * 0.2324f);
      EXPECT_LE(gain, 1.0f);
    }
  }
  EXPECT_GT(widest, 0.1f);
}

// Without step routes the voice holds the record through the piece and
// writes its streams another way: a step route that adds nothing leaves
// every stream as it is without one, in pieces of any length.
TEST_F(VoiceRenderTest, AStepRouteThatAddsNothingChangesNoStream) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  auto play = [&](std::vector<float>& streams) {
    Start();
    for (int32_t frames : {256, 16, 64, 24, 256, 8, 120}) {
      // Marked first: a value the piece does not write shows.
      for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
        std::fill_n(Voice().GetBusTable().Get(k), ControlStreamPool::kValues, -12345.0f);
      }
      Voice().ForgetStreams();
      Voice().Render(frames);
      for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
        for (int32_t s = 0; s < (frames + 7) / 8; ++s) streams.push_back(Stream(k, s));
      }
    }
  };
  std::vector<float> without, with;
  play(without);
  ASSERT_FALSE(Voice().HasStepRoutes());
  SetRoute(0, kModEnvelope1, 0.0, kMainPitch);
  play(with);
  ASSERT_TRUE(Voice().HasStepRoutes());
  ASSERT_EQ(with.size(), without.size());
  for (std::size_t i = 0; i < with.size(); ++i) ASSERT_EQ(with[i], without[i]) << "value " << i;
}

// Without step routes the step loop advances the twelve modulator outputs
// side by side; a step route (one that adds nothing) makes it take them one
// by one. Either way each output must end a piece at its value with its
// increment added once per step, in turn, its increment and the rest of its
// ticks as they were, and both loops must write the same streams and nothing
// past the piece, for pieces of 1, 7, 16 and 64 frames with every output
// moved between pieces (some standing, some rising, some falling).
TEST_F(VoiceRenderTest, EveryModulatorOutputAddsItsIncrementOncePerStep) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  // The filter envelopes reach the cutoff streams at every step (inverted:
  // the default cutoff lies at the top).
  for (int32_t depth : glo::kEnvDepth) Set(depth, 40);
  for (int32_t invert : glo::kEnvInvert) Set(invert, 1);
  constexpr float kMark = -12345.0f;
  constexpr int32_t kTicks = 1000;  // no segment ends in a piece
  const int32_t lengths[] = {1, 7, 16, 64, 64, 16, 7, 1, 64};
  auto play = [&](std::vector<float>& streams, std::vector<uint32_t>& outputs) {
    Start();
    for (int32_t i = 0; i < 20; ++i) Voice().Render(256);  // into the sustain
    for (std::size_t round = 0; round < std::size(lengths); ++round) {
      const int32_t frames = lengths[round];
      const int32_t steps = (frames + 7) / 8;
      float start[DravoTone_c::kModulators];
      float increment[DravoTone_c::kModulators];
      for (int32_t m = 0; m < DravoTone_c::kModulators; ++m) {
        ModulatorOutput_c& o = Voice().GetModulatorOutput(m);
        start[m] = 0.3f + 0.07f * static_cast<float>(m) + 0.011f * static_cast<float>(round);
        const int32_t kind = (m + static_cast<int32_t>(round)) % 3;
        increment[m] = kind == 0 ? 0.0f : (kind == 1 ? 1.0f : -1.0f) * 3.3e-3f * static_cast<float>(m + 1);
        o.value = start[m];
        o.increment = increment[m];
        o.ticks = kTicks;
      }
      for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
        std::fill_n(Voice().GetBusTable().Get(k), ControlStreamPool::kValues, kMark);
      }
      Voice().ForgetStreams();
      Voice().SetFrameDebt(0);  // no step taken back
      Voice().Render(frames);
      for (int32_t m = 0; m < DravoTone_c::kModulators; ++m) {
        SCOPED_TRACE(testing::Message() << "output " << m << ", " << frames << " frames");
        const ModulatorOutput_c& o = Voice().GetModulatorOutput(m);
        float expected = start[m];
        for (int32_t s = 0; s < steps; ++s) expected += increment[m];
        ASSERT_EQ(std::bit_cast<uint32_t>(o.value), std::bit_cast<uint32_t>(expected));
        ASSERT_EQ(std::bit_cast<uint32_t>(o.increment), std::bit_cast<uint32_t>(increment[m]));
        ASSERT_EQ(o.ticks, kTicks - steps);
        outputs.push_back(std::bit_cast<uint32_t>(o.value));
      }
      for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
        for (int32_t s = 0; s < ControlStreamPool::kValues; ++s) {
          if (s < steps) {
            streams.push_back(Stream(k, s));
          } else {
            ASSERT_EQ(Stream(k, s), kMark) << "stream " << k << " step " << s << " of " << steps;
          }
        }
      }
    }
  };
  std::vector<float> without, with;
  std::vector<uint32_t> outputsWithout, outputsWith;
  play(without, outputsWithout);
  ASSERT_FALSE(Voice().HasStepRoutes());
  SetRoute(0, kModEnvelope1, 0.0, kMainPitch);
  play(with, outputsWith);
  ASSERT_TRUE(Voice().HasStepRoutes());
  ASSERT_EQ(outputsWith, outputsWithout);
  ASSERT_EQ(with.size(), without.size());
  for (std::size_t i = 0; i < with.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(with[i]), std::bit_cast<uint32_t>(without[i])) << "value " << i;
  }
}

// Without step routes a stream that only carries a record field holds one
// value through the piece; it is written for the piece's steps and no
// further (a reader looking one step ahead finds what was there before), for
// every count of steps a piece can have.
TEST_F(VoiceRenderTest, AHeldStreamHoldsItsValueThroughThePieceAndNothingPastIt) {
  using T = DravoTone_c;
  const int32_t held[] = {T::kStreamBalance,        T::kStreamBalance + 3, T::kStreamLoopEnd, T::kStreamLoopEnd + 1,
                          T::kStreamPathPan,        T::kStreamPathPan + 1, T::kStreamPathAux, T::kStreamPathAux + 1,
                          T::kStreamPathCutoff + 1, T::kStreamLayer + 2};
  constexpr float kMark = -12345.0f;
  Start();
  ASSERT_FALSE(Voice().HasStepRoutes());
  for (int32_t steps = 1; steps <= 32; ++steps) {
    for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
      std::fill_n(Voice().GetBusTable().Get(k), ControlStreamPool::kValues, kMark);
    }
    Voice().ForgetStreams();
    Voice().Render(8 * steps);
    for (int32_t k : held) {
      ASSERT_NE(Stream(k, 0), kMark) << "stream " << k << ", " << steps << " steps";
      for (int32_t s = 1; s < steps; ++s) ASSERT_EQ(Stream(k, s), Stream(k, 0)) << "stream " << k << " step " << s;
    }
    for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
      for (int32_t s = steps; s < ControlStreamPool::kValues; ++s) {
        ASSERT_EQ(Stream(k, s), kMark) << "stream " << k << " step " << s << " of " << steps;
      }
    }
  }
}

// A stream that keeps its value from piece to piece is not written again.
// A setting moved between pieces still reaches every step of the very next
// piece, whatever its length, and no step past it; a longer piece after
// shorter ones holds the value at every one of its steps.
TEST_F(VoiceRenderTest, AHeldStreamShowsASettingMovedBetweenPiecesInTheVeryNextPiece) {
  Set(glo::kExactness, 100);  // no analog spread
  const int32_t pan = DravoTone_c::kStreamPathPan;
  const int32_t all = ControlStreamPool::kValues - 2;
  for (int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(frames);
    const int32_t steps = (frames + 7) / 8;
    Set(glo::kPathPan[0], 0);
    Start();
    Voice().Render(256);
    const float centre = Stream(pan);
    for (int32_t s = 0; s < all; ++s) ASSERT_EQ(Stream(pan, s), centre) << s;
    Voice().Render(frames);
    ASSERT_EQ(Stream(pan), centre);

    Set(glo::kPathPan[0], 50);
    Voice().Render(frames);
    const float right = Stream(pan);
    EXPECT_GT(right, centre + 0.1f);
    for (int32_t s = 0; s < steps; ++s) EXPECT_EQ(Stream(pan, s), right) << s;
    for (int32_t s = steps; s < all; ++s) EXPECT_EQ(Stream(pan, s), centre) << s;
    Voice().Render(frames);
    for (int32_t s = 0; s < steps; ++s) EXPECT_EQ(Stream(pan, s), right) << s;

    Set(glo::kPathPan[0], 0);
    Voice().Render(frames);
    for (int32_t s = 0; s < steps; ++s) EXPECT_EQ(Stream(pan, s), centre) << s;

    // One step of the new value, then eight: all eight hold it.
    Set(glo::kPathPan[0], 50);
    Voice().Render(8);
    Voice().Render(64);
    for (int32_t s = 0; s < 8; ++s) EXPECT_EQ(Stream(pan, s), right) << s;
  }
}

// The streams of modulators that stand still (a sustained note's layer
// amplitudes and pitches, path gains) are left alone while they hold what a
// piece would write. Settings, a new key, outputs that jump and the release
// moved between pieces of 1 to 64 frames still read, step by step, as in a voice that
// writes every stream every piece, and no piece writes past its steps; so
// with routes of the pieces, whose step routes leave those streams' fields
// alone or move them.
TEST_F(VoiceRenderTest, StandingStreamsReadAsIfEveryPieceWroteThem) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  constexpr float kMark = -12345.0f;
  const int32_t moved[][2] = {{glo::kLayerVolume[0], 60}, {glo::kPathVolume[1], 70}, {glo::kMainVolume, 80}};
  int32_t before[3] = {};
  for (int32_t i = 0; i < 3; ++i) before[i] = globals->GetInt(0, moved[i][0]);
  const int32_t lengths[] = {64, 64, 16, 16, 7, 7, 1, 1, 16, 64, 1, 64};
  auto markAll = [&] {
    for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
      std::fill_n(Voice().GetBusTable().Get(k), ControlStreamPool::kValues, kMark);
    }
    Voice().ForgetStreams();
  };
  // Per piece, every stream's steps; `everyPiece`: marked and forgotten
  // before each piece, so that each writes every stream.
  auto play = [&](bool everyPiece) {
    for (int32_t i = 0; i < 3; ++i) Set(moved[i][0], before[i]);
    Start();
    for (int32_t i = 0; i < 100; ++i) Voice().Render(256);  // into the sustain
    markAll();
    std::vector<std::vector<float>> pieces;
    for (int32_t round = 0; round < 9; ++round) {
      if (round < 3) Set(moved[round][0], moved[round][1]);
      // Outputs that jump to another level and stand there.
      if (round == 3) Voice().GetModulatorOutput(DravoTone_c::kAmpEnv).value *= 0.5f;
      if (round == 4) Voice().GetModulatorOutput(DravoTone_c::kGlideOutput).value += 0.01f;
      // An output that stands through the round's first piece (8 steps)
      // and whose segment ends 3 steps into the second: below the silent
      // level, the envelope then goes idle and its level drops to 0.
      if (round == 5) {
        ModulatorOutput_c& env = Voice().GetModulatorOutput(DravoTone_c::kGenEnv1);
        env.value = 1.0e-6f;
        env.increment = 0.0f;
        env.ticks = 8 + 3;
      }
      // An output that starts to move from the value it stood at.
      if (round == 6) Voice().GetModulatorOutput(DravoTone_c::kAmpEnv).increment = -1.0e-4f;
      if (round == 7) Start(kKey + 5, true);
      if (round == 8) Voice().NoteOff(0, NoteC_c(kKey + 5, 0, 0));
      for (int32_t frames : lengths) {
        if (everyPiece) markAll();
        Voice().Render(frames);
        const int32_t steps = (frames + 7) / 8;
        std::vector<float> values;
        for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
          for (int32_t s = 0; s < ControlStreamPool::kValues; ++s) {
            // Past the piece: marked in a voice marked before it, and past
            // the longest piece in the other.
            if (s >= (everyPiece ? steps : 8)) {
              EXPECT_EQ(Stream(k, s), kMark) << "stream " << k << " step " << s << " of " << steps;
            } else if (s < steps) {
              values.push_back(Stream(k, s));
            }
          }
        }
        pieces.push_back(std::move(values));
      }
    }
    return pieces;
  };
  struct Route {
    int32_t source;
    double amount;
    int32_t destination;
  };
  struct RouteCase {
    const char* name;
    std::vector<Route> routes;
  };
  const RouteCase cases[] = {
      {"none", {}},
      {"step route to a cutoff", {{kModEnvelope1, 0.3, kPath1Cutoff}}},
      {"step route to the main pitch", {{kModEnvelope1, 0.1, kMainPitch}}},
      {"block route to the main level and step route to a cutoff",
       {{kConstant, -0.5, kMainAmplitude}, {kModEnvelope1, 0.3, kPath1Cutoff}}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t r = 0; r < c.routes.size(); ++r) {
      SetRoute(static_cast<int32_t>(r), c.routes[r].source, c.routes[r].amount, c.routes[r].destination);
    }
    const std::vector<std::vector<float>> written = play(true);
    const std::vector<std::vector<float>> kept = play(false);
    for (std::size_t r = 0; r < c.routes.size(); ++r) SetRoute(static_cast<int32_t>(r), -1, 0.0, -1);
    ASSERT_EQ(kept.size(), written.size());
    for (std::size_t p = 0; p < kept.size(); ++p) {
      ASSERT_EQ(kept[p].size(), written[p].size());
      for (std::size_t i = 0; i < kept[p].size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(kept[p][i]), std::bit_cast<uint32_t>(written[p][i]))
            << "piece " << p << " value " << i;
      }
    }
  }

  // The sustained note's layer amplitude is in fact left alone: a value
  // marked in its steps stays.
  for (int32_t i = 0; i < 3; ++i) Set(moved[i][0], before[i]);
  Start();
  for (int32_t i = 0; i < 100; ++i) Voice().Render(256);
  Voice().Render(16);
  Voice().Render(16);
  const float amplitude = Stream(DravoTone_c::kStreamLayer);
  Voice().GetBusTable().Get(DravoTone_c::kStreamLayer)[1] = kMark;
  Voice().Render(16);
  EXPECT_EQ(Stream(DravoTone_c::kStreamLayer, 1), kMark);
  EXPECT_EQ(Stream(DravoTone_c::kStreamLayer, 0), amplitude);
}

// The voice keeps a sustained note's block values while nothing they are
// derived from moves, and puts them back where a route of its pieces moved
// them. A setting, a controller, the tuning or a program load between two
// pieces still reaches the very next piece, whatever its length, as if the
// note had started with the new value, with the route as without it.
TEST_F(VoiceRenderTest, EverySourceOfTheBlockValuesReachesTheVeryNextPiece) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  Set(glo::kOldVolumeSwitch, 1);
  Instrument_c& instrument = *Voice().GetInstruments()->Get(0);
  SynGlo_c& tuning = dravo->Parts().GetSynGlo();
  // Programs that differ from the current one in layer 3's level alone.
  const int32_t level = glo::kLayerVolume[2];
  const int32_t loud = globals->GetInt(0, level);
  const int32_t quiet = globals->GetParameter(0, level)->GetMin();
  auto programWith = [&](int32_t value) {
    Set(level, value);
    void* data = nullptr;
    const int32_t bytes = dravo->GetProgramChunk(0, &data);
    EXPECT_GT(bytes, 0);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(std::max(bytes, 0)));
  };
  const std::string programs[2] = {programWith(loud), programWith(quiet)};
  Set(level, loud);

  struct Source {
    const char* name;
    std::function<void(int32_t)> set;
    int32_t from;
    int32_t to;
    int32_t stream;
  };
  const Source sources[] = {
      {"setting", [&](int32_t v) { Set(level, v); }, loud, quiet, DravoTone_c::kStreamLayer + 6},
      {"pan", [&](int32_t v) { instrument.ControlChange(0, 10, v); }, 64, 127, DravoTone_c::kStreamPathPan},
      {"volume", [&](int32_t v) { instrument.ControlChange(0, 7, v); }, 127, 30, DravoTone_c::kStreamPathGain},
      {"tune", [&](int32_t v) { tuning.SetInt(0, SynGlo_c::kGloTune, v); }, 4400, 4662, DravoTone_c::kStreamLayer + 1},
      {"program",
       [&](int32_t v) {
         std::string chunk = programs[v];
         ASSERT_GT(dravo->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), true), 0);
       },
       0, 1, DravoTone_c::kStreamLayer + 6},
  };
  for (const bool routed : {false, true}) {
    for (const Source& c : sources) {
      // A program load takes the route away with the rest of the program.
      if (routed) SetRoute(0, kConstant, -0.5, kMainAmplitude);
      for (int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(frames) + (routed ? " routed" : ""));
        ExpectMoveReachesTheNextPiece(c.set, c.from, c.to, c.stream, frames, 1e-4f);
      }
    }
  }
}

// The tuning is looked up once per note and read every piece: moved while
// a note sounds, it reaches the pitch streams at the next piece as it would
// at a note start.
TEST_F(VoiceRenderTest, ATuneMovedDuringTheNoteReachesThePitchStreams) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  SynGlo_c& globals = dravo->Parts().GetSynGlo();
  auto pitchAfter = [&](int32_t atStart, int32_t moved) {
    globals.SetInt(0, SynGlo_c::kGloTune, atStart);
    Start();
    for (int32_t i = 0; i < 4; ++i) Voice().Render(64);
    globals.SetInt(0, SynGlo_c::kGloTune, moved);
    Voice().Render(64);
    return Stream(DravoTone_c::kStreamLayer + 1);
  };
  // 415.3, 466.2 and 440 Hz: the ends of the range and concert pitch.
  for (int32_t moved : {4153, 4662, 4400}) {
    EXPECT_FLOAT_EQ(pitchAfter(4400, moved), pitchAfter(moved, moved)) << moved;
  }
  EXPECT_GT(pitchAfter(4400, 4662), pitchAfter(4400, 4400));
  EXPECT_LT(pitchAfter(4400, 4153), pitchAfter(4400, 4400));
}

// The amounts are read every piece only while the voice has routes to play
// in its pieces: one moved while the note sounds moves the pitch at the next
// piece (a quarter is an octave, 12 semitones of 48), and back.
TEST_F(VoiceRenderTest, ARouteAmountMovedDuringTheNoteActsAtTheNextPiece) {
  Set(glo::kExactness, 100);  // no analog spread
  const int32_t pitch = DravoTone_c::kStreamLayer + 1;
  SetRoute(1, kConstant, 0.0, kMainPitch);
  Start();
  Voice().Render(64);
  const float still = Stream(pitch);
  for (int32_t frames : {8, 16, 64}) {
    SCOPED_TRACE(frames);
    Set(glo::kModAmount + 1, 2500);
    Voice().Render(frames);
    EXPECT_NEAR(Stream(pitch) - still, 0.25f, 1e-5f);
    Set(glo::kModAmount + 1, 0);
    Voice().Render(frames);
    EXPECT_NEAR(Stream(pitch), still, 1e-6f);
  }
}

// Route lists built again while a note sounds (as its start builds them)
// act from the very next piece: a held note's piece, whose block values
// were derived without routes, must not take them as standing. The route's
// parameters are written pieces before, so only the lists are new.
TEST_F(VoiceRenderTest, RouteListsBuiltAgainDuringTheNoteActAtTheNextPiece) {
  Set(glo::kExactness, 100);  // no analog spread
  const int32_t pitch = DravoTone_c::kStreamLayer + 1;
  auto build = [this] {
    Voice().BuildModRoutes(glo::kModSource, glo::kModAmount, glo::kModDestination, 32, DravoTone_c::kPlayedRoutes, 4);
  };
  for (int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(frames);
    Start();
    Voice().Render(256);
    const float still = Stream(pitch);
    SetRoute(1, kConstant, 0.25, kMainPitch);
    for (int32_t i = 0; i < 3; ++i) Voice().Render(frames);
    EXPECT_EQ(Stream(pitch), still) << "the note's lists hold no route";
    build();
    Voice().Render(frames);
    EXPECT_NEAR(Stream(pitch) - still, 0.25f, 1e-5f);
    SetRoute(1, -1, 0.0, -1);
    for (int32_t i = 0; i < 3; ++i) Voice().Render(frames);
    build();
    Voice().Render(frames);
    EXPECT_NEAR(Stream(pitch), still, 1e-6f);
  }
}

// The voice asks an LFO about its speed only when the speed moved: a speed
// route moved while the note sounds still reaches the LFO at the next piece,
// each time.
TEST_F(VoiceRenderTest, AnLfoSpeedMovedDuringTheNoteReachesTheLfo) {
  Set(glo::kExactness, 100);
  SetRoute(0, kConstant, 0.5, kLfo1Speed);
  Start();
  for (double amount : {0.5, 0.5, -0.25, 0.5, 0.0}) {
    SetRoute(0, kConstant, amount, kLfo1Speed);
    Voice().Render(64);
    EXPECT_FLOAT_EQ(Voice().GetLfo(0).GetRateOffset(), static_cast<float>(amount)) << amount;
  }
}

TEST_F(VoiceRenderTest, AFreeRunningLfoStartsOpenAtTheInstrumentsPhase) {
  // LFO 1 waits a second before it fades in, unless it runs free.
  dravo->GetVoicePart(0).GraphModule(kLfo1Id)->SetInt(0, AdvLFO_c::kDelay, 1000);
  Instrument_c& instrument = dravo->GetInstrumentPart();
  const ModulatorOutput_c& lfo = Voice().GetModulatorOutput(DravoTone_c::kFirstLfoOutput);
  for (int32_t free : {0, 1}) {
    Set(glo::kLfoPermanent[0], free);
    float start[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
      instrument.SetSyncPhase(0, i == 0 ? 0.25 : 0.75);
      Start();
      start[i] = lfo.value;
    }
    if (free) {
      EXPECT_NE(start[0], start[1]);
      EXPECT_GT(std::fabs(start[0]), 0.5f);
    } else {
      EXPECT_EQ(start[0], 0.0f);
      EXPECT_EQ(start[1], 0.0f);
    }
  }
}

// The filters' resonance and auxiliary value reach their streams every
// piece: the classic filter's through the block values, known while no
// parameter moves, the all-type filter's from its own state. Moved between
// two pieces, a setting reaches the very next piece, whatever its length,
// as if the note had started with it, with routes of the pieces as without.
TEST_F(VoiceRenderTest, AFilterSettingMovedDuringTheNoteReachesItsStreamAtTheNextPiece) {
  Set(glo::kExactness, 100);  // no analog spread: two notes start alike
  struct Case {
    const char* name;
    int32_t kind;
    int32_t graphId;
    int32_t index;
    int32_t from;
    int32_t to;
    int32_t stream;
  };
  const Case cases[] = {
      {"classic resonance", 0, 66, FilterMoogSI_c::kResonance, 10, 80, DravoTone_c::kStreamPathCutoff + 1},
      {"all-type resonance", 1, 68, FilterFree_c::kResonance, 10, 80, DravoTone_c::kStreamPathCutoff + 1},
      {"all-type type", 1, 68, FilterFree_c::kType, 10, 90, DravoTone_c::kStreamPathAux},
  };
  for (const bool routed : {false, true}) {
    // A block route and a step route.
    if (routed) {
      SetRoute(0, kConstant, -0.5, kMainAmplitude);
      SetRoute(1, kModEnvelope1, 0.3, kPath1Cutoff);
    }
    for (const Case& c : cases) {
      Set(glo::kPathKind[0], c.kind);
      Part_c& filter = *dravo->GetVoicePart(0).GraphModule(c.graphId);
      for (int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(frames) + (routed ? " routed" : ""));
        ExpectMoveReachesTheNextPiece([&](int32_t v) { filter.SetInt(0, c.index, v); }, c.from, c.to, c.stream,
                                      frames, 0.1f);
      }
    }
  }
  for (int32_t route : {0, 1}) SetRoute(route, -1, 0.0, -1);
  Set(glo::kPathKind[0], 0);
}

// The layer switches are read again after a parameter write only: all
// layers switched off between two pieces end the voice at the very next
// piece, switched on again it sounds on, whatever the pieces' length.
TEST_F(VoiceRenderTest, LayerSwitchesMovedDuringTheNoteActAtTheNextPiece) {
  for (int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(frames);
    Start();
    EXPECT_FALSE(Voice().Render(frames));
    EXPECT_FALSE(Voice().Render(frames));
    for (int32_t on : glo::kLayerOn) Set(on, 0);
    EXPECT_TRUE(Voice().Render(frames));
    EXPECT_TRUE(Voice().Render(frames));
    for (int32_t on : glo::kLayerOn) Set(on, 1);
    EXPECT_FALSE(Voice().Render(frames));
  }
}

// Each note start plays the kinds the set names then, note after note on the
// same voice.
TEST_F(VoiceRenderTest, EachNoteStartPlaysTheKindsTheSetNamesThen) {
  DravoTone_c& voice = Voice();
  const auto kind = [&voice](int32_t layer) {
    const std::type_info& t = typeid(*voice.GetActiveGenerator(layer));
    return t == typeid(OscAnalog4_c) ? glo::kOscillator
           : t == typeid(SamTC3_c)   ? glo::kTimeSampler
           : t == typeid(SamWT_c)    ? glo::kWavetable
           : t == typeid(SamLoop_c)  ? glo::kLoopSampler
                                     : -1;
  };
  for (int32_t layer = 0; layer < DravoTone_c::kLayers; ++layer) {
    std::vector<int32_t> types = {glo::kTimeSampler, glo::kWavetable, glo::kOscillator};
    if (layer < DravoTone_c::kLoopLayers) types.insert(types.begin() + 1, glo::kLoopSampler);
    for (const int32_t type : types) {
      SCOPED_TRACE(std::to_string(layer) + " " + std::to_string(type));
      Set(glo::kLayerType[layer], type);
      Start();
      EXPECT_EQ(kind(layer), type);
    }
  }
  for (const int32_t path : {0, 1}) {
    Set(glo::kPathKind[path], 1);
    Start();
    EXPECT_EQ(voice.GetActiveFilter(path), &voice.AlltypeFilter(path));
    Set(glo::kPathKind[path], 0);
    Start();
    EXPECT_NE(voice.GetActiveFilter(path), &voice.AlltypeFilter(path));
  }
}

// Each switch the audio half reads has a bit of its own.
TEST_F(VoiceRenderTest, EachModuleSwitchHasItsOwnBit) {
  struct Peek : DravoTone_c {
    using DravoTone_c::ReadModuleSwitches;
  };
  const Parameter_c* p = globals->GetSetParameters(0);
  ASSERT_NE(p, nullptr);
  std::vector<int32_t> switches(std::begin(glo::kLayerOn), std::end(glo::kLayerOn));
  switches.insert(switches.end(), std::begin(glo::kLayerPan51), std::end(glo::kLayerPan51));
  switches.insert(switches.end(), std::begin(glo::kPathOn), std::end(glo::kPathOn));
  for (int32_t i : switches) Set(i, 0);
  ASSERT_EQ(Peek::ReadModuleSwitches(p), 0u);
  uint32_t seen = 0;
  for (int32_t i : switches) {
    Set(i, 1);
    const uint32_t bits = Peek::ReadModuleSwitches(p);
    EXPECT_EQ(std::popcount(bits), 1) << i;
    EXPECT_EQ(bits & seen, 0u) << i;
    seen |= bits;
    Set(i, 0);
  }
}

// The voice ends with its amplitude envelope: at every piece of a release,
// of any length, the voice answers finished exactly when the envelope is.
TEST_F(VoiceRenderTest, TheVoiceEndsAtThePieceItsAmplitudeEnvelopeFinishes) {
  Part_c& amp = *dravo->GetVoicePart(0).GraphModule(44 + DravoTone_c::kAmpEnv);
  amp.SetInt(0, EnvADSFR_c::kRTime, 30);  // 30 ms
  const auto& envelope = static_cast<const EnvADSFR_c&>(*Voice().GraphModule(44 + DravoTone_c::kAmpEnv));
  for (int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(frames);
    Start();
    for (int32_t i = 0; i < 8; ++i) ASSERT_FALSE(Voice().Render(256));  // past the attack
    for (int32_t i = 0; i < 4; ++i) ASSERT_FALSE(Voice().Render(frames));
    Voice().NoteOff(0, NoteC_c(kKey, 0, 0));
    int32_t pieces = 0;
    bool finished = false;
    while (!finished && pieces < 48000 / frames) {
      finished = Voice().Render(frames);
      ASSERT_EQ(finished, envelope.IsFinished()) << "piece " << pieces;
      ++pieces;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(pieces * frames, 480) << "not before 10 ms";
  }
}

// The base cutoff glides toward its filter's control: 2 % of the way at
// the first step of every piece (a run of steps without modulator events)
// and at every tenth step after.
TEST_F(VoiceRenderTest, TheBaseCutoffFollowsItsFilterAtEveryTenthStepOfAPiece) {
  Part_c& filter = *dravo->GetVoicePart(0).GraphModule(66);
  const int32_t knob = filter.GetInt(0, FilterMoogSI_c::kCutoff);
  struct Case {
    int32_t frames;
    int32_t follows;
  };
  const Case cases[] = {{1, 1}, {7, 1}, {16, 1}, {64, 1}, {80, 1}, {88, 2}, {160, 2}, {168, 3}, {256, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    filter.SetInt(0, FilterMoogSI_c::kCutoff, knob);
    Start();
    Voice().Render(256);
    filter.SetInt(0, FilterMoogSI_c::kCutoff, 500);
    const float control = Voice().GetActiveFilter(0)->GetControlValue(0);
    for (int32_t piece = 0; piece < 3; ++piece) {
      const double before = Voice().GetBaseCutoff(0) - control;
      ASSERT_GT(std::fabs(before), 0.01);
      Voice().Render(c.frames);
      const double after = Voice().GetBaseCutoff(0) - control;
      EXPECT_NEAR(after / before, std::pow(0.98, c.follows), 1e-4) << "piece " << piece;
    }
  }
  filter.SetInt(0, FilterMoogSI_c::kCutoff, knob);
}

TEST_F(VoiceRenderTest, ALegatoNoteKeepsTheAmplifierEnvelopeWhereItIs) {
  const ModulatorOutput_c& amp = Voice().GetModulatorOutput(DravoTone_c::kAmpEnv);
  Start();
  for (int i = 0; i < 20; ++i) Voice().Render(256);
  ASSERT_GT(amp.value, 0.9f);
  Start(kKey + 2, true);
  EXPECT_GT(amp.value, 0.9f);
  Start(kKey + 4, false);
  EXPECT_EQ(amp.value, 0.0f);
}

}  // namespace
}  // namespace product_matrix_test
}  // namespace product_test
