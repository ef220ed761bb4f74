// Arrays changing hands while a player reads the borrower: the player only
// try-locks the borrower, so every hand-over must take the borrower's lock
// before the lender may free what the borrower plays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "waves/WaveSample.h"

namespace {

TEST(SharingConcurrencyTest, BorrowerReadWhileItsLenderIsReplaced) {
  std::vector<uint8_t> pcm(2 * 512);
  for (size_t i = 0; i < 512; ++i) {
    const auto v = static_cast<int16_t>(std::lround(12000.0 * std::sin(i * 0.1)));
    pcm[2 * i] = static_cast<uint8_t>(v & 0xFF);
    pcm[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  WaveSample_c lender;
  WaveSample_c borrower;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};

  std::thread player([&] {
    while (!done.load()) {
      if (!borrower.lock_.TryEnter()) continue;
      const int32_t frames = borrower.frameCount_;
      const float* x = borrower.data1_;
      if (frames > 0) {
        double sum = 0.0;
        for (int32_t i = 0; i < frames; ++i) sum += std::fabs(x[i]);
        if (frames != 512 || !(sum > 1.0)) ++bad;
        ++reads;
      }
      borrower.lock_.Leave();
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(lender.LoadPcm16(pcm.data(), 512));
    borrower.BorrowFrom(&lender);
    switch (round % 3) {
      case 0:
        lender.Clear();  // the borrower gets a copy first
        break;
      case 1:
        lender.Reverse(true);
        break;
      default:
        borrower.Crop(0, 511);
        break;
    }
    std::this_thread::yield();
  }
  for (int spin = 0; spin < 2000 && reads.load() == 0; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  player.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
