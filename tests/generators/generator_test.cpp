// The generator base: how Render chooses copies and input modes, the
// finish rule, and the pitch helpers through the shell's tuning table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "generators/Generator.h"
#include "tests/generators/generator_support.h"

namespace {

using gen_test::Rig;

// Records every copy render; each copy reports what finishedByCopy says.
class RecordingGenerator : public Generator_c {
 public:
  // Parameter indices within each set; kCount is the number of parameters every set is given.
  enum : int32_t { kTrack = 0, kOctave = 1, kSemitone = 2, kCent = 3, kCount = 4 };
  // One render call as seen by the copy: frames asked, copy index, the pitch factor in force, and
  // which of the three render slots ran.
  struct Call {
    int32_t frames;
    int32_t copy;
    float pitchFactor;
    int32_t slot;  // 0 plain, 1 rate, 2 amp
  };

  explicit RecordingGenerator(bool mayFinish) : Generator_c(mayFinish) {}

  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    // Fewer than one set is raised to one; if adoption fails, no parameters are defined.
    if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[kTrack].DefineOffOn("Track", 1);
    p[kOctave].DefineNumeric("Octave", "", 0.0f, -3, 7, 0, 0, 0);
    p[kSemitone].DefineNumeric("Semitone", "", 0.0f, -11, 11, 0, 0, 0);
    p[kCent].DefineNumeric("Cent", "cent", 0.0f, -99, 99, 0, 0, 0);
    // Definitions go into set 0 only and are then copied, so every set starts alike.
    paraSet_->CopyFirstSetToAll();
  }
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TST0"); }
  void SetSpread(float s) { spread_ = s; }

  bool RenderPlain(int32_t frames, int32_t copy) override { return Record(frames, copy, 0); }
  bool RenderRateMod(int32_t frames, int32_t copy) override { return Record(frames, copy, 1); }
  bool RenderAmpMod(int32_t frames, int32_t copy) override { return Record(frames, copy, 2); }

  std::vector<Call> calls;
  // What each copy's render returns; all true means every copy reports finished until a test
  // clears one.
  bool finishedByCopy[kCopies] = {true, true, true, true, true};

 private:
  bool Record(int32_t frames, int32_t copy, int32_t slot) {
    // pitchFactor_ is read at call time, so each record keeps the detuning Render set for that
    // copy.
    calls.push_back({frames, copy, pitchFactor_, slot});
    return finishedByCopy[copy];
  }
};

class GeneratorBaseTest : public ::testing::Test {
 protected:
  // Every fixture test starts with the generator bound and a note of key 60 at velocity 100
  // playing.
  void SetUp() override {
    rig.Bind(gen);
    gen.NoteOn(0, Note_c(60, 100), false, false);
  }
  Rig rig;
  // May finish, so Render can report finished when its copies do.
  RecordingGenerator gen{true};
};

TEST_F(GeneratorBaseTest, SpreadAtTheThresholdRendersOneCopyAtUnitPitch) {
  // 0.001 still counts as no spread: one copy at a factor of exactly 1.
  gen.SetSpread(0.001f);
  gen.Render(64);
  ASSERT_EQ(gen.calls.size(), 1u);
  EXPECT_EQ(gen.calls[0].copy, 0);
  EXPECT_EQ(gen.calls[0].pitchFactor, 1.0f);
  EXPECT_EQ(gen.calls[0].frames, 64);
}

TEST_F(GeneratorBaseTest, SpreadAboveTheThresholdRendersFiveDetunedCopies) {
  const float s = 50.0f;
  gen.SetSpread(s);
  gen.Render(32);
  ASSERT_EQ(gen.calls.size(), 5u);
  // Copy order and detuning: 1, 1 + 0.0011 s, 1 - 0.00117 s, 1 - 0.00056 s, 1 + 0.0006 s.
  const float expected[5] = {1.0f, 1.055f, 0.9415f, 0.972f, 1.03f};
  // With s = 50: 0.0011 × 50 gives 1.055, 0.00117 × 50 gives 0.9415, 0.00056 × 50 gives 0.972 and
  // 0.0006 × 50 gives 1.03.
  for (int32_t c = 0; c < 5; ++c) {
    EXPECT_EQ(gen.calls[c].copy, c);
    EXPECT_NEAR(gen.calls[c].pitchFactor, expected[c], 1e-5f) << "copy " << c;
  }
  EXPECT_EQ(gen.GetPitchFactor(), 1.0f) << "the factor goes back to 1 after the copies";
}

TEST_F(GeneratorBaseTest, SpreadFinishesOnlyWhenEveryCopyHasFinished) {
  gen.SetSpread(10.0f);
  // Exactly one copy stays unfinished on each pass, in turn, so any single playing copy must keep
  // the render unfinished.
  for (int32_t last = 0; last < 5; ++last) {
    for (bool& f : gen.finishedByCopy) f = true;
    gen.finishedByCopy[last] = false;
    EXPECT_FALSE(gen.Render(16)) << "copy " << last << " still plays";
  }
  for (bool& f : gen.finishedByCopy) f = true;
  EXPECT_TRUE(gen.Render(16));
}

TEST_F(GeneratorBaseTest, InputModeChoosesTheRenderSlot) {
  struct Case {
    int32_t mode;
    int32_t slot;  // -1: nothing rendered
  };
  // Modes 0, 1 and 2 pick the plain, rate and amp slots; 3 and -1 render nothing and report not
  // finished.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, -1}, Case{-1, -1}}) {
    gen.calls.clear();
    gen.SetInputMode(c.mode);
    const bool finished = gen.Render(8);
    if (c.slot < 0) {
      EXPECT_TRUE(gen.calls.empty()) << "mode " << c.mode;
      EXPECT_FALSE(finished) << "mode " << c.mode;
    } else {
      ASSERT_EQ(gen.calls.size(), 1u) << "mode " << c.mode;
      EXPECT_EQ(gen.calls[0].slot, c.slot) << "mode " << c.mode;
    }
  }
}

TEST_F(GeneratorBaseTest, RenderNeverAsksForMoreThanOnePiece) {
  // A request above kMaxFrames is expected to reach the copy as a single call of kMaxFrames
  // frames.
  gen.Render(1000);
  ASSERT_EQ(gen.calls.size(), 1u);
  EXPECT_EQ(gen.calls[0].frames, Generator_c::kMaxFrames);
}

TEST(GeneratorBase, OnlyAGeneratorThatMayFinishReportsFinished) {
  Rig rig;
  // Cannot finish: its copy reports finished, yet Render must still return false.
  RecordingGenerator keeps(false);
  RecordingGenerator ends(true);
  rig.Bind(keeps);
  rig.Bind(ends);
  EXPECT_FALSE(keeps.Render(8));
  EXPECT_TRUE(ends.Render(8));
}

TEST(GeneratorBase, ANoteStartWithoutRoutingAsksTheShellForLinks) {
  Rig rig;
  RecordingGenerator gen(false);
  // Attached without Bind, so no patch links exist and the note start asks the shell once for
  // routing.
  gen.AttachVoice(&rig.shell, nullptr);
  gen.SetupParameters(nullptr, 1);
  gen.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(rig.shell.routeRequests, 1);
  // With an output bus linked, the next note start finds routing and asks nothing.
  gen.SetPatchLinks(&rig.out, nullptr);
  gen.NoteOn(0, Note_c(62, 100), false, false);
  EXPECT_EQ(rig.shell.routeRequests, 1) << "a routed generator does not ask again";
}

// ---- pitch helpers -------------------------------------------------------

struct PitchCase {
  const char* name;
  int32_t key;
  bool track;
  int32_t octave;
  int32_t semitone;
  int32_t cent;
  float note;  // the note the frequency is read at
};

class NoteFrequencyTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(NoteFrequencyTest, ReadsTheTuningTableAtTheOffsetNote) {
  const PitchCase& c = GetParam();
  Rig rig;
  RecordingGenerator gen(false);
  rig.Bind(gen);
  gen.SetBool(0, RecordingGenerator::kTrack, c.track);
  gen.SetInt(0, RecordingGenerator::kOctave, c.octave);
  gen.SetInt(0, RecordingGenerator::kSemitone, c.semitone);
  gen.SetInt(0, RecordingGenerator::kCent, c.cent);
  gen.NoteOn(0, Note_c(c.key, 100), false, false);
  const float f = gen.NoteFrequency(c.key, RecordingGenerator::kTrack, RecordingGenerator::kOctave,
                                    RecordingGenerator::kSemitone, RecordingGenerator::kCent);
  // Equal temperament (440 Hz at note 69), read linearly between notes.
  const int32_t below = static_cast<int32_t>(c.note);
  // Frequency of the whole note below; for 60.5 that is 261.63 Hz.
  const double low = 440.0 * std::pow(2.0, (below - 69.0) / 12.0);
  // Linear step toward the next note: 261.63 + 0.5 × (277.18 - 261.63) gives 269.40 Hz.
  const double expected = low + (c.note - below) * (low * std::pow(2.0, 1.0 / 12.0) - low);
  // Compared in cents, within a twentieth of a cent.
  EXPECT_NEAR(gen_test::Cents(f / expected), 0.0, 0.05) << f << " Hz";
}

// Worked notes: 60 + 12 = 72; 60 - 3 = 57; 60 + 50/100 = 60.5; untracked keys start at 24, so 24 +
// 2 × 12 + 5 = 53; 120 + 7 × 12 = 204 clamps to 127; 5 - 36 - 11 - 0.99 clamps to 0.
INSTANTIATE_TEST_SUITE_P(Cases, NoteFrequencyTest,
                         ::testing::Values(PitchCase{"A4", 69, true, 0, 0, 0, 69.0f},
                                           PitchCase{"octaveUp", 60, true, 1, 0, 0, 72.0f},
                                           PitchCase{"semitoneDown", 60, true, 0, -3, 0, 57.0f},
                                           PitchCase{"halfwayByCents", 60, true, 0, 0, 50, 60.5f},
                                           PitchCase{"untrackedPlaysNote24", 90, false, 0, 0, 0, 24.0f},
                                           PitchCase{"untrackedWithOffsets", 10, false, 2, 5, 0, 53.0f},
                                           PitchCase{"highClampsTo127", 120, true, 7, 0, 0, 127.0f},
                                           PitchCase{"lowClampsTo0", 5, true, -3, -11, -99, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneratorPitch, WithoutATuningTableEveryNoteIs440Hz) {
  Rig rig;
  RecordingGenerator gen(false);
  // Attached with no tuning link and never bound, so NoteNumber is expected to give 60 and
  // NoteFrequency 440 Hz for every key.
  gen.AttachVoice(&rig.shell, nullptr);
  gen.SetupParameters(nullptr, 1);
  for (int32_t key : {0, 24, 60, 127}) {
    gen.NoteOn(0, Note_c(key, 100), false, false);
    EXPECT_EQ(gen.NoteNumber(key, RecordingGenerator::kTrack, RecordingGenerator::kOctave, -1), 60);
    EXPECT_EQ(gen.NoteFrequency(key, RecordingGenerator::kTrack, RecordingGenerator::kOctave,
                                RecordingGenerator::kSemitone, RecordingGenerator::kCent),
              440.0f);
  }
}

TEST(GeneratorPitch, OctavesFollowTheTuningTablesNotesPerOctave) {
  Rig rig;
  // A 19-tone table: octave offsets move by 19 notes.
  std::string tun = "[Tuning]\n";
  for (int32_t n = 0; n < 128; ++n) {
    char line[64];
    // Note n lies at n × 1200 / 19 cents, so 19 notes span one octave and Analyse reports 19 notes
    // per octave.
    std::snprintf(line, sizeof line, "note %d=%.4f\n", n, n * 1200.0 / 19.0);
    tun += line;
  }
  ASSERT_TRUE(rig.tuning.LoadTunData(tun.data(), tun.size()));
  rig.tuning.Analyse();
  ASSERT_EQ(rig.tuning.GetNotesPerOctave(), 19);
  RecordingGenerator gen(false);
  rig.Bind(gen);
  // Two octaves at 19 notes each: 40 + 2 × 19 = 78.
  gen.SetInt(0, RecordingGenerator::kOctave, 2);
  gen.NoteOn(0, Note_c(40, 100), false, false);
  EXPECT_EQ(gen.NoteNumber(40, RecordingGenerator::kTrack, RecordingGenerator::kOctave, RecordingGenerator::kSemitone),
            78);
}

TEST(GeneratorPitch, ATuningThatGivesOnlyFrequenciesMovesOctavesByTwelveNotes) {
  // A tuning link that is not the shell's table says nothing of its octave.
  struct FrequenciesOnly : TuningLink_c {
    float table[kTableSize] = {};
    const float* GetFrequencyTable() const override { return table; }
  } tuning;
  // Entry n holds 100 + n Hz, so a frequency names its note: note 64 reads 164 Hz.
  for (int32_t n = 0; n < TuningLink_c::kTableSize; ++n) tuning.table[n] = 100.0f + static_cast<float>(n);
  Rig rig;
  RecordingGenerator gen(false);
  rig.Bind(gen);
  // Attaching after Bind replaces the rig's tuning with this frequencies-only link.
  gen.Attach(&rig.shell, &tuning);
  const struct {
    int32_t octave;
    int32_t semitone;
    int32_t note;
  } cases[] = {{0, 0, 40}, {2, 0, 64}, {-1, 3, 31}};
  for (const auto& c : cases) {
    gen.SetInt(0, RecordingGenerator::kOctave, c.octave);
    gen.SetInt(0, RecordingGenerator::kSemitone, c.semitone);
    gen.NoteOn(0, Note_c(40, 100), false, false);
    EXPECT_EQ(gen.NoteNumber(40, RecordingGenerator::kTrack, RecordingGenerator::kOctave,
                             RecordingGenerator::kSemitone),
              c.note)
        << c.octave << " octaves " << c.semitone << " semitones";
    // The frequency is the table entry at that note, 100 + note, with no step between notes.
    EXPECT_FLOAT_EQ(gen.NoteFrequency(40, RecordingGenerator::kTrack, RecordingGenerator::kOctave,
                                      RecordingGenerator::kSemitone, RecordingGenerator::kCent),
                    100.0f + static_cast<float>(c.note));
  }
}

}  // namespace
