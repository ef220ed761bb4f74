// Step timing of the arpeggiator: where step notes start and end, frame for
// frame, whatever the size of the render calls; swing, note length, rests
// and ties; resolutions; the first step's sync to the host's bar grid and to
// other instruments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace {

using Span = std::pair<int64_t, int64_t>;  // note on frame, note off frame

// The notes of a one-key pattern as (on, off) spans, in order.
std::vector<Span> Spans(const RecordingOwner& owner) {
  std::vector<Span> spans;
  for (const SeqNote& n : owner.notes) {
    if (n.on) {
      spans.push_back({n.frame, -1});
    } else {
      for (Span& s : spans) {
        if (s.second < 0) {
          s.second = n.frame;
          break;
        }
      }
    }
  }
  return spans;
}

struct TimingCase {
  const char* name;
  int32_t swing;
  int32_t noteLength;
  int32_t resolution;
  std::vector<uint8_t> pattern;
  int64_t frames;
  std::vector<Span> expected;
};

// 120 BPM at 48 kHz: a quarter note is 24000 frames, a 1/16 step 6000.
const TimingCase kTimingCases[] = {
    {"Sixteenths", 0, 50, 13, {100, 100, 100, 100}, 24000, {{0, 3000}, {6000, 9000}, {12000, 15000}, {18000, 21000}}},
    // Swing 100 %: even steps 1.5 x, odd steps 0.5 x; note lengths follow.
    {"FullSwing", 100, 50, 13, {100, 100, 100, 100}, 24000, {{0, 4500}, {9000, 10500}, {12000, 16500}, {21000, 22500}}},
    {"HalfSwing", 50, 50, 13, {100, 100}, 12000, {{0, 3750}, {7500, 9750}}},
    {"QuarterGate", 0, 25, 13, {100, 100, 100}, 18000, {{0, 1500}, {6000, 7500}, {12000, 13500}}},
    // A full gate ends each note on the frame the next one starts.
    {"FullGate", 0, 100, 13, {100, 100, 100}, 18000, {{0, 6000}, {6000, 12000}, {12000, 18000}}},
    // Note length 0 still sounds for one frame.
    {"ZeroGate", 0, 0, 13, {100, 100}, 12000, {{0, 1}, {6000, 6001}}},
    // A tie carries the note through its step; it ends with the tie's sounding part.
    {"Tie", 0, 50, 13, {100, 128, 100, 0}, 24000, {{0, 9000}, {12000, 15000}}},
    {"TwoTies", 0, 50, 13, {100, 128, 128, 100}, 24000, {{0, 15000}, {18000, 21000}}},
    {"Rests", 0, 50, 13, {100, 0, 100, 0}, 24000, {{0, 3000}, {12000, 15000}}},
    // 1/16 triplet is 0.1666 beats: 3998.4 frames, whole steps of 3998.
    {"SixteenthTriplets", 0, 50, 14, {100, 100, 100}, 11994, {{0, 1999}, {3998, 5997}, {7996, 9995}}},
    // 1/1 is four beats: 96000 frames.
    {"WholeNotes", 0, 50, 1, {100, 100}, 192000, {{0, 48000}, {96000, 144000}}},
    // 1/64 is 0.0625 beats: 1500 frames.
    {"SixtyFourths", 0, 50, 18, {100, 100, 100}, 4500, {{0, 750}, {1500, 2250}, {3000, 3750}}},
};

class StepTiming : public ::testing::TestWithParam<std::tuple<TimingCase, int32_t>> {};

TEST_P(StepTiming, NotesStartAndEndOnTheirFramesAtEveryBlockSize) {
  const auto& [c, block] = GetParam();
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kSwing, c.swing);
  rig.Set(StepSeq_c::kNoteLength, c.noteLength);
  rig.Set(StepSeq_c::kResolution, c.resolution);
  rig.SetPattern(c.pattern);
  rig.Press(60);
  rig.Run(c.frames, block);

  EXPECT_EQ(Spans(rig.owner), c.expected);
  EXPECT_EQ(rig.owner.frame, c.frames);
  for (const SeqNote& n : rig.owner.Ons()) EXPECT_EQ(n.key, 60);
}

std::string TimingName(const ::testing::TestParamInfo<std::tuple<TimingCase, int32_t>>& info) {
  return std::string(std::get<0>(info.param).name) + "_Block" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, StepTiming,
                         ::testing::Combine(::testing::ValuesIn(kTimingCases), ::testing::Values(1, 7, 64, 4096)),
                         TimingName);

TEST(StepTimingAt44k, StepsOfHalfFramesRoundAndNotesSoundTheirLength) {
  // 1/16 at 120 BPM and 44.1 kHz is 5512.5 frames: whole steps of 5513, of
  // which 2756 sound.
  SeqRig rig(44100.0f);
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kOctaves, 2);
  rig.Press(60);
  rig.Press(64);
  rig.Press(67);
  rig.Run(7 * 5513, 500);
  EXPECT_EQ(rig.StartedKeys(), (std::vector<int32_t>{60, 64, 67, 72, 76, 79, 60}));
  const std::vector<Span> spans = Spans(rig.owner);
  ASSERT_EQ(spans.size(), 7u);
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].first, static_cast<int64_t>(i) * 5513);
    EXPECT_EQ(spans[i].second - spans[i].first, 2756);
  }
}

TEST(StepTimingTempo, AFasterTempoShortensTheNextStep) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Press(60);
  rig.Run(3000);
  // Mid-step: the current step keeps its length; the next follows 240 BPM.
  rig.seq.SetTempo(240.0f);
  rig.Run(12000);
  const std::vector<Span> spans = Spans(rig.owner);
  ASSERT_GE(spans.size(), 3u);
  EXPECT_EQ(spans[1], Span(6000, 7500));
  EXPECT_EQ(spans[2], Span(9000, 10500));
}

// --- Sync of the first step --------------------------------------------------------------

struct SyncCase {
  const char* name;
  float position;     // frames into the host's bar when the key goes down
  int64_t firstStep;  // frames until the second step starts
};

// A step is 6000 frames; the first step ends on the bar grid, shortened when
// the key came less than half a step after a grid line, lengthened otherwise.
const SyncCase kSyncCases[] = {
    {"OnTheGrid", 0.0f, 6000},        {"JustAfter", 1000.0f, 5000}, {"HalfWay", 3000.0f, 9000},
    {"LateInStep", 4000.0f, 8000},    {"NextBar", 49000.0f, 5000},  {"BeforeTheBar", -1000.0f, 7000},
    {"FarIntoTheSong", 1.0e9f, 8000}, {"LastFrame", 5999.0f, 6001},
};

class FirstStepSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FirstStepSync, SecondStepFallsOnTheBarGrid) {
  const SyncCase& c = GetParam();
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.seq.AlignToPosition(c.position);
  rig.Press(60);
  rig.Run(c.firstStep + 6001, 64);
  const std::vector<Span> spans = Spans(rig.owner);
  ASSERT_GE(spans.size(), 2u);
  EXPECT_EQ(spans[1].first, c.firstStep);
  // On the grid: the bar position of the second step is a whole number of steps.
  const double barPosition = static_cast<double>(c.position) + static_cast<double>(c.firstStep);
  EXPECT_NEAR(std::remainder(barPosition, 6000.0), 0.0, 1.0);
  // Later steps keep the plain length.
  ASSERT_GE(spans.size(), 3u);
  EXPECT_EQ(spans[2].first - spans[1].first, 6000);
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, FirstStepSync, ::testing::ValuesIn(kSyncCases),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return info.param.name; });

TEST(StepSyncOffset, OnlyTheFirstStepAfterARestartIsCorrected) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.seq.AlignToPosition(1000.0f);
  rig.Press(60);
  rig.Run(11000);
  // A new position while the pattern runs waits for the next restart.
  rig.seq.AlignToPosition(2000.0f);
  rig.Run(12000);
  const std::vector<Span> running = Spans(rig.owner);
  ASSERT_EQ(running.size(), 4u);
  EXPECT_EQ(running[1].first, 5000);
  EXPECT_EQ(running[2].first, 11000);
  EXPECT_EQ(running[3].first, 17000);
  rig.Release(60);
  rig.Run(6000);  // stops at the next step change
  ASSERT_FALSE(rig.seq.IsRunning());
  rig.owner.notes.clear();
  rig.Press(62);
  const int64_t pressed = rig.owner.frame;
  rig.Run(12000);
  const std::vector<Span> spans = Spans(rig.owner);
  ASSERT_GE(spans.size(), 2u);
  EXPECT_EQ(spans[0].first, pressed);
  EXPECT_EQ(spans[1].first - spans[0].first, 4000);
}

TEST(StepSyncOffset, WithoutAPositionTheOtherInstrumentsAreAsked) {
  struct Case {
    float answer;
    int64_t firstStep;
  };
  // A negative result wraps by one step.
  const Case cases[] = {{0.0f, 6000}, {-2500.0f, 3500}, {1500.0f, 7500}, {-7000.0f, 5000}};
  for (const Case& c : cases) {
    SeqRig rig;
    rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
    rig.seqShell.syncAnswer = c.answer;
    rig.Press(60);
    rig.Run(c.firstStep + 1);
    ASSERT_EQ(rig.seqShell.syncAsks.size(), 1u) << c.answer;
    EXPECT_EQ(rig.seqShell.syncAsks[0], (std::pair<int32_t, int32_t>(0, 13)));
    const std::vector<Span> spans = Spans(rig.owner);
    ASSERT_EQ(spans.size(), 2u) << c.answer;
    EXPECT_EQ(spans[1].first, c.firstStep) << c.answer;
  }
  // With a position of its own, nobody is asked.
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.seq.AlignToPosition(1000.0f);
  rig.Press(60);
  rig.Run(100);
  EXPECT_TRUE(rig.seqShell.syncAsks.empty());
}

TEST(StepSyncOffset, AnswersOthersFromTheFramesIntoTheStep) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Press(60);
  rig.Run(1500);
  rig.seq.Render(1000);  // into the step: 2500 now, 1500 when this render began
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(false, 13), -2500.0f);
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(true, 13), -1500.0f);
  // Against a shorter grid (1/32: 3000 frames) the remainder counts.
  rig.Run(1500);
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(false, 16), -1000.0f);
  // A grid shorter than this one's steps (1/8) gets no answer.
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(false, 10), 0.0f);
  // At a step start there is nothing to correct.
  rig.Run(2000);
  EXPECT_EQ(rig.seq.GetFramesIntoStep(), 0);
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(false, 13), 0.0f);
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeOff);
  rig.Run(1000);
  EXPECT_FLOAT_EQ(rig.seq.GetStepSyncOffset(false, 13), 0.0f);
}

TEST(StepSyncOffset, NoGridGivesNoOffsetAndStepsStayBounded) {
  // Without a sample rate there is no step length: the modulo has nothing to
  // work with and must not make the offset NaN.
  RecordingOwner owner;
  FakeSeqShell seqShell;
  StepSeq_c seq(&owner, 32);
  seq.SetupParameters(nullptr, 1);
  seq.SetSynth(seqShell.Links());
  seq.StartNote(0, Note_c(60, 100), false);
  seq.AlignToPosition(1234.0f);
  EXPECT_EQ(seq.GetSyncOffset(), 0.0f);
  EXPECT_EQ(seq.GetStepSyncOffset(false, 13), 0.0f);
  seq.AlignToPosition(std::nanf(""));
  EXPECT_EQ(seq.GetSyncOffset(), 0.0f);

  // Rates far out of range give step lengths held to a bounded whole number.
  for (float rate : {1.0e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    SeqRig rig(rate);
    rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
    rig.seqShell.syncAnswer = 1.0e30f;
    rig.Press(60);
    rig.Run(4096);
    EXPECT_GE(rig.seq.GetSoundingFrames(), 1) << rate;
    EXPECT_GE(rig.seq.GetGapFrames(), 0) << rate;
    EXPECT_GE(rig.seq.GetFramesIntoStep(), 0) << rate;
    EXPECT_EQ(rig.owner.frame, 4096) << rate;
  }
}

}  // namespace
}  // namespace seq_test
