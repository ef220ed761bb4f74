// The tuning table: the built-in equal table, the .TUN line rules, loading
// from files and from chunks, and the analysis of a loaded table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/NoteFreqTable.h"

namespace {

class NullShell : public ShellLink_c {
 public:
  void RouteStartingPart(Part_c*, int32_t) override {}
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t) override {}
};

class NoteFreqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.SetupGlobalParameters(&set_);
    ASSERT_NE(set_, nullptr);
    ASSERT_NE(table_.GetFrequencyTable(), nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/dravo_tun_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(folder_.c_str());
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  float F(int32_t n) const { return table_.GetFrequencyTable()[n]; }
  float* Table() { return const_cast<float*>(table_.GetFrequencyTable()); }
  bool Load(const std::string& text) { return table_.LoadTunData(text.data(), text.size()); }
  std::string PathText() {
    std::string s;
    table_.GetTextString(0, NoteFreqTable_c::kTunFilePath, s);
    return s;
  }

  NoteFreqTable_c table_;
  ParaSet_c* set_ = nullptr;
  std::string folder_;
  std::vector<std::string> files_;
};

// Cents of note n in an equal division of the octave into `steps`.
std::string EqualDivision(int steps) {
  std::string text = "; equal division\r\n";
  char line[64];
  for (int n = 0; n < 128; ++n) {
    std::snprintf(line, sizeof line, "note %d = %.6f\n", n, n * 1200.0 / steps);
    text += line;
  }
  return text;
}

}  // namespace

TEST_F(NoteFreqTest, StartsAsEqualTemperament) {
  EXPECT_EQ(table_.GetTypeId(), ParaSet_c::MakeTypeId("TUN0"));
  EXPECT_TRUE(table_.OwnsParaSet());
  EXPECT_NEAR(F(69), 440.0f, 1e-3f);
  EXPECT_NEAR(F(60), 261.6256f, 1e-3f);
  EXPECT_NEAR(F(0), 8.1758f, 1e-4f);
  EXPECT_NEAR(F(128), 13289.75f, 1e-2f);
  EXPECT_EQ(PathText(), "12 Tone Equal");
  EXPECT_EQ(table_.GetNotesPerOctave(), 12);
  EXPECT_EQ(table_.GetStepSize(), 1.0f);
  char name[ParaSet_c::kLabelSize] = {};
  table_.GetName(0, NoteFreqTable_c::kLoadCommand, name, sizeof name);
  EXPECT_STREQ(name, "Load Command ");

  // Parts attached to it play from the table.
  NullShell shell;
  Part_c part;
  part.Attach(&shell, &table_);
  EXPECT_NEAR(part.NoteToFrequency(69.0f), 440.0f, 1e-3f);
  EXPECT_NEAR(part.NoteToFrequency(69.5f), (F(69) + F(70)) / 2, 1e-3f);
}

TEST_F(NoteFreqTest, NoteLinesFollowTheirRules) {
  struct Case {
    const char* line;
    NoteFreqTable_c::LineKind kind;
    int32_t note;
    double hz;
  };
  using K = NoteFreqTable_c::LineKind;
  const Case cases[] = {
      {"note 69 = 6900", K::Accepted, 69, 440.0},
      {"NOTE60=6000,5", K::Accepted, 60, 261.6256 * std::pow(2.0, 0.5 / 1200)},
      {"note 72 = 7200", K::Accepted, 72, 523.2511},
      {"  \tNote 6 9=69 00.0", K::Accepted, 69, 440.0},
      {"note 200 = 6900", K::Accepted, 127, 440.0},
      {"note 99999999999999999999999 = 0", K::Accepted, 127, 8.1758},
      {"note 0 = 0", K::Accepted, 0, 8.1758},
      {"note 5 = 1.5", K::Accepted, 5, 8.1758 * std::pow(2.0, 1.5 / 1200)},
      {"note 72 7200", K::Rejected, 0, 0},
      {"note 72", K::Rejected, 0, 0},
      {"note = 7200", K::Rejected, 0, 0},
      {"note 72 =", K::Rejected, 0, 0},
      {"note 72 = -100", K::Rejected, 0, 0},
      {"note 72 = 7200x", K::Rejected, 0, 0},
      {"note 72 = 72.00.5", K::Rejected, 0, 0},
      {"notes 72 = 7200", K::Rejected, 0, 0},
      // Beyond 1 MHz (and far beyond: saturated, never infinite).
      {"note 72 = 30000", K::Rejected, 0, 0},
      {"note 72 = 99999999999999999999999999999999999999999999999999999", K::Rejected, 0, 0},
      {"; note 72 = 7200", K::Ignored, 0, 0},
      {"[Tuning]", K::Ignored, 0, 0},
      {"", K::Ignored, 0, 0},
      {"not", K::Ignored, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int32_t note = -1;
    float hz = -1.0f;
    ASSERT_EQ(NoteFreqTable_c::ParseLine(c.line, &note, &hz), c.kind);
    if (c.kind != K::Accepted) continue;
    EXPECT_EQ(note, c.note);
    EXPECT_NEAR(hz, c.hz, c.hz * 1e-5);
  }
}

TEST_F(NoteFreqTest, ARejectedLineKeepsItsEntryAndTheOthersLoad) {
  const float before72 = F(72);
  const float before128 = F(128);
  EXPECT_FALSE(Load("note 60 = 6050\nnote 72 7300\nnote 61 = 6150\n"));
  EXPECT_NEAR(F(60), 8.1758f * std::pow(2.0f, 60.5f / 12), 0.01f);
  EXPECT_NEAR(F(61), 8.1758f * std::pow(2.0f, 61.5f / 12), 0.01f);
  EXPECT_EQ(F(72), before72);
  EXPECT_TRUE(Load("note 128 = 100\n"));
  EXPECT_EQ(F(128), before128);
  EXPECT_NEAR(F(127), 8.1758f * std::pow(2.0f, 1.0f / 12), 1e-3f);
}

TEST_F(NoteFreqTest, FilesWithWindowsLineEndsLoad) {
  const std::string path =
      WriteFile("crlf.tun", "; made on Windows\r\n[Exact Tuning]\r\nnote 69 = 6910\r\nnote 70=7010\r\n");
  EXPECT_TRUE(table_.LoadTunFile(path.c_str()));
  EXPECT_NEAR(F(69), 440.0f * std::pow(2.0f, 10.0f / 1200), 1e-3f);
  EXPECT_NEAR(F(70), 440.0f * std::pow(2.0f, 110.0f / 1200), 1e-3f);
}

TEST_F(NoteFreqTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  // Saved as UTF-8 with a byte-order mark: the first line is a note line too.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path = WriteFile("bom.TUN", bom + "note 69 = 7000\r\nnote 72 = 7300\r\n");
  EXPECT_TRUE(table_.LoadTunFile(path.c_str()));
  EXPECT_NEAR(F(69), 466.1638f, 1e-2f);
  EXPECT_NEAR(F(72), 554.3653f, 1e-2f);
  // The same from memory; the mark counts only at the very start.
  const float before70 = F(70);
  EXPECT_TRUE(Load(bom + "note 60 = 6100\n" + bom + "note 70 = 6900\n"));
  EXPECT_NEAR(F(60), 277.1826f, 1e-2f);
  EXPECT_EQ(F(70), before70);
}

TEST_F(NoteFreqTest, AFileThatDoesNotOpenIsAFailureAndChangesNothing) {
  const std::vector<float> before(table_.GetFrequencyTable(), table_.GetFrequencyTable() + 129);
  EXPECT_FALSE(table_.LoadTunFile((folder_ + "/missing.tun").c_str()));
  EXPECT_FALSE(table_.LoadTunFile(folder_.c_str()));  // a folder
  EXPECT_FALSE(table_.LoadTunFile(""));
  EXPECT_FALSE(table_.LoadTunFile(nullptr));
  EXPECT_EQ(std::vector<float>(table_.GetFrequencyTable(), table_.GetFrequencyTable() + 129), before);

  NoteFreqTable_c bare;
  EXPECT_EQ(bare.GetFrequencyTable(), nullptr);
  EXPECT_FALSE(bare.LoadTunData("note 1 = 100", 12));
}

// A line of up to 319 characters is read whole, whatever its line end; a
// note line any longer is refused (its head, cut inside the digits, would
// read as another pitch) and a longer comment stays a comment. Its tail is
// never read as a line of its own. Text in memory and the file reader agree.
TEST_F(NoteFreqTest, OverLongNoteLinesAreRefusedAndLongCommentsIgnored) {
  // "note 69 = " then blanks, then the cents: the line has length characters.
  const auto noteLine = [](size_t length, const std::string& cents) {
    return "note 69 = " + std::string(length - 10 - cents.size(), ' ') + cents;
  };
  // 7000 cents from note 0: note 69 a semitone above 440 Hz.
  const float raised = 466.1638f;
  // Read in every case, after the long line or before it: note 71's pitch on note 70.
  const std::string next = "note 70 = 7100\n";
  const struct {
    const char* what;
    std::string text;
    bool accepted;
    float note69;  // 0: unchanged
  } kCases[] = {
      {"319 characters", noteLine(319, "7000") + "\n" + next, true, raised},
      {"319 characters, CR LF", noteLine(319, "7000") + "\r\n" + next, true, raised},
      {"319 characters at the end", next + noteLine(319, "7000"), true, raised},
      {"318 characters, CR LF", noteLine(318, "7000") + "\r\n" + next, true, raised},
      {"320 characters, cut inside the cents", noteLine(320, "70005") + "\n" + next, false, 0.0f},
      {"a tail that reads as a note line", noteLine(319, "7000") + std::string(400, ' ') + "note 69 = 7000\n" + next,
       false, 0.0f},
      {"a long comment whose tail reads as a note line", "; " + std::string(400, 'c') + "note 69 = 7000\n" + next, true,
       0.0f},
  };
  int file = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "file" : "memory");
      table_.SetPresetTuning();
      const float before = F(69);
      ASSERT_NEAR(before, 440.0f, 1e-3f);
      const bool accepted =
          fromFile ? table_.LoadTunFile(WriteFile("long" + std::to_string(++file) + ".tun", c.text).c_str())
                   : Load(c.text);
      EXPECT_EQ(accepted, c.accepted);
      if (c.note69 == 0.0f) {
        EXPECT_EQ(F(69), before);
      } else {
        EXPECT_NEAR(F(69), c.note69, 1e-2f);
      }
      EXPECT_NEAR(F(70), 493.8833f, 1e-2f);
    }
  }
}

TEST_F(NoteFreqTest, NineteenToneTableIsAnalysed) {
  EXPECT_TRUE(Load(EqualDivision(19)));
  table_.Analyse();
  EXPECT_EQ(table_.GetNotesPerOctave(), 19);
  EXPECT_NEAR(table_.GetStepSize(), 12.0f / 19.0f, 1e-3f);
}

TEST_F(NoteFreqTest, OneRaisedNoteMakesTheTableNonUniform) {
  table_.Analyse();
  EXPECT_NEAR(table_.GetStepSize(), 1.0f, 1e-4f);
  EXPECT_TRUE(Load("note 50 = 5100\n"));
  table_.Analyse();
  EXPECT_EQ(table_.GetStepSize(), 1.0f);
  EXPECT_EQ(table_.GetNotesPerOctave(), 12);
}

TEST_F(NoteFreqTest, AnalysisOfADegenerateTableStaysFinite) {
  struct Case {
    const char* what;
    float value;
  };
  for (const Case& c : {Case{"zeros", 0.0f}, Case{"not a number", NAN}, Case{"infinite", INFINITY},
                        Case{"negative", -5.0f}, Case{"flat", 100.0f}}) {
    SCOPED_TRACE(c.what);
    for (int n = 0; n < 129; ++n) Table()[n] = c.value;
    table_.Analyse();
    EXPECT_TRUE(std::isfinite(table_.GetStepSize()));
    EXPECT_GT(table_.GetStepSize(), 0.0f);
    EXPECT_GE(table_.GetNotesPerOctave(), 1);
    EXPECT_LE(table_.GetNotesPerOctave(), 66);
  }
}

TEST_F(NoteFreqTest, ChunkEntriesThatAreNoFrequencyBecomeEqualTemperament) {
  // A damaged chunk: write the table with bad entries, read it into another part.
  Table()[10] = NAN;
  Table()[20] = -3.0f;
  Table()[30] = INFINITY;
  Table()[40] = 2.0e6f;
  Table()[50] = 0.0f;
  Table()[60] = 300.0f;  // a real retuning stays
  std::vector<uint8_t> block(static_cast<size_t>(table_.GetChunkSize(0)));
  const int32_t bytes = table_.WriteChunk(block.data(), static_cast<int32_t>(block.size()), 0);
  ASSERT_GT(bytes, 0);

  NoteFreqTable_c other;
  ParaSet_c* otherSet = nullptr;
  other.SetupGlobalParameters(&otherSet);
  otherSet->ReadChunk(block.data(), bytes, 0);
  other.ParameterChanged(0, -1);
  const float* t = other.GetFrequencyTable();
  for (int n : {10, 20, 30, 40, 50}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(t[n], NoteFreqTable_c::EqualTemperament(n));
  }
  EXPECT_EQ(t[60], 300.0f);
  EXPECT_EQ(t[69], NoteFreqTable_c::EqualTemperament(69));
  EXPECT_TRUE(std::isfinite(other.GetStepSize()));
}

TEST_F(NoteFreqTest, TheLoadCommandLoadsTheFileItNames) {
  const std::string path = WriteFile("nineteen.TUN", EqualDivision(19));
  table_.SetText(0, NoteFreqTable_c::kLoadCommand, path.c_str());
  EXPECT_EQ(PathText(), path);
  EXPECT_EQ(table_.GetNotesPerOctave(), 19);
  EXPECT_NEAR(F(19), F(0) * 2.0f, 1e-3f);
  char shown[Parameter_c::kDisplayBufferSize] = {};
  table_.GetDisplay(0, NoteFreqTable_c::kTunFilePath, shown, sizeof shown);
  EXPECT_STREQ(shown, "nineteen.TUN");

  // An empty command does nothing; the built-in table comes back on request.
  table_.SetText(0, NoteFreqTable_c::kLoadCommand, "");
  EXPECT_EQ(PathText(), path);
  table_.SetPresetTuning();
  EXPECT_EQ(PathText(), "12 Tone Equal");
  EXPECT_NEAR(F(69), 440.0f, 1e-3f);
  // The tuning part does not change how many notes make an octave by itself.
  EXPECT_EQ(table_.GetNotesPerOctave(), 19);
}

TEST_F(NoteFreqTest, FractionalNotesInterpolateTheTable) {
  EXPECT_FLOAT_EQ(table_.InterpolateNoteFrequency(60.0f), F(60));
  EXPECT_FLOAT_EQ(table_.InterpolateNoteFrequency(60.5f), (F(60) + F(61)) / 2.0f);
  // Past 127 the last segment goes on; below 0 the first one.
  EXPECT_NEAR(table_.InterpolateNoteFrequency(127.9f), F(126) + (F(127) - F(126)) * 1.9f, 0.05f);
  EXPECT_FLOAT_EQ(table_.InterpolateNoteFrequency(-3.0f), F(0) + (F(1) - F(0)) * -3.0f);
  EXPECT_EQ(table_.InterpolateNoteFrequency(std::nanf("")), 0.0f);
  EXPECT_EQ(table_.InterpolateNoteFrequency(INFINITY), 0.0f);
  // A table that was never set up has no frequencies.
  const NoteFreqTable_c bare;
  EXPECT_EQ(bare.InterpolateNoteFrequency(60.0f), 0.0f);
}
