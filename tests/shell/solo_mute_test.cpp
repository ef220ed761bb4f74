// Solo kept as mutes, on switches of its own: the first solo mutes the rest
// and saves their mutes, the last solo going gives them back, and muting or
// unmuting while others are soloed follows the solos.
#include "shell/SoloMute.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Switches : public SoloMute::Flags_i {
 public:
  explicit Switches(int32_t n) : solo(static_cast<size_t>(n)), mute(static_cast<size_t>(n)) {}
  int32_t GetSolo(int32_t i) override { return solo.at(static_cast<size_t>(i)); }
  int32_t GetMute(int32_t i) override { return mute.at(static_cast<size_t>(i)); }
  void SetSolo(int32_t i, int32_t v) override { solo.at(static_cast<size_t>(i)) = v; }
  void SetMute(int32_t i, int32_t v) override { mute.at(static_cast<size_t>(i)) = v; }
  std::vector<int32_t> solo;
  std::vector<int32_t> mute;
};

class SoloMuteTest : public testing::Test {
 protected:
  static constexpr int32_t kInstruments = 4;
  SoloMuteTest() { rule_.Init(kInstruments); }

  // The user flips instrument i's solo (or mute) switch; the rule follows.
  bool Solo(int32_t i, int32_t on) {
    lane_.solo[static_cast<size_t>(i)] = on;
    return rule_.Apply(lane_, i, true, 0, kInstruments - 1, false);
  }
  bool Mute(int32_t i, int32_t on) {
    lane_.mute[static_cast<size_t>(i)] = on;
    return rule_.Apply(lane_, i, false, 0, kInstruments - 1, false);
  }

  SoloMute rule_;
  Switches lane_{kInstruments};
};

TEST_F(SoloMuteTest, SolosMuteTheRestAndTheLastSoloGivesTheOldMutesBack) {
  lane_.mute = {0, 0, 1, 0};  // instrument 2 was muted by hand
  ASSERT_TRUE(Solo(1, 1));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{1, 0, 1, 1}));
  ASSERT_TRUE(Solo(3, 1));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{1, 0, 1, 0}));
  ASSERT_TRUE(Solo(1, 0));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{1, 1, 1, 0}));
  ASSERT_TRUE(Solo(3, 0));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{0, 0, 1, 0}));
  EXPECT_EQ(rule_.GetSoloedCount(false), 0);
}

TEST_F(SoloMuteTest, MutingASoloedInstrumentDropsItsSoloAndUnmutingJoinsTheSolos) {
  ASSERT_TRUE(Solo(0, 1));
  ASSERT_TRUE(Solo(1, 1));
  ASSERT_TRUE(Mute(1, 1));
  EXPECT_EQ(lane_.solo, (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{0, 1, 1, 1}));
  ASSERT_TRUE(Mute(2, 0));
  EXPECT_EQ(lane_.solo, (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(rule_.GetSoloedCount(false), 2);
}

TEST_F(SoloMuteTest, InstrumentsOutsideTheRangeOrTableChangeNothing) {
  for (int32_t i : {-1, kInstruments, 9}) {
    EXPECT_FALSE(rule_.Apply(lane_, i, true, 0, kInstruments - 1, false)) << i;
  }
  EXPECT_FALSE(rule_.Apply(lane_, 0, true, 1, 2, false));
  // A range past the table is held to it.
  lane_.solo[2] = 1;
  EXPECT_TRUE(rule_.Apply(lane_, 2, true, 0, 99, false));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{1, 1, 0, 1}));
  SoloMute unset;
  EXPECT_FALSE(unset.Apply(lane_, 0, true, 0, 1, false));
}

TEST_F(SoloMuteTest, TheTwoLanesCountTheirSolosApart) {
  Switches alternate(kInstruments);
  ASSERT_TRUE(Solo(0, 1));
  alternate.solo[3] = 1;
  ASSERT_TRUE(rule_.Apply(alternate, 3, true, 0, kInstruments - 1, true));
  EXPECT_EQ(rule_.GetSoloedCount(false), 1);
  EXPECT_EQ(rule_.GetSoloedCount(true), 1);
  EXPECT_EQ(alternate.mute, (std::vector<int32_t>{1, 1, 1, 0}));
  EXPECT_EQ(lane_.mute, (std::vector<int32_t>{0, 1, 1, 1}));
}

}  // namespace
