// Services of the shell's module table: step sync between instruments,
// program numbers in the settings parts, settings defaults.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/OsLib.h"
#include "shell/InstrumentLink.h"
#include "shell/ModuleSide.h"
#include "shell/SynthParts.h"
#include "tests/shell/tonesynth_support.h"

namespace {

using tone_test::ToneFixture;

class SynthModuleTableTest : public ToneFixture {};

// Each row gives the step offset of every instrument, the instrument that asks, and the value
// GetStepSyncFromOthers must return. The rows pin down the search: the asker's own offset is never
// read, an offset as small as 0.0005 does not end the search, the first larger one ends it with
// its sign kept, and if no answer is large enough the last instrument's offset is returned. With
// only the asker present the result is 0.
TEST_F(SynthModuleTableTest, StepSyncTakesTheFirstOtherInstrumentThatAnswers) {
  struct Case {
    std::vector<float> offsets;
    int32_t asking;
    float expected;
  };
  const Case cases[] = {
      {{0.5f}, 0, 0.0f},                    // alone: nobody else to ask
      {{0.0f, 0.0f, 0.0f}, 1, 0.0f},        // nobody answers
      {{0.25f, 0.75f, 0.0f}, 1, 0.25f},     // the asker itself is skipped
      {{0.0f, 0.0005f, 0.5f}, 0, 0.5f},     // a negligible answer does not stop the search
      {{0.0f, -0.3f, 0.9f}, 0, -0.3f},      // the first non-negligible answer wins
      {{0.0f, 0.0f, 0.0004f}, 0, 0.0004f},  // else the last answer
  };
  for (const Case& c : cases) {
    // Each row gets a fresh synth with as many instruments as the row has offsets, so offsets from
    // one row never carry over into the next.
    auto synth = MakeTone(static_cast<int32_t>(c.offsets.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i) synth->Instrument(static_cast<int32_t>(i)).stepOffset = c.offsets[i];
    EXPECT_FLOAT_EQ(synth->Parts().Link().GetStepSyncFromOthers(c.asking, 4), c.expected) << "asking " << c.asking;
  }
}

// Asking from instrument 1 hands each other instrument exactly one flag. Instrument 0, below the
// asker, gets true and instrument 2, above it, gets false. The asker itself gets none.
TEST_F(SynthModuleTableTest, StepSyncTellsEachInstrumentWhetherItRendersFirst) {
  auto synth = MakeTone(3);
  synth->Parts().Link().GetStepSyncFromOthers(1, 4);
  EXPECT_EQ(synth->Instrument(0).askedEarlier, std::vector<bool>{true});
  EXPECT_TRUE(synth->Instrument(1).askedEarlier.empty());
  EXPECT_EQ(synth->Instrument(2).askedEarlier, std::vector<bool>{false});
}

// SetProgramNumber returns the number it stored. With false it writes the edit instrument's
// program, which is also what getProgram reports to the host. With true it writes a separate
// number that leaves instrument 0's program at 5.
TEST_F(SynthModuleTableTest, ProgramNumbersLiveInTheSettingsAndBecomeTheHostsProgram) {
  auto synth = MakeTone(2);
  EXPECT_EQ(synth->Parts().Modules().SetProgramNumber(5, false), 5);
  EXPECT_EQ(synth->getProgram(), 5);
  EXPECT_EQ(synth->Parts().Modules().GetInstrumentProgram(0), 5);  // the edit instrument
  EXPECT_EQ(synth->Parts().Modules().GetProgramNumber(false), 5);

  EXPECT_EQ(synth->Parts().Modules().SetProgramNumber(9, true), 9);
  EXPECT_EQ(synth->Parts().Modules().GetProgramNumber(true), 9);
  EXPECT_EQ(synth->Parts().Modules().GetInstrumentProgram(0), 5);

  // A value outside the parameter's range reads back clamped.
  const int32_t clamped = synth->Parts().Modules().SetProgramNumber(100000, false);
  EXPECT_LT(clamped, 100000);
  EXPECT_EQ(synth->getProgram(), clamped);
}

// Only the first default for a name is stored, and a later one does not overwrite it. An empty
// name and a null value write nothing, so no key exists for the null case.
TEST_F(SynthModuleTableTest, RegistryDefaultNeverReplacesAStoredValue) {
  auto synth = MakeTone(1);
  ModuleSide::SetRegistryDefault("DravoTestData", "/first");
  ModuleSide::SetRegistryDefault("DravoTestData", "/second");
  ModuleSide::SetRegistryDefault("", "/ignored");
  ModuleSide::SetRegistryDefault("DravoTestOther", nullptr);
  char value[320] = {};
  ASSERT_TRUE(OsLib_c::ReadRegistryString("DravoTestData", value, sizeof value));
  EXPECT_STREQ(value, "/first");
  EXPECT_FALSE(OsLib_c::ReadRegistryString("DravoTestOther", value, sizeof value));
}

// GetInstrument clamps the index into [0, count-1]. On one instrument, -5 and 3 both give
// instrument 0. On three instruments, 7 gives instrument 2.
TEST_F(SynthModuleTableTest, InstrumentIndicesAreClamped) {
  auto one = MakeTone(1);
  EXPECT_EQ(one->GetInstrument(-5), &one->Instrument(0));
  EXPECT_EQ(one->GetInstrument(3), &one->Instrument(0));
  auto three = MakeTone(3);
  EXPECT_EQ(three->GetInstrument(7), &three->Instrument(2));
  EXPECT_EQ(three->GetInstrument(1), &three->Instrument(1));
}

}  // namespace
