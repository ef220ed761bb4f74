// The instrument renders a piece's voices in groups, half by half: the
// control halves of a group, then each voice's buses begun and its audio
// half, in the walk's order in both; a voice that finishes is freed right
// after its audio half, a voice started between pieces joins the walk in its
// slot's place, and a freed voice is not rendered again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shell/instrument_fake.h"

namespace {

constexpr int32_t kGroup = Instrument_c::kPhaseVoices;
static_assert(kGroup + 3 < FakeInstrumentShell::kVoices, "the fake holds more than one group");

// The log the walk of `voices` (in slot order) should leave, with
// `finishing` freed after their audio halves.
std::vector<std::string> ExpectedLog(const std::vector<int32_t>& voices, const std::vector<int32_t>& finishing) {
  std::vector<std::string> log;
  for (size_t first = 0; first < voices.size(); first += kGroup) {
    const size_t end = std::min(voices.size(), first + kGroup);
    for (size_t i = first; i < end; ++i) log.push_back("c" + std::to_string(voices[i]));
    for (size_t i = first; i < end; ++i) {
      log.push_back("b");
      log.push_back("a" + std::to_string(voices[i]));
      for (int32_t f : finishing) {
        if (f == voices[i]) log.push_back("f" + std::to_string(f));
      }
    }
  }
  return log;
}

class InstrumentVoicePhases : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.owner = &ins;
    shell.voiceLength = -1;
    ins.Setup(&shell, 0, FakeInstrumentShell::kVoices, false);
  }
  FakeInstrumentShell shell;
  ListeningInstrument ins;
};

TEST_F(InstrumentVoicePhases, GroupsKeepTheVoiceOrderInBothHalvesAndFreeFinishedVoicesInPlace) {
  const int32_t count = kGroup + 3;
  for (int32_t k = 0; k < count; ++k) QueueBytes(ins, 0, 0x90, 40 + k, 100);
  ins.Process(1);  // starts them all
  std::vector<int32_t> all;
  for (int32_t v = 0; v < count; ++v) all.push_back(v);
  ASSERT_EQ(shell.voiceLog, ExpectedLog(all, {}));

  // One voice of the first group and one of the second end in this piece.
  shell.voiceLog.clear();
  shell.voices[2].framesToFinish = 100;
  shell.voices[kGroup + 1].framesToFinish = 100;
  ins.Process(256);
  EXPECT_EQ(shell.voiceLog, ExpectedLog(all, {2, kGroup + 1}));

  shell.voiceLog.clear();
  ins.Process(64);
  std::vector<int32_t> left;
  for (int32_t v : all) {
    if (v != 2 && v != kGroup + 1) left.push_back(v);
  }
  EXPECT_EQ(shell.voiceLog, ExpectedLog(left, {})) << "a freed voice is not rendered again";
}

TEST_F(InstrumentVoicePhases, AVoiceStartedInsideTheBlockJoinsTheWalkFromItsFrame) {
  QueueBytes(ins, 0, 0x90, 60, 100);
  QueueBytes(ins, 0, 0x90, 62, 100);
  ins.Process(1);
  shell.voiceLog.clear();
  // Slot 0 is free again, so the key at frame 100 takes it: first in the walk.
  shell.FreeVoice(0);
  shell.voiceLog.clear();
  QueueBytes(ins, 100, 0x90, 64, 100);
  ins.Process(200);
  std::vector<std::string> expected = ExpectedLog({1}, {});
  const std::vector<std::string> second = ExpectedLog({0, 1}, {});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(shell.voiceLog, expected);
  EXPECT_EQ(shell.voiceFrames, (std::vector<int32_t>{1, 1, 100, 100, 100}));
}

}  // namespace
