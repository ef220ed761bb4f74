// Controllers in both directions as a host sees them: incoming controllers
// move their assigned parameters, NRPNs step programs and banks, and changes
// of assigned parameters come back to the host as control changes in send
// mode. Also the host's tempo, transport and bar position.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "shell/HostTransport.h"
#include "shell/InstrumentLink.h"
#include "shell/PresetFiles.h"
#include "shell/QueueCommand.h"
#include "shell/SynthParts.h"
#include "tests/shell/lock_holder.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

class ControllerTest : public MapFixture {
 protected:
  std::unique_ptr<MapSynth> MakeRouted() {
    auto synth = MakeMap();
    synth->Parts().Controllers().SetAssignments(&table_);
    Block(*synth, 32);  // feedback means nothing before the first block
    mapHost_.TakeEvents();
    return synth;
  }
  FakeAssignments table_;
};

TEST_F(ControllerTest, FeedbackSendsOneControlChangePerChangeOnlyInSendMode) {
  table_.slots = {{2, 20, 0, kCutoff}, {5, 21, 0, kCutoff}, {0, 22, 0, kReso}};
  auto synth = MakeRouted();
  // Receive only: nothing ever reaches the host.
  synth->setParameter(kCutoff, 0.5f);
  Block(*synth, 32);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
  // Switching to send mode sends every assignment once, at the next block.
  synth->setParameter(kCCMode, 1.0f);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
  Block(*synth, 32);
  std::vector<SentEvent> sent = mapHost_.TakeEvents();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].midi[0], 0xB2);
  EXPECT_EQ(sent[0].midi[1], 20);
  EXPECT_EQ(sent[0].midi[2], 64);  // 0.5 of 127, rounded
  EXPECT_EQ(sent[2].midi[0], 0xB0);
  EXPECT_EQ(sent[2].midi[1], 22);
  // Three changes before a block: one message per controller of the
  // parameter, with the last value, at the block's first frame.
  synth->setParameter(kCutoff, 0.1f);
  synth->setParameter(kCutoff, 0.9f);
  synth->setParameter(kCutoff, 1.0f);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
  Block(*synth, 32);
  sent = mapHost_.TakeEvents();
  ASSERT_EQ(sent.size(), 2u);
  for (const SentEvent& e : sent) {
    EXPECT_EQ(e.midi[2], 127);
    EXPECT_EQ(e.deltaFrames, 0);
  }
  EXPECT_EQ(sent[0].midi[0], 0xB2);
  EXPECT_EQ(sent[1].midi[0], 0xB5);
  EXPECT_EQ(sent[1].midi[1], 21);
  // Nothing changed: nothing sent.
  Block(*synth, 32);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
  // Back to receive only.
  synth->setParameter(kCCMode, 0.0f);
  synth->setParameter(kCutoff, 0.0f);
  Block(*synth, 32);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
}

TEST_F(ControllerTest, InvertedFeedbackAndHostsThatGetNoFullBurst) {
  table_.slots = {{0, 20, 0, kCutoff}};
  {
    auto synth = MakeRouted();
    synth->invertedIndex = kCutoff;
    synth->setParameter(kCCMode, 1.0f);
    Block(*synth, 32);
    // The full burst is never inverted.
    const std::vector<SentEvent> burst = mapHost_.TakeEvents();
    ASSERT_EQ(burst.size(), 1u);
    EXPECT_EQ(burst[0].midi[2], 64);
    synth->setParameter(kCutoff, 1.0f);
    Block(*synth, 32);
    const std::vector<SentEvent> sent = mapHost_.TakeEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].midi[2], 0);
  }
  host_.product = "Cakewalk";
  auto synth = MakeRouted();
  synth->setParameter(kCCMode, 1.0f);
  Block(*synth, 32);
  EXPECT_TRUE(mapHost_.TakeEvents().empty());
}

TEST_F(ControllerTest, AControllerMovesEveryAssignedParameterInTableOrder) {
  table_.slots = {
      {0, 20, 0, kMode}, {1, 20, 0, kLinked}, {0, 20, 0, kUnmapped}, {0, 20, 0, kCutoff}, {0, 20, 0, kReso}};
  auto synth = MakeRouted();
  synth->logChanges = true;
  Block(*synth, 32, {{0xB0, 20, 127}});
  // The unmapped assignment is skipped; the ones after it still move. The
  // other channel's assignment does not.
  std::vector<int32_t> order;
  for (const auto& [set, number] : synth->changes) order.push_back(number);
  EXPECT_EQ(order, (std::vector<int32_t>{ValuePart::kModeNumber, ValuePart::kCutoffNumber, ValuePart::kResoNumber,
                                         ValuePart::kResoCopyNumber}));
  EXPECT_FLOAT_EQ(synth->getParameter(kCutoff), 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kResoCopy), 1.0f);  // mirrored
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kLinkedNumber), 0);
}

TEST_F(ControllerTest, DataIncrementsStepByAUnitOrByFivePercentWhenFast) {
  struct Case {
    const char* what;
    uint8_t controller;
    float acceleration;
    int32_t start;
    int32_t expected;
  };
  // "Cutoff" spans 0..100: a unit is 1, five percent is 5.
  for (const Case& c : {Case{"slow up", 96, 0.0f, 50, 51}, Case{"slow down", 97, 0.0f, 50, 49},
                        Case{"fast up", 96, 1.0f, 50, 55}, Case{"fast down", 97, 1.0f, 50, 45},
                        Case{"at the top", 96, 1.0f, 98, 100}, Case{"at the bottom", 97, 0.0f, 0, 0}}) {
    SCOPED_TRACE(c.what);
    table_.slots = {{0, 1234, 0, kCutoff}};
    table_.dataKey = 1234;
    table_.acceleration = c.acceleration;
    auto synth = MakeRouted();
    synth->Values().SetInt(0, ValuePart::kCutoffNumber, c.start);
    Block(*synth, 32, {{0xB0, c.controller, 1}});
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), c.expected);
  }
}

// While another thread holds an instrument's parameter lock a controller
// change waits for the next block; a single-set module needs no lock.
TEST_F(ControllerTest, ABusyParameterLockDefersTheChangeToTheNextBlock) {
  table_.slots = {{0, 20, 0, kCutoff}, {0, 21, 0, kSingle}, {0, 1234, 0, kLinked}};
  table_.dataKey = 1234;
  auto synth = MakeRouted();
  {
    LockHolder holder(synth->InstrumentAt(0).GetRenderLockB());
    Block(*synth, 32, {{0xB0, 20, 127}, {0xB0, 21, 127}, {0xB0, 96, 1}, {0xB0, 96, 1}});
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 50);
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kLinkedNumber), 0);
    EXPECT_FLOAT_EQ(synth->getParameter(kSingle), 1.0f);
    Block(*synth, 32);  // still busy: still waiting
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 50);
  }
  Block(*synth, 32);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 100);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kLinkedNumber), 2);  // both steps
}

// The lock may come free in the middle of a block, after the waiting
// changes were tried and before the block's own controllers: a newer change
// of a value that still waits joins it instead of overtaking it, so the
// controller's last value is the one that stands.
TEST_F(ControllerTest, ANewerChangeJoinsTheWaitingOneWhenTheLockComesFreeInTheBlock) {
  table_.slots = {{0, 20, 0, kReso}};
  auto synth = MakeRouted();
  auto holder = std::make_unique<LockHolder>(synth->InstrumentAt(0).GetRenderLockB());
  Block(*synth, 32, {{0xB0, 20, 64}});
  EXPECT_FLOAT_EQ(synth->getParameter(kReso), 0.0f);
  // The block asks the host for the time after its retries: the lock is
  // given back there.
  mapHost_.onTime = [&holder] { holder.reset(); };
  Block(*synth, 32, {{0xB0, 20, 127}});
  mapHost_.onTime = nullptr;
  Block(*synth, 32);
  EXPECT_FLOAT_EQ(synth->getParameter(kReso), 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kResoCopy), 1.0f);
}

TEST_F(ControllerTest, NrpnStepsTheEditInstrumentsProgramAndBank) {
  struct Case {
    int32_t number;
    uint8_t data;
    char code;  // 0: nothing
    int16_t value;
  };
  for (const Case& c :
       {Case{1025, 63, 0, 0}, Case{1025, 64, IdleQueueCommand::kMidiProgram, 4},
        Case{1024, 127, IdleQueueCommand::kMidiProgram, 2}, Case{1027, 64, IdleQueueCommand::kMidiBank, 8},
        Case{1026, 64, IdleQueueCommand::kMidiBank, 6}, Case{1028, 127, 0, 0}}) {
    SCOPED_TRACE(c.number);
    auto synth = MakeRouted();
    synth->Parts().SideEffects().SelectEditInstrument(1);
    synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kProgram, 3);
    synth->Parts().Presets().SetCurrentBank(7);
    Block(*synth, 32,
          {{0xB0, 99, static_cast<uint8_t>(c.number >> 7)},
           {0xB0, 98, static_cast<uint8_t>(c.number & 0x7F)},
           {0xB0, 6, c.data}});
    synth->fxIdle();
    if (c.code == 0) {
      EXPECT_TRUE(synth->programRecords.empty());
      continue;
    }
    ASSERT_EQ(synth->programRecords.size(), 1u);
    EXPECT_EQ(synth->programRecords[0].code, c.code);
    EXPECT_EQ(synth->programRecords[0].a, 1);
    EXPECT_EQ(synth->programRecords[0].b, c.value);
  }
}

TEST_F(ControllerTest, LearningTakesTheControllerAndTheClickedControl) {
  table_.slots = {{0, 20, 0, kCutoff}};
  auto synth = MakeRouted();
  synth->Parts().SideEffects().ParameterClicked(kReso);
  Block(*synth, 32, {{0xB3, 7, 10}});
  EXPECT_TRUE(table_.learnTargets.empty());
  EXPECT_EQ(table_.learnedMessages, 0);
  table_.learning = true;
  synth->Parts().SideEffects().SelectEditInstrument(1);
  synth->Parts().SideEffects().ParameterClicked(kReso);
  synth->Parts().SideEffects().ParameterClicked(kIns0Gain);
  synth->Parts().SideEffects().ParameterClicked(kLearnExcluded);
  synth->Parts().SideEffects().ParameterClicked(kTotal);
  synth->Parts().SideEffects().ParameterClicked(-1);
  EXPECT_EQ(table_.learnTargets, (std::vector<std::pair<int32_t, int32_t>>{{1, kReso}, {0, kIns0Gain}}));
  Block(*synth, 32, {{0xB3, 7, 10}});
  EXPECT_EQ(table_.learnedMessages, 1);
  // Only the first instrument feeds the controller side.
  synth->InstrumentAt(1).QueueMidiEvent(0, std::array<uint8_t, 3>{0xB0, 7, 1}.data());
  Block(*synth, 32);
  EXPECT_EQ(table_.learnedMessages, 1);
}

// A system reset (to the first instrument only) ends the notes of every
// instrument, those the sustain pedal holds included.
TEST_F(ControllerTest, ASystemResetEndsEveryNote) {
  auto synth = MakeRouted();
  Block(*synth, 32, {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}});
  ASSERT_EQ(synth->InstrumentAt(0).GetHeldNoteOffCount(), 1);
  ASSERT_EQ(synth->InstrumentAt(1).GetHeldNoteOffCount(), 1);
  EXPECT_EQ(synth->Parts().Controllers().HandleSystemMessage(0xF8), 0xF8);
  EXPECT_EQ(synth->InstrumentAt(0).GetHeldNoteOffCount(), 1);
  Block(*synth, 32, {{0xFF, 0, 0}});
  EXPECT_EQ(synth->InstrumentAt(0).GetHeldNoteOffCount(), 0);
  EXPECT_EQ(synth->InstrumentAt(1).GetHeldNoteOffCount(), 0);
  EXPECT_FALSE(synth->InstrumentAt(0).IsSustainDown(0));
  EXPECT_EQ(synth->Parts().Controllers().HandleSystemMessage(0xFF), 0);
}

TEST_F(ControllerTest, TheHostsTempoAndTransportAreFollowedEveryBlock) {
  auto synth = MakeMap();
  mapHost_.giveTime = true;
  mapHost_.time.flags = kVstTempoValid;
  mapHost_.time.tempo = 0.5;  // not a tempo anyone plays
  Block(*synth, 32);
  EXPECT_EQ(synth->Parts().Transport().Tempo(), -1.0);
  mapHost_.time.tempo = 140.0;
  Block(*synth, 32);
  Block(*synth, 32);
  EXPECT_EQ(synth->Parts().Transport().Tempo(), 140.0);
  EXPECT_EQ(synth->tempos, (std::vector<double>{140.0}));  // once per change
  // A tempo without its valid flag is not read.
  mapHost_.time.flags = 0;
  mapHost_.time.tempo = 90.0;
  Block(*synth, 32);
  EXPECT_EQ(synth->Parts().Transport().Tempo(), 140.0);
  mapHost_.time.flags = kVstTransportPlaying;
  Block(*synth, 32);
  Block(*synth, 32);
  EXPECT_EQ(synth->transportStarts.load(), 1);
  mapHost_.time.flags = 0;
  Block(*synth, 32);
  EXPECT_EQ(synth->transportStops.load(), 1);
  // Asked with tempo valid and transport playing.
  EXPECT_EQ(mapHost_.timeFilters.front(), kVstTempoValid | kVstTransportPlaying);
}

struct BarCase {
  const char* name;
  int32_t flags;
  double tempo;
  int32_t numerator;
  int32_t denominator;
  double ppq;
  int32_t length;
  int32_t position;
  bool playing;
};

class BarPositionTest : public MapFixture, public ::testing::WithParamInterface<BarCase> {};

// At 48000 Hz. A bar is numerator x 4 / denominator quarter notes; the
// position counts from the last bar start.
TEST_P(BarPositionTest, LengthAndPositionInFrames) {
  const BarCase& c = GetParam();
  auto synth = MakeMap(false);
  synth->setSampleRate(48000.0f);
  mapHost_.giveTime = c.flags >= 0;
  mapHost_.time.flags = c.flags < 0 ? 0 : c.flags;
  mapHost_.time.tempo = c.tempo;
  mapHost_.time.timeSigNumerator = c.numerator;
  mapHost_.time.timeSigDenominator = c.denominator;
  mapHost_.time.ppqPos = c.ppq;
  int32_t length = -1;
  int32_t position = -1;
  EXPECT_EQ(synth->Parts().Link().GetBarPosition(&length, &position), c.playing);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(position, c.position);
  EXPECT_EQ(mapHost_.timeFilters.back(), kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
}

constexpr int32_t kAll = kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, BarPositionTest,
    ::testing::Values(
        // 6/8: three quarter notes of 0.5 s; 4.5 quarters in is 1.5 into the second bar.
        BarCase{"SixEight", kAll, 120.0, 6, 8, 4.5, 72000, 36000, true},
        BarCase{"FourFour", kAll, 120.0, 4, 4, 5.0, 96000, 24000, true},
        BarCase{"SevenEightAt90", kAll, 90.0, 7, 8, 3.25, 112000, 104000, true},
        BarCase{"SignatureNotValidReadsFourFour", kAll & ~kVstTimeSigValid, 120.0, 3, 4, 5.0, 96000, 24000, true},
        BarCase{"ZeroNumeratorReadsFourFour", kAll, 120.0, 0, 8, 5.0, 96000, 24000, true},
        BarCase{"NegativeDenominatorReadsFourFour", kAll, 120.0, 3, -4, 5.0, 96000, 24000, true},
        BarCase{"NegativePositionWraps", kAll, 120.0, 4, 4, -1.0, 96000, 72000, true},
        BarCase{"StoppedHasNoPosition", kAll & ~kVstTransportPlaying, 120.0, 4, 4, 5.0, 96000, 0, false},
        BarCase{"PositionNotValid", kAll & ~kVstPpqPosValid, 120.0, 4, 4, 5.0, 96000, 0, true},
        BarCase{"PositionNotANumber", kAll, 120.0, 4, 4, kNaN, 96000, 0, true},
        // Without a valid tempo: two seconds and no position.
        BarCase{"TempoNotValid", kAll & ~kVstTempoValid, 120.0, 4, 4, 5.0, 96000, 0, false},
        BarCase{"TempoZero", kAll, 0.0, 4, 4, 5.0, 96000, 0, false},
        BarCase{"NoTimeInformation", -1, 120.0, 4, 4, 5.0, 96000, 0, false}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace map_test
