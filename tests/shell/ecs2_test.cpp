// Controller assignments and learning: the mappings in both directions, the
// table's slot rules, NRPN decoding, acceleration, storage and the modes;
// learning driven as a host and a user would (a control clicked, a
// controller moved through processEvents).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageSink.h"
#include "shell/ECS2.h"
#include "shell/ParameterValueCore.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"
#include "tests/shell/synth_support.h"

namespace {

using Binding = ControllerAssignments_i::Binding;
using Match = ControllerAssignments_i::Match;

// The arguments of AssignController in call order.
struct Bind {
  int32_t channel;
  int32_t key;
  int32_t instrument;
  int32_t mapIndex;
};

class FakeOwner : public ECS2Owner_i {
 public:
  int32_t GetAssignableIndices() override { return indices; }
  int32_t GetAssignableInstruments() override { return instruments; }
  void SetDefaultControllerAssignments() override {
    for (const Bind& b : defaults) table->AssignController(b.channel, b.key, b.instrument, b.mapIndex, true);
  }
  void RunControllerFileCommand(bool load) override { (load ? loads : saves) += 1; }

  ECS2_c* table = nullptr;
  int32_t indices = 100;
  int32_t instruments = 2;
  std::vector<Bind> defaults;
  int loads = 0;
  int saves = 0;
};

// Records each question as "caption|text"; note that AskYesNo gets the text first and the caption
// second. Every question gets the same answer.
class AnsweringSink : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char*) override { return 1; }
  bool AskYesNo(const char* text, const char* caption) override {
    questions.push_back(std::string(caption) + "|" + text);
    return answer;
  }
  bool answer = false;
  std::vector<std::string> questions;
};

// The clock the acceleration test installs; it sets the time by hand and reads the steps as
// milliseconds.
std::atomic<uint32_t> gNow{1000};
uint32_t TestClock() {
  return gNow.load();
}

// TearDown puts the message sink back and clears the clock source, so a test that installs
// TestClock leaves no clock behind.
class Ecs2Test : public synth_test::SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    previousSink_ = platform::SetMessageSink(&sink_);
    table_ = Make(&owner_);
  }
  void TearDown() override {
    platform::SetMessageSink(previousSink_);
    platform::SetClockSource(nullptr);
    SynthFixture::TearDown();
  }
  // Gives the owner its back pointer to the table before the table sets up its parameters; the set
  // pointer is local and not kept.
  static std::unique_ptr<ECS2_c> Make(FakeOwner* owner) {
    auto table = std::make_unique<ECS2_c>(owner, "Test");
    owner->table = table.get();
    ParaSet_c* set = nullptr;
    table->SetupGlobalParameters(&set);
    return table;
  }
  // Sets a slot's ranges: parameters as normalised fractions, controllers as
  // the lowest and the real highest value.
  void Ranges(int32_t slot, float minPar, float maxPar, int32_t minCC, int32_t maxCC) {
    // Reads the slot as it stands and overwrites only the ranges and the mode, so the channel, key
    // and target are kept; mode 1 is the one the other written slots here use.
    CCAss_c r;
    ASSERT_TRUE(table_->ReadAssignment(slot, &r));
    r.minParameter = minPar;
    r.maxParameter = maxPar;
    r.minCC = minCC;
    r.maxCC = maxCC;
    r.mode = 1;
    table_->WriteAssignment(slot, r);
  }
  // Learning is switched through the kOnOff parameter, the way the user interface does it.
  void Learning(bool on) { table_->SetInt(0, ECS2_c::kOnOff, on ? 1 : 0); }

  FakeOwner owner_;
  AnsweringSink sink_;
  platform::MessageSink* previousSink_ = nullptr;
  std::unique_ptr<ECS2_c> table_;
};

struct MappingCase {
  const char* name;
  float minPar, maxPar;
  int32_t minCC, maxCC;
  int32_t cc;
  // The parameter the controller value should give; the way back must give the controller value
  // held to the slot's range.
  float parameter;  // what the controller value gives
};

class Ecs2MappingTest : public Ecs2Test, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(Ecs2MappingTest, ControllerValueLandsOnParameterAndBack) {
  const MappingCase& c = GetParam();
  Ranges(0, c.minPar, c.maxPar, c.minCC, c.maxCC);
  EXPECT_NEAR(table_->ControllerToParameter(0, c.cc), c.parameter, 0.002f);
  // Out-of-range values come back clamped: in AboveHighestClamps, 120 with a highest value of 100
  // returns 100.
  EXPECT_EQ(table_->ParameterToController(0, c.parameter), std::clamp(c.cc, c.minCC, c.maxCC));
}

INSTANTIATE_TEST_SUITE_P(Ranges, Ecs2MappingTest,
                         ::testing::Values(MappingCase{"DefaultLowest", 0.0f, 1.0f, 0, 127, 0, 0.0f},
                                           MappingCase{"DefaultMiddle", 0.0f, 1.0f, 0, 127, 64, 0.5f},
                                           MappingCase{"DefaultHighest", 0.0f, 1.0f, 0, 127, 127, 1.0f},
                                           // "Max CC" stored as 27: the highest controller value is 100.
                                           MappingCase{"HighestCut", 0.0f, 1.0f, 0, 100, 100, 1.0f},
                                           MappingCase{"AboveHighestClamps", 0.0f, 1.0f, 0, 100, 120, 1.0f},
                                           // 10..127 holds 118 values: its middle is 10 + 59.
                                           MappingCase{"RaisedLowestMiddle", 0.0f, 1.0f, 10, 127, 69, 0.5f},
                                           MappingCase{"RaisedLowestBottom", 0.0f, 1.0f, 10, 127, 10, 0.0f},
                                           MappingCase{"ParameterRangeMiddle", 0.2f, 0.6f, 0, 127, 64, 0.4f},
                                           MappingCase{"ParameterRangeTop", 0.2f, 0.6f, 0, 127, 127, 0.6f},
                                           MappingCase{"OddRangeMiddle", 0.0f, 1.0f, 0, 126, 63, 0.5f}),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                           // Each case's name becomes the suffix of its test name.
                           return std::string(info.param.name);
                         });

// Every controller value of a range comes back as itself (within one step)
// after a trip to the parameter and back, whatever part of the parameter
// range the slot covers.
TEST_F(Ecs2Test, ControllerRoundTripKeepsEveryValue) {
  // Full, narrow and offset parameter ranges, together with narrowed controller ranges.
  const struct {
    float minPar, maxPar;
    int32_t minCC, maxCC;
  } ranges[] = {{0.0f, 1.0f, 0, 127}, {0.0f, 0.2f, 0, 127},  {0.6f, 1.0f, 0, 127},
                {0.3f, 0.5f, 20, 90}, {0.0f, 1.0f, 33, 127}, {0.1f, 0.9f, 0, 64}};
  for (const auto& r : ranges) {
    Ranges(0, r.minPar, r.maxPar, r.minCC, r.maxCC);
    for (int32_t v = r.minCC; v <= r.maxCC; ++v) {
      // A controller value goes to the parameter and back; rounding may move it by one step, never
      // more.
      const int32_t back = table_->ParameterToController(0, table_->ControllerToParameter(0, v));
      EXPECT_LE(std::abs(back - v), 1) << "range " << r.minPar << ".." << r.maxPar << " cc " << r.minCC << ".."
                                       << r.maxCC << " value " << v;
    }
  }
}

TEST_F(Ecs2Test, ReversedControllerRangeStaysWithinBounds) {
  // Lowest 100, highest 20: a reversed controller range.
  Ranges(0, 0.0f, 1.0f, 100, 20);
  for (int32_t v : {0, 20, 60, 100, 127}) {
    const float p = table_->ControllerToParameter(0, v);
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
    const int32_t back = table_->ParameterToController(0, p);
    // Results stay between the smaller and the larger end, whatever the controller value.
    EXPECT_GE(back, 20);
    EXPECT_LE(back, 100);
  }
  // NaN goes to 20, the lower end.
  EXPECT_EQ(table_->ParameterToController(0, std::nanf("")), 20);
}

TEST_F(Ecs2Test, AssigningReplacesTheControlsBindingAndFillsFreeSlots) {
  Learning(true);
  EXPECT_EQ(table_->AssignController(2, 7, 0, 10, false), 0);
  // The same control with another controller: the same slot, new key.
  EXPECT_EQ(table_->AssignController(2, 9, 0, 10, false), 0);
  Binding b;
  ASSERT_TRUE(table_->GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.key, 9);
  EXPECT_EQ(table_->UsedSlots(), 1);
  // Another instrument's control is another binding.
  EXPECT_EQ(table_->AssignController(2, 9, 1, 10, false), 1);
  // A binding of the target behind free slots (as a file may hold it) is found.
  CCAss_c far;
  far.ccIndex = 30;
  far.editIndex = 20;
  far.instrument = 0;
  far.mode = 1;
  table_->WriteAssignment(40, far);
  // The search for the target's binding covers every slot, so slot 40 is reused instead of the
  // first free slot.
  EXPECT_EQ(table_->AssignController(0, 31, 0, 20, false), 40);
  EXPECT_EQ(table_->UsedSlots(), 3);
}

TEST_F(Ecs2Test, AddedBindingsNeverPileUpAndAFullTableRefuses) {
  // Adding the same binding three times keeps returning slot 0, with no duplicate.
  for (int round = 0; round < 3; ++round) EXPECT_EQ(table_->AssignController(0, 20, 0, 4, true), 0);
  EXPECT_EQ(table_->UsedSlots(), 1);
  // Raised so that targets 101 onward stay within the owner's bounds.
  owner_.indices = 1000;
  // Each new target fills the next slot, up to the last one.
  for (int32_t k = 1; k < ECS2_c::kSlots; ++k) EXPECT_EQ(table_->AssignController(0, 1, 0, 100 + k, true), k);
  // A full table refuses with kSlots, when adding and when replacing alike.
  EXPECT_EQ(table_->AssignController(0, 1, 0, 999, true), ECS2_c::kSlots);
  EXPECT_EQ(table_->AssignController(0, 1, 0, 999, false), ECS2_c::kSlots);
  EXPECT_EQ(table_->UsedSlots(), ECS2_c::kSlots);
}

TEST_F(Ecs2Test, AssignmentsOutsideTheOwnersBoundsAreRefused) {
  // Channels 16 and -1, keys 16384 and -1, instrument 2 (the owner has 2), map indices 100 (the
  // owner has 100) and -3: each one past a bound.
  const Bind bad[] = {{16, 1, 0, 1}, {-1, 1, 0, 1},  {0, 16384, 0, 1}, {0, -1, 0, 1},
                      {0, 1, 2, 1},  {0, 1, 0, 100}, {0, 1, 0, -3}};
  // Each refusal returns 128, the same value the full table returns.
  for (const Bind& b : bad) EXPECT_EQ(table_->AssignController(b.channel, b.key, b.instrument, b.mapIndex, true), 128);
  EXPECT_EQ(table_->UsedSlots(), 0);
}

TEST_F(Ecs2Test, RemovingATargetKeepsTheOthersPacked) {
  Learning(true);
  // Two bindings for instrument 0, index 5; one for index 6; one for instrument 1, index 5.
  table_->AssignController(0, 1, 0, 5, true);
  table_->AssignController(0, 2, 0, 6, true);
  table_->AssignController(0, 3, 0, 5, true);
  table_->AssignController(0, 4, 1, 5, true);
  // Only instrument 0's index 5 goes; the two left move down into slots 0 and 1.
  table_->RemoveAssignment(0, 5);
  Binding b;
  ASSERT_TRUE(table_->GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.mapIndex, 6);
  ASSERT_TRUE(table_->GetAssignmentInfo(1, &b));
  EXPECT_EQ(b.instrument, 1);
  EXPECT_FALSE(table_->GetAssignmentInfo(2, &b));
  // Learning off: removal does nothing.
  Learning(false);
  // Learning is off, so this removal must leave both slots.
  table_->RemoveAssignment(0, 6);
  EXPECT_EQ(table_->UsedSlots(), 2);
}

// The audio thread's feedback search keeps a list of the used slots'
// targets between writes: each change of the table must reach it, as it
// reaches the search of any other thread.
TEST_F(Ecs2Test, FeedbackSearchOnTheAudioThreadFollowsEveryTableChange) {
  Learning(true);
  // Asks for the n-th feedback binding until none is left and collects the keys in order.
  const auto keys = [this](int32_t instrument, int32_t mapIndex) {
    std::vector<int32_t> found;
    Binding b;
    for (int32_t n = 0; table_->FindFeedbackAssignment(instrument, mapIndex, n, &b); ++n) found.push_back(b.key);
    return found;
  };
  const auto onAudio = [&](int32_t instrument, int32_t mapIndex) {
    // Within this scope the search runs as the audio thread.
    platform::AudioThreadScope audio;
    return keys(instrument, mapIndex);
  };
  // Writes slot 40 directly, behind the free slots, as a loaded file may.
  const auto far = [this](int32_t key, int32_t instrument, int32_t editIndex) {
    CCAss_c r;
    r.ccIndex = key;
    r.editIndex = editIndex;
    r.instrument = instrument;
    r.mode = 1;
    table_->WriteAssignment(40, r);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int32_t instrument;
    int32_t mapIndex;
    std::vector<int32_t> keys;
  };
  // A negative editIndex marks an inverted target: -20 is found under map index 20.
  const Step steps[] = {
      {"empty", [] {}, 0, 5, {}},
      {"assigned", [&] { table_->AssignController(0, 1, 0, 5, true); }, 0, 5, {1}},
      {"a second controller", [&] { table_->AssignController(0, 3, 0, 5, true); }, 0, 5, {1, 3}},
      {"another control", [&] { table_->AssignController(0, 4, 0, 6, true); }, 0, 5, {1, 3}},
      {"removed", [&] { table_->RemoveAssignment(0, 5); }, 0, 5, {}},
      {"the other stays", [] {}, 0, 6, {4}},
      {"behind free slots, inverted", [&] { far(30, 0, -20); }, 0, 20, {30}},
      {"moved to the other instrument", [&] { far(30, 1, -20); }, 0, 20, {}},
      {"found there", [] {}, 1, 20, {30}},
      {"its key changed", [&] { far(31, 1, -20); }, 1, 20, {31}},
      {"all cleared", [&] { table_->ClearAll(); }, 0, 6, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The list as it stood is made before the change.
    onAudio(step.instrument, step.mapIndex);
    step.change();
    EXPECT_EQ(onAudio(step.instrument, step.mapIndex), step.keys);
    // The same answer must come from a search that is not on the audio thread.
    EXPECT_EQ(keys(step.instrument, step.mapIndex), step.keys);
  }
}

TEST_F(Ecs2Test, NrpnNumberThenDataIncrementMatchesTheNumber) {
  // Key 1 * 128 + 5 = 133 stands for NRPN number 1, 5 (high part 1, low part 5).
  table_->AssignController(0, 1 * 128 + 5, 0, 12, true);
  Match m;
  int32_t position = -1;
  // The number bytes on controllers 99 and 98 only select the number and match nothing.
  EXPECT_FALSE(table_->NextMatchingAssignment(0, 99, 1, &position, &m));
  EXPECT_FALSE(table_->NextMatchingAssignment(0, 98, 5, &position, &m));
  // Data increment on controller 96 matches slot 0 as an increment; position reports the slot.
  ASSERT_TRUE(table_->NextMatchingAssignment(0, 96, 1, &position, &m));
  EXPECT_EQ(m.kind, ECS2_c::kIncrement);
  EXPECT_EQ(m.mapIndex, 12);
  EXPECT_EQ(position, 0);
  // Reset to -1 so the next search starts again from the first slot.
  position = -1;
  ASSERT_TRUE(table_->NextMatchingAssignment(0, 97, 1, &position, &m));
  // Controller 97 decrements.
  EXPECT_EQ(m.kind, ECS2_c::kDecrement);
  // Another channel matches nothing.
  position = -1;
  EXPECT_FALSE(table_->NextMatchingAssignment(1, 96, 1, &position, &m));
}

TEST_F(Ecs2Test, RelativeModesMatchLikeNormal) {
  table_->AssignController(3, 74, 1, 8, true);
  CCAss_c r;
  table_->ReadAssignment(0, &r);
  // A negative target marks it as inverted.
  r.editIndex = -8;  // inverted target
  // Modes 1 to 4 all match as a plain controller on the positive index, with the inverted flag
  // set.
  for (int32_t mode = 1; mode <= 4; ++mode) {
    r.mode = mode;
    table_->WriteAssignment(0, r);
    Match m;
    int32_t position = -1;
    ASSERT_TRUE(table_->NextMatchingAssignment(3, 74, 10, &position, &m)) << mode;
    EXPECT_EQ(m.kind, ECS2_c::kPlain);
    EXPECT_EQ(m.mapIndex, 8);
    EXPECT_EQ(m.instrument, 1);
    EXPECT_TRUE(m.inverted);
  }
}

TEST_F(Ecs2Test, DataStepsAccelerateOnlyWhenQuickOnOneTarget) {
  // From here the table reads TestClock; TearDown removes it again.
  platform::SetClockSource(&TestClock);
  gNow.store(5000);
  // The first step has nothing before it: no acceleration.
  EXPECT_FLOAT_EQ(table_->UpdateAcceleration(0, 3, ECS2_c::kIncrement), 0.0f);
  gNow.store(5025);
  // 25 ms later, same target and direction: full acceleration.
  EXPECT_NEAR(table_->UpdateAcceleration(0, 3, ECS2_c::kIncrement), 1.0f, 1e-4f);
  gNow.store(5525);
  // 500 ms later, in the other direction: none.
  EXPECT_FLOAT_EQ(table_->UpdateAcceleration(0, 3, ECS2_c::kDecrement), 0.0f);
  gNow.store(5575);  // 50 ms: part speed
  const float half = table_->UpdateAcceleration(0, 3, ECS2_c::kDecrement);
  EXPECT_GT(half, 0.0f);
  EXPECT_LT(half, 1.0f);
  // Another map index starts again from zero, and a plain match never accelerates.
  gNow.store(5580);
  EXPECT_FLOAT_EQ(table_->UpdateAcceleration(0, 4, ECS2_c::kIncrement), 0.0f);
  EXPECT_FLOAT_EQ(table_->UpdateAcceleration(0, 4, ECS2_c::kPlain), 0.0f);
}

TEST_F(Ecs2Test, TableSurvivesTheSettingsStoreAndOutOfBoundsSlotsAreDropped) {
  FakeOwner wide;
  wide.indices = 5000;
  wide.instruments = 8;
  // A writer with wider bounds can store bindings that table_'s owner (2 instruments, 100 indices)
  // rejects.
  auto writer = Make(&wide);
  writer->AssignController(0, 7, 0, 10, true);
  writer->AssignController(1, 8, 6, 11, true);    // instrument 6: beyond 2
  writer->AssignController(2, 9, 1, 4000, true);  // map index beyond 100
  writer->AssignController(3, 200, 1, 12, true);
  ASSERT_TRUE(writer->SaveToRegistry());

  // Loading drops the two out-of-bounds bindings and packs the rest into slots 0 and 1; key 200 is
  // kept.
  EXPECT_TRUE(table_->LoadFromRegistry());
  EXPECT_EQ(table_->UsedSlots(), 2);
  Binding b;
  ASSERT_TRUE(table_->GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.key, 7);
  ASSERT_TRUE(table_->GetAssignmentInfo(1, &b));
  EXPECT_EQ(b.key, 200);
  EXPECT_EQ(b.channel, 3);
}

// Resume: the factory bindings stand until a table has been stored, which
// then replaces them whole.
TEST_F(Ecs2Test, ReloadKeepsTheFactoryBindingsUntilATableIsStored) {
  owner_.defaults = {{0, 20, 0, 4}, {1, 28, 1, 5}};
  // Nothing stored yet, so reload gives the owner's factory bindings and leaves learning off.
  table_->Reload();
  ASSERT_EQ(table_->UsedSlots(), 2);
  Binding b;
  ASSERT_TRUE(table_->GetAssignmentInfo(1, &b));
  EXPECT_EQ(b.key, 28);
  EXPECT_FALSE(table_->IsLearning());

  FakeOwner other;
  auto writer = Make(&other);
  writer->AssignController(3, 70, 1, 9, true);
  ASSERT_TRUE(writer->SaveToRegistry());
  // Now a table is stored, and it replaces the factory bindings whole.
  table_->Reload();
  ASSERT_EQ(table_->UsedSlots(), 1);
  ASSERT_TRUE(table_->GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.channel, 3);
  EXPECT_EQ(b.key, 70);
}

TEST_F(Ecs2Test, LearningOffStoresAndOnReadsTheStoredTable) {
  Learning(true);
  table_->AssignController(4, 21, 1, 30, false);
  // Turning learning off stores the table.
  Learning(false);
  FakeOwner other;
  auto reader = Make(&other);
  // Turning learning on makes another table read the stored one.
  reader->SetInt(0, ECS2_c::kOnOff, 1);
  EXPECT_TRUE(reader->IsLearning());
  Binding b;
  ASSERT_TRUE(reader->GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.channel, 4);
  EXPECT_EQ(b.key, 21);
  EXPECT_EQ(b.instrument, 1);
  EXPECT_EQ(b.mapIndex, 30);
}

TEST_F(Ecs2Test, ModesAskFirstAndRestoreTheFactoryBindings) {
  owner_.defaults = {{0, 20, 0, 4}, {0, 28, 0, 5}};
  owner_.SetDefaultControllerAssignments();
  table_->AssignController(5, 60, 1, 40, true);

  sink_.answer = false;
  // Answered no: nothing is cleared, one question is asked, and the mode falls back to off.
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeClearAll);
  EXPECT_EQ(table_->UsedSlots(), 3);
  EXPECT_EQ(table_->GetInt(0, ECS2_c::kMode), ECS2_c::kModeOff);
  ASSERT_EQ(sink_.questions.size(), 1u);
  EXPECT_EQ(sink_.questions[0], "Clear ECS|Do you want to clear all Controller Assigments of this instrument?");

  sink_.answer = true;
  // Answered yes: the table becomes the two factory bindings, with the binding on channel 5 gone.
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeRestoreFactory);
  EXPECT_EQ(sink_.questions.back(), "Restore Factory ECS|Do you want to restore the ECS factory settings?");
  ASSERT_EQ(table_->UsedSlots(), 2);
  Binding b;
  ASSERT_TRUE(table_->GetAssignmentInfo(1, &b));
  EXPECT_EQ(b.key, 28);
  EXPECT_EQ(b.mapIndex, 5);

  // The answer is still yes, so this clear goes through and is stored.
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeClearAll);
  EXPECT_EQ(table_->UsedSlots(), 0);
  // The cleared table is what the store now holds.
  FakeOwner other;
  auto reader = Make(&other);
  // Given a binding of its own first, so loading zero slots shows the stored table was empty.
  reader->AssignController(0, 1, 0, 1, true);
  EXPECT_TRUE(reader->LoadFromRegistry());
  EXPECT_EQ(reader->UsedSlots(), 0);

  // Save and load go to the owner's file command once each, and learning stays off.
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeSave);
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeLoad);
  EXPECT_EQ(owner_.saves, 1);
  EXPECT_EQ(owner_.loads, 1);
  EXPECT_FALSE(table_->IsLearning());
}

TEST_F(Ecs2Test, ClearModeRemovesTheClickedControlsBindings) {
  Learning(true);
  table_->AssignController(0, 1, 0, 5, true);
  table_->AssignController(0, 2, 0, 6, true);
  // In clear mode, a clicked control loses its bindings instead of becoming a learn target.
  table_->SetInt(0, ECS2_c::kMode, ECS2_c::kModeClear);
  EXPECT_TRUE(table_->IsClearMode());
  table_->SetLearnTarget(0, 5);
  EXPECT_EQ(table_->UsedSlots(), 1);
  // No learn target remains after the clear.
  EXPECT_EQ(table_->GetLearnIndex(), -1);
}

// --- Learning through the plug-in, as a user does it ------------------------

class LearnTest : public map_test::MapFixture {};

TEST_F(LearnTest, MovedControllerIsLearntThenMovesTheParameter) {
  auto synth = MakeMap();
  ECS2_c& table = synth->Parts().GetControllerTable();
  // Learning on, then the cutoff control is clicked as its target.
  table.SetInt(0, ECS2_c::kOnOff, 1);
  synth->Parts().SideEffects().ParameterClicked(map_test::kCutoff);
  // Controller 7 on channel 2 (status 0xB2) within one block binds to cutoff.
  Block(*synth, 64, {{0xB2, 7, 10}});
  ControllerAssignments_i::Binding b;
  ASSERT_TRUE(table.GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.channel, 2);
  EXPECT_EQ(b.key, 7);
  EXPECT_EQ(b.mapIndex, map_test::kCutoff);
  // Slot 0's mode, read through the parameter interface, is 1 for the learnt slot.
  EXPECT_EQ(table.GetInt(0, ECS2_c::kGlobals + ECS2_c::kSlotMode), 1);
  // The target is used up: moving the controller again binds nothing new.
  Block(*synth, 64, {{0xB2, 7, 127}});
  EXPECT_EQ(table.UsedSlots(), 1);
  // 127 drives the bound parameter to its top, and 0 to its bottom.
  EXPECT_NEAR(synth->Parts().ValueCore().GetParameterValue(map_test::kCutoff), 1.0f, 0.01f);
  Block(*synth, 64, {{0xB2, 7, 0}});
  EXPECT_NEAR(synth->Parts().ValueCore().GetParameterValue(map_test::kCutoff), 0.0f, 0.01f);
  // Excluded controls are never learnt.
  synth->Parts().SideEffects().ParameterClicked(map_test::kLearnExcluded);
  // A controller moved while an excluded control is the target binds nothing.
  Block(*synth, 64, {{0xB0, 9, 5}});
  EXPECT_EQ(table.UsedSlots(), 1);

  // Learning off stores the table; a new instance has it after resume.
  table.SetInt(0, ECS2_c::kOnOff, 0);
  // The first instance goes before the second is made, so the second can only have the binding
  // from the stored table.
  synth.reset();
  auto again = MakeMap();
  ASSERT_TRUE(again->Parts().GetControllerTable().GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.key, 7);
  Block(*again, 64, {{0xB2, 7, 127}});
  EXPECT_NEAR(again->Parts().ValueCore().GetParameterValue(map_test::kCutoff), 1.0f, 0.01f);
}

}  // namespace
