// The voice table on its own: the slots exist from Allocate to Free and hold
// what the product set, nothing outside them; the gains start at 1, exist
// from construction on (before and after the slots) and answer 0 outside.
// The shared halves are a voice kind's own only while every voice set since
// Allocate is of that kind.
#include "shell/VoiceTable.h"

#include <gtest/gtest.h>

#include <vector>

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

// A voice that names its halves: each logs the kind, the half and the frames.
template <int kKind>
class NamedVoice : public StubVoice {
 public:
  void RenderControl(int32_t frames) override { Control(*this, frames); }
  bool RenderAudio(int32_t frames) override { return Audio(*this, frames); }
  Halves GetHalves() const override { return {&Control, &Audio}; }
  static void Control(ShellVoice_c&, int32_t frames) { log.push_back(kKind * 1000 + frames); }
  static bool Audio(ShellVoice_c&, int32_t frames) {
    log.push_back(-(kKind * 1000 + frames));
    return false;
  }
  static inline std::vector<int32_t> log;
};

TEST(VoiceTableHalves, AreAKindsOwnOnlyWhileEverySetVoiceIsOfIt) {
  NamedVoice<1> one[2];
  NamedVoice<2> two;
  StubVoice plain;
  const ShellVoice_c::Halves own = one[0].GetHalves();
  ASSERT_NE(own, ShellVoice_c::ByTable());
  ASSERT_NE(two.GetHalves(), own);
  struct Case {
    const char* name;
    std::vector<ShellVoice_c*> set;  // into slots 0, 1, ... in turn
    bool ownHalves;                  // else the calls through each voice's table
  };
  const Case cases[] = {
      {"nothing set", {}, false},
      {"one kind", {&one[0], &one[1]}, true},
      {"one kind, empty slots between", {nullptr, &one[0], nullptr, &one[1]}, true},
      {"a slot set again to the same kind", {&one[0], &one[1], &one[0]}, true},
      {"two kinds", {&one[0], &two}, false},
      {"a kind after the table's calls", {&plain, &one[0]}, false},
      {"two kinds, then the first again", {&one[0], &two, &one[1]}, false},
  };
  VoiceTable table;
  EXPECT_EQ(table.SharedHalves(), ShellVoice_c::ByTable()) << "before Allocate";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(table.Allocate(4));
    for (size_t v = 0; v < c.set.size(); ++v) ASSERT_TRUE(table.Set(static_cast<int32_t>(v), c.set[v]));
    EXPECT_EQ(table.SharedHalves(), c.ownHalves ? own : ShellVoice_c::ByTable());
    // Through the shared halves every voice set runs its own halves.
    std::vector<int32_t> expected[2];
    NamedVoice<1>::log.clear();
    NamedVoice<2>::log.clear();
    const ShellVoice_c::Halves h = table.SharedHalves();
    for (ShellVoice_c* v : c.set) {
      if (v == nullptr) continue;
      h.control(*v, 7);
      const bool finished = h.audio(*v, 7);
      EXPECT_EQ(finished, v == &plain) << "only the plain voice's Render finishes";
      if (v == &two) expected[1].insert(expected[1].end(), {2007, -2007});
      if (v == &one[0] || v == &one[1]) expected[0].insert(expected[0].end(), {1007, -1007});
    }
    EXPECT_EQ(NamedVoice<1>::log, expected[0]);
    EXPECT_EQ(NamedVoice<2>::log, expected[1]);
    table.Free();
    EXPECT_EQ(table.SharedHalves(), ShellVoice_c::ByTable()) << "after Free";
  }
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
