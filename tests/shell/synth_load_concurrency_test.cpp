// A load as the other threads meet it. A program, preset or bank load holds
// each instrument it loads still from its first write to its last (event
// input off, render lock A and the parameter lock taken), loads inside loads
// included, and leaves every other instrument alone. The audio thread never
// waits for those locks: a display it reads while one is busy shows nothing,
// and a new host tempo waits for a block that finds them free. A text that
// one thread replaces (an instrument's preset path) is read whole on another:
// both hold the instrument's parameter lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/AudioThreadMark.h"
#include "shell/AudioGate.h"
#include "shell/HostTransport.h"
#include "shell/PresetFiles.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynthParts.h"
#include "tests/shell/chunksynth_support.h"
#include "tests/shell/lock_holder.h"

namespace chunk_test {
namespace {

// Whether another thread finds the lock free (the locks are re-entrant, so
// this thread would always get them).
bool FreeForOthers(Lock_c& lock) {
  bool free = false;
  std::thread([&] {
    free = lock.TryEnter();
    if (free) lock.Leave();
  }).join();
  return free;
}

// How an instrument looked to the other threads at one moment.
struct Seen {
  bool inputOn = true;
  bool renderFree = true;
  bool parametersFree = true;
  bool operator==(const Seen&) const = default;
};
const Seen kHeld{false, false, false};
const Seen kFree{true, true, true};

// Looks at both instruments whenever the load reaches a hook of the product:
// the program's activation, the instrument's refresh, and the display
// update, which comes once an inner load has ended.
class ProbedSynth : public ChunkSynth {
 public:
  using ChunkSynth::ChunkSynth;
  void ActivateInstrumentProgram(int32_t instrument) override {
    Probe();
    ChunkSynth::ActivateInstrumentProgram(instrument);
  }
  void RefreshInstrument(int32_t instrument) override {
    Probe();
    ChunkSynth::RefreshInstrument(instrument);
  }
  void RequestDisplayUpdate() override {
    Probe();
    ChunkSynth::RequestDisplayUpdate();
  }
  std::array<Seen, kInstruments> Now() {
    std::array<Seen, kInstruments> now;
    for (int32_t i = 0; i < kInstruments; ++i) {
      Instrument_c& ins = InstrumentAt(i);
      now[static_cast<size_t>(i)] = {ins.AcceptsEvents(std::memory_order_seq_cst), FreeForOthers(ins.GetRenderLockA()),
                                     FreeForOthers(ins.GetRenderLockB())};
    }
    return now;
  }
  void Probe() {
    if (probing) seen.push_back(Now());
  }
  bool probing = false;
  std::vector<std::array<Seen, kInstruments>> seen;
};

class LoadHoldTest : public ChunkFixture {
 protected:
  std::unique_ptr<ProbedSynth> MakeProbed() {
    auto synth = std::make_unique<ProbedSynth>(&map_test::MapHostCallback);
    synth->Parts().Gate().SetPollMs(1);
    synth->open();
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(256);
    synth->resume();
    return synth;
  }
};

TEST_F(LoadHoldTest, EachLoadHoldsItsInstrumentsStillFromFirstWriteToLast) {
  struct Case {
    const char* name;
    // 0: a program chunk into the edit instrument (0); 1: a bank chunk; 2: a
    // preset file into instrument 1 (a load around a program load).
    int kind;
    std::array<Seen, 2> during;
  };
  const Case cases[] = {
      {"program chunk", 0, {kHeld, kFree}},
      {"bank chunk", 1, {kHeld, kHeld}},
      {"preset file", 2, {kFree, kHeld}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto synth = MakeProbed();
    synth->Tiny().SetText(0, TinyPart::kLabel, "zero");
    synth->Tiny().SetText(1, TinyPart::kLabel, "one");
    const std::vector<uint8_t> program = Save(*synth, true);
    const std::vector<uint8_t> bank = Save(*synth, false);
    const std::string preset = root_ + "/held.fxp";
    synth->SavePresetFile(1, preset.c_str());
    synth->probing = true;
    int32_t loaded = 0;
    if (c.kind == 0) loaded = Load(*synth, program, true);
    if (c.kind == 1) loaded = Load(*synth, bank, false);
    if (c.kind == 2) loaded = synth->LoadPresetFile(1, preset.c_str());
    synth->probing = false;
    EXPECT_GT(loaded, 0);
    ASSERT_FALSE(synth->seen.empty());
    for (const auto& moment : synth->seen) {
      EXPECT_EQ(moment[0], c.during[0]);
      EXPECT_EQ(moment[1], c.during[1]);
    }
    // Afterwards every instrument takes events again and every lock is free.
    const auto after = synth->Now();
    EXPECT_EQ(after[0], kFree);
    EXPECT_EQ(after[1], kFree);
  }
}

TEST_F(LoadHoldTest, TheAudioThreadReadsNoDisplayWhileTheParameterLockIsBusy) {
  auto synth = MakeMap();
  synth->SetParameterFromText(map_test::kName, "hello");
  const uint64_t before = platform::BlockingLocksOnAudioThread();
  char text[kTextScratchSize];
  const auto readAsAudio = [&] {
    platform::AudioThreadScope marked;
    std::memset(text, 'x', sizeof text);
    synth->getParameterDisplay(map_test::kName, text);
  };
  {
    LockHolder hold(synth->InstrumentAt(0).GetRenderLockB());
    readAsAudio();
    EXPECT_STREQ(text, "");
  }
  readAsAudio();
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before);
}

TEST_F(LoadHoldTest, ANewTempoWaitsForABlockThatFindsTheParameterLocksFree) {
  auto synth = MakeMap();
  mapHost_.giveTime = true;
  mapHost_.time.flags = kVstTempoValid;
  mapHost_.time.tempo = 140.0;
  const uint64_t before = platform::BlockingLocksOnAudioThread();
  {
    // A load elsewhere holds instrument 1: the modules may not recalculate.
    LockHolder hold(synth->InstrumentAt(1).GetRenderLockB());
    Block(*synth, 32);
    Block(*synth, 32);
    EXPECT_TRUE(synth->tempos.empty());
    EXPECT_EQ(synth->Parts().Transport().Tempo(), -1.0);
  }
  Block(*synth, 32);
  EXPECT_EQ(synth->tempos, (std::vector<double>{140.0}));
  EXPECT_EQ(platform::BlockingLocksOnAudioThread(), before);
}

// Two loads at once (a host thread's and the idle side's): the one that ends
// first must not open the input under the other, and a switch made outside
// any load stays as it was.
TEST_F(LoadHoldTest, OverlappingLoadsKeepTheInputClosedUntilTheLastEnds) {
  auto synth = MakeProbed();
  Instrument_c& ins = synth->InstrumentAt(0);
  const auto open = [&] { return ins.AcceptsEvents(std::memory_order_seq_cst); };
  ins.HoldEventInput();
  ins.HoldEventInput();
  EXPECT_FALSE(open());
  ins.ReleaseEventInput();
  EXPECT_FALSE(open());
  ins.ReleaseEventInput();
  EXPECT_TRUE(open());

  ins.EnableEventInput(false);
  ins.HoldEventInput();
  ins.ReleaseEventInput();
  EXPECT_FALSE(open());
  ins.EnableEventInput(true);
  EXPECT_TRUE(open());
}

TEST_F(LoadHoldTest, AnInstrumentsPresetPathIsReadWholeWhileAnotherThreadReplacesIt) {
  auto synth = MakeChunk();
  const std::string paths[] = {"/presets/one.fxp", "/other presets/a longer name.fxp"};
  ASSERT_NE(synth->Parts().SideEffects().GetInstrumentPresetPath(0), nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const char* read = synth->Parts().SideEffects().GetInstrumentPresetPath(0);
      const std::string path(read != nullptr ? read : "(none)");
      if (!path.empty() && path != paths[0] && path != paths[1]) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    synth->Parts().Presets().SetInstrumentPresetPath(0, paths[i % 2].c_str());
    // Now and then the reader gets in between.
    if (i % 100 == 0) {
      const long before = reads.load();
      while (reads.load() == before) std::this_thread::yield();
    }
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(std::string(synth->Parts().SideEffects().GetInstrumentPresetPath(0)), paths[1]);
}

}  // namespace
}  // namespace chunk_test
