// The voice's structure and binding in the opened product: children in
// broadcast order, the 57 modulation destinations and 18 sources the voice
// registers (found through the matrix as a route would use them), what
// binding gives its modules, and an unbound voice.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "modulators/Tone.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/LifeCycleState.h"
#include "shell/SignalGraph.h"
#include "shell/SynthParts.h"
#include "shell/VoiceTable.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

constexpr int32_t kSourceBase = 8;
constexpr int32_t kAmountBase = 32;
constexpr int32_t kDestinationBase = 56;
constexpr int32_t kFirstAmountDestination = 32;
constexpr int32_t kConstantSource = 27;

class VoiceTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    dravo = std::make_unique<Dravo_c>(&HostCallback);
    dravo->setSampleRate(44100.0f);
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    globals = dravo->GetGlobals().GetSetParameters(0);
    ASSERT_NE(globals, nullptr);
  }
  void TearDown() override {
    dravo.reset();
    ProductFixture::TearDown();
  }
  void SetRoute(int32_t route, int32_t source, int32_t destination) {
    dravo->GetGlobals().SetInt(0, kSourceBase + route, source);
    dravo->GetGlobals().SetInt(0, kDestinationBase + route, destination);
  }
  void ClearRoutes() {
    for (int32_t r = 0; r < Tone_c::kRouteCount; ++r) SetRoute(r, -1, -1);
  }
  // A note, then the route lists of the instrument's routes.
  void StartAndBuild(DravoTone_c& voice, int32_t key = 60, int32_t velocity = 100) {
    voice.StartVoice(0, NoteC_c(key, velocity, 0), false, false);
    voice.BuildModRoutes(kSourceBase, kAmountBase, kDestinationBase, kFirstAmountDestination, Tone_c::kRouteCount, 4);
  }

  std::unique_ptr<Dravo_c> dravo;
  Parameter_c* globals = nullptr;
};

TEST_F(VoiceTest, ChildrenInBroadcastOrder) {
  DravoTone_c& voice = dravo->GetVoicePart(5);
  const struct {
    int32_t first;
    int32_t count;
    const char* typeId;
  } runs[] = {{0, 4, "ML01"},  {4, 7, "ME03"},  {11, 1, "MRG0"}, {12, 4, "GO02"}, {16, 4, "GS02"}, {26, 4, "VP02"},
              {30, 2, "VD01"}, {32, 2, "VF01"}, {34, 2, "VFF1"}, {36, 1, "VD01"}, {37, 4, "VP51"}, {41, 2, "VAM1"}};
  for (const auto& run : runs) {
    for (int32_t i = run.first; i < run.first + run.count; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(voice.GetChild(i), nullptr);
      char text[5] = {};
      const auto id = static_cast<uint32_t>(voice.GetChild(i)->GetTypeId());
      for (int32_t b = 0; b < 4; ++b) text[b] = static_cast<char>(id >> (24 - 8 * b));
      EXPECT_STREQ(text, run.typeId);
    }
  }
  EXPECT_EQ(voice.GetChildCount(), 43);
  // The five 5.1 panners' order: children 37 to 40 are panners 0 to 3.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(voice.GetChild(37 + i), &voice.GetPan51(i));
}

// What one modulation destination writes and how: a field of the record, a
// route's amount or an envelope's stage-time input; added, or scaled.
struct DestinationCase {
  int32_t destination;
  enum Kind { kRecord, kAmount, kStage } kind;
  int32_t index;  // record field, route, or envelope
  int32_t stage;
  bool additive;
  bool noteStart;
};

constexpr DestinationCase kDestinationCases[] = {
    {0, DestinationCase::kRecord, 0, 0, false, false},   {1, DestinationCase::kRecord, 4, 0, true, false},
    {2, DestinationCase::kRecord, 8, 0, true, false},    {3, DestinationCase::kRecord, 12, 0, true, false},
    {4, DestinationCase::kRecord, 38, 0, true, true},    {5, DestinationCase::kRecord, 1, 0, false, false},
    {6, DestinationCase::kRecord, 5, 0, true, false},    {7, DestinationCase::kRecord, 9, 0, true, false},
    {8, DestinationCase::kRecord, 13, 0, true, false},   {9, DestinationCase::kRecord, 39, 0, true, true},
    {10, DestinationCase::kRecord, 2, 0, false, false},  {11, DestinationCase::kRecord, 6, 0, true, false},
    {12, DestinationCase::kRecord, 10, 0, true, false},  {13, DestinationCase::kRecord, 14, 0, true, false},
    {14, DestinationCase::kRecord, 3, 0, false, false},  {15, DestinationCase::kRecord, 7, 0, true, false},
    {16, DestinationCase::kRecord, 11, 0, true, false},  {17, DestinationCase::kRecord, 15, 0, true, false},
    {18, DestinationCase::kRecord, 16, 0, true, false},  {19, DestinationCase::kRecord, 18, 0, true, false},
    {20, DestinationCase::kRecord, 20, 0, true, false},  {21, DestinationCase::kRecord, 22, 0, true, false},
    {22, DestinationCase::kRecord, 28, 0, true, false},  {23, DestinationCase::kRecord, 24, 0, false, false},
    {24, DestinationCase::kRecord, 17, 0, true, false},  {25, DestinationCase::kRecord, 19, 0, true, false},
    {26, DestinationCase::kRecord, 21, 0, true, false},  {27, DestinationCase::kRecord, 23, 0, true, false},
    {28, DestinationCase::kRecord, 29, 0, true, false},  {29, DestinationCase::kRecord, 25, 0, false, false},
    {30, DestinationCase::kRecord, 26, 0, false, false}, {31, DestinationCase::kRecord, 27, 0, true, false},
    {32, DestinationCase::kAmount, 0, 0, true, false},   {33, DestinationCase::kAmount, 1, 0, true, false},
    {34, DestinationCase::kAmount, 2, 0, true, false},   {35, DestinationCase::kAmount, 3, 0, true, false},
    {36, DestinationCase::kRecord, 30, 0, true, false},  {37, DestinationCase::kRecord, 31, 0, true, false},
    {38, DestinationCase::kRecord, 8, 0, true, false},   {39, DestinationCase::kRecord, 36, 0, true, false},
    {40, DestinationCase::kRecord, 9, 0, true, false},   {41, DestinationCase::kRecord, 37, 0, true, false},
    {42, DestinationCase::kStage, 6, 0, true, true},     {43, DestinationCase::kStage, 6, 1, true, true},
    {44, DestinationCase::kStage, 6, 2, true, true},     {45, DestinationCase::kStage, 4, 0, true, true},
    {46, DestinationCase::kStage, 4, 1, true, true},     {47, DestinationCase::kStage, 4, 2, true, true},
    {48, DestinationCase::kStage, 5, 0, true, true},     {49, DestinationCase::kStage, 5, 1, true, true},
    {50, DestinationCase::kStage, 5, 2, true, true},     {51, DestinationCase::kStage, 2, 0, true, true},
    {52, DestinationCase::kStage, 2, 1, true, true},     {53, DestinationCase::kStage, 2, 2, true, true},
    {54, DestinationCase::kStage, 3, 0, true, true},     {55, DestinationCase::kStage, 3, 1, true, true},
    {56, DestinationCase::kStage, 3, 2, true, true},
};

// Each destination, driven by the constant source (1.0) at amount 0.5 from a
// base of 2: an additive one reads 2.5, a scaling one 3.0; note-start ones
// wait for the voice's own lists and change nothing in the block lists.
TEST_F(VoiceTest, EveryDestinationWritesItsTargetInItsWay) {
  DravoTone_c& voice = dravo->GetVoicePart(2);
  const int32_t route = 5;  // not one whose amount a destination names
  for (const DestinationCase& c : kDestinationCases) {
    SCOPED_TRACE(c.destination);
    ClearRoutes();
    SetRoute(route, kConstantSource, c.destination);
    StartAndBuild(voice);
    float* target = nullptr;
    switch (c.kind) {
      case DestinationCase::kRecord:
        target = &voice.GetRecord()[c.index];
        break;
      case DestinationCase::kAmount:
        target = voice.RouteAmountPtr(c.index);
        break;
      case DestinationCase::kStage:
        target = static_cast<EnvADSFR_c*>(voice.GraphModule(44 + c.index))->GetModOutput(c.stage);
        break;
    }
    ASSERT_NE(target, nullptr);
    *voice.RouteAmountPtr(route) = 0.5f;
    *target = 2.0f;
    voice.ApplyBlockRoutes();
    voice.ApplyList(Tone_c::kStepAdd);
    voice.ApplyList(Tone_c::kStepMul);
    if (c.noteStart) {
      EXPECT_FLOAT_EQ(*target, 2.0f) << "left to the note start";
      voice.ApplyList(Tone_c::kOwnAdd);
      voice.ApplyList(Tone_c::kOwnMul);
    }
    EXPECT_FLOAT_EQ(*target, c.additive ? 2.5f : 3.0f);
  }
}

// The five envelopes with stage-time destinations take their attack with
// what the note-start routes give their attack input: a route from the
// constant source shortens a long attack, and the next note without the
// route has the attack the first one had.
TEST_F(VoiceTest, NoteStartRoutesReachTheAttackTimes) {
  DravoTone_c& voice = dravo->GetVoicePart(1);
  const int32_t route = 5;
  // Envelope and its attack-time destination.
  const std::pair<int32_t, int32_t> cases[] = {{6, 42}, {4, 45}, {5, 48}, {2, 51}, {3, 54}};
  for (const auto& [e, destination] : cases) {
    SCOPED_TRACE(e);
    auto* envelope = static_cast<EnvADSFR_c*>(voice.GraphModule(44 + e));
    ASSERT_NE(envelope, nullptr);
    envelope->SetInt(0, EnvADSFR_c::kATime, 2000);  // two seconds
    dravo->GetGlobals().SetNormalised(0, kAmountBase + route, 1.0f);
    int32_t& ticks = voice.GetModulatorOutput(e).ticks;
    ClearRoutes();
    ticks = -1;
    voice.StartVoice(0, NoteC_c(60, 100, 0), false, false);
    const int32_t plain = ticks;
    EXPECT_GT(plain, 1000) << "two seconds at an eighth of the rate";
    SetRoute(route, kConstantSource, destination);
    ticks = -1;
    voice.StartVoice(0, NoteC_c(62, 100, 0), false, false);
    EXPECT_GT(ticks, 0);
    EXPECT_LT(ticks, plain) << "the routed input shortens the attack";
    ClearRoutes();
    ticks = -1;
    voice.StartVoice(0, NoteC_c(64, 100, 0), false, false);
    EXPECT_EQ(ticks, plain);
    envelope->SetInt(0, EnvADSFR_c::kATime, 1);
  }
}

// Destinations 2 and 38 (layer 1's auxiliary modulation and loop 1 start)
// write one field, so two routes to them add up.
TEST_F(VoiceTest, AuxiliaryAndLoopStartRoutesAddUp) {
  DravoTone_c& voice = dravo->GetVoicePart(0);
  ClearRoutes();
  SetRoute(4, kConstantSource, 2);
  SetRoute(6, kConstantSource, 38);
  StartAndBuild(voice);
  *voice.RouteAmountPtr(4) = 0.25f;
  *voice.RouteAmountPtr(6) = 0.5f;
  voice.GetRecord()[DravoTone_c::kLayerAux] = 0.0f;
  voice.ApplyBlockRoutes();
  EXPECT_FLOAT_EQ(voice.GetRecord()[DravoTone_c::kLayerAux], 0.75f);
}

// A note start takes the same random draws whatever generator each layer
// plays (a layer's oscillator takes its phase draws also when the layer
// plays another type), so one layer's type never moves another's
// free-running phases or the voice's analog spread; and each layer's chosen
// generator has the note.
TEST_F(VoiceTest, NoteStartDrawsAlikeForEveryLayerType) {
  DravoTone_c& voice = dravo->GetVoicePart(3);
  // Oscillator, time sampler, wavetable, loop sampler (layers 1 and 2 only).
  const int32_t layerTypes[][4] = {{0, 0, 0, 0}, {2, 1, 2, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}, {3, 3, 2, 2}};
  int drawAfter = -1;
  int32_t key = 48;
  for (const auto& types : layerTypes) {
    SCOPED_TRACE(testing::Message() << types[0] << types[1] << types[2] << types[3]);
    for (int32_t n = 0; n < 4; ++n) dravo->GetGlobals().SetInt(0, dravo_glo::kLayerType[n], types[n]);
    ++key;
    OsLib_c::SeedRandom(7);
    voice.StartVoice(0, NoteC_c(key, 100, 0), false, false);
    const int next = OsLib_c::Random();
    if (drawAfter < 0) drawAfter = next;
    EXPECT_EQ(next, drawAfter);
    for (int32_t n = 0; n < 4; ++n) {
      const Generator_c* played = voice.GetActiveGenerator(n);
      EXPECT_EQ(played, voice.GraphModule(52 + 4 * types[n] + n)) << n;
      EXPECT_TRUE(played->IsNoteActive()) << n;
      EXPECT_EQ(played->GetNote().key, key) << n;
    }
  }
}

// Each path's chosen filter has the note, as the choice moves from note to
// note on one voice (graph ids 66-67 classic, 68-69 all-type).
TEST_F(VoiceTest, EachPathsChosenFilterHasTheNote) {
  DravoTone_c& voice = dravo->GetVoicePart(5);
  const int32_t pathKinds[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  int32_t key = 40;
  for (const auto& kinds : pathKinds) {
    SCOPED_TRACE(testing::Message() << kinds[0] << kinds[1]);
    for (int32_t path = 0; path < 2; ++path) dravo->GetGlobals().SetInt(0, dravo_glo::kPathKind[path], kinds[path]);
    ++key;
    voice.StartVoice(0, NoteC_c(key, 100, 0), false, false);
    for (int32_t path = 0; path < 2; ++path) {
      const VariatorTone_c* played = voice.GetActiveFilter(path);
      EXPECT_EQ(played, voice.GraphModule(66 + 2 * kinds[path] + path)) << path;
      EXPECT_EQ(played->GetNote().key, key) << path;
    }
  }
  for (int32_t path = 0; path < 2; ++path) dravo->GetGlobals().SetInt(0, dravo_glo::kPathKind[path], 0);
}

// The voice's own sources, each routed to the main pitch at amount 1: the
// route adds exactly the source's value; block-rate sources in the block
// lists, modulators in the step lists.
TEST_F(VoiceTest, VoiceSourcesFeedRoutesAtTheirRate) {
  DravoTone_c& voice = dravo->GetVoicePart(7);
  struct SourceCase {
    int32_t source;
    int32_t modulatorOutput;  // -1: a value of the voice base
    bool blockRate;
  };
  const SourceCase cases[] = {{0, -1, true},  {1, -1, true},   {2, -1, true},   {3, -1, true},  {13, 8, false},
                              {14, 9, false}, {15, 10, false}, {16, 11, false}, {17, 0, false}, {18, 1, false},
                              {19, 2, false}, {20, 3, false},  {21, 4, false},  {22, 5, false}, {23, 6, false},
                              {24, 7, false}, {26, -1, true},  {27, -1, true}};
  constexpr int32_t kMainPitch = DravoTone_c::kMainPitch;
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.source);
    ClearRoutes();
    SetRoute(0, c.source, 31);
    StartAndBuild(voice, 127, 127);
    *voice.RouteAmountPtr(0) = 1.0f;
    float expected = 0.0f;
    if (c.modulatorOutput >= 0) {
      expected = 0.125f * static_cast<float>(c.modulatorOutput + 1);
      voice.GetModulatorOutput(c.modulatorOutput).value = expected;
    } else {
      switch (c.source) {
        case 0:
        case 1:
        case 2:
          expected = 1.0f;  // key 127 and velocity 127 read 1 on every scale
          break;
        case 3:
          expected = voice.GetSmoothedPressure();
          break;
        case 26:
          expected = voice.GetAlternateSign();
          break;
        default:
          expected = 1.0f;
      }
    }
    voice.GetRecord()[kMainPitch] = 0.5f;
    voice.ApplyBlockRoutes();
    EXPECT_FLOAT_EQ(voice.GetRecord()[kMainPitch], c.blockRate ? 0.5f + expected : 0.5f);
    voice.ApplyStepRoutes();
    EXPECT_FLOAT_EQ(voice.GetRecord()[kMainPitch], 0.5f + expected);
  }
}

// Binding gives the voice its shell, global part and buffers, the
// oscillators their edge tables and the shell's frame bit sets, and every
// layer starts on its oscillator and every path on its classic filter.
TEST_F(VoiceTest, BindingReachesTheModules) {
  for (int32_t v : {0, 31}) {
    SCOPED_TRACE(v);
    DravoTone_c& voice = dravo->GetVoicePart(v);
    EXPECT_EQ(voice.GetVoiceIndex(), v);
    EXPECT_EQ(voice.GetInstruments(), &dravo->Parts().Instruments());
    EXPECT_EQ(voice.GetGlobals(), &dravo->GetGlobals());
    EXPECT_EQ(dravo->Parts().VoiceSlots().Get(v), &voice);
    for (int32_t n = 0; n < 4; ++n) {
      auto* osc = static_cast<OscAnalog4_c*>(voice.GraphModule(52 + n));
      EXPECT_EQ(voice.GetActiveGenerator(n), osc);
      EXPECT_NE(osc->GetEdgeTable(), nullptr);
      EXPECT_EQ(osc->GetFrameTable(), &dravo->Parts().Graph().GetFrameBitSets());
    }
    for (int32_t p = 0; p < 2; ++p) EXPECT_EQ(voice.GetActiveFilter(p), voice.GraphModule(66 + p));
    // Layers direct at 1, the filter paths at 2.
    const float gains[4] = {1.0f, 1.0f, 2.0f, 2.0f};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(voice.GetPan51(i).GetInputGain(), gains[i]);
    // Every voice writes control streams of its own, none shared.
    const VoiceBusTable& other = dravo->GetVoicePart(v == 0 ? 31 : 0).GetBusTable();
    for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
      ASSERT_NE(voice.GetBusTable().Get(k), nullptr);
      for (int32_t j = 0; j < VoiceBusTable::kEntries; ++j) {
        const float* a = voice.GetBusTable().Get(k);
        const float* b = j == k ? other.Get(j) : voice.GetBusTable().Get(j);
        EXPECT_TRUE(a + ControlStreamPool::kValues <= b || b + ControlStreamPool::kValues <= a) << k << " " << j;
      }
    }
  }
}

// What a voice's pieces read through pointers found at note start: each
// note's must be those of the parameter sets its modules have then, after
// a note with the same sets and after a module was bound to a set anew.
struct BlockParameterPeek : DravoTone_c {
  static constexpr auto kSpreadSwitch = &BlockParameterPeek::spreadSwitch_;
  static constexpr auto kBalancePan = &BlockParameterPeek::balancePan_;
  static constexpr auto kOscillator = &BlockParameterPeek::oscillator_;
  static constexpr auto kTimeSampler = &BlockParameterPeek::timeSampler_;
  static constexpr auto kWavetable = &BlockParameterPeek::wavetable_;
  static constexpr auto kBalance = &BlockParameterPeek::balance_;
};

TEST_F(VoiceTest, EachNoteReadsTheBlockParametersOfItsModulesSets) {
  using Peek = BlockParameterPeek;
  DravoTone_c& voice = dravo->GetVoicePart(5);
  const auto expectLookups = [&voice] {
    for (int32_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ((voice.*Peek::kSpreadSwitch)[n][0], (voice.*Peek::kOscillator)[n].GetParameter(0, OscAnalog4_c::kSpread));
      EXPECT_EQ((voice.*Peek::kSpreadSwitch)[n][1], (voice.*Peek::kTimeSampler)[n].GetParameter(0, SamTC3_c::kSpread));
      EXPECT_EQ((voice.*Peek::kSpreadSwitch)[n][2], (voice.*Peek::kWavetable)[n].GetParameter(0, SamWT_c::kSpread));
      EXPECT_EQ((voice.*Peek::kBalancePan)[n], (voice.*Peek::kBalance)[n].GetParameter(0, Pan_c::kPan));
    }
  };
  voice.StartVoice(0, NoteC_c(60, 100, 0), false, false);
  expectLookups();
  voice.StartVoice(0, NoteC_c(64, 90, 0), false, false);
  expectLookups();
  // Bound anew, each to a set of its own.
  const Parameter_c* const before[] = {(voice.*Peek::kSpreadSwitch)[1][2], (voice.*Peek::kBalancePan)[3],
                                       (voice.*Peek::kSpreadSwitch)[0][0]};
  ParaSet_c* none = nullptr;
  (voice.*Peek::kWavetable)[1].SetupParameters(&none, 1);
  none = nullptr;
  (voice.*Peek::kBalance)[3].SetupParameters(&none, 1);
  none = nullptr;
  (voice.*Peek::kOscillator)[0].SetupParameters(&none, 1);
  for (int32_t note = 0; note < 2; ++note) {
    SCOPED_TRACE(note);
    voice.StartVoice(0, NoteC_c(67 + note, 80, 0), false, false);
    expectLookups();
    EXPECT_NE((voice.*Peek::kSpreadSwitch)[1][2], before[0]);
    EXPECT_NE((voice.*Peek::kBalancePan)[3], before[1]);
    EXPECT_NE((voice.*Peek::kSpreadSwitch)[0][0], before[2]);
  }
}

// A voice never bound keeps no shell: its generators have no streams or
// edge table, its note start does nothing, yet a layer still has a
// generator to name.
TEST(UnboundVoice, StaysUnboundAndSafe) {
  auto voice = std::make_unique<DravoTone_c>();
  DravoVoiceStores stores;
  voice->Attach(nullptr, nullptr, nullptr, 3, stores);
  EXPECT_EQ(voice->GetToneShell(), nullptr);
  EXPECT_EQ(voice->GetInstruments(), nullptr);
  auto* osc = static_cast<OscAnalog4_c*>(voice->GraphModule(52));
  EXPECT_EQ(osc->GetEdgeTable(), nullptr);
  EXPECT_EQ(osc->GetFrameTable(), nullptr);
  voice->StartVoice(0, NoteC_c(60, 100, 0), false, false);
  EXPECT_EQ(voice->GetInstrumentIndex(), -1);
  for (int32_t n = 0; n < 4; ++n) EXPECT_NE(voice->GetActiveGenerator(n), nullptr);
  EXPECT_EQ(voice->GraphModule(39), nullptr);
  EXPECT_EQ(voice->GraphModule(91), nullptr);
  EXPECT_EQ(voice->GraphModule(72), &static_cast<AdvLFO_c*>(voice->GraphModule(40))->GetLfo());
  EXPECT_EQ(voice->GraphModule(79), &static_cast<AdvLFO_c*>(voice->GraphModule(43))->GetFade());
}

}  // namespace
}  // namespace product_test
