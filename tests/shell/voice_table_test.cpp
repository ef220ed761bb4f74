// The voice table on its own: the slots exist from Allocate to Free and hold
// what the product set, nothing outside them; the gains start at 1, exist
// from construction on (before and after the slots) and answer 0 outside.
#include "shell/VoiceTable.h"

#include <gtest/gtest.h>

namespace voice_table_test {

class StubVoice : public ShellVoice_c {
 public:
  void StartVoice(int32_t, NoteC_c, bool, bool) override {}
  bool Render(int32_t) override { return true; }
  void SetPolyPressure(float) override {}
  void SetChannelPressure(float) override {}
};

TEST(VoiceTableSlots, HoldWhatWasSetInsideTheTableOnlyAndGoWithFree) {
  VoiceTable table;
  StubVoice a;
  StubVoice b;
  EXPECT_FALSE(table.IsAllocated());
  EXPECT_FALSE(table.Set(0, &a)) << "no slots before Allocate";
  EXPECT_EQ(table.Get(0), nullptr);

  ASSERT_TRUE(table.Allocate(4));
  EXPECT_EQ(table.Count(), 4);
  for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(table.Get(v), nullptr) << "slots start empty: " << v;
  EXPECT_TRUE(table.Set(0, &a));
  EXPECT_TRUE(table.Set(3, &b));
  EXPECT_EQ(table.Get(0), &a);
  EXPECT_EQ(table.Get(3), &b);
  EXPECT_EQ(table.Get(1), nullptr);
  for (int32_t v : {-1, 4, 1000}) {
    EXPECT_FALSE(table.Set(v, &a)) << v;
    EXPECT_EQ(table.Get(v), nullptr) << v;
  }

  table.Free();
  EXPECT_FALSE(table.IsAllocated());
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Get(0), nullptr);
  // A second open starts from empty slots again.
  ASSERT_TRUE(table.Allocate(2));
  EXPECT_EQ(table.Get(0), nullptr);
}

TEST(VoiceTableGains, StartAtOneLiveApartFromTheSlotsAndAnswerZeroOutside) {
  VoiceTable table;
  EXPECT_FLOAT_EQ(table.LayerGain(0), 0.0f) << "no gains before InitGains";
  table.SetLayerGain(0, 0.5f);  // ignored, must not crash
  table.InitGains(3);
  for (int32_t v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(table.LayerGain(v), 1.0f) << v;
  table.SetLayerGain(1, 0.25f);
  EXPECT_FLOAT_EQ(table.LayerGain(1), 0.25f);
  EXPECT_FLOAT_EQ(table.LayerGain(0), 1.0f);
  for (int32_t v : {-1, 3, 64}) {
    table.SetLayerGain(v, 0.1f);
    EXPECT_FLOAT_EQ(table.LayerGain(v), 0.0f) << v;
  }
  // The block writes gains while the slots come and go with open and close.
  ASSERT_TRUE(table.Allocate(3));
  table.Free();
  EXPECT_FLOAT_EQ(table.LayerGain(1), 0.25f);
}

}  // namespace voice_table_test
