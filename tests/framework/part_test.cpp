// Modules: broadcasts through the tree, note start, timing and note-value
// conversions, parameter forwarding with its notifications, and the guards on
// indices a caller may get wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/NoteValue.h"
#include "framework/Part.h"

namespace {

// Every hook call, in order, across all parts of a test.
std::vector<std::string>* gLog = nullptr;
// Records only while a PartTest fixture has pointed gLog at its vector; otherwise the call does
// nothing.
void Log(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

// Three parameters (Version, an off/on Switch at index 1, and Level defaulting to 50). Each hook
// logs "<name>.<event>", so the log shows the order in which a tree is visited.
class TestPart : public Part_c {
 public:
  explicit TestPart(std::string name = "p") : name_(std::move(name)) {}

  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TS01"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    // Definitions follow only when AdoptParameterSet returns true.
    if (!AdoptParameterSet(shared, sets, 3)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[1].DefineOffOn("Switch", 1);
    p[2].DefineNumeric("Level", "%", 0.0f, 0, 100, 0, 50, 0);
    paraSet_->CopyFirstSetToAll();
  }
  void ClearState() override { Log(name_ + ".ClearState"); }
  // SetSampleRate and SetTempo show up here as reason 3 in the logs.
  void Recalculate(int32_t reason, int32_t /*set*/, int32_t /*index*/) override {
    Log(name_ + ".Recalculate" + std::to_string(reason));
  }
  // Logs before the base call, whereas NoteOff, FastRelease and Resume log after theirs.
  void StartNote(int32_t set, Note_c note, bool flag) override {
    Log(name_ + ".StartNote");
    Part_c::StartNote(set, note, flag);
  }
  void NoteOff(int32_t set, Note_c note) override {
    Part_c::NoteOff(set, note);
    Log(name_ + ".NoteOff");
  }
  void FastRelease() override {
    Part_c::FastRelease();
    Log(name_ + ".FastRelease");
  }
  void Resume() override {
    Part_c::Resume();
    Log(name_ + ".Resume");
  }
  void ResetParameters() override {
    Part_c::ResetParameters();
    Log(name_ + ".ResetParameters");
  }
  // Logs before forwarding to the base. This is why the parent appears ahead of its child in
  // WholeSetChangesGoToChildrenFirst, and why index -1 (a whole set) shows as ",-1".
  void ParameterChanged(int32_t set, int32_t index) override {
    Log(name_ + ".Changed" + std::to_string(set) + "," + std::to_string(index));
    Part_c::ParameterChanged(set, index);
  }
  void SetSampleRate(float rate) override {
    Log(name_ + ".SetSampleRate");
    Part_c::SetSampleRate(rate);
  }
  // Writes protected base fields so the cases can switch routing and fix the velocity factor
  // directly.
  void RouteOnNote(bool on) { routeOnNote_ = on; }
  void SetVelocityFactor(float f) { velocityFactor_ = f; }

 private:
  std::string name_;
};

// Records the arguments of each shell call so the cases can check which notifications were sent.
class FakeShell : public ShellLink_c {
 public:
  void RouteStartingPart(Part_c* part, int32_t set) override {
    routed.push_back(set);
    lastPart = part;
  }
  void ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) override {
    applied.push_back({flag, set, index});
    lastPart = part;
  }
  struct Apply {
    int32_t flag, set, index;
  };
  std::vector<int32_t> routed;
  std::vector<Apply> applied;
  Part_c* lastPart = nullptr;
};

class FakeTuning : public TuningLink_c {
 public:
  // With hasTable false this returns null, and NoteToFrequency then answers 0.
  const float* GetFrequencyTable() const override { return hasTable ? table : nullptr; }
  float table[kTableSize] = {};
  bool hasTable = true;
};

class PartTest : public ::testing::Test {
 protected:
  // gLog points at this test's vector only between SetUp and TearDown, so no log outlives its
  // test.
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
};

}  // namespace

// ---- tree and broadcasts -------------------------------------------------------

TEST_F(PartTest, BroadcastsReachChildrenInIndexOrderBeforeTheParent) {
  TestPart parent("P"), c0("c0"), c1("c1"), c3("c3");
  parent.SetChild(0, &c0);
  parent.SetChild(1, &c1);
  parent.SetChild(3, &c3);  // slot 2 stays empty
  // The count is the highest filled slot plus one, including the empty slot 2.
  EXPECT_EQ(parent.GetChildCount(), 4);

  parent.SetSampleRate(48000.0f);
  // The parent's own hook runs first. Each child then sets its rate and recalculates, and the
  // parent's Recalculate3 comes after all its children.
  EXPECT_EQ(log,
            (std::vector<std::string>{"P.SetSampleRate", "c0.SetSampleRate", "c0.Recalculate3", "c1.SetSampleRate",
                                      "c1.Recalculate3", "c3.SetSampleRate", "c3.Recalculate3", "P.Recalculate3"}));
  EXPECT_FLOAT_EQ(c1.GetSampleRate(), 48000.0f);
  EXPECT_FLOAT_EQ(c1.GetSampleRateRecip(), 1.0f / 48000.0f);

  log.clear();
  parent.Reset();
  EXPECT_EQ(log, (std::vector<std::string>{"c0.ClearState", "c1.ClearState", "c3.ClearState", "P.ClearState"}));

  log.clear();
  parent.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(log, (std::vector<std::string>{"c0.StartNote", "c1.StartNote", "c3.StartNote", "P.StartNote"}));

  log.clear();
  parent.NoteOff(0, Note_c(60, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"c0.NoteOff", "c1.NoteOff", "c3.NoteOff", "P.NoteOff"}));
}

// The deactivated child receives no note-on, note-off or fast release. Reset, Resume and parameter
// broadcasts still reach it.
TEST_F(PartTest, NoteEventsSkipInactiveChildrenOthersReachThemAll) {
  TestPart parent("P"), on("on"), off("off");
  parent.SetChild(0, &off);
  parent.SetChild(1, &on);
  off.Deactivate();
  parent.SetSampleRate(44100.0f);
  log.clear();

  parent.NoteOn(0, Note_c(60, 100), false, false);
  parent.NoteOff(0, Note_c(60, 0));
  parent.FastRelease();
  EXPECT_EQ(log, (std::vector<std::string>{"on.StartNote", "P.StartNote", "on.NoteOff", "P.NoteOff", "on.FastRelease",
                                           "P.FastRelease"}));

  log.clear();
  parent.Reset();
  parent.Resume();
  parent.BroadcastParameterChanged(2);
  // BroadcastParameterChanged goes to the children only; the parent logs no Changed entry.
  EXPECT_EQ(log, (std::vector<std::string>{"off.ClearState", "on.ClearState", "P.ClearState", "off.Resume", "on.Resume",
                                           "P.Resume", "off.Changed2,-1", "on.Changed2,-1"}));
}

// The note is passed by value, so a child changing its copy cannot affect its sibling.
TEST_F(PartTest, EachChildGetsItsOwnCopyOfTheNote) {
  class Mutating : public TestPart {
   public:
    void StartNote(int32_t set, Note_c note, bool flag) override {
      seen = note.key;
      note.key = 0;  // must not reach the next child
      TestPart::StartNote(set, note, flag);
    }
    int32_t seen = -1;
  };
  PartGroup_c group;
  Mutating a, b;
  group.SetChild(0, &a);
  group.SetChild(1, &b);
  group.NoteOn(0, Note_c(64, 90), false, false);
  EXPECT_EQ(a.seen, 64);
  EXPECT_EQ(b.seen, 64);
}

// SetChild clamps its index to 0..63 (70 goes to slot 63, -4 to slot 0), while GetChild answers
// null outside that range. Clearing slot 63 leaves the count at 64.
TEST(PartGroup, SetChildClampsTheIndex) {
  PartGroup_c group;
  TestPart a, b;
  group.SetChild(70, &a);
  EXPECT_EQ(group.GetChild(63), &a);
  EXPECT_EQ(group.GetChildCount(), 64);
  group.SetChild(-4, &b);
  EXPECT_EQ(group.GetChild(0), &b);
  EXPECT_EQ(group.GetChildCount(), 64);
  group.SetChild(63, nullptr);
  EXPECT_EQ(group.GetChild(63), nullptr);
  EXPECT_EQ(group.GetChild(64), nullptr);
  EXPECT_EQ(group.GetChild(-1), nullptr);
}

// ---- note-value conversions ------------------------------------------------------

TEST(NoteValue, BeatsTable) {
  struct Row {
    SyncNoteValue value;
    float beats;
  };
  // Each note length comes dotted (x1.5), straight and triplet (x2/3); for example -12, -11 and
  // -10 give 96, 64 and 42.67 beats. Values from 19 on are multiples of a quarter beat. Off, 27,
  // -14 and the extremes all fall back to 1 beat.
  const Row rows[] = {
      {-13, 1.0f},    {-12, 96.0f},      {-11, 64.0f},   {-10, 42.6666f}, {-9, 48.0f},  {-8, 32.0f},   {-7, 21.3333f},
      {-6, 24.0f},    {-5, 16.0f},       {-4, 10.6666f}, {-3, 12.0f},     {-2, 8.0f},   {-1, 5.3333f}, {0, 6.0f},
      {1, 4.0f},      {2, 2.6666f},      {3, 3.0f},      {4, 2.0f},       {5, 1.3333f}, {6, 1.5f},     {7, 1.0f},
      {8, 0.6666f},   {9, 0.75f},        {10, 0.5f},     {11, 0.3333f},   {12, 0.375f}, {13, 0.25f},   {14, 0.1666f},
      {15, 0.1875f},  {16, 0.125f},      {17, 0.0833f},  {18, 0.0625f},   {19, 1.25f},  {20, 1.75f},   {21, 2.25f},
      {22, 2.5f},     {23, 2.75f},       {24, 3.25f},    {25, 3.5f},      {26, 3.75f},  {27, 1.0f},    {-14, 1.0f},
      {100000, 1.0f}, {INT32_MIN, 1.0f},
  };
  for (const Row& r : rows) EXPECT_EQ(NoteValueToBeats(r.value), r.beats) << r.value;
}

TEST(NoteValue, EntriesLineUpWithTheirValues) {
  const std::string entries = NoteValueEntries;
  ASSERT_EQ(entries.size(), static_cast<size_t>((kNoteValueLast - kNoteValueOff + 1) * kNoteValueEntryWidth));
  // Entries have a fixed width, so value v starts at (v - kNoteValueOff) x width; Off is the first
  // entry.
  auto entry = [&](SyncNoteValue v) {
    return entries.substr(static_cast<size_t>((v - kNoteValueOff) * kNoteValueEntryWidth), kNoteValueEntryWidth);
  };
  EXPECT_EQ(entry(-13), "Off  ");
  EXPECT_EQ(entry(-12), "16/1*");
  EXPECT_EQ(entry(7), "1/4  ");
  EXPECT_EQ(entry(13), "1/16 ");
  EXPECT_EQ(entry(18), "1/64 ");
  EXPECT_EQ(entry(26), "15/16");
}

TEST(PartTiming, ConversionsFollowTheTempo) {
  struct Row {
    float bpm;
    SyncNoteValue value;
    float seconds, hz;
  };
  // Seconds are beats x 60 / bpm, Hz is the reciprocal, and samples are seconds x 48000. A quarter
  // is one beat, giving 0.5 s and 2 Hz at 120 bpm.
  const Row rows[] = {
      {120.0f, 7, 0.5f, 2.0f},         // a quarter at 120
      {120.0f, 13, 0.125f, 8.0f},      // a sixteenth
      {120.0f, -13, 0.5f, 2.0f},       // Off counts as one beat
      {60.0f, 1, 4.0f, 0.25f},         // a whole bar at 60
      {90.0f, 10, 1.0f / 3.0f, 3.0f},  // an eighth at 90
      {150.0f, 2, 2.6666f * 0.4f, 150.0f / (2.6666f * 60.0f)},
  };
  for (const Row& r : rows) {
    TestPart part;
    part.SetSampleRate(48000.0f);
    part.SetTempo(r.bpm);
    EXPECT_NEAR(part.NoteValueToSeconds(r.value), r.seconds, 1e-5f) << r.bpm << " " << r.value;
    EXPECT_NEAR(part.NoteValueToHz(r.value), r.hz, 1e-4f) << r.bpm << " " << r.value;
    EXPECT_NEAR(part.NoteValueToSamples(r.value), r.seconds * 48000.0f, 0.05f) << r.value;
  }
  TestPart part;
  // Tempo defaults to 120 bpm: four sixteenths make one beat, which is 0.5 s.
  EXPECT_FLOAT_EQ(part.SixteenthsToSeconds(4.0f), 0.5f);
  EXPECT_FLOAT_EQ(part.BeatsToSeconds(3.0f), 1.5f);
}

TEST_F(PartTest, TempoChangesOnlyBeyondTheThresholds) {
  TestPart part;
  part.SetSampleRate(44100.0f);
  log.clear();
  // 10 bpm, a change of 0.005, NaN and infinity are all rejected. The tempo stays at 120 and
  // nothing recalculates.
  part.SetTempo(10.0f);
  part.SetTempo(120.005f);
  part.SetTempo(NAN);
  part.SetTempo(INFINITY);
  EXPECT_FLOAT_EQ(part.GetTempo(), 120.0f);
  EXPECT_TRUE(log.empty());
  part.SetTempo(140.0f);
  EXPECT_FLOAT_EQ(part.GetTempo(), 140.0f);
  EXPECT_FLOAT_EQ(part.GetTempoRecip(), 1.0f / 140.0f);
  // Only an accepted tempo asks for a reason-3 recalculation.
  EXPECT_EQ(log, (std::vector<std::string>{"p.Recalculate3"}));
}

// A part that counts its derivations of the block's coefficients.
class DerivingPart : public Part_c {
 public:
  void StartNote(int32_t set, Note_c note, bool flag) override {
    Part_c::StartNote(set, note, flag);
    // Derives at once after the note has chosen its set, and so consumes any pending request.
    RecalculateNow();
  }
  int32_t derived = 0;

 protected:
  void DeriveFromParameters() override { ++derived; }
};

// Recalculate asks; the block's start derives once for every change since
// the last block, and a note start derives at once and takes what was asked.
TEST(PartRecalculation, ChangesAreDerivedOnceAtTheNextBlockOrNoteStart) {
  DerivingPart part;
  // Setting the rate only requests a derivation; nothing is derived yet.
  part.SetSampleRate(44100.0f);  // Update: a request, nothing derived yet
  part.Recalculate(1, 0, 2);
  // Two requests before a block merge into a single derivation.
  part.Recalculate(1, 0, 3);
  EXPECT_EQ(part.derived, 0);
  part.ApplyRecalculateRequest();
  EXPECT_EQ(part.derived, 1);
  part.ApplyRecalculateRequest();
  EXPECT_EQ(part.derived, 1) << "nothing asked since";
  part.Recalculate(1, 0, 2);
  // A request is pending here, and the note start derives and clears it. The following block
  // therefore has nothing left to do.
  part.StartNote(0, Note_c(60, 100), false);
  EXPECT_EQ(part.derived, 2);
  part.ApplyRecalculateRequest();
  EXPECT_EQ(part.derived, 2) << "the note start took the request";
}

TEST(PartTiming, SampleRateFactors) {
  TestPart part;
  part.SetSampleRate(96000.0f);
  // The rate factor is 44100 / rate, capped at 1: 96000 gives about 0.46, and 22050 would give 2,
  // so it becomes 1.
  EXPECT_FLOAT_EQ(part.GetTwoOverRate(), 2.0f / 96000.0f);
  EXPECT_FLOAT_EQ(part.GetRateFactor(), 44100.0f / 96000.0f);
  part.SetSampleRate(22050.0f);
  EXPECT_FLOAT_EQ(part.GetRateFactor(), 1.0f);
  // A zero rate must not produce an infinite 2 / rate.
  part.SetSampleRate(0.0f);  // guarded: no infinity
  EXPECT_TRUE(std::isfinite(part.GetTwoOverRate()));
  EXPECT_FLOAT_EQ(part.GetRateFactor(), 1.0f);
}

// ---- note start ------------------------------------------------------------------

class NoteStartTest : public PartTest {
 protected:
  // Builds the group into the fixture's shared cell and attaches the fake shell without a tuning
  // part.
  void Make(int32_t sets) {
    part.SetupParameters(&shared, sets);
    part.Attach(&shell, nullptr);
  }
  ParaSet_c* shared = nullptr;
  FakeShell shell;
  TestPart part;
};

TEST_F(NoteStartTest, SetIsClampedAndFallsBackWhenTheGroupLacksIt) {
  struct Row {
    int32_t sets, asked, used;
  };
  // The set is first clamped to 0..439 (500 becomes 439, -3 becomes 0). It then falls back to 0
  // when the group lacks it: with 4 sets, both 10 and the clamped 439 give 0.
  const Row rows[] = {
      {440, 500, 439}, {440, -3, 0}, {440, 12, 12}, {4, 3, 3}, {4, 10, 0}, {4, 500, 0},
  };
  for (const Row& r : rows) {
    TestPart p;
    ParaSet_c* set = nullptr;
    p.SetupParameters(&set, r.sets);
    p.StartNote(r.asked, Note_c(60, 100), false);
    EXPECT_EQ(p.GetCurrentSet(), r.used) << r.sets << " " << r.asked;
    EXPECT_EQ(p.GetCurrentParameters(), p.GetSetParameters(r.used));
    EXPECT_NE(p.GetCurrentParameters(), nullptr);
  }
}

// Note after note, some bound to another group's set in between (fewer
// sets among them): each note plays the parameters of its own set in the
// group the part has then.
TEST_F(NoteStartTest, EachNotePlaysItsSetOfTheGroupBoundThen) {
  struct Step {
    int32_t rebindSets;  // 0: no new binding before the note
    int32_t asked, used;
  };
  // Rebinding to 4 sets makes set 5 fall back to 0. A 1-set group does the same for set 3, until a
  // group of 8 sets has it again.
  const Step steps[] = {
      {0, 2, 2}, {0, 2, 2},  {6, 2, 2}, {0, 5, 5},  {0, 5, 5}, {4, 5, 0},
      {0, 5, 0}, {0, 3, 3},  {0, 0, 0}, {1, 0, 0},  {0, 3, 0}, {8, 3, 3},
  };
  std::vector<std::unique_ptr<TestPart>> owners;
  TestPart p;
  ParaSet_c* first = nullptr;
  p.SetupParameters(&first, 6);
  for (const Step& step : steps) {
    if (step.rebindSets > 0) {
      // Another part's group, taken as a shared one.
      owners.push_back(std::make_unique<TestPart>());
      ParaSet_c* other = nullptr;
      owners.back()->SetupParameters(&other, step.rebindSets);
      p.SetupParameters(&other, step.rebindSets);
      ASSERT_EQ(p.GetParaSet(), other);
    }
    p.StartNote(step.asked, Note_c(60, 100), false);
    EXPECT_EQ(p.GetCurrentSet(), step.used) << step.rebindSets << " " << step.asked;
    EXPECT_EQ(p.GetCurrentParameters(), p.GetParaSet()->GetSet(step.used)) << step.rebindSets << " " << step.asked;
    EXPECT_NE(p.GetCurrentParameters(), nullptr);
  }
}

// Each edge of the note's ranges, on either side, for key and velocity alone.
TEST_F(NoteStartTest, KeyAndVelocityAreClampedAtEitherEdge) {
  Make(2);
  struct Case {
    int32_t key, velocity;
    int32_t expectedKey, expectedVelocity;
  };
  const Case cases[] = {
      {0, 127, 0, 127},       {127, 0, 127, 0},       {-1, 64, 0, 64},          {128, 64, 127, 64},
      {64, -1, 64, 0},        {64, 128, 64, 127},     {INT32_MIN, 5, 0, 5},     {INT32_MAX, 5, 127, 5},
      {5, INT32_MIN, 5, 0},   {5, INT32_MAX, 5, 127}, {-200, 300, 0, 127},      {60, 100, 60, 100},
  };
  for (const Case& c : cases) {
    // Key and velocity are each clamped to 0..127 on their own, including the int32 extremes.
    part.StartNote(0, Note_c(c.key, c.velocity), false);
    EXPECT_EQ(part.GetNote().key, c.expectedKey) << c.key << " " << c.velocity;
    EXPECT_EQ(part.GetNote().velocity, c.expectedVelocity) << c.key << " " << c.velocity;
  }
  part.StartNote(0, Note_c(60, -5), false);
  const float quietest = part.GetVelocityFactor();
  part.StartNote(0, Note_c(60, 0), false);
  EXPECT_EQ(part.GetVelocityFactor(), quietest) << "a clamped velocity reads the table's first factor";
  part.StartNote(0, Note_c(200, 100), false);
  // Key 200 is clamped to 127; (127 - 60) / 96 with 60 as the centre key.
  EXPECT_NEAR(part.GetKeyFactor(), 0.6979f, 1e-3f) << "(127 - 60) / 96";
}

TEST_F(NoteStartTest, KeyAndVelocityFactors) {
  Make(2);
  part.StartNote(0, Note_c(72, 127), false);
  // (72 - 60) / 96 = 0.125.
  EXPECT_NEAR(part.GetKeyFactor(), 0.125f, 1e-6f);
  EXPECT_NEAR(part.GetVelocityFactor(), 4.0f, 0.05f);
  float v = 100.0f;
  part.ApplyKeyTracking(&v, 1.0f);
  // Twelve semitones above the centre at full depth give one octave, doubling 100 to 200. Half the
  // depth gives a factor of the square root of 2.
  EXPECT_NEAR(v, 200.0f, 1e-3f);
  // Half the depth: half an octave; none, or the centre key: the value as it was.
  v = 100.0f;
  part.ApplyKeyTracking(&v, 0.5f);
  EXPECT_NEAR(v, 141.421f, 1e-2f);
  v = 100.0f;
  part.ApplyKeyTracking(&v, 0.0f);
  EXPECT_EQ(v, 100.0f);
  part.StartNote(0, Note_c(60, 127), false);
  part.ApplyKeyTracking(&v, 1.0f);
  EXPECT_EQ(v, 100.0f);

  part.StartNote(0, Note_c(300, -20), false);  // clamped to 127 / 0
  EXPECT_EQ(part.GetNote().key, 127);
  EXPECT_EQ(part.GetNote().velocity, 0);
  // Velocity 0 reads the quietest factor, about a quarter, against about 4 for velocity 127.
  EXPECT_NEAR(part.GetVelocityFactor(), 0.25f, 0.01f);

  part.SetKeyTrackCentre(10);
  // The key-track centre is clamped to 24..96.
  EXPECT_EQ(part.GetKeyTrackCentre(), 24);
  part.SetKeyTrackCentre(200);
  EXPECT_EQ(part.GetKeyTrackCentre(), 96);
}

TEST_F(NoteStartTest, ClearsPerNoteValuesAndMarksTheNoteActive) {
  Make(2);
  // Fill all sixteen modulation outputs so the note start can be seen to zero them.
  for (int i = 0; i < 16; ++i) *part.GetModOutput(i) = 1.0f + static_cast<float>(i);
  part.StartNote(1, Note_c(60, 64), false);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(*part.GetModOutput(i), 0.0f) << i;
  EXPECT_TRUE(part.IsNoteActive());
  part.NoteOff(1, Note_c(60, 0));
  EXPECT_FALSE(part.IsNoteActive());
}

// A module keeps the addresses it was given (a voice's routes write them
// every piece): what it writes between two notes is gone at each start.
TEST_F(NoteStartTest, ClearsPerNoteValuesWrittenThroughKeptAddressesAtEveryStart) {
  Make(2);
  // Addresses taken before any note; each start must clear what is written through them.
  float* kept[2] = {part.GetModOutput(0), part.GetModOutput(15)};
  for (int note = 0; note < 3; ++note) {
    for (float* v : kept) *v = 0.5f + static_cast<float>(note);
    part.StartNote(0, Note_c(60 + note, 64), false);
    for (float* v : kept) EXPECT_EQ(*v, 0.0f) << note;
  }
}

TEST_F(NoteStartTest, AsksTheShellForRoutingOnlyWhileItHasNoLinks) {
  Make(8);
  part.StartNote(3, Note_c(60, 64), false);
  // Routing is requested only when routeOnNote_ is set and the part has no patch links.
  EXPECT_TRUE(shell.routed.empty());  // route on note is off in the base
  part.RouteOnNote(true);
  // 600 is clamped to 439, which an 8-set group lacks, so the note routes set 0.
  part.StartNote(600, Note_c(60, 64), false);
  EXPECT_EQ(shell.routed, (std::vector<int32_t>{0}));  // 439 lies beyond 8 sets
  EXPECT_EQ(shell.lastPart, &part);
  int dummy = 0;
  // A non-null link, enough for the part to count as linked, after which routing is no longer
  // requested.
  auto* bus = reinterpret_cast<InBuffer2_c*>(&dummy);
  part.SetPatchLinks(bus, nullptr);
  part.StartNote(2, Note_c(60, 64), false);
  EXPECT_EQ(shell.routed.size(), 1u);
}

TEST_F(NoteStartTest, PatchLinksForASetApplyOnlyToTheCurrentSet) {
  Make(4);
  int x = 0, y = 0;
  auto* a = reinterpret_cast<InBuffer2_c*>(&x);
  auto* b = reinterpret_cast<InBuffer2_c*>(&y);
  part.StartNote(2, Note_c(60, 64), false);
  // The note is playing set 2, so links given for set 1 do not change the current links.
  part.SetPatchLinksForSet(1, a, b);
  EXPECT_EQ(part.GetPatchLink(true), nullptr);
  part.SetPatchLinksForSet(2, a, b);
  EXPECT_EQ(part.GetPatchLink(true), a);
  EXPECT_EQ(part.GetPatchLink(false), b);
  // A and B are replaced separately; GetBus(false) answers bus B.
  part.SetBusA(b);
  part.SetBusB(a);
  EXPECT_EQ(part.GetBusA(), b);
  EXPECT_EQ(part.GetBus(false), a);
}

TEST_F(NoteStartTest, VelocityScaling) {
  Make(1);
  struct Row {
    float factor, amount, in, out;
  };
  // A positive amount multiplies by (factor - 1) x amount + 1, so 0.5 gives 2.5 and 2 becomes 5.
  // Amount -1 divides by the factor instead. A negative result becomes 0.
  const Row rows[] = {
      {4.0f, -1.0f, 8.0f, 2.0f},  // divides by 4
      {4.0f, 1.0f, 2.0f, 8.0f},   // multiplies by 4
      {4.0f, 0.5f, 2.0f, 5.0f},   // (3 x 0.5 + 1)
      {4.0f, 1.0f, -3.0f, 0.0f},  // a negative result becomes 0
      {4.0f, 1.0f, 1e9f, 1e9f},   // capped
      {1.0f, 0.0f, 7.0f, 7.0f},
  };
  for (const Row& r : rows) {
    part.SetVelocityFactor(r.factor);
    float v = r.in;
    part.ApplyVelocity(&v, r.amount);
    EXPECT_FLOAT_EQ(v, r.out) << r.amount << " " << r.in;
  }
}

// ---- parameters and notifications ---------------------------------------------------

TEST_F(NoteStartTest, ChangesReachTheModuleCopiesOnlyWhenReadyAndAttached) {
  TestPart loose;
  ParaSet_c* set = nullptr;
  loose.SetupParameters(&set, 2);
  // The part is not attached, so the value is stored with no shell to notify.
  loose.SetInt(1, 2, 70);  // not attached, not ready
  EXPECT_EQ(loose.GetInt(1, 2), 70);

  Make(2);
  // Attached, but before the first SetSampleRate nothing is passed to the shell.
  part.SetInt(1, 2, 80);  // attached but not ready yet
  EXPECT_TRUE(shell.applied.empty());
  part.SetSampleRate(44100.0f);
  part.SetInt(1, 2, 90);
  // Normalised 1.0 is the top of Level's range, 100.
  part.SetNormalised(0, 2, 1.0f);
  part.SetBool(1, 1, false);
  part.SetText(0, 2, "x");
  ASSERT_EQ(shell.applied.size(), 4u);
  EXPECT_EQ(shell.applied[0].flag, 1);
  EXPECT_EQ(shell.applied[0].set, 1);
  EXPECT_EQ(shell.applied[0].index, 2);
  // The third notification comes from SetBool on index 1.
  EXPECT_EQ(shell.applied[2].index, 1);
  EXPECT_EQ(part.GetInt(0, 2), 100);
  EXPECT_FALSE(part.GetBool(1, 1));
  // An override clamps the stored 100 down to 10 without notifying the shell.
  part.SetMaxOverride(0, 2, 10);  // no notification
  EXPECT_EQ(shell.applied.size(), 4u);
  EXPECT_EQ(part.GetInt(0, 2), 10);
}

TEST_F(PartTest, WholeSetChangesGoToChildrenFirst) {
  TestPart parent("P"), child("c");
  FakeShell shell;
  ParaSet_c* a = nullptr;
  ParaSet_c* b = nullptr;
  parent.SetupParameters(&a, 2);
  child.SetupParameters(&b, 2);
  parent.SetChild(0, &child);
  parent.Attach(&shell, nullptr);
  parent.SetSampleRate(44100.0f);
  log.clear();
  // TestPart logs before forwarding, so P appears first. Only the parent's change reaches the
  // shell, once, with index -1 for the whole set.
  parent.ParameterChanged(1, -1);
  EXPECT_EQ(log, (std::vector<std::string>{"P.Changed1,-1", "c.Changed1,-1"}));
  ASSERT_EQ(shell.applied.size(), 1u);
  EXPECT_EQ(shell.applied[0].index, -1);
  EXPECT_EQ(shell.lastPart, &parent);
}

TEST(PartParameters, BadIndicesGiveNothingInsteadOfStrayMemory) {
  TestPart part;
  ParaSet_c* set = nullptr;
  part.SetupParameters(&set, 2);
  part.SetInt(1, 2, 42);
  EXPECT_EQ(part.GetInt(1, 2), 42);
  EXPECT_NE(part.GetParameter(1, 2), nullptr);
  // Index 3 is past the three parameters and set 2 past the two sets; each gives null, 0 or false.
  const int32_t bad[][2] = {{1, 3}, {1, -1}, {2, 0}, {-1, 0}, {1, 1000000}};
  for (const auto& b : bad) {
    EXPECT_EQ(part.GetParameter(b[0], b[1]), nullptr) << b[0] << "," << b[1];
    EXPECT_EQ(part.GetInt(b[0], b[1]), 0) << b[0] << "," << b[1];
    EXPECT_FALSE(part.GetBool(b[0], b[1])) << b[0] << "," << b[1];
  }
  EXPECT_EQ(part.GetSetParameters(2), nullptr);
  // Modulation outputs exist for indices 0..15 only.
  EXPECT_EQ(part.GetModOutput(-1), nullptr);
  EXPECT_EQ(part.GetModOutput(16), nullptr);
  EXPECT_NE(part.GetModOutput(15), nullptr);
}

// Without SetupParameters every call is ignored, and a note start neither picks parameters nor
// marks the note active.
TEST(PartParameters, WithoutAParameterSetEverythingIsInert) {
  TestPart part;
  char text[32] = "keep";
  part.SetInt(0, 0, 5);
  part.ResetParameters();
  part.ResetSets(0, 4);
  part.LockParameters(true);
  part.GetDisplay(0, 0, text, sizeof text);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(part.GetInt(0, 0), 0);
  EXPECT_EQ(part.GetParameter(0, 0), nullptr);
  EXPECT_EQ(part.GetChunkSize(0), 0);
  EXPECT_EQ(part.GetStep(0, 1), 0.0f);
  part.StartNote(0, Note_c(60, 100), false);
  EXPECT_EQ(part.GetCurrentParameters(), nullptr);
  EXPECT_FALSE(part.IsNoteActive());
}

TEST_F(PartTest, ResetSetsResetsChildrenThenAnnouncesEachExistingSet) {
  TestPart parent("P"), child("c");
  ParaSet_c* a = nullptr;
  ParaSet_c* b = nullptr;
  parent.SetupParameters(&a, 3);
  child.SetupParameters(&b, 3);
  parent.SetChild(0, &child);
  parent.SetInt(1, 2, 7);
  child.SetInt(2, 2, 7);
  log.clear();
  // The range is clamped to the three sets. Children reset first, then each set is announced,
  // parent before child.
  parent.ResetSets(-2, 9);
  EXPECT_EQ(parent.GetInt(1, 2), 50);
  EXPECT_EQ(child.GetInt(2, 2), 50);
  EXPECT_EQ(log, (std::vector<std::string>{"c.ResetParameters", "P.Changed0,-1", "c.Changed0,-1", "P.Changed1,-1",
                                           "c.Changed1,-1", "P.Changed2,-1", "c.Changed2,-1"}));
}

TEST(PartParameters, CopiesOfARowShareTheSetTheFirstOneCreated) {
  ParaSet_c* shared = nullptr;
  auto* first = new TestPart;
  TestPart second;
  // The first call finds the cell empty, creates the set and owns it. The second adopts it, so a
  // value written through one part is read through the other.
  first->SetupParameters(&shared, 4);
  second.SetupParameters(&shared, 4);
  EXPECT_TRUE(first->OwnsParaSet());
  EXPECT_FALSE(second.OwnsParaSet());
  EXPECT_EQ(second.GetParaSet(), shared);
  first->SetInt(3, 2, 11);
  EXPECT_EQ(second.GetInt(3, 2), 11);
  EXPECT_EQ(shared->GetTypeId(), ParaSet_c::MakeTypeId("TS01"));
  // Only the creating part deletes the group, and second's destructor must leave it alone.
  delete first;  // the creator deletes the set; ASan checks nobody else does
}

// A row bound again (the shell closed and opened) hands its modules an empty
// cell: the part that made the set keeps it with its values, the copies stay
// on it, and a note's parameters never point into a set that is gone.
TEST(PartParameters, BindingAgainKeepsTheSetAndItsValues) {
  ParaSet_c* shared = nullptr;
  TestPart first;
  TestPart second;
  first.SetupParameters(&shared, 4);
  second.SetupParameters(&shared, 4);
  ParaSet_c* made = shared;
  first.SetInt(2, 2, 33);
  first.StartNote(2, Note_c(60, 100), false);
  second.StartNote(2, Note_c(60, 100), false);

  ParaSet_c* again = nullptr;
  // The owning part puts its existing group back into the empty cell, so the copy adopts the same
  // set with its values.
  first.SetupParameters(&again, 4);
  second.SetupParameters(&again, 4);
  EXPECT_EQ(again, made);
  EXPECT_TRUE(first.OwnsParaSet());
  EXPECT_EQ(second.GetInt(2, 2), 33);
  EXPECT_EQ(second.GetCurrentParameters(), made->GetSet(2));

  // Another shape is another set: the old one goes, and the note's
  // parameters follow to the new one.
  ParaSet_c* wider = nullptr;
  // A different set count builds a new group with defaults. The current parameters move to the
  // same set number in it.
  first.SetupParameters(&wider, 6);
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(first.GetParaSet(), wider);
  EXPECT_EQ(first.GetCurrentParameters(), wider->GetSet(2));
  EXPECT_EQ(first.GetInt(2, 2), 50) << "a fresh set holds the defaults";
  second.SetupParameters(&wider, 6);
  EXPECT_EQ(second.GetCurrentParameters(), wider->GetSet(2));
}

TEST(PartParameters, CopyParameterToFollowsTheChangedIndex) {
  TestPart src, dst;
  ParaSet_c* a = nullptr;
  ParaSet_c* b = nullptr;
  src.SetupParameters(&a, 1);
  dst.SetupParameters(&b, 1);
  src.SetInt(0, 2, 100);
  // No copy happens when the changed index (1) differs from the source index (2). A matching index
  // or -1 copies the value, and a null target is ignored.
  src.CopyParameterTo(0, 1, 2, &dst, 2);  // another parameter changed: no copy
  EXPECT_EQ(dst.GetInt(0, 2), 50);
  src.CopyParameterTo(0, 2, 2, &dst, 2);
  EXPECT_EQ(dst.GetInt(0, 2), 100);
  src.SetInt(0, 2, 0);
  src.CopyParameterTo(0, -1, 2, &dst, 2);
  EXPECT_EQ(dst.GetInt(0, 2), 0);
  src.CopyParameterTo(0, -1, 2, nullptr, 2);
}

// ---- services ---------------------------------------------------------------------

TEST(PartServices, NoteToFrequencyInterpolatesTheTuningTable) {
  TestPart part;
  // Without a tuning part the note uses equal temperament with note 69 at 440 Hz.
  EXPECT_FLOAT_EQ(part.NoteToFrequency(69.0f), 440.0f);  // no tuning part
  FakeShell shell;
  FakeTuning tuning;
  // Entry i is 100 + 10 i. Fractional notes interpolate (60.5 gives 705), and notes beyond either
  // end extend the end slope (130 gives 1400, -2 gives 80).
  for (int i = 0; i < TuningLink_c::kTableSize; ++i) tuning.table[i] = 100.0f + 10.0f * static_cast<float>(i);
  part.Attach(&shell, &tuning);
  struct Row {
    float note, hz;
  };
  const Row rows[] = {
      {0.0f, 100.0f},    {60.0f, 700.0f},   {60.5f, 705.0f}, {127.0f, 1370.0f},
      {128.0f, 1380.0f}, {130.0f, 1400.0f}, {-2.0f, 80.0f},  {-0.5f, 95.0f},
  };
  for (const Row& r : rows) EXPECT_NEAR(part.NoteToFrequency(r.note), r.hz, 1e-3f) << r.note;
  tuning.hasTable = false;
  EXPECT_EQ(part.NoteToFrequency(60.0f), 0.0f);
}

TEST(PartServices, AttachNamesThePartAfterItsTypeId) {
  TestPart part;
  // A null shell leaves the part without a type text.
  part.Attach(nullptr, nullptr);
  EXPECT_EQ(part.GetTypeIdText(), nullptr);
  EXPECT_EQ(part.GetShell(), nullptr);
  FakeShell shell;
  part.Attach(&shell, nullptr);
  EXPECT_STREQ(part.GetTypeIdText(), "TS01");
  EXPECT_EQ(part.GetShell(), &shell);
  // Returns an owning pointer; .get() reads its four characters.
  EXPECT_STREQ(part.TypeIdToString(ParaSet_c::MakeTypeId("PROG")).get(), "PROG");
}

TEST(PartServices, AllocBufferGivesZeroedGuardFloats) {
  for (int32_t n : {0, 1, 1000}) {
    float* buf = Part_c::AllocBuffer(n);
    ASSERT_NE(buf, nullptr) << n;
    // n + 16 floats come back zeroed, including for n = 0; negative sizes give null.
    for (int32_t i = 0; i < n + 16; ++i) ASSERT_EQ(buf[i], 0.0f) << n << " " << i;
    buf[n + 16] = 1.0f;  // the allocation holds n + 17 floats
    // The buffer is released with std::free, as BufferedPart does.
    std::free(buf);
  }
  EXPECT_EQ(Part_c::AllocBuffer(-1), nullptr);
  EXPECT_EQ(Part_c::AllocBuffer(INT32_MIN), nullptr);
}

TEST(PartServices, MixAddsStoreReplacesBothAdvance) {
  TestPart part;
  float buf[2] = {1.0f, 1.0f};
  float* cursor = buf;
  // Mixing adds to the sample and storing replaces it; each advances the cursor by one.
  part.MixSample(cursor, 0.5f);
  part.StoreSample(cursor, 0.25f);
  EXPECT_EQ(cursor, buf + 2);
  EXPECT_FLOAT_EQ(buf[0], 1.5f);
  EXPECT_FLOAT_EQ(buf[1], 0.25f);
}

TEST(PartServices, DeactivateReturnsAtOnceWhenNotBusy) {
  TestPart part;
  // A part starts active. Once deactivated, blocks cannot enter; after Activate, entering marks it
  // busy until LeaveProcessing.
  EXPECT_TRUE(part.IsActive());
  part.Deactivate();
  EXPECT_FALSE(part.IsActive());
  EXPECT_FALSE(part.TryEnterProcessing());
  EXPECT_FALSE(part.IsBusy());
  part.Activate();
  EXPECT_TRUE(part.TryEnterProcessing());
  EXPECT_TRUE(part.IsBusy());
  part.LeaveProcessing();
  EXPECT_FALSE(part.IsBusy());
}
