// A rendering thread raced by the test's own: the block function runs in a
// loop on a thread of its own, as a host's audio thread renders, while the
// test changes what it reads. The two are ordered by counting blocks, never
// by sleeps.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace race_test {

class BlockRace {
 public:
  explicit BlockRace(std::function<void()> block) : block_(std::move(block)) {
    audio_ = std::thread([this] {
      while (running_.load()) {
        block_();
        blocks_.fetch_add(1);
      }
    });
  }
  ~BlockRace() { Stop(); }
  BlockRace(const BlockRace&) = delete;
  BlockRace& operator=(const BlockRace&) = delete;

  // Returns once n more blocks have finished.
  void WaitBlocks(long n) {
    const long target = blocks_.load() + n;
    while (blocks_.load() < target) std::this_thread::yield();
  }
  // Two more blocks (so at least one began after every change made before
  // the call), then the thread ends. Returns the blocks rendered.
  long Stop() {
    if (audio_.joinable()) {
      WaitBlocks(2);
      running_.store(false);
      audio_.join();
    }
    return blocks_.load();
  }

 private:
  std::function<void()> block_;
  std::atomic<bool> running_{true};
  std::atomic<long> blocks_{0};
  std::thread audio_;
};

}  // namespace race_test
