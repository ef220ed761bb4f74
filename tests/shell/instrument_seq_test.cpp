// The instrument with chord memory and arpeggiator, driven as the shell
// drives an instrument: MIDI through its event walk, blocks of any size, the
// host's tempo and bar position from the shell.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "shell/InstrumentWithSeq.h"
#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace {

// The instrument's parts and the arpeggiator's, as the Synth hands both.
class SeqInstrumentShell : public FakeInstrumentShell, public FakeSeqShell {
 public:
  InstrumentShell Links() {
    InstrumentShell links = FakeInstrumentShell::Links();
    links.seq = FakeSeqShell::Links();
    return links;
  }
};

class InstrumentWithSeq : public ::testing::Test {
 protected:
  void SetUp() override {
    ins.GetStepSeq().SetupParameters(nullptr, 2);
    ins.GetChordMem().SetupParameters(nullptr, 2);
    shell.owner = &ins;
    ins.Setup(shell.Links(), 1, 8, false);
    ins.GetStepSeq().SetSampleRate(48000.0f);
    ins.GetChordMem().SetSampleRate(48000.0f);
  }
  void SetSeq(int32_t index, int32_t value) {
    ins.GetStepSeq().SetInt(1, index, value);
    ins.GetStepSeq().Recalculate(1, 1, index);
  }
  void SetChord(int32_t index, int32_t value) {
    ins.GetChordMem().SetInt(1, index, value);
    ins.GetChordMem().Recalculate(1, 1, index);
  }
  void Queue(int32_t frame, uint8_t status, uint8_t d1, uint8_t d2) { QueueBytes(ins, frame, status, d1, d2); }
  void Block(int32_t frames) {
    ins.Process(frames);
    shell.EndBlock(frames);
  }
  // Plays frames in blocks of blockSize; the events of the list fall into
  // the block that holds their frame (frames from the start of this call).
  struct Event {
    int64_t frame;
    uint8_t status, d1, d2;
  };
  void Play(int64_t frames, int32_t blockSize, const std::vector<Event>& events) {
    int64_t at = 0;
    while (at < frames) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockSize, frames - at));
      for (const Event& e : events) {
        if (e.frame >= at && e.frame < at + n) Queue(static_cast<int32_t>(e.frame - at), e.status, e.d1, e.d2);
      }
      Block(n);
      at += n;
    }
  }
  std::vector<NoteCall> Calls(char kind) const {
    std::vector<NoteCall> out;
    for (const NoteCall& c : shell.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  SeqInstrumentShell shell;
  InstrumentWithSeq_c ins{2};
};

TEST_F(InstrumentWithSeq, OffPlaysEachKeyAtOnceAsItCame) {
  Play(1000, 256, {{300, 0x93, 61, 77}, {700, 0x83, 61, 0}});
  const std::vector<NoteCall> on = Calls('N');
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].instrument, 1);
  EXPECT_EQ(on[0].key, 61);
  EXPECT_EQ(on[0].velocity, 77);
  EXPECT_EQ(on[0].channel, 3);
  EXPECT_EQ(on[0].frame, 300);
  const std::vector<NoteCall> off = Calls('F');
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].key, 61);
  EXPECT_EQ(off[0].frame, 700);
}

TEST_F(InstrumentWithSeq, AChordKeyGivesItsNotesAndItsReleaseEndsThemAll) {
  SetChord(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  SetChord(ChordMem_c::kPolyphony, 3);
  Play(1000, 128, {{10, 0x90, 62, 90}, {500, 0x80, 62, 0}});
  const std::vector<NoteCall> on = Calls('N');
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[0].key, 62);
  EXPECT_EQ(on[1].key, 66);
  EXPECT_EQ(on[2].key, 69);
  for (const NoteCall& c : on) EXPECT_EQ(c.frame, 10);
  const std::vector<NoteCall> off = Calls('F');
  ASSERT_EQ(off.size(), 3u);
  for (const NoteCall& c : off) EXPECT_EQ(c.frame, 500);
}

// The same chord key held on two channels: each channel's release ends the
// notes that channel's press started, on that channel, whichever goes up
// first, so every note started is ended by a note-off of its own key and
// channel.
TEST_F(InstrumentWithSeq, AChordKeyOnTwoChannelsEndsEachChannelsNotes) {
  SetChord(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  SetChord(ChordMem_c::kPolyphony, 3);
  for (const bool laterFirst : {false, true}) {
    SCOPED_TRACE(laterFirst ? "the later channel released first" : "the earlier channel released first");
    shell.calls.clear();
    shell.blockStart = 0;
    const uint8_t first = laterFirst ? 0x85 : 0x80;
    const uint8_t second = laterFirst ? 0x80 : 0x85;
    Play(1000, 128, {{10, 0x90, 62, 90}, {20, 0x95, 62, 90}, {500, first, 62, 0}, {600, second, 62, 0}});
    std::multiset<std::pair<int32_t, int32_t>> started;
    std::multiset<std::pair<int32_t, int32_t>> ended;
    for (const NoteCall& c : Calls('N')) started.insert({c.key, c.channel});
    for (const NoteCall& c : Calls('F')) ended.insert({c.key, c.channel});
    ASSERT_EQ(started.size(), 6u);
    EXPECT_EQ(ended, started);
    for (const NoteCall& c : Calls('F')) EXPECT_EQ(c.frame, c.channel == (first & 0x0F) ? 500 : 600) << c.key;
  }
}

TEST_F(InstrumentWithSeq, LearningThroughTheKeysThenPlayingTheChord) {
  SetChord(ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  Play(300, 64,
       {{0, 0x90, 64, 100},
        {0, 0x90, 67, 100},
        {0, 0x90, 71, 100},
        {100, 0x80, 64, 0},
        {100, 0x80, 67, 0},
        {100, 0x80, 71, 0}});
  EXPECT_EQ(Calls('N').size(), 3u);  // learning plays the keys themselves
  SetChord(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  shell.calls.clear();
  Play(300, 64, {{0, 0x90, 48, 100}});
  const std::vector<NoteCall> on = Calls('N');
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[0].key, 48);
  EXPECT_EQ(on[1].key, 51);
  EXPECT_EQ(on[2].key, 55);
}

TEST_F(InstrumentWithSeq, ArpeggioStepsAreFrameExactAtEveryBlockSize) {
  SetSeq(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  for (int32_t block : {1, 7, 64, 4096}) {
    SCOPED_TRACE(block);
    shell.calls.clear();
    shell.blockStart = 0;
    // Two keys at frame 1000; the pattern starts there and steps every 6000.
    Play(26000, block, {{1000, 0x90, 60, 100}, {1000, 0x90, 67, 100}, {20000, 0x80, 60, 0}, {20000, 0x80, 67, 0}});
    const std::vector<NoteCall> on = Calls('N');
    ASSERT_EQ(on.size(), 4u);
    const int32_t keys[] = {60, 67, 60, 67};
    for (size_t i = 0; i < on.size(); ++i) {
      EXPECT_EQ(on[i].frame, 1000 + 6000 * static_cast<int64_t>(i));
      EXPECT_EQ(on[i].key, keys[i]);
      EXPECT_EQ(on[i].channel, 0);
    }
    const std::vector<NoteCall> off = Calls('F');
    ASSERT_EQ(off.size(), 4u);
    for (size_t i = 0; i < off.size(); ++i) EXPECT_EQ(off[i].frame, 4000 + 6000 * static_cast<int64_t>(i));
    // The keys went up during the fourth step: the pattern stopped at the next change.
    EXPECT_FALSE(ins.GetStepSeq().IsRunning());
  }
}

TEST_F(InstrumentWithSeq, TheHostsTempoAndBarPositionShapeThePatternStart) {
  SetSeq(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  shell.timing.tempoValid = true;
  shell.timing.tempo = 240.0f;  // steps of 3000
  shell.timing.positionValid = true;
  shell.timing.positionInBar = 1000;
  // The key comes 200 frames into the block: 1200 into the bar, so the first
  // step is shortened to reach the grid at 3000.
  Play(8500, 512, {{200, 0x90, 60, 100}});
  const std::vector<NoteCall> on = Calls('N');
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[0].frame, 200);
  EXPECT_EQ(on[1].frame, 200 + 1800);
  EXPECT_EQ(on[2].frame, 200 + 1800 + 3000);
  EXPECT_EQ(on[3].frame, 200 + 1800 + 6000);
  EXPECT_EQ(shell.timingAsks, 1);

  // A stopped transport leaves the pattern where the key falls.
  ins.AllNotesOff(16);
  shell.calls.clear();
  shell.blockStart = 0;
  shell.timing.positionValid = false;
  shell.timing.tempoValid = false;  // the tempo stays what it was
  Play(8000, 512, {{100, 0x90, 60, 100}});
  const std::vector<NoteCall> again = Calls('N');
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(again[1].frame - again[0].frame, 3000);
}

TEST_F(InstrumentWithSeq, TheSustainPedalOfOneChannelReleasesEveryChannel) {
  Play(600, 100,
       {{0, 0xB0, 64, 127},
        {0, 0xB1, 64, 127},
        {10, 0x90, 60, 100},
        {20, 0x91, 64, 100},
        {100, 0x80, 60, 0},
        {110, 0x81, 64, 0},
        {300, 0xB1, 64, 0}});
  const std::vector<NoteCall> off = Calls('F');
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0].key, 60);
  EXPECT_EQ(off[0].channel, 0);
  EXPECT_EQ(off[1].key, 64);
  EXPECT_EQ(off[1].channel, 1);
  for (const NoteCall& c : off) EXPECT_EQ(c.frame, 300);
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 0);
}

TEST_F(InstrumentWithSeq, SwitchingInputOffMidArpeggioEndsItsNotesAndRestartsAtStepOne) {
  SetSeq(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  Play(2 * 6000 + 500, 256, {{0, 0x90, 60, 100}, {0, 0x90, 64, 100}});
  ASSERT_EQ(ins.GetStepSeq().GetCurrentStep(), 2);
  ASSERT_EQ(shell.CountCalls('N') - shell.CountCalls('F'), 1);

  ins.EnableEventInput(false);
  Block(256);
  EXPECT_EQ(shell.CountCalls('N'), shell.CountCalls('F'));
  EXPECT_FALSE(ins.GetStepSeq().IsRunning());
  EXPECT_EQ(ins.GetStepSeq().GetHeldCount(), 0);

  ins.EnableEventInput(true);
  shell.calls.clear();
  Play(7000, 256, {{0, 0x90, 67, 100}});
  EXPECT_EQ(ins.GetStepSeq().GetCurrentStep(), 1);
  const std::vector<NoteCall> on = Calls('N');
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].key, 67);
}

TEST_F(InstrumentWithSeq, AllNotesOffAndResetStopTheArpeggio) {
  SetSeq(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  Play(1000, 256, {{0, 0x90, 60, 100}});
  Play(256, 256, {{0, 0xB0, 123, 0}});
  EXPECT_EQ(shell.CountCalls('N'), shell.CountCalls('F'));
  EXPECT_EQ(ins.GetStepSeq().GetHeldCount(), 0);

  Play(1000, 256, {{0, 0x90, 60, 100}});
  ASSERT_TRUE(ins.GetStepSeq().IsRunning());
  ins.Reset();
  Block(64);
  EXPECT_FALSE(ins.GetStepSeq().IsRunning());
  EXPECT_EQ(shell.CountCalls('N'), shell.CountCalls('F'));
}

TEST_F(InstrumentWithSeq, StepValueFollowsThePatternAndTheArpeggioKeepsTimeWhileSilent) {
  SetSeq(StepSeq_c::kOpMode, StepSeq_c::kModeModOnly);
  StepSeqPatternText text;
  text.SetStep(0, StepSeqStep{60, 127});
  text.SetStep(1, StepSeqStep{60, 0});
  ins.GetStepSeq().SetText(1, StepSeq_c::kStepData, text.GetText());
  ins.GetStepSeq().Recalculate(1, 1, StepSeq_c::kStepData);
  SetSeq(StepSeq_c::kLength, 2);
  EXPECT_TRUE(ins.IsAlwaysProcess());
  const float* value = ins.GetStepValuePtr();
  Play(100, 100, {{0, 0x90, 60, 100}});
  EXPECT_FLOAT_EQ(*value, 1.0f);
  // No voice sounds after the key goes up, and the steps still come.
  Play(6000, 1000, {{0, 0x80, 60, 0}});
  EXPECT_FLOAT_EQ(*value, 0.0f);
}

TEST_F(InstrumentWithSeq, WithoutAShellItDoesNothing) {
  InstrumentWithSeq_c bare(6);
  bare.GetChordMem().SetupParameters(nullptr, 1);
  bare.GetChordMem().StartNote(0, Note_c(60, 100), false);
  bare.NoteOn(NoteC_c(60, 100, 0));
  EXPECT_EQ(bare.GetStepSeq().GetHeldCount(), 0);
  EXPECT_EQ(bare.GetStepSyncOffset(false, 13), 0.0f);
}

}  // namespace
}  // namespace seq_test
