// Flags_c and Flags128_c bit sets.
#include <gtest/gtest.h>

#include "framework/Flags.h"
#include "framework/Flags128.h"

namespace {

TEST(FlagsTest, SetClearTest) {
  Flags_c f;
  EXPECT_FALSE(f.Test(0xFFFFFFFFu));
  f.Set(1 | 4);
  EXPECT_TRUE(f.Test(4));
  EXPECT_TRUE(f.Test(2 | 4));  // any bit of the mask
  EXPECT_FALSE(f.Test(2));
  f.Clear(4);
  EXPECT_FALSE(f.Test(4));
  EXPECT_TRUE(f.Test(1));
  f.Set(0x10000u);
  EXPECT_TRUE(f.Test(0x10000u));
  f.Clear(1);  // clearing also drops the unused high half
  EXPECT_EQ(f.GetBits(), 0u);
}

TEST(Flags128Test, EveryNoteHasItsOwnBit) {
  Flags128_c f;
  for (int i : {0, 31, 32, 63, 64, 127}) f.Set(i);
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(f.Test(i), i == 0 || i == 31 || i == 32 || i == 63 || i == 64 || i == 127) << i;
  f.Set(-1);
  f.Set(128);
  EXPECT_FALSE(f.Test(-1));
  EXPECT_FALSE(f.Test(128));
  f.ClearAll();
  for (int i = 0; i < 128; ++i) EXPECT_FALSE(f.Test(i));
}

}  // namespace
