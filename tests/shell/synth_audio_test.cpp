// The block core: the output probe, output buffer tracking, oversized
// blocks, the audio queue drain and the idle timer upkeep.
#include <gtest/gtest.h>

#include <string>

#include "framework/CmdBuffer.h"
#include "framework/DspUtil.h"
#include "platform/os/Clock.h"
#include "platform/os/OsLib.h"
#include "shell/CommandPost.h"
#include "shell/HostTransport.h"
#include "shell/IdleSide.h"
#include "shell/MidiRouter.h"
#include "shell/SynthParts.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace synth_audio_test {
namespace {

using SynthAudioTest = SynthFixture;

// The probe runs in the first block; the host hears of the new output count
// and is asked to update its display only on the idle side, never from the
// audio thread.
TEST_F(SynthAudioTest, ProbeCutsPairsAtTheFirstUnconnectedOutput) {
  struct ProbeCase {
    const char* product;
    int connected;
    int32_t pairs;  // after the probe, from a layout of 3 pairs and 1 mono
    int32_t mono;
  };
  const ProbeCase cases[] = {
      {"vsthost", 7, 3, 1}, {"vsthost", 6, 3, 0},
      {"vsthost", 3, 1, 0}, {"vsthost", 0, 1, 0},  // never fewer than one pair
      {"Cubase", 0, 3, 1},                         // not asked: the configured layout stays
  };
  for (const ProbeCase& c : cases) {
    host_.product = c.product;
    host_.connectedOutputs = c.connected;
    SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.connected));
    auto synth = Make();
    synth->SetLayout(3, 1);
    synth->resume();
    const int updates = host_.displayUpdates.load();
    Outputs out(7, 16);
    synth->processReplacing(nullptr, out.Pointers(), 16);
    EXPECT_TRUE(synth->Parts().Ports().OutputsProbed());
    EXPECT_EQ(synth->Parts().Ports().Layout().Pairs(), c.pairs);
    EXPECT_EQ(synth->Parts().Ports().Layout().Mono(), c.mono);
    EXPECT_EQ(synth->getAeffect()->numOutputs, 7) << "told from the audio thread";
    EXPECT_EQ(host_.displayUpdates.load(), updates);
    synth->fxIdle();
    EXPECT_EQ(synth->getAeffect()->numOutputs, 2 * c.pairs + c.mono);
    const bool asked = std::string(c.product) != "Cubase";
    EXPECT_EQ(host_.displayUpdates.load(), updates + (asked ? 1 : 0));
  }
}

// Blocks run with denormals flushed to zero, and the host's own
// floating-point state is back exactly as it was after every block.
TEST_F(SynthAudioTest, BlocksFlushDenormalsAndGiveTheHostItsStateBack) {
#ifdef DRAVO_DSP_HAS_MXCSR
  auto synth = Make();
  synth->resume();
  bool flushed = false;
  float product = -1.0f;
  volatile float small = 1e-30f;
  synth->onRender = [&] {
    flushed = dsp::DenormalGuard::Active();
    const float x = small;
    product = x * 1e-10f;  // 1e-40 is below the smallest normal float
  };
  const unsigned host = _mm_getcsr();
  // A host state of its own: no flushing, rounding toward zero.
  _mm_setcsr((host & ~dsp::DenormalGuard::kFlushBits) | 0x6000u);
  const unsigned before = _mm_getcsr();
  Outputs out(2, 64);
  synth->processReplacing(nullptr, out.Pointers(), 64);
  const unsigned after = _mm_getcsr();
  synth->process(nullptr, out.Pointers(), 64);
  const unsigned afterAccumulating = _mm_getcsr();
  _mm_setcsr(host);
  EXPECT_TRUE(flushed);
  EXPECT_EQ(product, 0.0f);
  EXPECT_EQ(after, before);
  EXPECT_EQ(afterAccumulating, before);
#else
  GTEST_SKIP() << "no floating-point control register to test";
#endif
}

TEST_F(SynthAudioTest, EachChangeOfHostBuffersIsReportedOnce) {
  auto synth = Make();
  synth->resume();
  Outputs a(2, 64);
  Outputs b(2, 64);
  synth->processReplacing(nullptr, a.Pointers(), 64);
  synth->processReplacing(nullptr, a.Pointers(), 64);
  EXPECT_EQ(synth->bufferChanges, 1);
  synth->processReplacing(nullptr, b.Pointers(), 64);
  synth->processReplacing(nullptr, b.Pointers(), 64);
  EXPECT_EQ(synth->bufferChanges, 2);
  EXPECT_EQ(synth->Parts().Ports().Layout().Cache()[0], b.pointers[0]);
}

// A product that renders into fewer outputs than its layout (its probe sets
// the active count) gets the host's pointers of those only; the others stay
// null in the cache however the host's buffers move. A new layout makes every
// output active again.
TEST_F(SynthAudioTest, OnlyTheActiveOutputsReachTheCache) {
  auto synth = Make();
  synth->SetLayout(3, 0);
  synth->resume();
  EXPECT_EQ(synth->Parts().Ports().Layout().Active(), 6);
  Outputs a(6, 64);
  Outputs b(6, 64);
  synth->processReplacing(nullptr, a.Pointers(), 64);
  ASSERT_TRUE(synth->Parts().Ports().OutputsProbed());
  synth->Parts().Ports().SetActiveOutputs(2);
  synth->processReplacing(nullptr, a.Pointers(), 64);
  EXPECT_EQ(synth->bufferChanges, 2) << "the outputs that left count as a change";
  synth->processReplacing(nullptr, b.Pointers(), 64);
  EXPECT_EQ(synth->bufferChanges, 3);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(synth->Parts().Ports().Layout().Cache()[i], i < 2 ? b.pointers[static_cast<size_t>(i)] : nullptr) << i;
  }
  synth->Parts().Ports().SetActiveOutputs(9);
  EXPECT_EQ(synth->Parts().Ports().Layout().Active(), 6) << "held to the layout";
  synth->Parts().Ports().SetActiveOutputs(-1);
  EXPECT_EQ(synth->Parts().Ports().Layout().Active(), 0);
  synth->SetLayout(2, 1);
  EXPECT_EQ(synth->Parts().Ports().Layout().Active(), 5);
}

TEST_F(SynthAudioTest, BlocksLargerThanAnnouncedRenderInPiecesOfTheBusSize) {
  auto synth = Make();
  synth->setBlockSize(64);
  synth->resume();
  Outputs out(2, 200);
  synth->processReplacing(nullptr, out.Pointers(), 200);
  EXPECT_EQ(synth->pieces, (std::vector<int32_t>{64, 64, 64, 8}));
  EXPECT_EQ(synth->Parts().Life().ProcessedSamples(), 200u);
  EXPECT_EQ(synth->Parts().Ports().GetBusFrames(), 64);
}

// Each piece of an oversized block reads the host's inputs from its own first
// frame, and the block leaves the pointers where it found them.
TEST_F(SynthAudioTest, PiecesOfAnOversizedBlockReadTheirOwnInputFrames) {
  auto synth = Make();
  synth->Parts().Ports().SetOutputLayout(1, 0, 2);
  synth->setBlockSize(64);
  synth->resume();
  Outputs in(2, 200);
  Outputs out(2, 200);
  std::vector<long> offsets;
  synth->onRender = [&] { offsets.push_back(synth->Parts().Ports().CurrentInputLeft() - in.pointers[0]); };
  synth->processReplacing(in.Pointers(), out.Pointers(), 200);
  EXPECT_EQ(offsets, (std::vector<long>{0, 64, 128, 192}));
  EXPECT_EQ(synth->Parts().Ports().CurrentInputLeft(), in.pointers[0]);
  EXPECT_EQ(synth->Parts().Ports().CurrentInputRight(), in.pointers[1]);
}

// A host whose time answer the test decides; everything else as usual.
VstTimeInfo gTimeInfo{};
std::atomic<bool> gGiveTime{false};
std::atomic<VstIntPtr> gTimeFilter{0};
VstIntPtr TimeHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (opcode != audioMasterGetTime) return synth_test::HostCallback(effect, opcode, index, value, ptr, opt);
  gTimeFilter.store(value);
  return gGiveTime.load() ? reinterpret_cast<VstIntPtr>(&gTimeInfo) : 0;
}

// The time info is the host's last answer: a host that stops giving one
// leaves it null, not the earlier answer.
TEST_F(SynthAudioTest, TimeInfoKeepsTheHostsLastAnswer) {
  TestSynth synth(&TimeHost);
  EXPECT_EQ(synth.Parts().Transport().TimeInfo(), nullptr);
  gGiveTime = true;
  EXPECT_EQ(synth.FetchTimeInfo(0x402), &gTimeInfo);
  EXPECT_EQ(gTimeFilter.load(), 0x402);
  EXPECT_EQ(synth.Parts().Transport().TimeInfo(), &gTimeInfo);
  gGiveTime = false;
  EXPECT_EQ(synth.FetchTimeInfo(0x2602), nullptr);
  EXPECT_EQ(synth.Parts().Transport().TimeInfo(), nullptr);
}

TEST_F(SynthAudioTest, AudioQueueRecordsAreAppliedBeforeTheBlockRenders) {
  auto synth = Make();
  synth->resume();
  HoldData_c note;
  note.code = 'Q';
  note.a = 0;
  note.midi[0] = 0x90;
  note.midi[1] = 60;
  note.midi[2] = 100;
  ASSERT_TRUE(synth->Parts().Post().Queues().Audio().Push(&note, CmdBuffer_c::kAppend));
  size_t recordsAtRender = 0;
  synth->onRender = [&] { recordsAtRender = synth->audioRecords.size(); };
  Outputs out(2, 32);
  synth->processReplacing(nullptr, out.Pointers(), 32);
  ASSERT_EQ(synth->audioRecords.size(), 1u);
  EXPECT_EQ(recordsAtRender, 1u);
  EXPECT_EQ(synth->audioRecords[0].midi[1], 60);
}

TEST_F(SynthAudioTest, FeedbackPostedBeforeTheFirstBlockIsDropped) {
  auto synth = Make();
  synth->resume();
  EXPECT_FALSE(synth->Parts().Post().PostAudioCommand('Y', 1, 2, nullptr, nullptr, CmdBuffer_c::kAppend));
  Outputs out(2, 32);
  synth->processReplacing(nullptr, out.Pointers(), 32);
  EXPECT_TRUE(synth->audioRecords.empty());
  EXPECT_TRUE(synth->Parts().Post().PostAudioCommand('Y', 1, 2, nullptr, nullptr, CmdBuffer_c::kAppend));
  synth->processReplacing(nullptr, out.Pointers(), 32);
  ASSERT_EQ(synth->audioRecords.size(), 1u);
  EXPECT_EQ(synth->audioRecords[0].code, 'Y');
  EXPECT_EQ(synth->audioRecords[0].b, 2);
}

TEST_F(SynthAudioTest, ResumeCancelsQueuedNotes) {
  auto synth = Make();
  synth->resume();
  HoldData_c note;
  note.code = 'Q';
  synth->Parts().Post().Queues().Audio().Push(&note, CmdBuffer_c::kAppend);
  synth->suspend();
  synth->resume();
  Outputs out(2, 32);
  synth->processReplacing(nullptr, out.Pointers(), 32);
  EXPECT_TRUE(synth->audioRecords.empty());
}

TEST_F(SynthAudioTest, EventsPassTheGateOnlyWhileBlocksMayRun) {
  auto synth = Make();
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(note);
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&note);
  const BlockRunner& blocks = synth->Parts().Blocks();
  synth->processEvents(&events);
  EXPECT_EQ(blocks.PendingCount(), 0);  // not resumed: no rate, gate shut
  synth->resume();
  EXPECT_EQ(synth->processEvents(&events), 1);
  EXPECT_EQ(blocks.PendingCount(), 1);
  // An empty list is not even looked at.
  events.numEvents = 0;
  EXPECT_EQ(synth->processEvents(&events), 1);
  EXPECT_EQ(blocks.PendingCount(), 1);
  // Nor is MIDI while the product loads a preset file.
  events.numEvents = 1;
  synth->Parts().Midi().SetInput(false);
  synth->processEvents(&events);
  EXPECT_EQ(blocks.PendingCount(), 1);
}

// A clock the test moves by hand.
std::atomic<uint32_t> gNow{100000};
uint32_t TestClock() {
  return gNow.load();
}

class SynthIdleTimerTest : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    platform::SetClockSource(&TestClock);
  }
  void TearDown() override {
    platform::SetClockSource(nullptr);
    SynthFixture::TearDown();
  }
};

TEST_F(SynthIdleTimerTest, BlocksStartTheTimerOnlyAfterASecondWithoutIdle) {
  host_.supplyIdle = true;
  auto synth = Make();
  synth->resume();
  EXPECT_TRUE(synth->Parts().Idle().IsAvailable());
  EXPECT_FALSE(synth->Parts().Idle().IsTimerRunning());
  Outputs out(2, 32);
  gNow += 50;
  synth->fxIdle();
  gNow += 1000;  // exactly a second after the last drain: still recent
  synth->processReplacing(nullptr, out.Pointers(), 32);
  EXPECT_FALSE(synth->Parts().Idle().IsTimerRunning());
  gNow += 1;
  synth->processReplacing(nullptr, out.Pointers(), 32);
  EXPECT_TRUE(synth->Parts().Idle().IsTimerRunning());
  synth->close();
  EXPECT_FALSE(synth->Parts().Idle().IsTimerRunning());
}

TEST_F(SynthIdleTimerTest, AHostWithoutIdleGetsTheTimerAtOpen) {
  host_.supplyIdle = false;
  auto synth = Make();
  synth->open();
  EXPECT_TRUE(synth->Parts().Idle().IsTimerRunning());
  EXPECT_TRUE(synth->Parts().Idle().IsAvailable());
  synth->close();
  EXPECT_FALSE(synth->Parts().Idle().IsTimerRunning());
  EXPECT_FALSE(synth->Parts().Idle().IsAvailable());
}

}  // namespace
}  // namespace synth_audio_test
}  // namespace synth_test
