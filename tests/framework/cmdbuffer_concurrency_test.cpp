// The command ring under several producers and one consumer: nothing lost,
// nothing delivered twice, each producer's order kept, and every owned pointer
// freed exactly once whether the record is consumed, cancelled or dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/CmdBuffer.h"

namespace {

constexpr int kProducers = 4;
constexpr int kPerProducer = 4000;

HoldData_c Numbered(int producer, int seq) {
  HoldData_c r;
  r.code = 'Q';
  r.a = static_cast<int16_t>(producer);
  r.b = static_cast<int16_t>(seq);
  return r;
}

void ProduceNumbered(CmdBuffer_c& q, int producer) {
  for (int i = 0; i < kPerProducer; ++i) {
    const HoldData_c r = Numbered(producer, i);
    while (!q.Push(&r, CmdBuffer_c::kAppend)) std::this_thread::yield();
  }
}

// Checks one delivered record against what its producer sent before.
struct OrderCheck {
  std::vector<int> next = std::vector<int>(kProducers, 0);
  int total = 0;
  bool ok = true;
  void See(const HoldData_c& r) {
    if (r.a < 0 || r.a >= kProducers || r.b != next[static_cast<size_t>(r.a)])
      ok = false;
    else
      ++next[static_cast<size_t>(r.a)];
    ++total;
  }
};

}  // namespace

TEST(CmdBufferConcurrency, PopDeliversEveryRecordOnceInProducerOrder) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) producers.emplace_back(ProduceNumbered, std::ref(q), p);
  OrderCheck check;
  HoldData_c r;
  while (check.total < kProducers * kPerProducer && check.ok) {
    if (q.Pop(&r))
      check.See(r);
    else
      std::this_thread::yield();
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.total, kProducers * kPerProducer);
  EXPECT_FALSE(q.Pop(&r));
}

TEST(CmdBufferConcurrency, DrainsUnderConcurrentProducersLoseNothing) {
  // A small ring keeps producers running into a full queue.
  CmdBuffer_c q(16);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) producers.emplace_back(ProduceNumbered, std::ref(q), p);
  OrderCheck check;
  while (check.total < kProducers * kPerProducer && check.ok) {
    const int n = q.Drain([&](const HoldData_c& r) { check.See(r); });
    if (n == 0) std::this_thread::yield();
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.total, kProducers * kPerProducer);
}

namespace {

std::atomic<int> gFreed{0};

// Owned texts here are heap ints; the hook frees what a 'P' record owns.
void FreeOwned(const HoldData_c& r) {
  if (r.code == 'P' && r.p1) {
    delete static_cast<int*>(r.p1);
    gFreed.fetch_add(1);
  }
}

}  // namespace

TEST(CmdBufferConcurrency, OwnedRecordsAreFreedOnceWhetherConsumedCancelledOrDropped) {
  gFreed = 0;
  std::atomic<int> made{0};
  std::atomic<int> consumed{0};
  std::atomic<bool> producing{true};
  {
    CmdBuffer_c q(32, FreeOwned);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
      threads.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          HoldData_c r;
          r.code = (i % 3 == 0) ? 'S' : 'P';
          r.a = static_cast<int16_t>(p);
          if (r.code == 'P') {
            r.p1 = new int(i);
            made.fetch_add(1);
          }
          // Every mode; a full queue drops (and so frees) the record.
          q.Push(&r, i % 3);
        }
      });
    }
    std::thread canceller([&] {
      while (producing.load()) {
        q.CancelCode('P');
        std::this_thread::yield();
      }
    });
    std::thread consumer([&] {
      HoldData_c r;
      for (;;) {
        const bool done = !producing.load();
        if (!q.Pop(&r)) {
          if (done) break;
          std::this_thread::yield();
          continue;
        }
        if (r.code == 'P') {
          delete static_cast<int*>(r.p1);
          consumed.fetch_add(1);
        }
      }
    });
    for (std::thread& t : threads) t.join();
    producing = false;
    canceller.join();
    consumer.join();
    // Whatever is still queued goes with the queue.
  }
  EXPECT_GT(made.load(), 0);
  EXPECT_EQ(consumed.load() + gFreed.load(), made.load());
}

TEST(CmdBufferConcurrency, DuplicateFilteringModesStaySafeAgainstAConsumer) {
  CmdBuffer_c q(64);
  std::atomic<bool> producing{true};
  std::atomic<int> bad{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        HoldData_c r;
        r.code = 'Y';
        r.a = static_cast<int16_t>(i % 8);  // few distinct records: modes 0 and 1 find equals
        r.b = -1;
        q.Push(&r, (i + p) % 2 == 0 ? CmdBuffer_c::kNewestWins : CmdBuffer_c::kNoDuplicates);
      }
    });
  }
  std::thread consumer([&] {
    HoldData_c r;
    for (;;) {
      const bool done = !producing.load();
      const bool got = q.Pop(&r);
      if (got && (r.code != 'Y' || r.a < 0 || r.a >= 8 || r.b != -1)) bad.fetch_add(1);
      if (!got && done) break;
    }
  });
  for (std::thread& t : producers) t.join();
  producing = false;
  consumer.join();
  EXPECT_EQ(bad.load(), 0);
  HoldData_c r;
  EXPECT_FALSE(q.Pop(&r));
}
