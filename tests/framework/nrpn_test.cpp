// NRPN sequences against an injected clock, including the clock's wrap.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/NRPN.h"
#include "platform/os/Clock.h"

namespace {

uint32_t fakeNow = 0;
uint32_t FakeClock() {
  return fakeNow;
}

class Nrpn : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::SetClockSource(&FakeClock); }
  void TearDown() override { platform::SetClockSource(previous_); }

  // Returns the completed (number, value) or (-1, -1) when the message stays a
  // controller.
  std::pair<int32_t, int32_t> Send(int32_t controller, int32_t value, int32_t channel = 0) {
    int32_t c = controller;
    int32_t v = value;
    if (!nrpn_.ProcessController(channel, c, v)) {
      EXPECT_EQ(controller, c);
      EXPECT_EQ(value, v);
      return {-1, -1};
    }
    return {c, v};
  }

  using Pair = std::pair<int32_t, int32_t>;
  NRPN_c nrpn_;
  platform::ClockSource previous_ = nullptr;
};

TEST_F(Nrpn, DataEntryAndFinePart) {
  fakeNow = 5000;
  EXPECT_EQ(Pair(-1, -1), Send(99, 8));
  EXPECT_EQ(Pair(-1, -1), Send(98, 3));
  EXPECT_EQ(Pair(1027, 100), Send(6, 100));
  EXPECT_EQ(Pair(1027, 12805), Send(38, 5));
  // Used number bytes keep addressing the same number, however late.
  fakeNow += 60000;
  EXPECT_EQ(Pair(1027, 10), Send(6, 10));
}

TEST_F(Nrpn, NumberThirtyEightIsNotTheFinePart) {
  Send(99, 0);
  Send(98, 38);
  EXPECT_EQ(Pair(38, 7), Send(6, 7));
}

TEST_F(Nrpn, StaleNumberBytesAreIgnoredUntilRenewed) {
  fakeNow = 100;
  Send(99, 8);
  Send(98, 3);
  fakeNow = 1600;
  EXPECT_EQ(Pair(-1, -1), Send(6, 100));
  fakeNow = 1601;
  EXPECT_EQ(Pair(-1, -1), Send(6, 100));  // and stay ignored
  EXPECT_EQ(Pair(-1, -1), Send(38, 5));
  fakeNow = 2000;
  Send(99, 8);
  Send(98, 3);
  fakeNow = 2999;
  EXPECT_EQ(Pair(1027, 1), Send(6, 1));
}

TEST_F(Nrpn, RenewingOneStaleByteKeepsTheOther) {
  fakeNow = 100;
  Send(99, 8);
  Send(98, 3);
  fakeNow = 1500;
  EXPECT_EQ(Pair(-1, -1), Send(7, 90));  // any controller meanwhile changes nothing
  EXPECT_EQ(Pair(-1, -1), Send(6, 1));
  Send(99, 9);  // only the high part arrives again
  EXPECT_EQ(Pair(9 * 128 + 3, 2), Send(6, 2));
}

TEST_F(Nrpn, ClockWrapIsHarmless) {
  fakeNow = 0xFFFFFE00u;  // 512 ms before the wrap
  Send(99, 8);
  Send(98, 3);
  fakeNow = 0x00000100u;  // 768 ms later, after the wrap
  EXPECT_EQ(Pair(1027, 64), Send(6, 64));

  fakeNow = 0xFFFFFF00u;
  Send(99, 1);
  Send(98, 2);
  fakeNow = 0x00000400u;  // 1280 ms later
  EXPECT_EQ(Pair(-1, -1), Send(6, 64));
}

TEST_F(Nrpn, RpnSelectClearsTheNumber) {
  Send(99, 8);
  Send(98, 3);
  EXPECT_EQ(Pair(1027, 1), Send(6, 1));
  EXPECT_EQ(Pair(-1, -1), Send(101, 0));
  EXPECT_EQ(Pair(-1, -1), Send(100, 0));
  EXPECT_EQ(Pair(-1, -1), Send(6, 2));  // pitch-bend range, not NRPN 1027
  EXPECT_EQ(Pair(-1, -1), Send(38, 0));
}

TEST_F(Nrpn, MissingByteAndChannels) {
  Send(99, 8);
  EXPECT_EQ(Pair(-1, -1), Send(6, 1));  // low part missing
  Send(98, 3, 1);
  EXPECT_EQ(Pair(-1, -1), Send(6, 1, 1));  // channel 1 has no high part
  Send(99, 8, 1);
  EXPECT_EQ(Pair(1027, 1), Send(6, 1, 1));
  EXPECT_EQ(Pair(-1, -1), Send(99, 8, 16));
  EXPECT_EQ(Pair(-1, -1), Send(98, 3, 16));
  EXPECT_EQ(Pair(-1, -1), Send(6, 1, 16));
  EXPECT_EQ(Pair(-1, -1), Send(6, 1, -1));
  EXPECT_EQ(Pair(-1, -1), Send(7, 100));  // volume stays a controller
}

TEST_F(Nrpn, ValuesStayInRange) {
  Send(99, 127);
  Send(98, 127);
  EXPECT_EQ(Pair(16383, 127), Send(6, 500));
  EXPECT_EQ(Pair(16383, 16383), Send(38, 1000));
  EXPECT_EQ(Pair(16383, 0), Send(6, -3));
  EXPECT_EQ(Pair(16383, 0), Send(38, -100));
}

}  // namespace
