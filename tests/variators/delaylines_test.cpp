// The line store of the effects (all lines replaced or none) and the audio
// handshake scopes around it.

#include <gtest/gtest.h>

#include <limits>

#include "variators/AudioHandshake.h"
#include "variators/DelayLines.h"

namespace {

// calls counts allocator calls since the last reset, and failAt picks the call, counted from 1,
// that returns null. Since calls is at least 1 after the increment, failAt = 0 never fails.
int32_t calls = 0;
int32_t failAt = 0;
// Each call goes to Part_c::AllocBuffer except the failAt-th, which returns null.
float* Counting(int32_t frames) {
  ++calls;
  return calls == failAt ? nullptr : Part_c::AllocBuffer(frames);
}

TEST(DelayLinesTest, AllLinesAreReplacedOrNone) {
  // A four-line resize makes four allocations, and each is failed in turn. A failure after some
  // new lines were already built must still leave all old lines in place.
  for (int32_t failing = 1; failing <= 4; ++failing) {
    DelayLines<4> lines;
    ASSERT_TRUE(lines.Resize(100));
    float* before[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
      before[i] = lines.Line(i);
      before[i][99] = 0.5f;  // marked, so a kept line shows its contents
    }
    calls = 0;
    failAt = failing;
    lines.SetAllocator(&Counting);
    EXPECT_FALSE(lines.Resize(200)) << "allocation " << failing << " fails";
    // A refused resize keeps the old length as well as the old pointers.
    EXPECT_EQ(lines.Length(), 100);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(lines.Line(i), before[i]) << failing;
      EXPECT_EQ(lines.Line(i)[99], 0.5f);
    }
    failAt = 0;
    EXPECT_TRUE(lines.Resize(200));
    EXPECT_EQ(lines.Length(), 200);
    // Index 216 is the last frame, 199, plus 17 floats past it.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(lines.Line(i)[199 + 17], 0.0f) << "zeroed, with the spare floats";
  }
}

TEST(DelayLinesTest, FreeLeavesNoLineAndEmptyLengthsAreRefused) {
  DelayLines<2> lines;
  EXPECT_FALSE(lines.Present());
  // Zero and negative lengths are refused, and the store stays empty.
  EXPECT_FALSE(lines.Resize(0));
  EXPECT_FALSE(lines.Resize(-3));
  ASSERT_TRUE(lines.Resize(8));
  EXPECT_TRUE(lines.Present());
  lines.Free();
  EXPECT_FALSE(lines.Present());
  EXPECT_EQ(lines.Line(0), nullptr);
  EXPECT_EQ(lines.Line(1), nullptr);
}

TEST(DelayLinesTest, RatesOutsideTheSizedRangeAreRefused) {
  EXPECT_TRUE(variator::RateInRange(192000.0f, 11000.0f));
  EXPECT_TRUE(variator::RateInRange(variator::kMaxRate, 0.0f));
  // Equal arguments are refused, so the range check is strict on that side.
  EXPECT_FALSE(variator::RateInRange(11000.0f, 11000.0f));
  EXPECT_FALSE(variator::RateInRange(variator::kMaxRate * 2.0f, 0.0f));
  // NaN is refused.
  EXPECT_FALSE(variator::RateInRange(std::numeric_limits<float>::quiet_NaN(), 0.0f));
}

TEST(AudioHandshakeTest, APauseKeepsBlocksOutAndRestoresTheFlagItFound) {
  Part_c part;
  {
    // Pausing an active part reports that it was active, blocks are kept out for the pause's
    // lifetime, and its end restores active without leaving busy raised.
    AudioPause pause(part);
    EXPECT_TRUE(pause.WasActive());
    ProcessingScope block(part);
    EXPECT_FALSE(block.Entered()) << "no block enters a paused part";
  }
  EXPECT_TRUE(part.IsActive());
  EXPECT_FALSE(part.IsBusy());
  {
    ProcessingScope block(part);
    EXPECT_TRUE(block.Entered());
    EXPECT_TRUE(part.IsBusy());
  }
  EXPECT_FALSE(part.IsBusy()) << "the scope lowers busy again";

  part.Deactivate();
  {
    // On a part found inactive, the pause reports that and leaves it inactive.
    AudioPause pause(part);
    EXPECT_FALSE(pause.WasActive());
  }
  EXPECT_FALSE(part.IsActive()) << "an inactive part stays inactive";
}

}  // namespace
