// The instrument with chord memory and arpeggiator as a host meets it: keys
// through processEvents, settings through setParameter (the pattern through
// the editor's text path), the host's tempo and bar position through its
// time information, and what sounds read from processReplacing.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/ModuleManager.h"
#include "tests/shell/seqsynth_support.h"

namespace seqsynth_test {
namespace synth_seq_test {
namespace {

// 120 BPM at 48 kHz: a quarter note is 24000 frames, a 1/16 step 6000.
constexpr double kBpm = 120.0;
constexpr double kFramesPerQuarter = 24000.0;
// The cosine voice fades for 5 ms after its note-off.
constexpr int64_t kFadeFrames = 240;

double KeyFrequency(int32_t key) {
  return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// A note's sound fades out after its note-off; its last frames may dip
// under the silence level where the cosine crosses zero.
void ExpectEndAfterFade(const Span& sound, int64_t noteOff, const std::string& what) {
  EXPECT_LE(sound.end, noteOff + kFadeFrames) << what;
  EXPECT_GE(sound.end, noteOff + kFadeFrames - 3) << what;
}

// The key a span of sound plays, from its pitch (the fade keeps the pitch).
int32_t KeyOf(const std::vector<float>& signal, const Span& span) {
  const double f =
      tone_test::MeasureFrequency(signal, static_cast<size_t>(span.begin), static_cast<size_t>(span.end), kRate);
  if (!(f > 0.0)) return -1;
  return static_cast<int32_t>(std::lround(69.0 + 12.0 * std::log2(f / 440.0)));
}

std::vector<int32_t> KeysOf(const std::vector<float>& signal) {
  std::vector<int32_t> keys;
  for (const Span& s : SoundSpans(signal)) keys.push_back(KeyOf(signal, s));
  return keys;
}

std::vector<int64_t> Onsets(const std::vector<float>& signal) {
  std::vector<int64_t> onsets;
  for (const Span& s : SoundSpans(signal)) onsets.push_back(s.begin);
  return onsets;
}

// A host whose transport stands still at 120 BPM: a tempo, no position.
SeqSynthFixture::Transport Stopped(SeqHost& host) {
  return [&host](int64_t, int32_t) { host.SetTransport(kBpm, 0.0, false); };
}

class SynthSeq : public SeqSynthFixture {
 protected:
  void SetUp() override {
    SeqSynthFixture::SetUp();
    synth_ = MakeSeq();
  }
  void TearDown() override {
    synth_.reset();
    SeqSynthFixture::TearDown();
  }
  // The shell's notes of one instrument as (on, off) frames, paired per key.
  std::vector<Span> NoteSpans(int32_t instrument) const {
    std::vector<Span> spans;
    std::vector<int32_t> keys;
    for (const ShellNote& n : synth_->notes) {
      if (n.instrument != instrument) continue;
      if (n.on) {
        spans.push_back({n.frame, -1});
        keys.push_back(n.key);
        continue;
      }
      for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].end < 0 && keys[i] == n.key) {
          spans[i].end = n.frame;
          break;
        }
      }
    }
    return spans;
  }

  std::unique_ptr<SeqSynth> synth_;
};

// --- Step timing ----------------------------------------------------------------------

struct TimingCase {
  const char* name;
  int32_t swing;
  int32_t noteLength;
  int32_t resolution;
  std::vector<uint8_t> pattern;
  int64_t frames;
  // (note on, note off) frames of the pattern's notes.
  std::vector<Span> notes;
};

const TimingCase kTimingCases[] = {
    {"Sixteenths", 0, 50, 13, {100, 100, 100, 100}, 24000, {{0, 3000}, {6000, 9000}, {12000, 15000}, {18000, 21000}}},
    // Swing 100 %: even steps 1.5 x the plain step, odd steps 0.5 x.
    {"FullSwing", 100, 50, 13, {100, 100, 100, 100}, 24000, {{0, 4500}, {9000, 10500}, {12000, 16500}, {21000, 22500}}},
    {"HalfSwing", 50, 50, 13, {100, 100}, 12000, {{0, 3750}, {7500, 9750}}},
    {"QuarterGate", 0, 25, 13, {100, 100, 100}, 18000, {{0, 1500}, {6000, 7500}, {12000, 13500}}},
    // A gate of 0 still sounds one frame.
    {"ZeroGate", 0, 0, 13, {100, 100}, 12000, {{0, 1}, {6000, 6001}}},
    // A tie carries the note through its step, to the end of the tie's gate.
    {"Tie", 0, 50, 13, {100, 128, 100, 0}, 24000, {{0, 9000}, {12000, 15000}}},
    {"TwoTies", 0, 50, 13, {100, 128, 128, 100}, 24000, {{0, 15000}, {18000, 21000}}},
    {"Rests", 0, 50, 13, {100, 0, 100, 0}, 24000, {{0, 3000}, {12000, 15000}}},
    // A 1/16 triplet is 0.1666 beats: 3998.4 frames, whole steps of 3998.
    {"SixteenthTriplets", 0, 50, 14, {100, 100, 100}, 11994, {{0, 1999}, {3998, 5997}, {7996, 9995}}},
    // 1/8 is half a beat: 12000 frames.
    {"Eighths", 0, 50, 10, {100, 100}, 24000, {{0, 6000}, {12000, 18000}}},
};

void PrintTo(const TimingCase& c, std::ostream* out) {
  *out << c.name;
}

class SynthSeqTiming : public SynthSeq, public ::testing::WithParamInterface<std::tuple<TimingCase, int32_t>> {};

TEST_P(SynthSeqTiming, NotesSoundOnTheirFramesAtEveryHostBlockSize) {
  const auto& [c, block] = GetParam();
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  Set(*synth_, 0, kSeqSwing, c.swing);
  Set(*synth_, 0, kSeqNoteLength, c.noteLength);
  Set(*synth_, 0, kSeqResolution, c.resolution);
  SetPattern(*synth_, c.pattern);
  // The key is held through the whole pattern; the next step after it is
  // where the pattern would start again.
  const std::vector<float> out = Play(*synth_, c.frames, block, {{0, 0x90, 69, 100}}, Stopped(seqHost_));

  const std::vector<Span> sound = SoundSpans(out);
  ASSERT_EQ(sound.size(), c.notes.size());
  for (size_t i = 0; i < c.notes.size(); ++i) {
    EXPECT_EQ(sound[i].begin, c.notes[i].begin) << "note " << i;
    // The sound lasts to the note-off and then fades out.
    ExpectEndAfterFade(sound[i], c.notes[i].end, "note " + std::to_string(i));
    EXPECT_EQ(KeyOf(out, sound[i]), 69) << "note " << i;
  }
  const std::vector<Span> shell = NoteSpans(0);
  ASSERT_EQ(shell.size(), c.notes.size());
  for (size_t i = 0; i < c.notes.size(); ++i) {
    EXPECT_EQ(shell[i].begin, c.notes[i].begin) << "note " << i;
    EXPECT_EQ(shell[i].end, c.notes[i].end) << "note " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, SynthSeqTiming,
                         ::testing::Combine(::testing::ValuesIn(kTimingCases), ::testing::Values(1, 7, 64, 4096)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_Block" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(SynthSeq, UpOverTwoOctavesPlaysTheHeldKeysInOrder) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  Set(*synth_, 0, kSeqOctaves, 2);
  // C, E and G pressed at one frame.
  const std::vector<float> out =
      Play(*synth_, 7 * 6000, 64, {{0, 0x90, 60, 100}, {0, 0x90, 64, 100}, {0, 0x90, 67, 100}}, Stopped(seqHost_));
  EXPECT_EQ(KeysOf(out), (std::vector<int32_t>{60, 64, 67, 72, 76, 79, 60}));
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 6000, 12000, 18000, 24000, 30000, 36000}));
}

TEST_F(SynthSeq, OffPlaysEachKeyAtOnceWithItsVelocityAndEndsItOnRelease) {
  const std::vector<float> out = Play(*synth_, 4000, 256, {{300, 0x90, 69, 127}, {2300, 0x80, 69, 0}});
  const std::vector<Span> sound = SoundSpans(out);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].begin, 300);
  ExpectEndAfterFade(sound[0], 2300, "the key");
  EXPECT_NEAR(tone_test::Peak(out, 300, 2300), tone_test::kFullLevel, 1e-4);
  EXPECT_NEAR(tone_test::MeasureFrequency(out, 300, 2300, kRate), KeyFrequency(69), 0.5);
}

// --- Chord memory ---------------------------------------------------------------------

TEST_F(SynthSeq, ALearntChordIsTransposedByThePlayedKeyAndReleasedAsAWhole) {
  Set(*synth_, 0, kChordMode, ChordMem_c::kModeLearn);
  // Learning starts an empty chord.
  EXPECT_FLOAT_EQ(synth_->getParameter(kChordPolyphony), 0.0f);
  Play(*synth_, 2000, 256,
       {{0, 0x90, 64, 100},
        {0, 0x90, 67, 80},
        {0, 0x90, 71, 60},
        {1000, 0x80, 64, 0},
        {1000, 0x80, 67, 0},
        {1000, 0x80, 71, 0}});
  // The host reads back the learnt chord.
  EXPECT_FLOAT_EQ(synth_->getParameter(kChordPolyphony), 3.0f / 8.0f);
  EXPECT_FLOAT_EQ(synth_->getParameter(kChordNote1), 67.0f / 127.0f);
  EXPECT_FLOAT_EQ(synth_->getParameter(kChordVelo2), 60.0f / 127.0f);
  Set(*synth_, 0, kChordMode, ChordMem_c::kModePlay);
  synth_->notes.clear();

  // Key 50 at velocity 127: the chord moves up from E by 50 - 64 and takes
  // the velocities' steps from the first chord note.
  const int64_t base = synth_->RenderedFrames();
  const std::vector<float> out = Play(*synth_, 6000, 256, {{100, 0x90, 50, 127}, {3000, 0x80, 50, 0}});
  std::vector<std::pair<int32_t, int32_t>> started;
  for (const ShellNote& n : synth_->notes)
    if (n.on) started.push_back({n.key, n.velocity});
  EXPECT_EQ(started, (std::vector<std::pair<int32_t, int32_t>>{{50, 127}, {53, 107}, {57, 87}}));
  // Three voices sound together from the key on and all end with its release.
  const std::vector<Span> sound = SoundSpans(out);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].begin, 100);
  ExpectEndAfterFade(sound[0], 3000, "the chord");
  int32_t offs = 0;
  for (const ShellNote& n : synth_->notes) {
    if (n.on) continue;
    ++offs;
    EXPECT_EQ(n.frame - base, 3000) << n.key;
  }
  EXPECT_EQ(offs, 3);
  EXPECT_EQ(synth_->SoundingVoices(), 0);
}

TEST_F(SynthSeq, AChordKeyFeedsTheArpeggiatorAndItsReleaseStopsThePattern) {
  Set(*synth_, 0, kChordMode, ChordMem_c::kModePlay);
  Set(*synth_, 0, kChordPolyphony, 3);
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // The default chord is C E G: key 62 arpeggiates D F# A.
  const std::vector<float> out =
      Play(*synth_, 6 * 6000, 64, {{0, 0x90, 62, 90}, {20000, 0x80, 62, 0}}, Stopped(seqHost_));
  EXPECT_EQ(KeysOf(out), (std::vector<int32_t>{62, 66, 69, 62}));
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 6000, 12000, 18000}));
  EXPECT_EQ(synth_->Seq(0).GetSoundingCount(), 0);
  EXPECT_FALSE(synth_->Seq(0).IsRunning());
}

TEST_F(SynthSeq, SwitchingTheChordOffBetweenKeyAndReleaseStillEndsTheWholeChord) {
  Set(*synth_, 0, kChordOnOff, 1);  // on: "Play"
  Set(*synth_, 0, kChordPolyphony, 3);
  Play(*synth_, 1000, 256, {{0, 0x90, 60, 100}});
  Set(*synth_, 0, kChordOnOff, 0);
  EXPECT_FLOAT_EQ(synth_->getParameter(kChordMode), 0.0f);
  const std::vector<float> out = Play(*synth_, 2000, 256, {{0, 0x80, 60, 0}});
  EXPECT_EQ(synth_->SoundingVoices(), 0);
  EXPECT_LT(tone_test::Peak(out, static_cast<size_t>(kFadeFrames), out.size()), kSilence);
}

// --- Host tempo and position ----------------------------------------------------------

// The first 1/16 grid line of the host's bar more than half a step after the
// key; ppq is the host position at the start of the key's block.
int64_t SecondStepOnGrid(double ppq, int64_t keyInBlock) {
  const double keyPpq = ppq + static_cast<double>(keyInBlock) / kFramesPerQuarter;
  double line = std::ceil(keyPpq / 0.25) * 0.25;
  while ((line - keyPpq) * kFramesPerQuarter <= 3000.0) line += 0.25;
  return keyInBlock + std::llround((line - keyPpq) * kFramesPerQuarter);
}

struct SyncCase {
  const char* name;
  double ppq;  // at the start of the key's block
  int64_t keyInBlock;
};

const SyncCase kSyncCases[] = {
    {"OnAGridLine", 1.0, 0},          {"ShortlyAfterALine", 1.05, 0}, {"ShortlyBeforeALine", 1.2, 0},
    {"KeyInsideTheBlock", 1.0, 1000}, {"LateInTheBar", 3.9, 10},      {"NegativePreRoll", -0.3, 0},
    {"JustBeforeZero", -0.05, 5},
};

void PrintTo(const SyncCase& c, std::ostream* out) {
  *out << c.name;
}

class SynthSeqSync : public SynthSeq, public ::testing::WithParamInterface<std::tuple<SyncCase, int32_t>> {};

TEST_P(SynthSeqSync, TheSecondStepFallsOnTheHostsGrid) {
  const auto& [c, block] = GetParam();
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // The key's block starts at frame `block`; the host plays on from c.ppq.
  const int64_t keyFrame = block + c.keyInBlock;
  const double ppq = c.ppq;
  const int32_t blockSize = block;
  const std::vector<float> out =
      Play(*synth_, block + 20000, block, {{keyFrame, 0x90, 69, 100}}, [&](int64_t start, int32_t) {
        seqHost_.SetTransport(kBpm, ppq + static_cast<double>(start - blockSize) / kFramesPerQuarter, true);
      });
  const std::vector<int64_t> onsets = Onsets(out);
  ASSERT_GE(onsets.size(), 3u);
  EXPECT_EQ(onsets[0], keyFrame);
  EXPECT_EQ(onsets[1] - block, SecondStepOnGrid(c.ppq, c.keyInBlock));
  // From there on a plain step each.
  EXPECT_EQ(onsets[2] - onsets[1], 6000);
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, SynthSeqSync,
                         ::testing::Combine(::testing::ValuesIn(kSyncCases), ::testing::Values(64, 4096)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_Block" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(SynthSeq, WithoutAPlayingTransportThePatternStartsOnTheKey) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // The host knows a position but stands still; then gives no time at all.
  std::vector<float> out = Play(*synth_, 13000, 64, {{1000, 0x90, 69, 100}, {1001, 0x80, 69, 0}},
                                [&](int64_t, int32_t) { seqHost_.SetTransport(kBpm, 1.1, false); });
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{1000}));
  seqHost_.giveTime = false;
  out = Play(*synth_, 13000, 64, {{1000, 0x90, 69, 100}});
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{1000, 7000}));
}

TEST_F(SynthSeq, AHostLoopOrJumpLeavesARunningPatternInStepAndTheNextStartFollowsIt) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // The host plays from ppq 0.1 and loops from ppq 2.0 back to ppq 0.6
  // (frame 45600), then jumps ahead to ppq 9.47 at frame 60032.
  auto transport = [&](int64_t start, int32_t) {
    double ppq = 0.1 + static_cast<double>(start) / kFramesPerQuarter;
    if (ppq >= 2.0) ppq -= 1.4;
    if (start >= 60032) ppq = 9.47 + static_cast<double>(start - 60032) / kFramesPerQuarter;
    seqHost_.SetTransport(kBpm, ppq, true);
  };
  // Key at ppq 0.1 (frame 0): 0.1 past a line: the first step is cut to 3600.
  // Released at frame 50000, it stops at the step change at 51600.
  std::vector<float> out =
      Play(*synth_, 90000, 64, {{0, 0x90, 69, 100}, {50000, 0x80, 69, 0}, {64000, 0x90, 69, 100}}, transport);
  const std::vector<int64_t> onsets = Onsets(out);
  std::vector<int64_t> expected = {0};
  for (int64_t f = 3600; f < 51600; f += 6000) expected.push_back(f);
  // The new key at frame 64000 is ppq 9.47 + 3968 / 24000 = 9.6353: the
  // grid line at 9.75 is 2752 frames away, too close: the next, 8752 away.
  ASSERT_EQ(SecondStepOnGrid(9.47 + 3968.0 / kFramesPerQuarter, 0), 8752);
  expected.push_back(64000);
  for (int64_t f = 64000 + 8752; f < 90000; f += 6000) expected.push_back(f);
  EXPECT_EQ(onsets, expected);
}

TEST_F(SynthSeq, AKeyWithoutAPlayingTransportTakesNoCorrectionLeftFromAnEarlierPosition) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  bool playing = true;
  auto transport = [&](int64_t start, int32_t) {
    seqHost_.SetTransport(kBpm, 1.0 + static_cast<double>(start) / kFramesPerQuarter, playing);
  };
  // A second key joins the running pattern 1000 frames past a grid line,
  // then both are released and the pattern stops.
  Play(*synth_, 24000, 64, {{0, 0x90, 69, 100}, {7000, 0x90, 72, 100}, {8000, 0x80, 69, 0}, {8000, 0x80, 72, 0}},
       transport);
  ASSERT_FALSE(synth_->Seq(0).IsRunning());
  // The transport stops: a new pattern starts on its key with plain steps.
  playing = false;
  const std::vector<float> out = Play(*synth_, 14000, 64, {{640, 0x90, 69, 100}}, transport);
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{640, 6640, 12640}));
}

// --- Stopping -------------------------------------------------------------------------

TEST_F(SynthSeq, ReleasingTheSustainPedalOfOneChannelReleasesTheKeysOfEveryChannel) {
  Set(*synth_, 0, kChannel, 16);
  Set(*synth_, 1, kChannel, 15);
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // Pedals down on channels 1 and 2, a key on each, both keys released
  // while held by their pedals; channel 1's pedal comes up at frame 20000.
  const std::vector<float> out = Play(*synth_, 48000, 64,
                                      {{0, 0xB0, 64, 127},
                                       {0, 0xB1, 64, 127},
                                       {0, 0x90, 60, 100},
                                       {0, 0x91, 64, 100},
                                       {1000, 0x80, 60, 0},
                                       {1000, 0x81, 64, 0},
                                       {20000, 0xB0, 64, 0}},
                                      Stopped(seqHost_));
  // Both keys are forgotten: the pattern ends at the step change at 24000.
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 6000, 12000, 18000}));
  EXPECT_EQ(KeysOf(out), (std::vector<int32_t>{60, 64, 60, 64}));
  EXPECT_EQ(synth_->SoundingVoices(), 0);
}

TEST_F(SynthSeq, AllNotesOffEndsTheArpeggioAtOnce) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  const std::vector<float> out =
      Play(*synth_, 30000, 64, {{0, 0x90, 60, 100}, {0, 0x90, 64, 100}, {7000, 0xB0, 123, 0}}, Stopped(seqHost_));
  const std::vector<Span> sound = SoundSpans(out);
  ASSERT_EQ(sound.size(), 2u);
  EXPECT_EQ(sound[1].begin, 6000);
  ExpectEndAfterFade(sound[1], 7000, "the second step");
  EXPECT_FALSE(synth_->Seq(0).IsRunning());
}

TEST_F(SynthSeq, PastedArpeggiatorSettingsEndTheRunningPatternWhichRestartsAtStepOne) {
  ModuleManager_c::ClearClipboard();
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  SetPattern(*synth_, {100, 0, 100, 100});
  // Instrument 0's settings on the clipboard.
  Set(*synth_, 0, kSeqFileIO, ModuleManager_c::kCopy);
  Play(*synth_, 13000, 64, {{0, 0x90, 60, 100}}, Stopped(seqHost_));
  ASSERT_TRUE(synth_->Seq(0).IsRunning());
  ASSERT_EQ(synth_->Seq(0).GetCurrentStep(), 2);

  // Pasting takes the instrument's input away for the while: the pattern
  // ends with its notes and forgets the key still held. Set on the thread
  // that plays, the paste is the idle side's work: the host's idle call.
  Set(*synth_, 0, kSeqFileIO, ModuleManager_c::kPaste);
  synth_->fxIdle();
  std::vector<float> out = Play(*synth_, 13000, 64, {}, Stopped(seqHost_));
  EXPECT_LT(tone_test::Peak(out, static_cast<size_t>(kFadeFrames), out.size()), kSilence);
  EXPECT_FALSE(synth_->Seq(0).IsRunning());

  // The next key starts at step 1: the rest of step 2 follows it.
  // (The key's pattern ends before the second instrument plays.)
  out = Play(*synth_, 19000, 64, {{0, 0x90, 62, 100}, {18990, 0xB0, 123, 0}}, Stopped(seqHost_));
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 12000, 18000}));

  // The second instrument takes the pasted pattern and mode from the
  // clipboard and plays it from its own channel.
  Set(*synth_, 1, kSeqFileIO, ModuleManager_c::kPaste);
  synth_->fxIdle();
  synth_->notes.clear();
  const int64_t base = synth_->RenderedFrames();
  Play(*synth_, 19000, 64, {{0, 0x91, 65, 100}}, Stopped(seqHost_));
  std::vector<int64_t> starts;
  for (const ShellNote& n : synth_->notes)
    if (n.on && n.instrument == 1) starts.push_back(n.frame - base);
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 12000, 18000}));
}

TEST_F(SynthSeq, TheHostsTempoSetsTheStepLength) {
  Set(*synth_, 0, kSeqMode, StepSeq_c::kModeUp);
  // 90 BPM: a 1/16 step is 8000 frames.
  const std::vector<float> out = Play(*synth_, 20000, 256, {{0, 0x90, 69, 100}},
                                      [&](int64_t, int32_t) { seqHost_.SetTransport(90.0, 0.0, false); });
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 8000, 16000}));
}

}  // namespace
}  // namespace synth_seq_test
}  // namespace seqsynth_test
