// Synth-wide and per-instrument settings: the tables other code relies on by
// number and name, the lists matched back by text, and the output entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"

namespace synglo_test {

namespace {

struct Expect {
  int32_t index;
  const char* name;
  int32_t min;
  int32_t max;
  int32_t value;  // default
};

// Reads the label of parameter i in the given set into a zeroed buffer of ParaSet_c::kLabelSize
// bytes, so the returned string ends at the first zero byte inside that buffer.
std::string Name(Part_c& part, int32_t set, int32_t i) {
  char out[ParaSet_c::kLabelSize] = {};
  part.GetName(set, i, out, sizeof out);
  return out;
}

// Works like Name, but with a buffer of Parameter_c::kDisplayBufferSize bytes, and returns the
// value as shown to the user rather than its label.
std::string Display(Part_c& part, int32_t set, int32_t i) {
  char out[Parameter_c::kDisplayBufferSize] = {};
  part.GetDisplay(set, i, out, sizeof out);
  return out;
}

// Checks each row against set 0 only. SCOPED_TRACE tags each failure with the row's index. A
// missing parameter makes the ASSERT return from the whole function, so the rows after it go
// unchecked.
void CheckTable(Part_c& part, const std::vector<Expect>& table) {
  for (const Expect& e : table) {
    SCOPED_TRACE(e.index);
    Parameter_c* p = part.GetParameter(0, e.index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Name(part, 0, e.index), e.name);
    EXPECT_EQ(p->GetMin(), e.min);
    EXPECT_EQ(p->GetMax(), e.max);
    EXPECT_EQ(p->GetInt(), e.value);
  }
}

}  // namespace

// SetupGlobalParameters creates the shared set through the pointer it is handed, and the part owns
// it. The table skips some indices, such as 4, 5 and 9, and those parameters are not checked here.
TEST(SynGloTest, SynthWideParametersHaveTheirNamesRangesAndDefaults) {
  SynGlo_c glo(7);
  ParaSet_c* shared = nullptr;
  glo.SetupGlobalParameters(&shared);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(glo.OwnsParaSet());
  EXPECT_EQ(glo.GetTypeId(), ParaSet_c::MakeTypeId("SYG0"));
  EXPECT_EQ(shared->GetCount(), SynGlo_c::kCount);
  EXPECT_EQ(shared->GetSets(), 1);

  CheckTable(glo, {
                      {0, "Version", 200, 9900, 200},
                      {1, "Edit Ins", 0, 64, 0},
                      {2, "Undo/Redo", 0, 1, 0},
                      {3, "Glo Tune", 4153, 4662, 4400},
                      {6, "CPU Load", 0, 1000, 0},
                      {7, "SRFactor", 10, 100, 100},
                      {8, "VelCurve", 0, 9, 5},
                      {10, "keyboard", 0, 1000000, 0},
                      {11, "Stereo Outs", 0, 7, 1},
                      {12, "Mono Outs", 0, 7, 0},
                      {13, "WQ Ins MPD", 0, 2, 0},
                      {14, "", 0, 2, 0},
                      {15, "", 0, 1, 0},
                      {16, "Generation Range", 0, 100, 5},
                      {20, "System Error Code", 0, 65535, 0},
                      {22, "Choke", 0, 1, 1},
                      {23, "Sample Display", 0, 1, 0},
                      {25, "Edit Page", 0, 99, 0},
                      {26, "Program", 0, 127, 0},
                      {27, "Bank", 0, 127, 0},
                      {28, "Master Vol", -121, 30, 0},
                      {31, "Pitch Bend Up Amount", 0, 24, 2},
                      {32, "Pitch Bend Down Amount", -1, 24, -1},
                      {33, "MIDI CC Mode", 0, 1, 1},
                  });
  // Glo Tune is held in tenths: the default 4400 shows as "440.0".
  EXPECT_EQ(Display(glo, 0, SynGlo_c::kGloTune), "440.0");
  // The default of -1 for Pitch Bend Down is shown as the word "link", not as a number.
  EXPECT_EQ(Display(glo, 0, SynGlo_c::kPitchBendDown), "link");
  EXPECT_EQ(Display(glo, 0, SynGlo_c::kMidiCCMode), "receive+send");
  EXPECT_EQ(shared->GetParameter(0, SynGlo_c::kMasterVol)->GetGain(), 1.0f);
  EXPECT_EQ(shared->GetParameter(0, SynGlo_c::kGenerationRange)->GetCurve(), 4.0f);
}

// The 128 passed to SetupParameters stands for the module table's number of sets, yet the
// synth-wide set still has exactly one.
TEST(SynGloTest, ModuleRowSetUpStillGivesOneSet) {
  // The module table sets the row up with its number of sets; the synth-wide
  // part keeps one.
  SynGlo_c glo(2);
  ParaSet_c* shared = nullptr;
  glo.SetupParameters(&shared, 128);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetSets(), 1);
}

TEST(SynGloTest, ListsAreMatchedBackByTheirText) {
  SynGlo_c glo(2);
  ParaSet_c* shared = nullptr;
  glo.SetupGlobalParameters(&shared);
  struct Case {
    int32_t index;
    const char* text;
    int32_t value;
  };
  // Each case matches a text from a list back to its index. Padded numeric texts count too: " 24 "
  // gives 24 and "  0 " gives 0.
  for (const Case& c : {Case{SynGlo_c::kWQInsMPD, "Tune ", 2}, Case{SynGlo_c::kKnobMode, "KitVers5", 2},
                        Case{SynGlo_c::kSampleDisplay, "Norm", 1}, Case{SynGlo_c::kMidiCCMode, "receive only", 0},
                        Case{SynGlo_c::kPitchBendDown, " 24 ", 24}, Case{SynGlo_c::kPitchBendDown, "  0 ", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(glo.FindListValue(0, c.index, c.text), c.value);
  }
}

// Part a writes set 0 as a chunk, and b's set reads it directly. The round trip carries two
// integer values and one text value.
TEST(SynGloTest, ParameterSetSurvivesAChunkRoundTrip) {
  SynGlo_c a(4);
  SynGlo_c b(4);
  ParaSet_c* sa = nullptr;
  ParaSet_c* sb = nullptr;
  a.SetupGlobalParameters(&sa);
  b.SetupGlobalParameters(&sb);
  a.SetInt(0, SynGlo_c::kGloTune, 4300);
  a.SetInt(0, SynGlo_c::kPitchBendDown, 7);
  a.SetText(0, SynGlo_c::kMultiSave, "/tmp/multi.fxb");
  // The buffer is sized by GetChunkSize(0). WriteChunk returns the number of bytes it wrote, which
  // must be positive, and only those bytes go to ReadChunk.
  std::vector<uint8_t> block(static_cast<size_t>(a.GetChunkSize(0)));
  const int32_t bytes = a.WriteChunk(block.data(), static_cast<int32_t>(block.size()), 0);
  ASSERT_GT(bytes, 0);
  sb->ReadChunk(block.data(), bytes, 0);
  EXPECT_EQ(b.GetInt(0, SynGlo_c::kGloTune), 4300);
  EXPECT_EQ(b.GetInt(0, SynGlo_c::kPitchBendDown), 7);
  std::string text;
  b.GetTextString(0, SynGlo_c::kMultiSave, text);
  EXPECT_EQ(text, "/tmp/multi.fxb");
}

// The part is built for 3 stereo pairs and 2 mono outputs and is set up with 4 sets. The later
// check on set 3 shows that every set starts with set 0's defaults.
TEST(SynGloInsTest, PerInstrumentParametersHaveTheirNamesRangesAndDefaults) {
  SynGloIns_c ins(128, 3, 2);
  ParaSet_c* shared = nullptr;
  ins.SetupParameters(&shared, 4);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(ins.GetTypeId(), ParaSet_c::MakeTypeId("SYG1"));
  EXPECT_EQ(shared->GetSets(), 4);
  EXPECT_EQ(shared->GetCount(), SynGloIns_c::kCount);
  const std::vector<Expect> table = {
      {0, "Version", 200, 9900, 200},
      {1, "Program", 0, 127, 0},
      {2, "Unused", 0, 1, 1},
      {3, "unused ", 0, 4, 0},
      {6, "NotesOn", 0, 8, 0},
      {7, "Choke", 0, 12, 0},
      {8, "InsChIdx", 0, 16, 16},
      {9, "", -99999999, 99999999, 0},
      {12, "Pitch Bend Up Amount", 0, 24, 2},
      {17, "Trigger", 0, 127, 36},
      {18, "Bank", 0, 127, 0},
      {19, "Note Lo", 0, 127, 0},
      {20, "Note Lo", 0, 127, 127},
      {21, "Velo Lo", 1, 127, 1},
      {22, "Velo Hi", 1, 127, 127},
      {23, "Note Fade", -24, 24, 0},
      {24, "Velo Fade", -127, 127, 0},
      {25, "Pitch Bend Down Amount", -1, 24, -1},
      {26, "Receive Mod Wheel", 0, 1, 1},
      {29, "Receive SustainPed", 0, 1, 1},
      {30, "Master Vol", -121, 30, 0},
      {31, "Output Selection", 0, 4, 0},
  };
  CheckTable(ins, table);
  // Every set starts as set 0.
  EXPECT_EQ(ins.GetInt(3, SynGloIns_c::kTrigger), 36);
  EXPECT_EQ(ins.GetInt(3, SynGloIns_c::kInsChIdx), 16);
}

// Each output entry is three characters: S01 and up for the stereo pairs, then M01 and up for the
// mono outputs. The highest value is stereo + mono - 1. For example, with 1 stereo pair and 2 mono
// outputs the maximum is 2, and selecting 2 shows "M02".
TEST(SynGloInsTest, OutputSelectionListsStereoPairsThenMonoOutputs) {
  struct Case {
    int32_t stereo;
    int32_t mono;
    const char* entries;
  };
  for (const Case& c : {Case{6, 0, "S01S02S03S04S05S06"}, Case{1, 2, "S01M01M02"},
                        Case{12, 1, "S01S02S03S04S05S06S07S08S09S10S11S12M01"}}) {
    SCOPED_TRACE(c.entries);
    SynGloIns_c ins(128, c.stereo, c.mono);
    ParaSet_c* shared = nullptr;
    ins.SetupParameters(&shared, 1);
    EXPECT_STREQ(ins.GetOutputEntries(), c.entries);
    Parameter_c* p = shared->GetParameter(0, SynGloIns_c::kOutputSelection);
    EXPECT_EQ(p->GetMax(), c.stereo + c.mono - 1);
    ins.SetInt(0, SynGloIns_c::kOutputSelection, c.stereo + c.mono - 1);
    const std::string all = c.entries;
    // The last three characters of the joined entries are the entry at the highest value.
    EXPECT_EQ(Display(ins, 0, SynGloIns_c::kOutputSelection), all.substr(all.size() - 3));
  }
}

// SelectByText also accepts older spellings of the choke values: "X  " selects 1, which is shown
// as "me ", "7xx" selects 10, and "nxt" selects 3.
TEST(SynGloInsTest, ChokeAcceptsTheOlderSpellings) {
  SynGloIns_c ins(128, 1, 0);
  ParaSet_c* shared = nullptr;
  ins.SetupParameters(&shared, 1);
  Parameter_c* choke = shared->GetParameter(0, SynGloIns_c::kChoke);
  choke->SelectByText("X  ");
  EXPECT_EQ(choke->GetInt(), 1);
  EXPECT_EQ(Display(ins, 0, SynGloIns_c::kChoke), "me ");
  choke->SelectByText("7xx");
  EXPECT_EQ(choke->GetInt(), 10);
  choke->SelectByText("nxt");
  EXPECT_EQ(choke->GetInt(), 3);
}

// The channel index is stored zero-based and shown one-based, so 0 shows "01". The default of 16
// shows "all".
TEST(SynGloInsTest, ChannelSixteenMeansAll) {
  SynGloIns_c ins(128, 1, 0);
  ParaSet_c* shared = nullptr;
  ins.SetupParameters(&shared, 1);
  EXPECT_EQ(Display(ins, 0, SynGloIns_c::kInsChIdx), "all");
  ins.SetInt(0, SynGloIns_c::kInsChIdx, 0);
  EXPECT_EQ(Display(ins, 0, SynGloIns_c::kInsChIdx), "01");
}

// The second part is handed the pointer the first part already filled, so it reuses that set
// without owning it. A change made through one part is therefore read back through the other, here
// in set 1.
TEST(SynGloInsTest, ASecondPartSharesTheFirstPartsSet) {
  SynGloIns_c first(128, 2, 0);
  SynGloIns_c second(128, 2, 0);
  ParaSet_c* shared = nullptr;
  first.SetupParameters(&shared, 2);
  second.SetupParameters(&shared, 2);
  EXPECT_EQ(second.GetParaSet(), first.GetParaSet());
  EXPECT_FALSE(second.OwnsParaSet());
  first.SetInt(1, SynGloIns_c::kNoteFade, -12);
  EXPECT_EQ(second.GetInt(1, SynGloIns_c::kNoteFade), -12);
}

}  // namespace synglo_test
