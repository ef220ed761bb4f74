// Voice table: the stealing order, voice limits and their reduction, the
// owners' counts under random note traffic, the instrument walk, and slot
// indices a caller may get wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "shell/PolyNoteTable.h"

namespace polynote_test {

namespace {

uint32_t gNow = 1000;
uint32_t FakeClock() {
  return gNow;
}

class FakeOwner : public VoiceOwner_i {
 public:
  int32_t GetSoundingVoices() const override { return sounding; }
  void SetSoundingVoices(int32_t count) override { sounding = count; }
  void SetVoiceStarted(bool s) override { started = s; }
  void SetSingleNoteFlag(int32_t channel, bool single) override {
    ASSERT_GE(channel, 0);
    ASSERT_LT(channel, 16);
    singleNote[static_cast<size_t>(channel)] = single;
  }

  int32_t sounding = 0;
  bool started = false;
  std::array<bool, 16> singleNote{};
};

class PolyNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 1000;
    previous_ = platform::SetClockSource(&FakeClock);
  }
  void TearDown() override { platform::SetClockSource(previous_); }

  // Starts a note at time `on`; a non-negative `off` releases it then.
  int32_t Play(PolyNoteTable_c& t, int32_t inst, FakeOwner& owner, int32_t key, int32_t ch, uint32_t on,
               int64_t off = -1, int32_t limit = 32) {
    gNow = on;
    bool taken = false;
    const int32_t slot = t.Allocate(inst, &owner, limit, NoteC_c(key, 100, ch), taken);
    if (off >= 0 && slot >= 0) {
      gNow = static_cast<uint32_t>(off);
      EXPECT_EQ(t.ReleaseNote(inst, NoteC_c(key, 0, ch)), slot);
    }
    return slot;
  }

  platform::ClockSource previous_ = nullptr;
};

// The six searches of a steal, each case built so that exactly the expected
// search is the first to find something. Slots are placed in order 0, 1, ...
struct Placed {
  int32_t inst;
  int32_t key;
  int32_t ch;
  uint32_t on;
  int64_t off;  // -1: still held
};
struct StealCase {
  const char* name;
  std::vector<Placed> slots;
  int32_t inst, key, ch;
  int32_t expected;
};

TEST_F(PolyNoteTest, StealOrderTable) {
  const std::vector<StealCase> cases = {
      {"released same key beats older released other key",
       {{0, 61, 0, 10, 20}, {0, 60, 0, 30, 40}, {0, 62, 0, 5, 6}},
       0,
       60,
       0,
       1},
      {"released same channel, oldest off stamp",
       {{0, 61, 0, 10, 50}, {0, 62, 0, 30, 40}, {0, 63, 1, 1, 2}},
       0,
       60,
       0,
       1},
      {"released beats held of same key", {{0, 60, 0, 1, -1}, {0, 61, 0, 50, 60}}, 0, 60, 0, 1},
      {"held same key before older held other key", {{0, 61, 0, 1, -1}, {0, 60, 0, 50, -1}}, 0, 60, 0, 1},
      {"held same channel, oldest on stamp", {{0, 61, 0, 40, -1}, {0, 62, 0, 30, -1}, {0, 63, 1, 1, -1}}, 0, 60, 0, 1},
      {"released of another instrument before own held of other channel",
       {{0, 61, 1, 1, -1}, {1, 62, 0, 30, 40}},
       0,
       60,
       0,
       1},
      {"held anywhere, oldest on stamp", {{1, 61, 3, 40, -1}, {0, 62, 2, 20, -1}, {1, 63, 1, 30, -1}}, 0, 60, 0, 1},
      {"channel 16 matches every channel", {{0, 61, 5, 40, -1}, {0, 62, 7, 20, -1}}, 0, 60, 16, 1},
      {"equal ages: lowest slot", {{1, 61, 3, 20, -1}, {1, 62, 2, 20, -1}}, 0, 60, 0, 0},
  };
  for (const StealCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolyNoteTable_c t(8);
    FakeOwner owners[2];
    for (const Placed& p : c.slots) {
      Play(t, p.inst, owners[p.inst], p.key, p.ch, p.on, p.off);
    }
    gNow = 100;
    EXPECT_EQ(t.StealVoice(c.inst, c.key, c.ch), c.expected);
  }
}

TEST_F(PolyNoteTest, KilledAndFreeSlotsAreNeverStolen) {
  PolyNoteTable_c t(2);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 10);
  ASSERT_NE(t.KillSlot(0), nullptr);
  EXPECT_EQ(t.StealVoice(0, 60, 0), -1);
  bool taken = false;
  EXPECT_EQ(t.Allocate(0, &a, 1, NoteC_c(62, 90, 0), taken), -1) << "the only own voice is killed";
  EXPECT_EQ(t.Allocate(0, &a, 4, NoteC_c(62, 90, 0), taken), 1);
  EXPECT_FALSE(taken);
  EXPECT_EQ(t.Allocate(0, &a, 4, NoteC_c(63, 90, 0), taken), 1) << "the held one, not the killed one";
  EXPECT_TRUE(taken);
}

TEST_F(PolyNoteTest, StampsCompareAcrossTheClockWrap) {
  PolyNoteTable_c t(4);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 0xFFFFFFF0u);  // before the wrap: oldest
  Play(t, 0, a, 61, 0, 5);
  gNow = 20;
  EXPECT_EQ(t.StealVoice(0, 62, 0), 0);
}

TEST_F(PolyNoteTest, LimitOfFourTakesOverOldestOrSameKey) {
  PolyNoteTable_c t(32);
  FakeOwner a;
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(Play(t, 0, a, 60 + k, 0, 10 + static_cast<uint32_t>(k), -1, 4), k);
  }
  bool taken = false;
  gNow = 50;
  EXPECT_EQ(t.Allocate(0, &a, 4, NoteC_c(70, 100, 0), taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(a.sounding, 4);
  EXPECT_EQ(t.GetSlot(0)->note, 70);

  gNow = 60;
  EXPECT_EQ(t.Allocate(0, &a, 4, NoteC_c(62, 100, 0), taken), 2) << "same key first";
  EXPECT_TRUE(taken);
  EXPECT_EQ(a.sounding, 4);
  EXPECT_EQ(t.GetInUseCount(), 4);
}

TEST_F(PolyNoteTest, LoweringTheLimitFreesReleasedOldestFirst) {
  PolyNoteTable_c t(32);
  FakeOwner a;
  for (int32_t k = 0; k < 8; ++k) {
    Play(t, 0, a, 60 + k, 0, 10 + static_cast<uint32_t>(k), -1, 8);
  }
  // Release slots 5 (at 100) and 3 (at 200): they go first, 5 before 3.
  gNow = 100;
  ASSERT_EQ(t.ReleaseNote(0, NoteC_c(65, 0, 0)), 5);
  gNow = 200;
  ASSERT_EQ(t.ReleaseNote(0, NoteC_c(63, 0, 0)), 3);
  ASSERT_EQ(a.sounding, 8);

  gNow = 300;
  bool taken = false;
  const int32_t slot = t.Allocate(0, &a, 2, NoteC_c(80, 100, 0), taken);
  // 6 freed: released 5 and 3, then held 0, 1, 2, 4 (oldest on stamps); the new
  // note then steals the oldest of the remaining two held (6, 7).
  EXPECT_TRUE(taken);
  EXPECT_EQ(slot, 6);
  EXPECT_EQ(a.sounding, 2);
  EXPECT_EQ(t.GetInUseCount(), 2);
  for (int32_t s : {0, 1, 2, 3, 4, 5}) {
    EXPECT_EQ(t.GetSlot(s)->state, kVoiceFree) << s;
  }
  EXPECT_EQ(t.GetSlot(7)->state, kVoiceHeld);
}

TEST_F(PolyNoteTest, LimitZeroCountsAsOne) {
  PolyNoteTable_c t(8);
  FakeOwner a;
  bool taken = false;
  EXPECT_EQ(t.Allocate(0, &a, 0, NoteC_c(60, 100, 0), taken), 0);
  EXPECT_EQ(t.Allocate(0, &a, -5, NoteC_c(61, 100, 0), taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(a.sounding, 1);
}

TEST_F(PolyNoteTest, FullTableStealsFromOtherInstruments) {
  PolyNoteTable_c t(2);
  FakeOwner a, b;
  Play(t, 0, a, 60, 0, 10);
  Play(t, 0, a, 61, 0, 20);
  bool taken = false;
  EXPECT_EQ(t.Allocate(1, &b, 8, NoteC_c(70, 100, 3), taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(a.sounding, 1);
  EXPECT_EQ(b.sounding, 1);
  EXPECT_TRUE(b.started);
  EXPECT_EQ(t.GetSlot(0)->owner, &b);
}

TEST_F(PolyNoteTest, ReleaseFindAndChannelMatching) {
  PolyNoteTable_c t(8);
  FakeOwner a;
  Play(t, 0, a, 60, 4, 10);  // slot 0
  Play(t, 0, a, 60, 5, 20);  // slot 1
  EXPECT_EQ(t.ReleaseNote(0, NoteC_c(60, 33, 16)), 0) << "channel 16: first held on any channel";
  EXPECT_EQ(t.GetSlot(0)->velocity, 33);
  EXPECT_EQ(t.GetSlot(0)->offStamp, gNow);
  EXPECT_EQ(t.ReleaseNote(0, NoteC_c(60, 0, 4)), -1) << "only held slots are released";
  EXPECT_EQ(t.ReleaseNote(1, NoteC_c(60, 0, 5)), -1) << "other instrument";

  EXPECT_EQ(t.FindVoice(0, 60, 4), 0) << "released voices are found";
  EXPECT_EQ(t.FindVoice(0, 128, 5), 1);
  ASSERT_NE(t.KillSlot(0), nullptr);
  EXPECT_EQ(t.FindVoice(0, 60, 4), -1) << "killed voices are not";
  EXPECT_EQ(t.FindVoice(0, 60, 16), 1);
  EXPECT_EQ(t.CountHeldOnChannel(5), 1);
  EXPECT_EQ(t.CountHeldOnChannel(16), 1);
  EXPECT_EQ(t.CountHeldOnChannel(4), 0);
}

TEST_F(PolyNoteTest, SingleNoteFlagFollowsHeldNotesOfTheChannel) {
  PolyNoteTable_c t(8);
  FakeOwner a;
  Play(t, 0, a, 60, 2, 10);
  EXPECT_TRUE(a.singleNote[2]);
  Play(t, 0, a, 62, 2, 20);
  EXPECT_FALSE(a.singleNote[2]);
  Play(t, 0, a, 64, 3, 30);
  EXPECT_TRUE(a.singleNote[3]);
  EXPECT_FALSE(a.singleNote[2]);
}

// A held voice taken by another owner counts itself among the held notes:
// single only while it was the channel's one held note, however many other
// channels' notes come first in the table.
TEST_F(PolyNoteTest, SingleNoteFlagOfATakenHeldVoiceCountsTheChannelsHeldNotes) {
  const struct {
    int32_t otherChannelNotes;
    int32_t channelNotes;
    bool single;
  } cases[] = {{0, 1, true}, {0, 2, false}, {0, 3, false}, {2, 1, true}, {2, 2, false}, {3, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.otherChannelNotes << " + " << c.channelNotes);
    const int32_t slots = c.otherChannelNotes + c.channelNotes;
    PolyNoteTable_c t(slots);
    FakeOwner a, b;
    // The other channel's notes first in the table but younger: the oldest
    // held note, the one taken, is of channel 2.
    for (int32_t i = 0; i < c.otherChannelNotes; ++i) Play(t, 0, a, 40 + i, 3, 100u + static_cast<uint32_t>(i));
    for (int32_t i = 0; i < c.channelNotes; ++i) Play(t, 0, a, 60 + i, 2, 10u + static_cast<uint32_t>(i));
    ASSERT_EQ(t.CountHeldOnChannel(2), c.channelNotes);
    // The table is full: the new note takes a held voice.
    ASSERT_EQ(Play(t, 1, b, 80, 2, 200), c.otherChannelNotes);
    ASSERT_EQ(b.sounding, 1);
    EXPECT_EQ(b.singleNote[2], c.single);
  }
}

TEST_F(PolyNoteTest, OutOfRangeSlotsAreIgnored) {
  PolyNoteTable_c t(4);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 10);
  for (int32_t bad : {-1, -2, 4, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(t.FreeSlot(bad), nullptr);
    EXPECT_EQ(t.KillSlot(bad), nullptr);
    EXPECT_EQ(t.GetSlot(bad), nullptr);
    NoteC_c n(1, 2, 3);
    EXPECT_FALSE(t.GetSlotNote(bad, n));
    EXPECT_EQ(n.key, 1);
    int32_t inst = 7, key = 7;
    EXPECT_FALSE(t.GetHeldSlot(bad, inst, key));
    EXPECT_EQ(inst, -1);
    EXPECT_EQ(key, -1);
    EXPECT_FALSE(t.IsSlotOf(bad, 0, key));
  }
  EXPECT_EQ(t.GetSlot(0)->state, kVoiceHeld) << "voice 0 untouched by -1";
  EXPECT_EQ(a.sounding, 1);
  EXPECT_EQ(t.GetInUseCount(), 1);
}

TEST_F(PolyNoteTest, FreeOrKillOfAFreeSlotChangesNoCount) {
  PolyNoteTable_c t(4);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 10);
  ASSERT_NE(t.FreeSlot(0), nullptr);
  ASSERT_NE(t.FreeSlot(0), nullptr);
  ASSERT_NE(t.KillSlot(0), nullptr);
  ASSERT_NE(t.KillSlot(1), nullptr);
  EXPECT_EQ(t.GetSlot(0)->state, kVoiceFree);
  EXPECT_EQ(t.GetSlot(1)->state, kVoiceFree);
  EXPECT_EQ(a.sounding, 0);
  EXPECT_EQ(t.GetInUseCount(), 0);
  ASSERT_NE(t.FreeSlot(1), nullptr);
  EXPECT_EQ(t.GetInUseCount(), 0);
}

TEST_F(PolyNoteTest, TableWithoutSlotsRefusesEverything) {
  for (int32_t count : {0, -3}) {
    PolyNoteTable_c t(count);
    FakeOwner a;
    bool taken = false;
    EXPECT_FALSE(t.IsReady());
    EXPECT_EQ(t.Allocate(0, &a, 4, NoteC_c(60, 100, 0), taken), -1);
    EXPECT_EQ(t.ReleaseNote(0, NoteC_c(60, 0, 0)), -1);
    EXPECT_EQ(t.FreeSlot(0), nullptr);
    EXPECT_EQ(t.StealVoice(0, 60, 0), -1);
    int32_t note = 0;
    EXPECT_EQ(t.FirstVoiceOf(0, note), -1);
    EXPECT_EQ(t.NextVoiceOf(0, note), -1);
    t.ReduceVoices(0, 3);
    t.Reset();
    EXPECT_EQ(a.sounding, 0);
  }
}

TEST_F(PolyNoteTest, AllocateWithoutInstrumentDoesNothing) {
  PolyNoteTable_c t(4);
  bool taken = false;
  EXPECT_EQ(t.Allocate(0, nullptr, 4, NoteC_c(60, 100, 0), taken), -1);
  EXPECT_EQ(t.GetInUseCount(), 0);
}

TEST_F(PolyNoteTest, WalkVisitsOwnVoicesAndSurvivesFreeing) {
  PolyNoteTable_c t(8);
  FakeOwner a, b;
  int32_t note = 0;
  EXPECT_EQ(t.FirstVoiceOf(0, note), PolyNoteTable_c::kNoneInUse);
  Play(t, 0, a, 60, 0, 10);  // 0
  Play(t, 1, b, 61, 0, 10);  // 1
  Play(t, 0, a, 62, 0, 10);  // 2
  Play(t, 0, a, 63, 0, 10);  // 3
  t.KillSlot(3);

  std::vector<int32_t> seen;
  for (int32_t s = t.FirstVoiceOf(0, note); s >= 0; s = t.NextVoiceOf(0, note)) {
    seen.push_back(s);
    EXPECT_EQ(note, t.GetSlot(s)->note);
    t.FreeSlot(s);  // the render loop frees finished voices mid-walk
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(t.NextVoiceOf(0, note), -1) << "finished walk";
  EXPECT_EQ(t.FirstVoiceOf(0, note), PolyNoteTable_c::kWalkFinished);
  EXPECT_EQ(a.sounding, 0);
  EXPECT_EQ(b.sounding, 1);
}

// The group walk against the single steps: the same slots in the same order,
// over slot counts on and off the walk's run of eight, ownership spread and
// freed at random, groups that fill inside a run, at its end or across runs,
// the handed-out voices freed before the next group or kept; and nothing
// written past the group.
TEST_F(PolyNoteTest, GroupWalkHandsOutWhatTheSingleStepsDo) {
  constexpr int32_t kSentinel = -77;
  std::mt19937 rng(20261215u);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  for (const int32_t slots : {1, 7, 8, 9, 16, 23, 37, 64}) {
    for (const int32_t group : {1, 7, 8, 9, 16, 64}) {
      for (int32_t round = 0; round < 12; ++round) {
        PolyNoteTable_c t(slots);
        FakeOwner owners[3];
        // A full table, every slot of a random instrument, then some freed.
        for (int32_t s = 0; s < slots; ++s) {
          const int32_t inst = round == 0 ? 0 : pick(0, 2);
          ASSERT_EQ(Play(t, inst, owners[inst], s % 120, 0, 10, -1, slots), s);
        }
        for (int32_t s = 0; s < slots; ++s)
          if (round > 1 && pick(0, 3) == 0) t.FreeSlot(s);
        const bool freeing = round % 2 == 1;
        const std::string where =
            std::to_string(slots) + " slots, group " + std::to_string(group) + ", round " + std::to_string(round);

        std::vector<int32_t> steps;
        int32_t note = 0;
        for (int32_t s = t.FirstVoiceOf(0, note); s >= 0; s = t.NextVoiceOf(0, note)) steps.push_back(s);

        std::vector<int32_t> walked;
        std::vector<int32_t> out(static_cast<size_t>(group) + 8, kSentinel);
        for (bool first = true;; first = false) {
          std::fill(out.begin(), out.end(), kSentinel);
          const int32_t n = t.NextVoicesOf(0, first, out.data(), group);
          ASSERT_GE(n, 0) << where;
          ASSERT_LE(n, group) << where;
          for (size_t i = static_cast<size_t>(n); i < out.size(); ++i) ASSERT_EQ(out[i], kSentinel) << where;
          for (int32_t i = 0; i < n; ++i) {
            walked.push_back(out[static_cast<size_t>(i)]);
            if (freeing) t.FreeSlot(out[static_cast<size_t>(i)]);
          }
          if (n < group) break;
          ASSERT_LE(walked.size(), steps.size()) << where;
        }
        EXPECT_EQ(walked, steps) << where;
        EXPECT_EQ(t.NextVoicesOf(0, false, out.data(), group), 0) << where << ": stays ended";
      }
    }
  }
}

TEST_F(PolyNoteTest, ResetClearsSlotsAndOwnerCounts) {
  PolyNoteTable_c t(4);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 10);
  Play(t, 0, a, 61, 0, 10, 20);
  t.Reset();
  EXPECT_EQ(a.sounding, 0);
  EXPECT_EQ(t.GetInUseCount(), 0);
  const VoiceSlot* s = t.GetSlot(1);
  EXPECT_EQ(s->state, kVoiceFree);
  EXPECT_EQ(s->owner, nullptr);
  EXPECT_EQ(s->note, -1);
  EXPECT_EQ(s->instrument, -1);
  EXPECT_EQ(s->offStamp, VoiceSlot::kNoStamp);
}

// A new note takes the lowest free slot, whichever slots were freed and in
// whatever order, also after the slots above them were taken again.
TEST_F(PolyNoteTest, NewNoteTakesTheLowestFreeSlot) {
  struct Case {
    const char* name;
    std::vector<int32_t> freed;
  };
  const Case cases[] = {
      {"one in the middle", {5}},      {"the first", {0}},        {"the last", {7}},
      {"high then low", {6, 2}},       {"low then high", {1, 4}}, {"all, downwards", {7, 6, 5, 4, 3, 2, 1, 0}},
      {"two next to each other", {3, 4}},
  };
  for (const Case& c : cases) {
    PolyNoteTable_c t(8);
    FakeOwner a;
    for (int32_t k = 0; k < 8; ++k) ASSERT_EQ(Play(t, 0, a, 40 + k, 0, 10), k) << c.name;
    for (int32_t slot : c.freed) t.FreeSlot(slot);
    std::vector<int32_t> expected = c.freed;
    std::sort(expected.begin(), expected.end());
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(Play(t, 0, a, 70 + static_cast<int32_t>(k), 0, 20), expected[k]) << c.name << " note " << k;
    EXPECT_EQ(t.GetInUseCount(), 8) << c.name;
  }
  // Freed below a slot taken since: the lower one first.
  PolyNoteTable_c t(8);
  FakeOwner a;
  for (int32_t k = 0; k < 4; ++k) Play(t, 0, a, 40 + k, 0, 10);
  t.FreeSlot(1);
  EXPECT_EQ(Play(t, 0, a, 50, 0, 20), 1);
  EXPECT_EQ(Play(t, 0, a, 51, 0, 20), 4);
  t.FreeSlot(0);
  t.FreeSlot(2);
  EXPECT_EQ(Play(t, 0, a, 52, 0, 20), 0);
  EXPECT_EQ(Play(t, 0, a, 53, 0, 20), 2);
  EXPECT_EQ(Play(t, 0, a, 54, 0, 20), 5);
  t.Reset();
  EXPECT_EQ(Play(t, 0, a, 55, 0, 30), 0) << "a reset frees every slot";
}

// Random note traffic from three instruments with changing limits: after every
// operation the table's in-use count and every owner's sounding count match the
// slots, and no instrument runs away from its limit.
TEST_F(PolyNoteTest, RandomTrafficKeepsCountsConsistent) {
  constexpr int32_t kSlots = 12;
  PolyNoteTable_c t(kSlots);
  FakeOwner owners[3];
  int32_t limits[3] = {4, 8, 32};
  std::mt19937 rng(20261213u);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };

  for (int32_t step = 0; step < 20000; ++step) {
    gNow += static_cast<uint32_t>(pick(0, 3));
    const int32_t inst = pick(0, 2);
    const int32_t op = pick(0, 9);
    const NoteC_c note(pick(58, 66), pick(1, 127), pick(0, 2));
    if (op <= 3) {
      bool taken = false;
      t.Allocate(inst, &owners[inst], limits[inst], note, taken);
      int32_t unkilled = 0;
      for (int32_t s = 0; s < kSlots; ++s) {
        const VoiceSlot* v = t.GetSlot(s);
        unkilled += (v->instrument == inst && (v->state == kVoiceHeld || v->state == kVoiceReleased));
      }
      // At its limit an instrument with no voice on the note's channel takes
      // another instrument's oldest voice (the last two searches span every
      // instrument); the next allocation reduces it to the limit first, so it
      // never sounds more than one voice over.
      ASSERT_LE(unkilled, std::max(limits[inst], 1) + 1) << "step " << step;
    } else if (op <= 6) {
      t.ReleaseNote(inst, note.channel == 2 ? NoteC_c(note.key, 0, 16) : note);
    } else if (op == 7) {
      t.FreeSlot(pick(-2, kSlots + 1));
    } else if (op == 8) {
      t.KillSlot(pick(-2, kSlots + 1));
    } else if (pick(0, 50) == 0) {
      limits[inst] = pick(0, 10);
    } else if (pick(0, 200) == 0) {
      t.Reset();
    }

    int32_t inUse = 0;
    int32_t counts[3] = {};
    for (int32_t s = 0; s < kSlots; ++s) {
      const VoiceSlot* v = t.GetSlot(s);
      if (v->state == kVoiceFree) continue;
      ++inUse;
      ASSERT_GE(v->instrument, 0);
      ASSERT_EQ(v->owner, &owners[v->instrument]) << "step " << step;
      ++counts[v->instrument];
    }
    ASSERT_EQ(t.GetInUseCount(), inUse) << "step " << step;
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(owners[i].sounding, counts[i]) << "instrument " << i << " step " << step;
    }
  }
}

}  // namespace

namespace {

// One instrument at its limit with its voices on another channel: the new
// note takes the instrument's own oldest voice, never a second one.
TEST_F(PolyNoteTest, LimitHoldsAcrossChannelsForOneInstrument) {
  PolyNoteTable_c t(16);
  FakeOwner a;
  Play(t, 0, a, 60, 0, 10, -1, 2);
  Play(t, 0, a, 61, 0, 20, -1, 2);
  gNow = 30;
  bool taken = false;
  EXPECT_EQ(t.Allocate(0, &a, 2, NoteC_c(62, 100, 5), taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(a.sounding, 2);
  EXPECT_EQ(t.GetInUseCount(), 2);
}

}  // namespace

}  // namespace polynote_test
