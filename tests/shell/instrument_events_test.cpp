// Event list and sample-accurate block walk of Instrument_c.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "tests/shell/instrument_fake.h"

namespace {

class InstrumentEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.owner = &ins;
    ins.Setup(shell.Links(), 0, 8, false);
  }
  void Block(int32_t frames) {
    ins.Process(frames);
    EXPECT_EQ(shell.position, 0) << "input pointers must end where the block started";
    shell.EndBlock(frames);
  }
  FakeInstrumentShell shell;
  ListeningInstrument ins;
};

TEST_F(InstrumentEvents, EqualFramesKeepArrivalOrderAndEarlierFramesGoFirst) {
  QueueBytes(ins, 10, 0x90, 60, 100);
  QueueBytes(ins, 10, 0x90, 61, 100);
  QueueBytes(ins, 3, 0x90, 62, 100);
  QueueBytes(ins, 10, 0x90, 63, 100);
  ASSERT_EQ(ins.GetEventCount(), 4);
  const int32_t expectKeys[] = {62, 60, 61, 63};
  Block(64);
  ASSERT_EQ(shell.calls.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(shell.calls[i].key, expectKeys[i]);
  EXPECT_EQ(shell.calls[0].frame, 3);
  EXPECT_EQ(shell.calls[1].frame, 10);
  EXPECT_EQ(ins.GetEventCount(), 0);
}

TEST_F(InstrumentEvents, The385thEventOfABlockIsDropped) {
  for (int32_t i = 0; i < Instrument_c::kMaxEvents + 1; ++i) {
    QueueBytes(ins, 0, 0xB0, 7, static_cast<uint8_t>(i == Instrument_c::kMaxEvents ? 127 : 0));
  }
  EXPECT_EQ(ins.GetEventCount(), Instrument_c::kMaxEvents);
  Block(32);
  // The last (dropped) event would have set full volume.
  EXPECT_FLOAT_EQ(ins.GetVolume(), -1.0f);
  // The next block takes events again.
  QueueBytes(ins, 0, 0xB0, 7, 127);
  Block(32);
  EXPECT_FLOAT_EQ(ins.GetVolume(), 0.0f);
}

TEST_F(InstrumentEvents, OutsideFramesAndNullMessagesAreHandledSafely) {
  ins.QueueMidiEvent(0, nullptr);
  EXPECT_EQ(ins.GetEventCount(), 0);
  QueueBytes(ins, -50, 0x90, 60, 100);
  QueueBytes(ins, 1'000'000, 0x90, 61, 100);
  Block(128);
  // Nothing is rendered beyond the block; the late event lands on its last frame.
  EXPECT_EQ(std::accumulate(shell.pieces.begin(), shell.pieces.end(), 0), 128);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].frame, 0);
  EXPECT_EQ(shell.calls[1].frame, 127);
}

// Switching the input off (a loading thread) leaves the work to the audio
// side: the next block drops what was handed in before, stops the voices
// before it renders and applies nothing until the input is on again.
TEST_F(InstrumentEvents, DisabledInputDropsQueuedAndNewEventsAndStopsVoices) {
  QueueBytes(ins, 0, 0x90, 60, 100);
  Block(16);
  ASSERT_EQ(shell.sounding, 1);
  QueueBytes(ins, 5, 0x90, 62, 100);
  ins.EnableEventInput(false);
  EXPECT_EQ(shell.stops, 0) << "the voices belong to the audio thread";
  QueueBytes(ins, 5, 0x90, 64, 100);
  SendBytes(ins, 0x90, 65, 100);
  EXPECT_EQ(shell.stops, 0);
  Block(16);
  EXPECT_EQ(shell.stops, 1);
  EXPECT_EQ(shell.sounding, 0);
  EXPECT_EQ(shell.CountCalls('N'), 1);
  EXPECT_EQ(ins.GetEventCount(), 0);
  // Events handed in before the input came back on belong to the old input.
  QueueBytes(ins, 5, 0x90, 63, 100);
  ins.EnableEventInput(true);
  QueueBytes(ins, 5, 0x90, 66, 100);
  EXPECT_EQ(ins.GetEventCount(), 1);
  Block(16);
  ASSERT_EQ(shell.CountCalls('N'), 2);
  EXPECT_EQ(shell.calls.back().key, 66);
  EXPECT_EQ(shell.stops, 1);
}

// What a load turns away and must not lose. The load holds the input
// (HoldEventInput), as a program, bank or preset load does; what comes
// meanwhile is dropped, except the releases and the program requests, which
// the first block after the load applies. A note played after the load on
// channel 0 then tells whether the pedal still holds it past its note-off.
struct MidiBytes {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};
struct LoadCase {
  const char* name;
  std::vector<MidiBytes> before;  // applied before the load
  std::vector<MidiBytes> handed;  // handed in before the load, taken after it began
  std::vector<MidiBytes> during;  // handed in while the load holds the input
  bool pedalAfter;                // channel 0's pedal still holds notes after the load
  std::vector<std::string> posted;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class InstrumentLoads : public InstrumentEvents, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(InstrumentLoads, ReleasesAndProgramRequestsOutlastTheLoad) {
  const LoadCase& c = GetParam();
  for (const MidiBytes& m : c.before) QueueBytes(ins, 0, m.status, m.data1, m.data2);
  Block(16);
  for (const MidiBytes& m : c.handed) QueueBytes(ins, 0, m.status, m.data1, m.data2);
  ins.HoldEventInput();
  for (const MidiBytes& m : c.during) QueueBytes(ins, 0, m.status, m.data1, m.data2);
  Block(16);
  EXPECT_TRUE(shell.posted.empty()) << "nothing is asked for while the load lasts";
  ins.ReleaseEventInput();
  Block(16);
  EXPECT_EQ(shell.posted, c.posted);
  EXPECT_EQ(ins.IsSustainDown(0), c.pedalAfter);
  QueueBytes(ins, 0, 0x90, 64, 100);
  QueueBytes(ins, 8, 0x80, 64, 0);
  Block(16);
  ASSERT_EQ(shell.sounding, 1);
  EXPECT_EQ(shell.voices[0].held, c.pedalAfter) << "the note after the load rings past its note-off";
}

INSTANTIATE_TEST_SUITE_P(
    Events, InstrumentLoads,
    testing::Values(
        LoadCase{"NoEventKeepsThePedalDown", {{0xB0, 64, 127}}, {}, {}, true, {}},
        LoadCase{"PedalUp", {{0xB0, 64, 127}}, {}, {{0xB0, 64, 0}}, false, {}},
        LoadCase{"PedalUpHandedInJustBefore", {{0xB0, 64, 127}}, {{0xB0, 64, 0}}, {}, false, {}},
        LoadCase{"AllNotesOff", {{0xB0, 64, 127}}, {}, {{0xB0, 123, 0}}, false, {}},
        LoadCase{"PedalUpAndDownAgain", {{0xB0, 64, 127}}, {}, {{0xB0, 64, 0}, {0xB0, 64, 100}}, true, {}},
        LoadCase{"AllNotesOffThenPedalDown", {}, {}, {{0xB0, 123, 0}, {0xB0, 64, 127}}, true, {}},
        LoadCase{"PedalUpOnAnotherChannel", {{0xB1, 64, 127}, {0xB0, 64, 127}}, {}, {{0xB1, 64, 0}}, true, {}},
        LoadCase{"LastOfThreePrograms", {}, {}, {{0xC0, 23, 0}, {0xC0, 25, 0}, {0xC0, 24, 0}}, false, {"M:0:24"}},
        LoadCase{"ProgramHandedInJustBefore", {}, {{0xC0, 7, 0}}, {}, false, {"M:0:7"}},
        LoadCase{"BankThenProgram", {}, {}, {{0xB0, 32, 2}, {0xC0, 5, 0}}, false, {"N:0:2", "M:0:5"}},
        LoadCase{"NotesAndControllersStayDropped", {}, {}, {{0x90, 60, 100}, {0xB0, 7, 127}}, false, {}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A key released during a load is released in the mono key table too: the
// next key let go does not bring it back, with no note-off left to end it.
TEST_F(InstrumentEvents, AMonoKeyReleasedDuringALoadDoesNotComeBack) {
  ins.SetPolyphony(1);
  QueueBytes(ins, 0, 0x90, 60, 100);
  Block(16);
  ins.HoldEventInput();
  QueueBytes(ins, 0, 0x80, 60, 0);
  Block(16);
  ins.ReleaseEventInput();
  QueueBytes(ins, 0, 0x90, 62, 100);
  QueueBytes(ins, 8, 0x80, 62, 0);
  Block(16);
  int32_t startsOf60 = 0;
  for (const NoteCall& call : shell.calls) startsOf60 += call.kind == 'N' && call.key == 60 ? 1 : 0;
  EXPECT_EQ(startsOf60, 1);
  EXPECT_EQ(ins.GetKeyStamp(60), Instrument_c::kNoStamp);
}

// A load that begins while the block walks its list: the events the walk
// has not reached yet are turned away, and their releases kept.
TEST_F(InstrumentEvents, ALoadBeginningInsideTheWalkKeepsTheReleasesItHadNotReached) {
  QueueBytes(ins, 0, 0xB0, 64, 127);
  Block(16);
  shell.onNoteOn = [this] { ins.HoldEventInput(); };
  QueueBytes(ins, 2, 0x90, 60, 100);
  QueueBytes(ins, 4, 0xB0, 64, 0);
  QueueBytes(ins, 6, 0xC0, 9, 0);
  Block(16);
  shell.onNoteOn = nullptr;
  EXPECT_TRUE(ins.IsSustainDown(0));
  ins.ReleaseEventInput();
  Block(16);
  EXPECT_FALSE(ins.IsSustainDown(0));
  EXPECT_EQ(shell.posted, std::vector<std::string>{"M:0:9"});
}

// A load that begins and ends between two events of one walk: the event
// the walk takes next was handed in before the load, what the load kept came
// during it, so the kept release is the newer and has the last word.
TEST_F(InstrumentEvents, WhatALoadKeptComesAfterAnEventThatWaitedThroughIt) {
  shell.onNoteOn = [this] {
    ins.HoldEventInput();
    QueueBytes(ins, 0, 0xB0, 64, 0);
    ins.ReleaseEventInput();
  };
  QueueBytes(ins, 1, 0x90, 60, 100);
  QueueBytes(ins, 3, 0xB0, 64, 127);
  Block(16);
  shell.onNoteOn = nullptr;
  EXPECT_FALSE(ins.IsSustainDown(0));
}

struct PieceCase {
  int32_t frames;
  std::vector<int32_t> pieces;
};

class InstrumentPieces : public InstrumentEvents, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(InstrumentPieces, BlocksSplitIntoPiecesOfAtMost256) {
  const PieceCase& c = GetParam();
  shell.voiceLength = -1;  // a voice that sounds throughout keeps the instrument rendering
  QueueBytes(ins, 0, 0x90, 60, 100);
  Block(c.frames);
  EXPECT_EQ(shell.pieces, c.pieces);
  EXPECT_EQ(shell.voiceFrames, c.pieces);
  EXPECT_EQ(ins.bus.total, c.frames);
  EXPECT_EQ(ins.bus.offset, 0);
  EXPECT_EQ(ins.bus.resets, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstrumentPieces,
                         ::testing::Values(PieceCase{600, {256, 256, 88}}, PieceCase{512, {256, 256}},
                                           PieceCase{256, {256}}, PieceCase{257, {256, 1}}, PieceCase{1, {1}}));

TEST_F(InstrumentEvents, EventAtFrameZeroComesFirstAndAtLastFrameThenOneFrame) {
  shell.voiceLength = 10'000;
  QueueBytes(ins, 0, 0x90, 60, 100);
  QueueBytes(ins, 99, 0x90, 61, 100);
  Block(100);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].frame, 0);
  EXPECT_EQ(shell.calls[1].frame, 99);
  EXPECT_EQ(shell.pieces, (std::vector<int32_t>{99, 1}));
}

// Notes at fixed absolute frames reach the shell at those frames whatever the
// host's block size, and no piece exceeds 256 frames.
TEST(InstrumentTiming, NotesLandOnTheirFrameAtAnyBlockSize) {
  const int64_t noteFrames[] = {0, 1, 63, 64, 255, 256, 257, 700, 1023, 1500, 1501, 2999};
  for (int32_t blockSize : {1, 7, 64, 100, 256, 257, 600, 1024, 4096}) {
    FakeInstrumentShell shell;
    ListeningInstrument ins;
    shell.owner = &ins;
    ins.Setup(shell.Links(), 0, 8, false);
    int32_t key = 20;
    for (int64_t start = 0; start < 3000; start += blockSize) {
      for (int64_t f : noteFrames) {
        if (f >= start && f < start + blockSize) {
          QueueBytes(ins, static_cast<int32_t>(f - start), 0x90, static_cast<uint8_t>(key++), 100);
          QueueBytes(ins, static_cast<int32_t>(f - start), 0x80, static_cast<uint8_t>(key - 1), 0);
        }
      }
      ins.Process(blockSize);
      ASSERT_EQ(shell.position, 0);
      shell.EndBlock(blockSize);
    }
    std::vector<int64_t> got;
    for (const auto& c : shell.calls) {
      if (c.kind == 'N') got.push_back(c.frame);
    }
    EXPECT_EQ(got, std::vector<int64_t>(std::begin(noteFrames), std::end(noteFrames))) << "block " << blockSize;
    for (int32_t p : shell.pieces) {
      EXPECT_GE(p, 1);
      EXPECT_LE(p, 256);
    }
  }
}

TEST_F(InstrumentEvents, FinishedVoicesAreFreedAndTheInstrumentFallsQuiet) {
  shell.voiceLength = 300;
  QueueBytes(ins, 0, 0x90, 60, 100);
  Block(256);
  EXPECT_EQ(shell.freed, 0);
  EXPECT_TRUE(ins.IsInstrumentActive());
  Block(256);
  EXPECT_EQ(shell.freed, 1);
  EXPECT_FALSE(ins.IsInstrumentActive());
  // Quiet, no events, no always-process: the block costs nothing.
  shell.pieces.clear();
  Block(256);
  EXPECT_TRUE(shell.pieces.empty());
  EXPECT_EQ(ins.bus.resets, 2);
}

TEST_F(InstrumentEvents, AlwaysProcessKeepsPhasesMovingWhileQuiet) {
  ins.SetInstrumentActive(false);
  ins.SetAlwaysProcess(true);
  ins.SetSyncPhaseRate(0, 0.001);
  Block(300);
  EXPECT_NEAR(ins.GetSyncPhase(0), 0.3, 1e-9);
  EXPECT_TRUE(shell.pieces.empty());  // inactive: no voices, no bus clearing
  EXPECT_EQ(ins.bus.total, 300);
}

TEST_F(InstrumentEvents, TransportPositionIncludesTheFrameReached) {
  int32_t bar = 0;
  int32_t pos = 0;
  EXPECT_TRUE(ins.GetTransportPosition(&bar, &pos));
  EXPECT_EQ(bar, 88200);
  EXPECT_EQ(pos, 1000);
  QueueBytes(ins, 300, 0x90, 60, 100);
  Block(400);
  EXPECT_EQ(ins.GetFrameOffset(), 300);
  EXPECT_TRUE(ins.GetTransportPosition(&bar, &pos));
  EXPECT_EQ(pos, 1300);
  shell.transportPlays = false;
  EXPECT_FALSE(ins.GetTransportPosition(&bar, &pos));
}

TEST(InstrumentUnbound, WithoutAShellNothingRunsAndNothingCrashes) {
  Instrument_c ins(0);
  EXPECT_EQ(ins.GetOutputChannelCount(), 1);
  // A shell with no parts (a product made without a Synth) binds nothing.
  ins.Setup(InstrumentShell{}, 0, 8, false);
  EXPECT_FALSE(ins.GetShell().Bound());
  EXPECT_EQ(ins.GetIndex(), -1);
  QueueBytes(ins, 0, 0x90, 60, 100);
  ins.Process(512);
  SendBytes(ins, 0x90, 60, 100);
  EXPECT_EQ(ins.StartNote(NoteC_c(60, 100, 0), NoteC_c(60, 100, 0)), -1);
  ins.AllNotesOffAndReset();
  EXPECT_EQ(ins.GetEventCount(), 0);
  Instrument_c wide(9);
  EXPECT_EQ(wide.GetOutputChannelCount(), 6);
  wide.SetOutputChannel(2);
  EXPECT_EQ(wide.GetEndOutputChannel(), 8);
}

// Random bytes at random frames, including damaged data bytes: nothing
// crashes and every value voices read stays finite and in range.
TEST(InstrumentRobustness, RandomMidiKeepsStateFiniteAndBounded) {
  FakeInstrumentShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = 500;
  ins.Setup(shell.Links(), 0, 4, false);
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t block = 0; block < 400; ++block) {
    const int32_t frames = static_cast<int32_t>(next() % 700);
    const int32_t count = static_cast<int32_t>(next() % 40);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t status = static_cast<uint8_t>(0x80 | (next() & 0x7F));
      if (status == 0xFF) status = 0xF8;  // a system reset belongs to the shell
      QueueBytes(ins, static_cast<int32_t>(next() % 900) - 100, status, static_cast<uint8_t>(next()),
                 static_cast<uint8_t>(next()));
    }
    if (block % 50 == 7) ins.SetPolyphony(static_cast<int32_t>(next() % 3));
    if (block % 60 == 9) ins.SetTranspose(static_cast<int32_t>(next() % 97) - 48);
    ins.Process(frames);
    ASSERT_EQ(shell.position, 0);
    for (int32_t c = 0; c < Instrument_c::kControllers; ++c) {
      ASSERT_TRUE(std::isfinite(ins.GetControllerValue(c)));
      ASSERT_LE(std::fabs(ins.GetControllerValue(c)), 1.0f);
    }
    ASSERT_GE(ins.GetVolume(), -1.0f);
    ASSERT_LE(ins.GetVolume(), 0.0f);
    ASSERT_LE(std::fabs(ins.GetPan()), 1.0f);
    for (const auto& call : shell.calls) {
      ASSERT_GE(call.key, 0);
      ASSERT_LE(call.key, 120);
    }
  }
}

}  // namespace
