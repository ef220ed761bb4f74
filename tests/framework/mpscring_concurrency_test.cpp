// The lock-free ring that carries work to the audio thread: several
// producers and one consumer at once lose nothing, deliver nothing twice and
// keep each producer's order; a full ring refuses rather than overwrites.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/MpscRing.h"

namespace {

struct Item {
  int producer = -1;
  int seq = -1;
};

TEST(MpscRingConcurrency, ProducersAndOneConsumerLoseNothingAndKeepOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 20000;
  MpscRing<Item> ring(37);  // not a power of two on purpose
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&ring, p] {
      for (int i = 0; i < kEach; ++i) {
        while (!ring.Push(Item{p, i})) std::this_thread::yield();
      }
    });
  }
  std::vector<int> next(kProducers, 0);
  bool ordered = true;
  int total = 0;
  Item item;
  while (total < kProducers * kEach && ordered) {
    if (!ring.Pop(&item)) {
      std::this_thread::yield();
      continue;
    }
    ordered = item.producer >= 0 && item.producer < kProducers && item.seq == next[item.producer]++;
    ++total;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(total, kProducers * kEach);
  EXPECT_FALSE(ring.Pop(&item));
}

TEST(MpscRing, AFullRingRefusesAndAnEmptyOneGivesNothing) {
  MpscRing<int> ring(3);
  int out = -1;
  EXPECT_FALSE(ring.Pop(&out));
  EXPECT_TRUE(ring.Push(1));
  EXPECT_TRUE(ring.Push(2));
  EXPECT_TRUE(ring.Push(3));
  EXPECT_FALSE(ring.Push(4));
  EXPECT_EQ(ring.Size(), 3u);
  ASSERT_TRUE(ring.Pop(&out));
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(ring.Push(5));
  std::vector<int> rest;
  while (ring.Pop(&out)) rest.push_back(out);
  EXPECT_EQ(rest, (std::vector<int>{2, 3, 5}));
  MpscRing<int> none(0);
  EXPECT_FALSE(none.Push(1));
  EXPECT_FALSE(none.Pop(&out));
}

}  // namespace
