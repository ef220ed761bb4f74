// The audio thread never waits for another thread. The block core marks its
// thread; every blocking lock of ours reports itself there. This runs notes,
// program and bank changes, controller moves (plain, stepped and onto a file
// parameter), NRPN program steps, host automation, editor changes and posts
// and idle drains all at once, while another thread holds an instrument's
// parameter lock now and then, and fails on the first blocking entry made
// on the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/CmdBuffer.h"
#include "platform/os/AudioThreadMark.h"
#include "shell/CommandPost.h"
#include "shell/ControllerRouting.h"
#include "shell/ParameterValueCore.h"
#include "shell/QueueCommand.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

std::atomic<const char*> gFirstBlockingLock{nullptr};

void RecordBlockingLock(const char* what) {
  const char* none = nullptr;
  gFirstBlockingLock.compare_exchange_strong(none, what);
}

class RealtimeTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    gFirstBlockingLock.store(nullptr);
    previous_ = platform::SetBlockingLockHandler(&RecordBlockingLock);
  }
  void TearDown() override {
    platform::SetBlockingLockHandler(previous_);
    MapFixture::TearDown();
  }
  platform::BlockingLockHandler previous_ = nullptr;
};

TEST_F(RealtimeTest, NothingOnTheAudioThreadWaitsForALock) {
  auto synth = MakeMap();
  FakeAssignments table;
  table.slots = {{0, 20, 0, kCutoff},  {0, 21, 0, kReso},      {0, 22, 0, kSingle},   {0, 23, 0, kPresetLoad},
                 {0, 24, 0, kEditIns}, {0, 25, 0, kTranspose}, {0, 300, 0, kLayerAmp}};
  table.dataKey = 300;
  synth->Parts().Controllers().SetAssignments(&table);
  synth->Parts().ValueCore().SetParameterValue(kCCMode, 1.0f);  // feedback on: every change posts a record
  const uint64_t before = platform::BlockingLocksOnAudioThread();

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    for (int i = 0; i < 400; ++i) {
      const auto v = static_cast<uint8_t>(i & 0x7F);
      const std::vector<std::array<uint8_t, 3>> midi = {
          {0x90, static_cast<uint8_t>(48 + i % 24), 100},
          {0x80, static_cast<uint8_t>(48 + (i + 12) % 24), 0},
          {0xB0, 20, v},
          {0xB0, 21, static_cast<uint8_t>(127 - v)},
          {0xB0, 22, v},
          {0xB0, static_cast<uint8_t>(i % 5 == 0 ? 23 : 96), v},
          {0xB0, static_cast<uint8_t>(i % 7 == 0 ? 24 : 97), 1},
          {0xB0, 25, static_cast<uint8_t>(i % 3)},
          {0xC0, static_cast<uint8_t>(i % 4), 0},
          {0xB0, 32, static_cast<uint8_t>(i % 2)},
          {0xB0, 99, 8},  // NRPN 1025 (program up)
          {0xB0, 98, 1},
          {0xB0, 6, 64},
          {0xA0, 60, v},
      };
      Block(*synth, 64, midi);
      blocks.fetch_add(1);
    }
    stop.store(true);
  });
  std::thread automation([&] {
    for (int i = 0; !stop.load(); ++i) {
      const float v = static_cast<float>(i % 101) / 100.0f;
      synth->setParameter(kCutoff, v);
      synth->setParameter(kReso, 1.0f - v);
      synth->setParameter(kLayer, v);
      synth->setParameter(kLayerAmp, v);
      synth->setParameter(kStride + kIns1Gain, v);
      (void)synth->getParameter(kReso);
      char text[kTextScratchSize];
      synth->getParameterDisplay(kCutoff, text);
    }
  });
  std::thread editor([&] {
    for (int i = 0; !stop.load(); ++i) {
      synth->setParameterAutomated(kIns0Gain, static_cast<float>(i % 11) / 10.0f);
      synth->StepParameter(kCutoff, i % 2 == 0 ? 1 : -1);
      synth->SetParameterFromText(kName, i % 2 == 0 ? "one" : "two");
      NoteC_c note(60 + i % 12, i % 2 == 0 ? 100 : 0, 0);
      synth->Parts().Post().PostNote(0, note, i % 2 == 0);
      synth->Parts().Post().PostIdleCommand('Z', 0, static_cast<int16_t>(i), nullptr, nullptr, CmdBuffer_c::kAppend);
      if (i % 16 == 0) {
        // A long change elsewhere holds instrument 0's parameter lock.
        LockGuard_c hold(synth->InstrumentAt(0).GetRenderLockB());
        std::this_thread::yield();
      }
    }
  });
  std::thread idle([&] {
    while (!stop.load()) synth->fxIdle();
  });
  audio.join();
  automation.join();
  editor.join();
  idle.join();
  synth->fxIdle();
  EXPECT_EQ(blocks.load(), 400);
  EXPECT_EQ(gFirstBlockingLock.load(), nullptr)
      << "blocking lock entered on the audio thread: " << gFirstBlockingLock.load();
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before);
  // The controllers reached their targets: the single-set module, which no
  // other thread changes, holds the last block's controller value (15).
  EXPECT_NEAR(synth->getParameter(kSingle), 15.0f / 127.0f, 0.01f);
}

// The tripwire itself: a blocking lock entered on a marked thread is
// reported, a tried one is not, and unmarked threads are not watched.
// Checked builds stop at the report (tests/variators/audio_thread_rules_test).
TEST_F(RealtimeTest, ABlockingLockInsideTheBlockIsReported) {
#if defined(DRAVO_ASSERTS) && DRAVO_ASSERTS
  GTEST_SKIP() << "a checked build stops at a blocking lock on an audio thread";
#endif
  Lock_c lock;
  const uint64_t before = platform::BlockingLocksOnAudioThread();
  {
    platform::AudioThreadScope marked;
    ASSERT_TRUE(lock.TryEnter());
    lock.Leave();
  }
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before);
  EXPECT_EQ(gFirstBlockingLock.load(), nullptr);
  {
    platform::AudioThreadScope marked;
    lock.Enter();
    lock.Leave();
  }
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before + 1);
  EXPECT_STREQ(gFirstBlockingLock.load(), "Lock_c");
  // Outside the mark nothing counts.
  lock.Enter();
  lock.Leave();
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before + 1);
}

}  // namespace
}  // namespace map_test
