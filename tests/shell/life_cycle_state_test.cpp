// LifeCycleState's one rule of its own: which sample rates a block may run
// at. The flags and counters are exercised through a Synth in
// synth_lifecycle_test.cpp.
#include "shell/LifeCycleState.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(LifeCycleStateTest, OnlyARateAboveTheFloorIsValid) {
  struct Case {
    const char* what;
    float rate;
    bool valid;
  };
  const Case cases[] = {
      {"a common rate", 44100.0f, true},    {"just above the floor", 1000.5f, true},
      {"the floor itself", 1000.0f, false}, {"zero", 0.0f, false},
      {"negative", -48000.0f, false},       {"not a number", std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LifeCycleState life;
    // Valid before, so that an invalid rate must take the flag down.
    life.SetRate(48000.0f);
    ASSERT_TRUE(life.IsRateValid());
    life.SetRate(c.rate);
    EXPECT_EQ(life.IsRateValid(), c.valid);
  }
  LifeCycleState life;
  EXPECT_FALSE(life.IsRateValid());
  life.SetRate(96000.0f);
  EXPECT_EQ(life.Rate(), 96000.0f);
}

}  // namespace
