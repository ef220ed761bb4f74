// Instrument_c across threads: the busy render lock A, MIDI intake from a
// second thread, and the parameter and loading sides meeting the audio walk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "tests/shell/instrument_fake.h"
#include "tests/shell/lock_holder.h"

namespace {

// Holds a lock on its own thread (the locks are re-entrant, so the test
// thread could not make itself wait).
TEST(InstrumentRenderLock, BusyLockAStillAppliesEventsAndKeepsOffsets) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = -1;
  ins.Setup(shell.Links(), 0, 8, false);
  ins.SetSyncPhaseRate(0, 0.0005);
  QueueBytes(ins, 0, 0x90, 60, 100);
  QueueBytes(ins, 300, 0x90, 62, 100);
  {
    LockHolder holder(ins.GetRenderLockA());
    ins.Process(600);
  }
  // Events were applied at their frames, the list emptied, nothing rendered.
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].frame, 0);
  EXPECT_EQ(shell.calls[1].frame, 300);
  EXPECT_EQ(ins.GetEventCount(), 0);
  EXPECT_TRUE(shell.pieces.empty());
  EXPECT_TRUE(shell.voiceFrames.empty());
  // Offsets, input position and phases moved as if the frames were rendered.
  EXPECT_EQ(ins.bus.total, 600);
  EXPECT_EQ(ins.bus.offset, 0);
  EXPECT_EQ(shell.position, 0);
  EXPECT_NEAR(ins.GetSyncPhase(0), 0.3, 1e-9);

  // Free again: the next block renders both voices in full.
  shell.EndBlock(600);
  ins.Process(256);
  EXPECT_EQ(shell.pieces, (std::vector<int32_t>{256}));
  EXPECT_EQ(shell.voiceFrames.size(), 2u);
}

TEST(InstrumentRenderLock, BusyLockBDoesNotStopRendering) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = -1;
  ins.Setup(shell.Links(), 0, 8, false);
  QueueBytes(ins, 0, 0x90, 60, 100);
  LockHolder holder(ins.GetRenderLockB());
  ins.Process(300);
  EXPECT_EQ(shell.voiceFrames, (std::vector<int32_t>{256, 44}));
  EXPECT_EQ(shell.pieces, (std::vector<int32_t>{256, 44}));
}

// A second thread delivers MIDI while the audio thread walks blocks: every
// event is applied exactly once, in frame order within its block.
TEST(InstrumentThreads, IntakeFromAnotherThreadDuringBlocks) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = 64;
  ins.Setup(shell.Links(), 0, 8, false);
  constexpr int32_t kEvents = 2000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int32_t i = 0; i < kEvents; ++i) {
      const uint8_t m[3] = {0xB0, 7, static_cast<uint8_t>(i & 0x7F)};
      while (ins.GetEventCount() >= Instrument_c::kMaxEvents) std::this_thread::yield();
      ins.QueueMidiEvent(i % 128, m);
    }
    done.store(true);
  });
  int32_t blocks = 0;
  while (!done.load() || blocks < 10) {
    ins.Process(128);
    shell.EndBlock(128);
    ++blocks;
  }
  producer.join();
  ins.Process(128);
  EXPECT_EQ(shell.controllerInput.size(), static_cast<size_t>(kEvents));
}

// A loading thread switches the event input off and on while the audio
// thread keeps starting and rendering voices. Each switch-off has the audio
// thread stop the instrument's voices before it renders again, and never
// inside a voice walk. The loader waits for whole blocks to pass, so every
// switch-off meets the audio thread however the threads are scheduled.
TEST(InstrumentThreads, StoppingVoicesFromALoadingThreadNeverRacesTheWalk) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = 200;
  ins.Setup(shell.Links(), 0, 8, false);
  constexpr int32_t kSwitches = 200;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  // Voices sounding after each block, as the audio thread left them.
  std::atomic<int32_t> sounding{0};
  int32_t soundingWhileOff = 0;
  std::thread loader([&] {
    const auto awaitBlocks = [&](long count) {
      const long target = blocks.load() + count;
      while (blocks.load() < target) std::this_thread::yield();
    };
    for (int32_t i = 0; i < kSwitches; ++i) {
      awaitBlocks(1);
      ins.EnableEventInput(false);
      // One block may have begun before the switch; the next one starts after it.
      awaitBlocks(2);
      soundingWhileOff += sounding.load() > 0 ? 1 : 0;
      ins.EnableEventInput(true);
    }
    stop.store(true);
  });
  uint8_t key = 0;
  while (!stop.load()) {
    QueueBytes(ins, 0, 0x90, static_cast<uint8_t>(40 + (key++ % 40)), 100);
    const uint8_t direct[3] = {0x90, 90, 100};
    ins.HandleMidiMessage(direct, false);  // as the audio queue's notes arrive
    ins.Process(300);
    sounding.store(shell.sounding);
    blocks.fetch_add(1);
  }
  loader.join();
  EXPECT_FALSE(shell.walkRaced.load());
  // One stop per switch-off: the audio thread took each request before the
  // loader went on.
  EXPECT_EQ(shell.stops, kSwitches);
  EXPECT_EQ(soundingWhileOff, 0);
}

// Switching the sustain switch off from the parameter side while the audio
// thread plays held notes: the release happens on the audio side.
TEST(InstrumentThreads, SustainSwitchFromTheParameterSide) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = -1;
  ins.Setup(shell.Links(), 0, 8, false);
  std::atomic<bool> stop{false};
  std::thread parameters([&] {
    for (int32_t i = 0; i < 500; ++i) {
      ins.SetReceiveSustain(false);
      ins.SetReceiveSustain(true);
      ins.SetReceiveAftertouch(i % 2 == 0);
      ins.SetReceiveModWheel(i % 3 != 0);
      ins.SetPolyphony(1 + i % 3);
      ins.SetSyncPhaseRate(i % 4, 0.0001 * (i % 5));
      ins.SetTranspose(i % 5);
    }
    stop.store(true);
  });
  uint8_t key = 0;
  while (!stop.load()) {
    QueueBytes(ins, 0, 0xB0, 64, 127);
    QueueBytes(ins, 1, 0x90, static_cast<uint8_t>(40 + key % 30), 100);
    QueueBytes(ins, 2, 0x80, static_cast<uint8_t>(40 + key % 30), 0);
    QueueBytes(ins, 3, 0xD0, key, 0);
    ++key;
    ins.Process(64);
    EXPECT_LE(ins.GetHeldNoteOffCount(), 16);
  }
  parameters.join();
  ins.SetReceiveSustain(false);
  ins.Process(64);
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 0);
}

}  // namespace
