// SoloMuteSwitches: the main lane's switches are the per-instrument "Solo"
// and "Mute" settings, so the rule's mutes land there; the alternate lane has
// no switches, so nothing applied on it reaches a setting. The rule itself is
// solo_mute_test.cpp's.
#include "shell/SoloMuteSwitches.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/ParaSet.h"
#include "shell/SynGloIns.h"

namespace solo_mute_switches_test {
namespace {

constexpr int32_t kInstruments = 3;

class SoloMuteSwitchesTest : public ::testing::Test {
 protected:
  SoloMuteSwitchesTest() {
    ParaSet_c* shared = nullptr;
    settings_.SetupParameters(&shared, kInstruments);
    switches_.Init(kInstruments);
  }

  std::vector<int32_t> Settings(int32_t index) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < kInstruments; ++i) values.push_back(settings_.GetInt(i, index));
    return values;
  }

  SynGloIns_c settings_{128, 1, 0};
  SoloMuteSwitches switches_{settings_};
};

TEST_F(SoloMuteSwitchesTest, TheMainLaneIsTheSettings) {
  switches_.SetSolo(1, false, 1);
  EXPECT_EQ(Settings(SynGloIns_c::kSolo), (std::vector<int32_t>{0, 1, 0}));
  ASSERT_TRUE(switches_.Apply(1, true, 0, kInstruments - 1, false));
  EXPECT_EQ(Settings(SynGloIns_c::kMute), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(switches_.GetMute(0, false), 1);
  switches_.SetSolo(1, false, 0);
  ASSERT_TRUE(switches_.Apply(1, true, 0, kInstruments - 1, false));
  EXPECT_EQ(Settings(SynGloIns_c::kMute), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(SoloMuteSwitchesTest, TheAlternateLaneHasNoSwitches) {
  settings_.SetInt(2, SynGloIns_c::kMute, 1);
  settings_.SetInt(0, SynGloIns_c::kSolo, 1);
  switches_.SetSolo(1, true, 1);
  switches_.SetMute(0, true, 1);
  EXPECT_EQ(switches_.GetSolo(1, true), 0);
  EXPECT_EQ(switches_.GetMute(2, true), 0);
  switches_.Apply(1, true, 0, kInstruments - 1, true);
  switches_.Apply(0, false, 0, kInstruments - 1, true);
  EXPECT_EQ(Settings(SynGloIns_c::kSolo), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(Settings(SynGloIns_c::kMute), (std::vector<int32_t>{0, 0, 1}));
}

}  // namespace
}  // namespace solo_mute_switches_test
