// Command records and the command ring: capacity, push modes, cancellation,
// drains and who releases what a record owns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CmdBuffer.h"
#include "framework/HoldData.h"

namespace {

// Only code, a and b are set here; every other field keeps what HoldData_c's default construction
// gives it.
HoldData_c Rec(char code, int16_t a = 0, int16_t b = 0) {
  HoldData_c r;
  r.code = code;
  r.a = a;
  r.b = b;
  return r;
}

// Pops until Pop reports nothing left and returns the records in pop order. Cancelled records are
// included, with code 0, as later tests check.
std::vector<HoldData_c> PopAll(CmdBuffer_c& q) {
  std::vector<HoldData_c> out;
  HoldData_c r;
  while (q.Pop(&r)) out.push_back(r);
  return out;
}

// Release hook that logs the records it is given.
std::vector<HoldData_c>* gReleased = nullptr;
// Release hook for queues built with one. It appends a copy of each record it is handed to the
// running fixture's vector, and logs nothing while gReleased is null.
void LogRelease(const HoldData_c& r) {
  if (gReleased) gReleased->push_back(r);
}

// Points gReleased at this test's own vector and resets it afterwards, so a hook called outside a
// fixture test logs nothing.
class CmdBufferRelease : public ::testing::Test {
 protected:
  void SetUp() override { gReleased = &released; }
  void TearDown() override { gReleased = nullptr; }
  std::vector<HoldData_c> released;
};

}  // namespace

// Each case changes one field of a copy, and Equals must then report a difference. For the pointer
// cases the copy gets text2, which holds the same "x" as text1, so only differing addresses can
// explain the inequality.
TEST(HoldData, EqualsComparesEveryFieldAndPointersByAddress) {
  char text1[] = "x";
  char text2[] = "x";
  HoldData_c base = Rec('Q', 1, 2);
  base.p1 = text1;
  base.midi[0] = 0x90;
  struct Case {
    const char* what;
    // The void* argument carries the other text for the pointer cases; the other cases ignore it.
    void (*change)(HoldData_c&, void*);
  };
  const Case cases[] = {
      {"code", [](HoldData_c& r, void*) { r.code = 'S'; }},
      {"a", [](HoldData_c& r, void*) { r.a = 9; }},
      {"b", [](HoldData_c& r, void*) { r.b = -1; }},
      {"c", [](HoldData_c& r, void*) { r.c = 1; }},
      {"p1 other text with same contents", [](HoldData_c& r, void* other) { r.p1 = other; }},
      {"p2", [](HoldData_c& r, void* other) { r.p2 = other; }},
      {"midi status", [](HoldData_c& r, void*) { r.midi[0] = 0x80; }},
      {"midi 3", [](HoldData_c& r, void*) { r.midi[3] = 1; }},
  };
  HoldData_c same;
  // CopyFrom must give a record that Equals reports equal to its source.
  same.CopyFrom(base);
  EXPECT_TRUE(same.Equals(base));
  for (const Case& c : cases) {
    HoldData_c other = base;
    c.change(other, text2);
    EXPECT_FALSE(other.Equals(base)) << c.what;
  }
}

// A ring built with kShellCapacity holds 639 records and refuses the 640th. One pop frees exactly
// one slot: the next push fits, and the one after it is refused again.
TEST(CmdBuffer, ShellCapacityHolds639AndFreesOneSlotPerPop) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity);
  for (int i = 0; i < 639; ++i) {
    const HoldData_c r = Rec('Q', static_cast<int16_t>(i));
    ASSERT_TRUE(q.Push(&r, CmdBuffer_c::kAppend)) << i;
  }
  const HoldData_c extra = Rec('Q', 1000);
  EXPECT_FALSE(q.Push(&extra, CmdBuffer_c::kAppend));
  HoldData_c r;
  ASSERT_TRUE(q.Pop(&r));
  EXPECT_EQ(r.a, 0);
  EXPECT_TRUE(q.Push(&extra, CmdBuffer_c::kAppend));
  EXPECT_FALSE(q.Push(&extra, CmdBuffer_c::kAppend));
  const std::vector<HoldData_c> rest = PopAll(q);
  ASSERT_EQ(rest.size(), 639u);
  // After the pop, the queue holds the 638 remaining originals, a = 1 to 638, and then the one
  // extra record that fit.
  for (int i = 0; i < 638; ++i) EXPECT_EQ(rest[static_cast<size_t>(i)].a, i + 1);
  EXPECT_EQ(rest.back().a, 1000);  // the dropped one never appears
}

// Batch sizes cycle through 1, 2, 3 and 4, and each round is drained. Over 50 rounds that is 12
// full cycles of 10 records plus 1 and 2, so 123 records pass through a 5-slot ring. Their a
// values must come out as 0 to 122 in order.
TEST(CmdBuffer, KeepsOrderAcrossManyWraps) {
  CmdBuffer_c q(5);
  int next = 0;
  int expected = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1 + round % 4; ++i) {
      const HoldData_c r = Rec('Y', static_cast<int16_t>(next++));
      ASSERT_TRUE(q.Push(&r, CmdBuffer_c::kAppend));
    }
    for (const HoldData_c& r : PopAll(q)) EXPECT_EQ(r.a, expected++);
  }
  EXPECT_EQ(expected, next);
}

// Code 0 is what a cancelled record carries, so pushing one fails in every valid mode, and so does
// a null record. Modes outside 0 to 2 fail as well. A queue of capacity 0 accepts nothing, yields
// nothing and contains nothing.
TEST(CmdBuffer, RefusesNullRecordsCancelledRecordsAndUnknownModes) {
  CmdBuffer_c q(8);
  const HoldData_c zero = Rec(0, 1);
  const HoldData_c good = Rec('I', 1);
  for (int mode = 0; mode <= 2; ++mode) {
    EXPECT_FALSE(q.Push(&zero, mode)) << mode;
    EXPECT_FALSE(q.Push(nullptr, mode)) << mode;
  }
  EXPECT_FALSE(q.Push(&good, 3));
  EXPECT_FALSE(q.Push(&good, -1));
  EXPECT_TRUE(PopAll(q).empty());
  // This r is only used with the zero-capacity queue below.
  HoldData_c r;
  EXPECT_FALSE(q.Pop(nullptr));
  CmdBuffer_c none(0);
  EXPECT_FALSE(none.Push(&good, CmdBuffer_c::kAppend));
  EXPECT_FALSE(none.Pop(&r));
  EXPECT_FALSE(none.ContainsEqual(&good));
}

// In kNoDuplicates mode, Push returns true even when it skips the record, so true means the
// request is covered, not that a record was appended. The equal record is found even when it is
// the oldest one queued.
TEST(CmdBuffer, NoDuplicatesModeSkipsARecordAlreadyQueued) {
  CmdBuffer_c q(8);
  const HoldData_c i5 = Rec('I', 0, 5);
  const HoldData_c i6 = Rec('I', 0, 6);
  EXPECT_TRUE(q.Push(&i5, CmdBuffer_c::kNoDuplicates));  // empty queue: appended
  EXPECT_TRUE(q.Push(&i6, CmdBuffer_c::kAppend));
  EXPECT_TRUE(q.ContainsEqual(&i5));
  EXPECT_TRUE(q.Push(&i5, CmdBuffer_c::kNoDuplicates));  // equal to the oldest: not queued
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].b, 5);
  EXPECT_EQ(got[1].b, 6);
  // Once the queue is emptied, ContainsEqual finds nothing.
  EXPECT_FALSE(q.ContainsEqual(&i5));
}

// Two copies of y are queued among a and b. A newest-wins push removes both and appends one copy
// at the end: y a y b plus y becomes a b y. The removed copies do not pop at all, unlike cancelled
// records.
TEST(CmdBuffer, NewestWinsModeMovesTheRecordToTheEnd) {
  CmdBuffer_c q(8);
  const HoldData_c y = Rec('Y', 1, -1);
  const HoldData_c a = Rec('S', 1);
  const HoldData_c b = Rec('S', 2);
  q.Push(&y, CmdBuffer_c::kAppend);
  q.Push(&a, CmdBuffer_c::kAppend);
  q.Push(&y, CmdBuffer_c::kAppend);
  q.Push(&b, CmdBuffer_c::kAppend);
  EXPECT_TRUE(q.Push(&y, CmdBuffer_c::kNewestWins));
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].Equals(a));
  EXPECT_TRUE(got[1].Equals(b));
  EXPECT_TRUE(got[2].Equals(y));
}

TEST_F(CmdBufferRelease, NewestWinsIntoAFullQueueKeepsTheRequest) {
  // Repeated newest-wins requests while nothing drains (a suspended host) must
  // leave the request queued, not remove it and then find no room.
  CmdBuffer_c q(4, &LogRelease);
  const HoldData_c y = Rec('Y', 1, -1);
  const HoldData_c s = Rec('S', 2);
  // All ten repeats return true and release nothing, so a replaced copy is handed over to its
  // successor rather than released.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(q.Push(&y, CmdBuffer_c::kNewestWins)) << i;
  EXPECT_TRUE(released.empty());
  // A different record into the full queue is still dropped.
  EXPECT_FALSE(q.Push(&s, CmdBuffer_c::kNewestWins));
  // Only the refused record reaches the release hook, and only once.
  ASSERT_EQ(released.size(), 1u);
  EXPECT_TRUE(released[0].Equals(s));
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].Equals(y));
}

// Two equal requests leave a single record. Requests that differ only in b both stay, in push
// order, because equality compares b too.
TEST(CmdBuffer, TwoProgramRequestsForOneProgramLeaveOne) {
  CmdBuffer_c q(8);
  const HoldData_c p3 = Rec('I', 0, 3);
  const HoldData_c p4 = Rec('I', 0, 4);
  q.Push(&p3, CmdBuffer_c::kNewestWins);
  q.Push(&p3, CmdBuffer_c::kNewestWins);
  EXPECT_EQ(PopAll(q).size(), 1u);
  q.Push(&p3, CmdBuffer_c::kNewestWins);
  q.Push(&p4, CmdBuffer_c::kNewestWins);
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].b, 3);
  EXPECT_EQ(got[1].b, 4);
}

// CancelQueuedNotes turns both queued 'Q' records into code 0 where they stand. They still pop,
// and their other fields are kept, so midi[1] is still 60. The 'S' record between them is
// untouched, and ContainsEqual no longer matches the cancelled notes.
TEST(CmdBuffer, CancelledNotesPopWithCodeZeroOthersUntouched) {
  CmdBuffer_c q(8);
  HoldData_c note = Rec('Q', 0);
  note.midi[0] = 0x90;
  note.midi[1] = 60;
  const HoldData_c stop = Rec('S', 0);
  q.Push(&note, CmdBuffer_c::kAppend);
  q.Push(&stop, CmdBuffer_c::kAppend);
  q.Push(&note, CmdBuffer_c::kAppend);
  q.CancelQueuedNotes();
  EXPECT_FALSE(q.ContainsEqual(&note));
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 3u);  // cancelled slots stay queued
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].midi[1], 60);
  EXPECT_TRUE(got[1].Equals(stop));
  EXPECT_EQ(got[2].code, 0);
  // Records pushed after the cancel are live again.
  q.Push(&note, CmdBuffer_c::kAppend);
  ASSERT_EQ(PopAll(q).at(0).code, 'Q');
}

// Three live 'E' records and one cancelled 'Q' make Drain return 3, so the cancelled slot never
// reaches the handler. Records the handler posts during the drain wait for the next drain, which
// hands over b = 10, 11 and 12. A third drain finds nothing.
TEST(CmdBuffer, DrainTakesOnlyRecordsPresentWhenItStarts) {
  CmdBuffer_c q(16);
  for (int16_t i = 0; i < 3; ++i) {
    const HoldData_c r = Rec('E', 0, i);
    q.Push(&r, CmdBuffer_c::kAppend);
  }
  const HoldData_c dead = Rec('Q');
  q.Push(&dead, CmdBuffer_c::kAppend);
  q.CancelCode('Q');
  std::vector<int> seen;
  // A handler that posts again, as idle handlers may.
  const int n = q.Drain([&](const HoldData_c& r) {
    seen.push_back(r.b);
    const HoldData_c again = Rec('E', 0, static_cast<int16_t>(r.b + 10));
    q.Push(&again, CmdBuffer_c::kAppend);
  });
  EXPECT_EQ(n, 3);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  seen.clear();
  EXPECT_EQ(q.Drain([&](const HoldData_c& r) { seen.push_back(r.b); }), 3);
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(q.Drain([](const HoldData_c&) {}), 0);
}

// A capacity of 3 holds two records. The third push returns false and passes that record, t3, to
// the release hook. The queue never releases records that were popped.
TEST_F(CmdBufferRelease, DroppedRecordIsReleased) {
  CmdBuffer_c q(3, LogRelease);
  char t1[] = "one", t2[] = "two", t3[] = "three";
  HoldData_c r = Rec('P');
  r.p1 = t1;
  q.Push(&r, CmdBuffer_c::kAppend);
  r.p1 = t2;
  q.Push(&r, CmdBuffer_c::kAppend);
  r.p1 = t3;
  EXPECT_FALSE(q.Push(&r, CmdBuffer_c::kAppend));
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].p1, t3);
  EXPECT_EQ(PopAll(q).size(), 2u);  // popped records belong to the consumer
  EXPECT_EQ(released.size(), 1u);
}

// CancelCode releases each owned record at the moment it is cancelled. The second call finds the
// records already at code 0 and releases nothing more. The popped slots carry code 0 and a null
// p1, so a consumer has nothing left to free.
TEST_F(CmdBufferRelease, CancelledRecordsAreReleasedOnceAndPopWithoutPointers) {
  CmdBuffer_c q(8, LogRelease);
  char t1[] = "a", t2[] = "b";
  HoldData_c r = Rec('P');
  r.p1 = t1;
  q.Push(&r, CmdBuffer_c::kAppend);
  r.p1 = t2;
  q.Push(&r, CmdBuffer_c::kAppend);
  q.CancelCode('P');
  q.CancelCode('P');
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].p1, t1);
  EXPECT_EQ(released[1].p1, t2);
  for (const HoldData_c& got : PopAll(q)) {
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.p1, nullptr);
  }
}

// The skipped duplicate and the newest-wins replacement both share p1 with the record already
// queued. The hook stays unused, and the one record that pops still carries t.
TEST_F(CmdBufferRelease, DuplicatesAndReplacedRecordsHandOverWithoutRelease) {
  CmdBuffer_c q(8, LogRelease);
  char t[] = "msg";
  HoldData_c r = Rec('P');
  r.p1 = t;
  q.Push(&r, CmdBuffer_c::kNoDuplicates);
  q.Push(&r, CmdBuffer_c::kNoDuplicates);  // same pointer already queued
  q.Push(&r, CmdBuffer_c::kNewestWins);    // old one removed, new one carries the text
  EXPECT_TRUE(released.empty());
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].p1, t);
}

// Two equal records are removed, but the hook runs once for them. The record that differs stays,
// and the removed ones do not pop. A second RemoveEqual with nothing equal queued releases
// nothing.
TEST_F(CmdBufferRelease, RemoveEqualReleasesTheSharedPointersOnce) {
  CmdBuffer_c q(8, LogRelease);
  const HoldData_c r = Rec('Y', 1);
  const HoldData_c other = Rec('Y', 2);
  q.Push(&r, CmdBuffer_c::kAppend);
  q.Push(&other, CmdBuffer_c::kAppend);
  q.Push(&r, CmdBuffer_c::kAppend);
  q.RemoveEqual(&r);
  EXPECT_EQ(released.size(), 1u);
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].Equals(other));
  q.RemoveEqual(&r);  // nothing queued: nothing released
  EXPECT_EQ(released.size(), 1u);
}

// When the queue is destroyed, a has already been popped and c was released by the cancel, whose
// log entry is cleared below. So b, the only live record left, is the one the destructor must
// release.
TEST_F(CmdBufferRelease, RecordsLeftQueuedAreReleasedWithTheQueue) {
  {
    CmdBuffer_c q(8, LogRelease);
    const HoldData_c a = Rec('P', 1);
    const HoldData_c b = Rec('P', 2);
    const HoldData_c c = Rec('Q', 3);
    q.Push(&a, CmdBuffer_c::kAppend);
    q.Push(&b, CmdBuffer_c::kAppend);
    q.Push(&c, CmdBuffer_c::kAppend);
    HoldData_c r;
    q.Pop(&r);
    q.CancelCode('Q');
    // Clearing here leaves only what the destructor releases in the log.
    released.clear();
  }
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].a, 2);
}

namespace {

// Lanes: a producer that must never wait posts through a single-producer
// lane; records still come out in the order they were posted across the
// shared ring and every lane, lane modes filter among the lane's own
// records, and cancelling by ticket reaches lane records without a lock.
using CmdBufferLane = CmdBufferRelease;

// The third constructor argument sets the lane count. In sides, -1 posts to the shared ring and
// any other value names a lane. Drain must merge the rings by posting time: b comes out 0 to 7,
// not ring by ring. For example, lane 0's record 1 precedes the shared ring's record 4.
TEST_F(CmdBufferLane, RecordsComeOutInPostingOrderAcrossRingAndLanes) {
  CmdBuffer_c q(16, nullptr, 2);
  ASSERT_EQ(q.LaneCount(), 2);
  // Interleaved posts from the shared ring and both lanes, numbered by time.
  const int sides[] = {-1, 0, 0, 1, -1, 1, 0, -1};
  for (int16_t i = 0; i < 8; ++i) {
    const HoldData_c r = Rec('E', 0, i);
    ASSERT_TRUE(sides[i] < 0 ? q.Push(&r, CmdBuffer_c::kAppend) : q.PushFromLane(sides[i], &r, CmdBuffer_c::kAppend));
  }
  std::vector<int> order;
  EXPECT_EQ(q.Drain([&](const HoldData_c& r) { order.push_back(r.b); }), 8);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The starting snapshot covers every ring. The handler's four new posts, two per call with one on
// each side, are all left for PopAll.
TEST_F(CmdBufferLane, ADrainTakesOnlyWhatEveryRingHeldWhenItStarted) {
  CmdBuffer_c q(16, nullptr, 1);
  const HoldData_c a = Rec('E', 0, 1);
  const HoldData_c b = Rec('E', 0, 2);
  q.Push(&a, CmdBuffer_c::kAppend);
  q.PushFromLane(0, &b, CmdBuffer_c::kAppend);
  std::vector<int> seen;
  const int n = q.Drain([&](const HoldData_c& r) {
    seen.push_back(r.b);
    // A handler posting on both sides again.
    const HoldData_c again = Rec('E', 0, static_cast<int16_t>(r.b + 10));
    q.Push(&again, CmdBuffer_c::kAppend);
    q.PushFromLane(0, &again, CmdBuffer_c::kAppend);
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(PopAll(q).size(), 4u);
}

// A drain that finds nothing queued returns before it looks for a record:
// one record in any single ring alone, a wrapped shared ring or a lane,
// must still be found, and an emptied queue must give nothing.
TEST_F(CmdBufferLane, ADrainFindsARecordWhicheverRingAloneHoldsIt) {
  // Each side is tried in turn: shared ring, lane 0, lane 1. Six rounds of one push per ring, each
  // drained, move every index of a 4-slot ring past its end before the single test record is
  // posted.
  for (int side : {-1, 0, 1}) {
    CmdBuffer_c q(4, nullptr, 2);
    // Move every ring's indices off their start, through a wrap.
    for (int16_t i = 0; i < 6; ++i) {
      const HoldData_c r = Rec('W', 0, i);
      ASSERT_TRUE(q.Push(&r, CmdBuffer_c::kAppend));
      ASSERT_TRUE(q.PushFromLane(0, &r, CmdBuffer_c::kAppend));
      ASSERT_TRUE(q.PushFromLane(1, &r, CmdBuffer_c::kAppend));
      ASSERT_EQ(q.Drain([](const HoldData_c&) {}), 3);
    }
    // The handler fails the test if it is ever called, because every ring should be empty here.
    ASSERT_EQ(q.Drain([](const HoldData_c&) { ADD_FAILURE() << "empty queue handed a record"; }), 0);
    const HoldData_c r = Rec('E', 0, 42);
    ASSERT_TRUE(side < 0 ? q.Push(&r, CmdBuffer_c::kAppend) : q.PushFromLane(side, &r, CmdBuffer_c::kAppend));
    std::vector<int> seen;
    EXPECT_EQ(q.Drain([&](const HoldData_c& got) { seen.push_back(got.b); }), 1) << "ring " << side;
    EXPECT_EQ(seen, (std::vector<int>{42})) << "ring " << side;
    EXPECT_EQ(q.Drain([](const HoldData_c&) {}), 0) << "ring " << side;
  }
}

// Parameters for one mode case: the test name, the push mode and the b values expected to pop.
struct ModeCase {
  const char* name;
  int mode;
  std::vector<int> expected;  // b of the records left, in order
};

class CmdBufferLaneModes : public ::testing::TestWithParam<ModeCase> {};

// The lane holds 1, 2, 1 (appended); then 1 again in the mode under test.
TEST_P(CmdBufferLaneModes, FilterAmongTheLanesOwnRecords) {
  const ModeCase& c = GetParam();
  CmdBuffer_c q(16, nullptr, 1);
  const HoldData_c one = Rec('Y', 0, 1);
  const HoldData_c two = Rec('Y', 0, 2);
  q.PushFromLane(0, &one, CmdBuffer_c::kAppend);
  q.PushFromLane(0, &two, CmdBuffer_c::kAppend);
  q.PushFromLane(0, &one, CmdBuffer_c::kAppend);
  // An equal record in the shared ring does not count for the lane.
  q.Push(&two, CmdBuffer_c::kAppend);
  // Push reports true in every mode, including when it skips the record.
  EXPECT_TRUE(q.PushFromLane(0, &one, c.mode));
  std::vector<int> left;
  for (const HoldData_c& r : PopAll(q)) left.push_back(r.b);
  EXPECT_EQ(left, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, CmdBufferLaneModes,
                         ::testing::Values(ModeCase{"Append", CmdBuffer_c::kAppend, {1, 2, 1, 2, 1}},
                                           ModeCase{"NoDuplicates", CmdBuffer_c::kNoDuplicates, {1, 2, 1, 2}},
                                           ModeCase{"NewestWins", CmdBuffer_c::kNewestWins, {2, 2, 1}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Each ring has its own capacity of 3. The lane takes two records and drops the third, releasing
// only t3, while the shared ring still has room. With one lane, indices 1 and -1 are refused and
// released, bringing the log to three entries.
TEST_F(CmdBufferLane, AFullLaneDropsAndReleasesTheNewRecordOnly) {
  CmdBuffer_c q(3, LogRelease, 1);
  char t1[] = "1", t2[] = "2", t3[] = "3";
  HoldData_c r = Rec('P');
  r.p1 = t1;
  EXPECT_TRUE(q.PushFromLane(0, &r, CmdBuffer_c::kAppend));
  r.p1 = t2;
  EXPECT_TRUE(q.PushFromLane(0, &r, CmdBuffer_c::kAppend));
  r.p1 = t3;
  EXPECT_FALSE(q.PushFromLane(0, &r, CmdBuffer_c::kAppend));
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].p1, t3);
  // The shared ring has room of its own.
  EXPECT_TRUE(q.Push(&r, CmdBuffer_c::kAppend));
  // A lane that does not exist refuses and releases.
  EXPECT_FALSE(q.PushFromLane(1, &r, CmdBuffer_c::kAppend));
  EXPECT_FALSE(q.PushFromLane(-1, &r, CmdBuffer_c::kAppend));
  EXPECT_EQ(released.size(), 3u);
}

// CancelCodeWithoutLock marks both 'P' records, one in the lane and one shared, without releasing
// them, and ContainsEqual stops matching them. A 'P' posted after the cancel stays live. The
// releases happen as PopAll passes the cancelled records, in posting order: lane first, then
// shared.
TEST_F(CmdBufferLane, CancellingWithoutALockReachesEveryRingAndLaterRecordsLive) {
  CmdBuffer_c q(16, LogRelease, 1);
  char lane[] = "lane", shared[] = "shared";
  HoldData_c a = Rec('P', 1);
  a.p1 = lane;
  HoldData_c b = Rec('P', 2);
  b.p1 = shared;
  const HoldData_c keep = Rec('S', 3);
  q.PushFromLane(0, &a, CmdBuffer_c::kAppend);
  q.Push(&b, CmdBuffer_c::kAppend);
  q.PushFromLane(0, &keep, CmdBuffer_c::kAppend);
  q.CancelCodeWithoutLock('P');
  // Nothing released yet: the consumer releases as it passes them.
  EXPECT_TRUE(released.empty());
  EXPECT_FALSE(q.ContainsEqual(&b));
  const HoldData_c later = Rec('P', 4);
  q.PushFromLane(0, &later, CmdBuffer_c::kAppend);
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].p1, nullptr);
  EXPECT_EQ(got[1].code, 0);
  EXPECT_EQ(got[2].code, 'S');
  EXPECT_EQ(got[3].code, 'P');
  EXPECT_EQ(got[3].a, 4);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].p1, lane);
  EXPECT_EQ(released[1].p1, shared);
}

// CancelQueuedNotes also reaches a note queued in a lane. The note pops with code 0 and keeps its
// midi bytes.
TEST_F(CmdBufferLane, LockedCancelReachesLanesToo) {
  CmdBuffer_c q(16, LogRelease, 1);
  HoldData_c note = Rec('Q');
  note.midi[1] = 60;
  q.PushFromLane(0, &note, CmdBuffer_c::kAppend);
  q.CancelQueuedNotes();
  const std::vector<HoldData_c> got = PopAll(q);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].midi[1], 60);
}

// The lock-free cancel leaves the release of the cancelled record pending. Destroying the queue
// releases it, then the live record, in posting order.
TEST_F(CmdBufferLane, LaneRecordsLeftQueuedAreReleasedWithTheQueue) {
  char live[] = "live", cancelled[] = "cancelled";
  {
    CmdBuffer_c q(8, LogRelease, 1);
    HoldData_c a = Rec('P', 1);
    a.p1 = cancelled;
    q.PushFromLane(0, &a, CmdBuffer_c::kAppend);
    q.CancelCodeWithoutLock('P');
    HoldData_c b = Rec('P', 2);
    b.p1 = live;
    q.PushFromLane(0, &b, CmdBuffer_c::kAppend);
    EXPECT_TRUE(released.empty());
  }
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].p1, cancelled);
  EXPECT_EQ(released[1].p1, live);
}

}  // namespace
