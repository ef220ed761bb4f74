// The arpeggiator with its parameters changed on another thread while the
// audio thread plays: the parameter side only leaves settings and requests,
// the audio side alone touches what sounds, and nothing is left sounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace {

TEST(StepSeqThreads, ParameterChangesDuringPlayLeaveNoNoteSounding) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeChord);
  rig.Set(StepSeq_c::kResolution, 18);
  // The audio side starts once the parameter side is ready to change, and
  // the parameter side goes on until the audio side is done: on a busy
  // machine either could otherwise run its whole loop alone.
  std::atomic<bool> changing{false};
  std::atomic<bool> done{false};
  int32_t mostSounding = 0;

  std::thread audio([&] {
    std::mt19937 random(7);
    auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    while (!changing.load()) std::this_thread::yield();
    for (int32_t i = 0; i < 2000; ++i) {
      const int32_t key = pick(30, 90);
      rig.Press(key);
      rig.Run(pick(1, 700), 256);
      if (pick(0, 2) == 0) rig.Release(key);
      mostSounding = std::max(mostSounding, rig.seq.GetSoundingCount());
    }
    done.store(true);
  });

  std::mt19937 random(11);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  StepSeqPatternText pattern;
  int64_t changes = 0;
  changing.store(true);
  for (int32_t i = 0; changes == 0 || !done.load(); ++i, ++changes) {
    switch (pick(0, 4)) {
      case 0:
        rig.Set(StepSeq_c::kOctaves, pick(1, 4));
        break;
      case 1:
        rig.Set(StepSeq_c::kLength, pick(2, 32));
        break;
      case 2:
        rig.Set(StepSeq_c::kOpMode, pick(StepSeq_c::kModeUp, StepSeq_c::kModeAsPlayed));
        break;
      case 3:
        pattern.SetStep(pick(0, 31), StepSeqStep{60, static_cast<uint8_t>(pick(0, 128))});
        rig.seq.SetText(0, StepSeq_c::kStepData, pattern.GetText());
        rig.seq.Recalculate(1, 0, StepSeq_c::kStepData);
        break;
      default:
        rig.Set(StepSeq_c::kNoteLength, pick(0, 100));
        break;
    }
    if (i % 64 == 0) std::this_thread::yield();
  }
  audio.join();

  rig.seq.Stop(true);
  EXPECT_GT(changes, 0);
  EXPECT_LE(mostSounding, StepSeq_c::kMaxSounding);
  EXPECT_EQ(rig.owner.OpenNotes(0), 0);
  EXPECT_EQ(rig.owner.strayStops, 0);
}

}  // namespace
}  // namespace seq_test
