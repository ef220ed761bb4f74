// Host MIDI from a thread other than the audio thread, and resume, racing the
// blocks of a playing product: events wait in the shell's pending list under
// its lock, and resume clears notes and that list only behind the gate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "shell/PolyNoteTable.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "tests/shell/tonesynth_support.h"

namespace tone_test {
namespace {

using SynthPlayRaceTest = ToneFixture;

TEST_F(SynthPlayRaceTest, EventsAndResumeFromOtherThreadsDuringBlocks) {
  auto synth = MakeTone(2, 64, 8);
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    synth_test::Outputs out(2, 64);
    while (!stop.load()) {
      synth->processReplacing(nullptr, out.Pointers(), 64);
      for (float v : out.data[0]) {
        if (!std::isfinite(v)) finite.store(false);
      }
      blocks.fetch_add(1);
    }
  });
  std::thread midi([&] {
    for (int i = 0; i < 2000; ++i) {
      EventList list;
      const auto key = static_cast<uint8_t>(40 + i % 40);
      list.Add(i % 64, 0x90, key, 100);
      list.Add((i + 17) % 64, 0x80, static_cast<uint8_t>(40 + (i + 20) % 40), 0);
      synth->processEvents(list.Get());
      if (i % 8 == 0) std::this_thread::yield();
    }
  });
  for (int i = 0; i < 5; ++i) {
    synth->suspend();
    synth->resume();
  }
  midi.join();
  while (blocks.load() < 200) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_LE(synth->Parts().Voices().NoteTable().GetInUseCount(), 8);
}

}  // namespace
}  // namespace tone_test
