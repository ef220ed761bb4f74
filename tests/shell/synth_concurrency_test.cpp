// Life-cycle calls racing the audio thread. The test voice's state is a plain
// variable written by resume, suspend and rate changes and read by every
// block: only the shell's gate keeps them apart, so the thread sanitizer run
// reports any block that overlaps them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/CmdBuffer.h"
#include "shell/AudioGate.h"
#include "shell/AudioPorts.h"
#include "shell/CommandPost.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace {

using SynthRaceTest = SynthFixture;

TEST_F(SynthRaceTest, LifeCycleCallsNeverOverlapARunningBlock) {
  TestVoice voice;
  auto synth = Make();
  // Closers look at the running block every millisecond instead of every 30.
  synth->Parts().Gate().SetPollMs(1);
  synth->voice = &voice;
  synth->resume();

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    Outputs out(2, 64);
    VstEvents events{};
    while (!stop.load()) {
      synth->processEvents(&events);
      synth->processReplacing(nullptr, out.Pointers(), 64);
      blocks.fetch_add(1);
    }
  });
  // Wait until audio runs, then race it.
  while (blocks.load() < 10) std::this_thread::yield();
  for (int i = 0; i < 40; ++i) {
    synth->suspend();
    synth->setSampleRate(i % 2 == 0 ? 48000.0f : 44100.0f);
    synth->resume();
  }
  const long before = blocks.load();
  while (blocks.load() < before + 10) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_TRUE(synth->Parts().Gate().CanProcess());
  EXPECT_EQ(voice.resumes, 41);
  EXPECT_EQ(voice.resets, 40);
}

TEST_F(SynthRaceTest, IdleDrainsFromSeveralThreadsRunOneAtATime) {
  host_.supplyIdle = false;  // the timer drains too
  auto synth = Make();
  synth->resume();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> handled{0};
  synth->onEditorCommand = [&] {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    inside.fetch_sub(1);
    handled.fetch_add(1);
  };
  std::thread poster([&] {
    for (int i = 0; i < 300; ++i) {
      synth->Parts().Post().PostIdleCommand('Z', static_cast<int16_t>(i), 0, nullptr, nullptr, CmdBuffer_c::kAppend);
      if (i % 3 == 0) std::this_thread::yield();
    }
  });
  std::thread idler([&] {
    for (int i = 0; i < 200; ++i) synth->fxIdle();
  });
  poster.join();
  idler.join();
  for (int i = 0; i < 500 && handled.load() < 300; ++i) {
    synth->fxIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  synth->close();
  EXPECT_EQ(handled.load(), 300);
  EXPECT_EQ(overlaps.load(), 0);
}

// One instrument whose table entry close takes away again.
class OneInstrumentSynth : public TestSynth {
 public:
  static SynthConfig Config() {
    SynthConfig c = TestConfig();
    c.instruments = 1;
    c.stereoPairs = 2;
    return c;
  }
  explicit OneInstrumentSynth(audioMasterCallback host) : TestSynth(host, Config()) {}
  void open() override {
    TestSynth::open();
    if (Parts().Life().IsOpened()) Parts().Instruments().Set(0, &instrument);
  }
  Instrument_c instrument{2};
};

TEST_F(SynthRaceTest, TheFirstBlocksProbeNeverReadsTablesThatCloseIsFreeing) {
  // The probe runs in the prefill, before the gate; closing on another
  // thread at the same time must not free what it reads.
  host_.connectedOutputs = 2;
  for (int round = 0; round < 50; ++round) {
    OneInstrumentSynth synth(&HostCallback);
    synth.open();
    synth.Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kOutputSelection, 1);
    std::atomic<bool> go{false};
    std::thread audio([&] {
      while (!go.load()) std::this_thread::yield();
      Outputs out(4, 32);
      synth.processReplacing(nullptr, out.Pointers(), 32);
    });
    go = true;
    synth.close();
    audio.join();
    EXPECT_TRUE(synth.Parts().Ports().OutputsProbed());
  }
}

TEST_F(SynthRaceTest, TheProgramNumberIsReadOnOneHostThreadWhileAnotherSetsIt) {
  // Hosts ask for the program number from whichever thread they are on; the
  // host's own setProgram and the idle side's program changes write it.
  auto synth = Make();
  const VstInt32 programs = TestConfig().hostPrograms;
  ASSERT_GT(programs, 1);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      const VstInt32 program = synth->getProgram();
      EXPECT_TRUE(program >= 0 && program < programs) << program;
    }
  });
  for (int i = 0; i < 2000; ++i) synth->setProgram(i % programs);
  stop.store(true);
  reader.join();
  EXPECT_EQ(synth->getProgram(), 1999 % programs);
}

}  // namespace
}  // namespace synth_test
