// The host automates the arpeggiator (mode, octaves, length, gate) and the
// editor rewrites its pattern on their own threads while the audio thread
// plays keys through it. The settings side only leaves requests for the
// audio side, so the notes the audio side started are all its own to end:
// once the host stops, none is left sounding or stopped twice.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "shell/StepSeqPatternText.h"
#include "tests/shell/seqsynth_support.h"

namespace seqsynth_test {
namespace {

class SynthSeqThreads : public SeqSynthFixture {};

TEST_F(SynthSeqThreads, AutomationAndPatternEditsDuringPlayLeaveNoNoteBehind) {
  std::unique_ptr<SeqSynth> synth = MakeSeq(128);
  // Keys on channel 3; the arpeggiator's own notes come on channel 1.
  Set(*synth, 0, kChannel, 2);
  Set(*synth, 0, kSeqMode, StepSeq_c::kModeUp);
  Set(*synth, 0, kSeqResolution, 18);
  seqHost_.SetTransport(120.0, 0.0, false);

  std::atomic<bool> playing{true};
  std::thread host([&] {
    std::mt19937 rng(7);
    auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    int32_t rounds = 0;
    // At least a few hundred changes, and on until the audio side is done.
    while (playing.load() || rounds < 300) {
      switch (pick(0, 4)) {
        case 0:
          Set(*synth, 0, kSeqMode, pick(0, 10));
          break;
        case 1:
          Set(*synth, 0, kSeqOctaves, pick(1, 4));
          break;
        case 2:
          Set(*synth, 0, kSeqLength, pick(2, 32));
          break;
        case 3:
          Set(*synth, 0, kSeqNoteLength, pick(0, 100));
          break;
        default: {
          StepSeqPatternText text;
          for (int32_t s = 0; s < 32; ++s) {
            const int32_t r = pick(0, 4);
            text.SetStep(s, StepSeqStep{60, static_cast<uint8_t>(r == 0 ? 0 : (r == 1 ? 128 : 100))});
          }
          synth->SetParameterFromText(kSeqStepData, text.GetText());
          break;
        }
      }
      ++rounds;
    }
  });

  std::mt19937 rng(11);
  auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::vector<uint8_t> held;
  for (int32_t block = 0; block < 1500; ++block) {
    tone_test::EventList list;
    if (pick(0, 3) == 0) {
      const auto key = static_cast<uint8_t>(pick(30, 90));
      list.Add(pick(0, 127), 0x92, key, 100);
      held.push_back(key);
    }
    if (!held.empty() && pick(0, 3) == 0) {
      list.Add(pick(0, 127), 0x82, held.front(), 0);
      held.erase(held.begin());
    }
    if (list.Get()->numEvents > 0) synth->processEvents(list.Get());
    synth_test::Outputs out(2, 128);
    synth->processReplacing(nullptr, out.Pointers(), 128);
  }
  playing.store(false);
  host.join();

  // The host stops everything.
  tone_test::EventList stop;
  stop.Add(0, 0xB2, 123, 0);
  synth->processEvents(stop.Get());
  for (int32_t block = 0; block < 8; ++block) {
    synth_test::Outputs out(2, 128);
    synth->processReplacing(nullptr, out.Pointers(), 128);
  }
  EXPECT_EQ(synth->Seq(0).GetSoundingCount(), 0);
  EXPECT_EQ(synth->SoundingVoices(), 0);
  std::map<int32_t, int32_t> open;
  int32_t started = 0;
  for (const ShellNote& n : synth->notes) {
    if (n.instrument != 0 || n.channel != 0) continue;
    if (n.on) {
      ++open[n.key];
      ++started;
    } else {
      ASSERT_GT(open[n.key], 0) << "key " << n.key << " stopped at frame " << n.frame << " was not sounding";
      --open[n.key];
    }
  }
  for (const auto& [key, count] : open) EXPECT_EQ(count, 0) << "key " << key << " left sounding";
  EXPECT_GT(started, 0);
}

}  // namespace
}  // namespace seqsynth_test
