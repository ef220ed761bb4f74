// A property of the arpeggiator under any sequence of keys, renders and
// edits: every note it starts is stopped exactly once, and its list of
// sounding notes never outgrows its 48 places.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/os/OsLib.h"
#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace {

class StepSeqProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StepSeqProperty, EveryStartedNoteStopsExactlyOnce) {
  const uint32_t seed = GetParam();
  std::mt19937 random(seed);
  OsLib_c::SeedRandom(seed);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };

  SeqRig rig;
  StepSeqPatternText pattern;
  std::vector<int32_t> down;  // keys held on the keyboard
  rig.Set(StepSeq_c::kOpMode, pick(StepSeq_c::kModeUp, StepSeq_c::kModeAsPlayed));
  rig.Set(StepSeq_c::kResolution, pick(13, 18));

  for (int32_t op = 0; op < 3000; ++op) {
    const int32_t what = pick(0, 99);
    if (what < 30) {
      const int32_t key = pick(0, 127);
      down.push_back(key);
      rig.Press(key, pick(1, 127));
    } else if (what < 50) {
      if (!down.empty()) {
        const size_t i = static_cast<size_t>(pick(0, static_cast<int32_t>(down.size()) - 1));
        rig.Release(down[i]);
        down.erase(down.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } else if (what < 75) {
      rig.Run(pick(1, 5000), pick(1, 2048));
    } else if (what < 85) {
      // A step edit: any velocity, ties and rests included.
      pattern.SetStep(pick(0, 31), StepSeqStep{60, static_cast<uint8_t>(pick(0, 128))});
      rig.seq.SetText(0, StepSeq_c::kStepData, pattern.GetText());
      rig.seq.Recalculate(1, 0, StepSeq_c::kStepData);
    } else {
      static const int32_t kEdited[] = {StepSeq_c::kOctaves, StepSeq_c::kLength,     StepSeq_c::kNoteLength,
                                        StepSeq_c::kSwing,   StepSeq_c::kResolution, StepSeq_c::kOpMode,
                                        StepSeq_c::kRestart};
      const int32_t index = kEdited[pick(0, 6)];
      const Parameter_c* p = rig.seq.GetParameter(0, index);
      int32_t value = pick(p->GetMin(), p->GetMax());
      // Short steps keep the run quick; the two pass-through modes come rarely.
      if (index == StepSeq_c::kResolution) value = pick(12, 18);
      if (index == StepSeq_c::kOpMode && value <= StepSeq_c::kModeModOnly && pick(0, 3) != 0) value = pick(2, 10);
      rig.Set(index, value);
    }
    ASSERT_LE(rig.seq.GetSoundingCount(), StepSeq_c::kMaxSounding) << "op " << op;
    ASSERT_LE(rig.seq.GetHeldCount(), StepSeq_c::kMaxHeld) << "op " << op;
    ASSERT_EQ(rig.owner.strayStops, 0) << "op " << op;
  }
  rig.seq.Stop(true);
  EXPECT_EQ(rig.owner.OpenNotes(0), 0);
  EXPECT_EQ(rig.owner.strayStops, 0);
  EXPECT_EQ(rig.seq.GetSoundingCount(), 0);
  // The run did play: the property says nothing about a silent one.
  EXPECT_GT(rig.owner.Ons().size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, StepSeqProperty, ::testing::Range(1u, 25u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace seq_test
