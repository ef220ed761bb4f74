// Host calls that arrive on the audio thread between blocks (automation
// played there) are audio-thread work: the thread that ran the instance's
// last block is its audio thread, through suspend and resume, until another
// thread runs a block. There a
// change never waits for the parameter lock (a busy lock makes it wait for
// the next block, and a later change of the same value joins it), and work
// that loads, stores a text or redraws the host's display goes to the idle
// side.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "shell/ParameterLocks.h"
#include "shell/SynthParts.h"
#include "tests/shell/lock_holder.h"
#include "tests/shell/mapsynth_support.h"
#include "tests/shell/tonesynth_support.h"

namespace map_test {
namespace {

using AudioThreadCallTest = MapFixture;

// Where a host's change of "Edit Ins" arrives decides when it is made: a
// switch of the edit instrument redraws the editor and tells the host, so on
// the audio thread it waits for the idle side.
TEST_F(AudioThreadCallTest, TheThreadOfTheLastBlockIsTheAudioThreadUntilAnotherRunsOne) {
  struct Case {
    const char* caller;
    bool atOnce;
  };
  const Case cases[] = {
      {"a thread that never ran a block", true},
      {"the thread of the last block", false},
      {"a thread that only handed in events", true},
      {"the block's thread after suspend", false},
      {"the block's thread after suspend and resume", false},
      {"the block's thread after another thread's block", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    auto synth = MakeMap();
    const std::string caller = c.caller;
    std::thread host([&] {
      if (caller != "a thread that never ran a block" && caller != "a thread that only handed in events") {
        Block(*synth, 32);
      }
      if (caller == "a thread that only handed in events") {
        tone_test::EventList list;
        list.Add(0, 0x90, 60, 100);
        synth->processEvents(list.Get());
      }
      if (caller.find("after suspend") != std::string::npos) synth->suspend();
      if (caller == "the block's thread after suspend and resume") {
        // The host's main thread resumes, as hosts do.
        std::thread main([&] { synth->resume(); });
        main.join();
      }
      if (caller == "the block's thread after another thread's block") {
        std::thread other([&] { Block(*synth, 32); });
        other.join();
      }
      synth->setParameter(kEditIns, 1.0f);
    });
    host.join();
    EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), c.atOnce ? 1 : 0);
    synth->fxIdle();
    EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), 1);
  }
}

// A host change on the audio thread never waits for another thread's hold
// on the parameter lock: it waits for the next block instead, and a later
// change of the same value made meanwhile joins it, so the newest stands
// even when the lock came free between the two.
TEST_F(AudioThreadCallTest, AChangeThatFindsTheLockBusyWaitsForTheNextBlockAndALaterOneJoinsIt) {
  auto synth = MakeMap();
  auto holder = std::make_unique<LockHolder>(synth->InstrumentAt(0).GetRenderLockB());
  // Run on a thread of its own, so a change that waited would show as a
  // timeout rather than as a test that never ends.
  std::packaged_task<void()> audioWork([&] {
    Block(*synth, 32);
    synth->setParameter(kCutoff, 0.2f);
    synth->setParameter(kStride + kCutoff, 0.3f);  // instrument 1: its lock is free
  });
  std::future<void> done = audioWork.get_future();
  std::thread audio(std::move(audioWork));
  const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  holder.reset();
  audio.join();
  ASSERT_TRUE(returned) << "the change on the audio thread waited for the lock";
  EXPECT_NEAR(synth->getParameter(kCutoff), 0.5f, 0.01f) << "changed while the lock was held";
  EXPECT_NEAR(synth->getParameter(kStride + kCutoff), 0.3f, 0.01f);
  EXPECT_EQ(synth->callbacks[kCutoff].load(), 1) << "instrument 1's change only";

  // The lock is free now; this thread runs the blocks from here on.
  Block(*synth, 32);
  EXPECT_NEAR(synth->getParameter(kCutoff), 0.2f, 0.01f);
  EXPECT_EQ(synth->callbacks[kCutoff].load(), 2);

  holder = std::make_unique<LockHolder>(synth->InstrumentAt(0).GetRenderLockB());
  synth->setParameter(kCutoff, 0.6f);
  holder.reset();
  synth->setParameter(kCutoff, 0.9f);
  EXPECT_NEAR(synth->getParameter(kCutoff), 0.2f, 0.01f) << "the later change overtook the waiting one";
  Block(*synth, 32);
  EXPECT_NEAR(synth->getParameter(kCutoff), 0.9f, 0.01f);
}

// A load sets every value it holds: a change still waiting from before the
// load began must not undo it afterwards, while one the load's own locks
// turned away is newer than the load and lands when it is done.
TEST_F(AudioThreadCallTest, ALoadVoidsTheChangesWaitingBeforeItButNotThoseMadeDuringIt) {
  struct Case {
    const char* when;
    bool waitsBeforeTheLoad;
    float expected;
  };
  const Case cases[] = {
      {"made before the load began", true, 0.7f},
      {"made while the load held the locks", false, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    auto synth = MakeMap();
    Block(*synth, 32);  // this thread is the audio thread from here on
    std::atomic<bool> loading{false};
    std::atomic<bool> finish{false};
    auto load = [&] {
      const ParameterLocks locks(*synth, ParameterLocks::Hold::kLoad, kStorePerProgram, 0);
      synth->setParameter(kCutoff, 0.7f);
      loading.store(true);
      while (!finish.load()) std::this_thread::yield();
    };
    if (c.waitsBeforeTheLoad) {
      {
        LockHolder holder(synth->InstrumentAt(0).GetRenderLockB());
        synth->setParameter(kCutoff, 0.2f);
      }
      finish.store(true);
      std::thread loader(load);
      loader.join();
    } else {
      std::thread loader(load);
      while (!loading.load()) std::this_thread::yield();
      synth->setParameter(kCutoff, 0.2f);
      EXPECT_NEAR(synth->getParameter(kCutoff), 0.7f, 0.01f) << "landed inside the load";
      finish.store(true);
      loader.join();
    }
    EXPECT_NEAR(synth->getParameter(kCutoff), 0.7f, 0.01f);
    Block(*synth, 32);
    EXPECT_NEAR(synth->getParameter(kCutoff), c.expected, 0.01f);
  }
}

// A text is stored in memory that its change replaces: on the audio thread
// a text parameter is changed, its side effects with it, on the idle side.
TEST_F(AudioThreadCallTest, ATextParameterChangesOnTheIdleSide) {
  auto synth = MakeMap();
  synth->logChanges = true;
  Block(*synth, 32);
  synth->setParameter(kName, 0.5f);
  synth->setParameter(kCutoff, 0.5f);
  const std::vector<std::pair<int32_t, int32_t>> inBlockThread = synth->changes;
  EXPECT_EQ(inBlockThread, (std::vector<std::pair<int32_t, int32_t>>{{0, ValuePart::kCutoffNumber}}));
  std::thread idle([&] { synth->fxIdle(); });
  idle.join();
  EXPECT_EQ(synth->changes,
            (std::vector<std::pair<int32_t, int32_t>>{{0, ValuePart::kCutoffNumber}, {0, ValuePart::kNameNumber}}));
}

}  // namespace
}  // namespace map_test
