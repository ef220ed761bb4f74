// State chunks at their edges, as a host hands them over: chunks with no
// whole block, cut headers, hostile size words, foreign containers and zero
// slack; a bank of more programs than the instrument has; a bank whose
// tuning table is damaged or names a tuning file. Every chunk is built by
// hand from the block layout.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/NoteFreqTable.h"
#include "shell/ProgramSide.h"
#include "shell/SynthParts.h"
#include "tests/shell/chunksynth_support.h"

namespace chunk_test {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<uint8_t> WithSizeWord(std::vector<uint8_t> block, uint32_t size) {
  for (int i = 0; i < 4; ++i) block[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  return block;
}

std::vector<uint8_t> WithWordAt(std::vector<uint8_t> bytes, size_t offset, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
  return bytes;
}

void BigWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// A preset file (.fxp, chunk form): big-endian header words, the name field,
// the chunk's byte count, then the chunk.
std::vector<uint8_t> PresetFile(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'C', 'c', 'n', 'K'});
  BigWord(out, 0);
  out.insert(out.end(), {'F', 'P', 'C', 'h'});
  BigWord(out, 1);
  out.insert(out.end(), {'V', 'm', 't', '3'});
  BigWord(out, 1);
  BigWord(out, 1);
  const char name[28] = "Pad";
  out.insert(out.end(), name, name + 28);
  BigWord(out, static_cast<uint32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

class ChunkDamageTest : public ChunkFixture {
 protected:
  void ClearBoxes() {
    std::lock_guard<std::mutex> hold(sink_.lock);
    sink_.boxes.clear();
  }
  // The boxes a load showed, the program's posted one included.
  std::vector<std::string> BoxesAfterIdle(ChunkSynth& synth) {
    synth.fxIdle();
    synth.ProcessIdleQueue();
    return Boxes();
  }
};

TEST_F(ChunkDamageTest, DamagedChunksAreRefusedWithTheirMessageAndChangeNothing) {
  // 36 bytes: header, Level 73, "Saw " and "Pad".
  const std::vector<uint8_t> good = TinyBlock(0, 73, "Saw ", "Pad");
  auto source = MakeChunk();
  source->Tiny().SetInt(0, TinyPart::kLevel, 61);
  source->One().SetInt(0, 0, 640);
  const std::vector<uint8_t> bank = Save(*source, false);
  ASSERT_FALSE(bank.empty());
  std::vector<uint8_t> stub;
  Id(stub, "ABCD");
  stub.push_back(1);

  struct Case {
    const char* name;
    bool preset;
    std::vector<uint8_t> chunk;
    std::string box;  // the message; empty when the chunk loads
    int32_t level;    // instrument 0's Level after a load
  };
  const std::string pastTheEnd = "Bank Load Error|format mismatch SYG0 Order 0 Size " + std::to_string(bank.size() + 4);
  // In `good`, the shape record's count word lies at 16, the label's at 28
  // and the label's terminator at 31.
  constexpr size_t kShapeCount = 16, kLabelCount = 28, kLabelEnd = 31;
  std::vector<uint8_t> unterminated = good;
  unterminated[kLabelEnd] = 'x';
  std::vector<uint8_t> emptyLabel;
  Word(emptyLabel, 73);
  TextRecord(emptyLabel, "Saw ");
  Word(emptyLabel, 0);
  const std::vector<uint8_t> damagedProgram = MakeBlock("PROG", 1, WithWordAt(good, kLabelCount, 0xFFFFFFFCu));
  const Case cases[] = {
      // Programs without a whole block: they used to pass as a program of defaults.
      {"OneByte", true, Bytes({'Y'}), "Load Error|format mismatch ???Y Order 0", 0},
      {"CutAfterId", true, Head(good, 4), "Load Error|format mismatch TINY Order 0", 0},
      {"CutAfterSize", true, Head(good, 8), "Load Error|format mismatch TINY Order 0", 0},
      {"CutInIndex", true, Head(good, 11), "Load Error|format mismatch TINY Order 0", 0},
      {"ZeroFilled", true, std::vector<uint8_t>(36, 0), "Load Error|format mismatch ???? Order 0", 0},
      // A whole preset file handed over as a chunk: "CcnK" backwards, a size
      // word of 0, "FPCh" as the index word.
      {"PresetFile", true, PresetFile(good), "Load Error|format mismatch KncC Order 1749241926", 0},
      {"SizeZero", true, WithSizeWord(good, 0), "Load Error|format mismatch TINY Order 0", 0},
      {"SizePastTheEnd", true, WithSizeWord(good, 40), "Load Error|format mismatch TINY Order 0", 0},
      {"SizeNegative", true, WithSizeWord(good, 0xFFFFFFDCu), "Load Error|format mismatch TINY Order 0", 0},
      {"SizeNotWords", true, WithSizeWord(good, 34), "Load Error|format mismatch TINY Order 0", 0},
      // After a whole block: zero bytes are slack, anything else a cut block.
      {"CutInSecondHeader", true, Join({good, Head(TinyBlock(0, 5, "Sqr ", "x"), 8)}),
       "Load Error|format mismatch TINY Order 0", 0},
      {"StubAfterBlock", true, Join({good, stub}), "Load Error|format mismatch ABCD Order 0", 0},
      {"ZeroHeaderThenData", true, Join({good, std::vector<uint8_t>(12, 0), Bytes({5, 0, 0, 0})}),
       "Load Error|format mismatch ???? Order 0", 0},
      {"ZeroSlack", true, Join({good, std::vector<uint8_t>(12, 0)}), {}, 73},
      // Damage inside a record of a block whose size word is right.
      {"LabelCountPastTheBlock", true, WithWordAt(good, kLabelCount, 0x7FFFFFFCu),
       "Load Error|format mismatch TINY Order 0", 0},
      {"LabelCountNegative", true, WithWordAt(good, kLabelCount, 0xFFFFFFFCu), "Load Error|format mismatch TINY Order 0",
       0},
      {"LabelCountLeast", true, WithWordAt(good, kLabelCount, 0x80000000u), "Load Error|format mismatch TINY Order 0", 0},
      {"LabelWithoutTerminator", true, unterminated, "Load Error|format mismatch TINY Order 0", 0},
      {"ShapeCountPastTheBlock", true, WithWordAt(good, kShapeCount, 0x7FFFFFFCu),
       "Load Error|format mismatch TINY Order 0", 0},
      // A record of count 0 holds no text: the label keeps its default.
      {"LabelCountZero", true, MakeBlock("TINY", 0, emptyLabel), {}, 73},
      {"ShortZeroSlack", true, Join({good, std::vector<uint8_t>(3, 0)}), {}, 73},
      // Banks.
      {"BankOneByte", false, Bytes({1}), "Bank Load Error|format mismatch ???? Order 0 Size 1", 0},
      {"BankZeroFilled", false, std::vector<uint8_t>(64, 0), "Bank Load Error|format mismatch ???? Order 0 Size 0", 0},
      {"BankPresetFile", false, PresetFile(good), "Bank Load Error|format mismatch KncC Order 1749241926 Size 0", 0},
      {"BankSizeNegative", false, WithSizeWord(bank, 0xFFFFFFF0u),
       "Bank Load Error|format mismatch SYG0 Order 0 Size -16", 0},
      {"BankSizePastTheEnd", false, WithSizeWord(bank, static_cast<uint32_t>(bank.size() + 4)), pastTheEnd, 0},
      {"BankCutInLaterHeader", false, Join({bank, Head(good, 8)}),
       "Bank Load Error|format mismatch TINY Order 0 Size 8", 0},
      {"BankZeroSlack", false, Join({bank, std::vector<uint8_t>(16, 0)}), {}, 61},
      {"BankProgramWithDamagedRecord", false, Join({bank, damagedProgram}),
       "Bank Load Error|format mismatch PROG Order 1 Size " + std::to_string(damagedProgram.size()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = MakeChunk();
    target->Tiny().SetInt(0, TinyPart::kLevel, 12);
    target->Tiny().SetText(0, TinyPart::kLabel, "Kept");
    target->One().SetInt(0, 0, 3);
    const std::vector<uint8_t> before = Save(*target, false);
    const std::vector<uint8_t> presetBefore = Save(*target, true);
    ClearBoxes();
    const int32_t result = Load(*target, c.chunk, c.preset);
    const std::vector<std::string> boxes = BoxesAfterIdle(*target);
    if (c.box.empty()) {
      EXPECT_EQ(result, static_cast<int32_t>(c.chunk.size()));
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(target->Tiny().GetInt(0, TinyPart::kLevel), c.level);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
      EXPECT_EQ(Save(*target, false), before);
      EXPECT_EQ(Save(*target, true), presetBefore);
    }
    EXPECT_TRUE(StillRuns(*target));
  }
}

TEST_F(ChunkDamageTest, BankOfMoreProgramsThanSlotsLoadsTheSlotsThereAre) {
  // A bank written by an instrument of 128 program slots: "PROG" 0 to 127.
  std::vector<uint8_t> bank;
  for (int32_t p = 0; p < 128; ++p) {
    std::string name = std::to_string(p);
    name.insert(name.begin(), 'P');
    const std::vector<uint8_t> block = MakeBlock("PROG", p, TinyBlock(0, 10 + p % 80, "Sqr ", name));
    bank.insert(bank.end(), block.begin(), block.end());
  }
  auto synth = MakeChunk();
  ClearBoxes();
  EXPECT_EQ(Load(*synth, bank, false), static_cast<int32_t>(bank.size()));
  EXPECT_TRUE(BoxesAfterIdle(*synth).empty());
  EXPECT_EQ(synth->Tiny().GetInt(0, TinyPart::kLevel), 10);
  EXPECT_EQ(synth->Tiny().GetInt(1, TinyPart::kLevel), 11);
  std::string label;
  synth->Tiny().GetTextString(1, TinyPart::kLabel, label);
  EXPECT_EQ(label, "P1");
  // The slots beyond the instrument's are answered as such.
  EXPECT_EQ(synth->Parts().Programs().SetProgramChunk(2, bank.data() + 12, 36), 0);
  EXPECT_TRUE(StillRuns(*synth));
  // Saved back: the instrument's own two programs.
  const std::vector<uint8_t> saved = Save(*synth, false);
  int32_t programs = 0;
  for (const auto& b : WalkBlocks(saved.data(), static_cast<int32_t>(saved.size()))) programs += b.id == "PROG";
  EXPECT_EQ(programs, ChunkSynth::kInstruments);
}

class TuningChunkTest : public ChunkDamageTest {
 protected:
  // A file in the fixture's temporary folder.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = root_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // Where the 129 entries of the tuning table lie in a bank: inside the
  // "TUN0" block, the run of floats that equals the table.
  static size_t TableOffset(const std::vector<uint8_t>& bank, const float* table) {
    size_t at = 0;
    for (const auto& b : WalkBlocks(bank.data(), static_cast<int32_t>(bank.size()))) {
      if (b.id == "TUN0") {
        for (size_t i = 12; i + 129 * 4 <= b.bytes.size(); i += 4) {
          if (std::memcmp(b.bytes.data() + i, table, 129 * 4) == 0) return at + i;
        }
      }
      at += b.bytes.size();
    }
    return 0;
  }
  static float EntryAt(const std::vector<uint8_t>& bank, size_t offset, int32_t n) {
    float f = 0.0f;
    std::memcpy(&f, bank.data() + offset + 4 * static_cast<size_t>(n), 4);
    return f;
  }
  static std::string EqualDivision(int steps) {
    std::string text;
    char line[64];
    for (int n = 0; n < 128; ++n) {
      std::snprintf(line, sizeof line, "note %d = %.6f\n", n, n * 1200.0 / steps);
      text += line;
    }
    return text;
  }
};

TEST_F(TuningChunkTest, DamagedTableInABankIsRepairedAndSavedBackRepaired) {
  auto source = MakeChunk();
  std::vector<uint8_t> bank = Save(*source, false);
  const size_t offset = TableOffset(bank, source->Parts().GetNoteFreqTable().GetFrequencyTable());
  ASSERT_GT(offset, 0u);
  const struct {
    int32_t note;
    float value;
  } damage[] = {{0, NAN}, {10, INFINITY}, {20, -INFINITY}, {30, 0.0f}, {69, -440.0f}, {128, NAN}};
  for (const auto& d : damage) std::memcpy(bank.data() + offset + 4 * static_cast<size_t>(d.note), &d.value, 4);
  // A retuned entry is a tuning, not damage.
  const float retuned = 300.0f;
  std::memcpy(bank.data() + offset + 4 * 60, &retuned, 4);

  auto target = MakeChunk();
  ASSERT_EQ(Load(*target, bank, false), static_cast<int32_t>(bank.size()));
  // Every key sounds at a usable pitch.
  for (int32_t n = 0; n <= 127; ++n) {
    const float f = target->Tiny().NoteToFrequency(static_cast<float>(n));
    EXPECT_TRUE(std::isfinite(f) && f > 0.0f) << n;
  }
  EXPECT_NEAR(target->Tiny().NoteToFrequency(69.0f), 440.0f, 0.01f);
  EXPECT_NEAR(target->Tiny().NoteToFrequency(0.0f), 8.1758f, 0.001f);
  EXPECT_NEAR(target->Tiny().NoteToFrequency(60.0f), 300.0f, 0.01f);
  // The one retuned note makes the table uneven: one semitone per step.
  EXPECT_EQ(target->Parts().GetNoteFreqTable().GetStepSize(), 1.0f);

  const std::vector<uint8_t> saved = Save(*target, false);
  ASSERT_EQ(saved.size(), bank.size());
  for (int32_t n = 0; n <= 128; ++n) {
    const float f = EntryAt(saved, offset, n);
    EXPECT_TRUE(std::isfinite(f) && f > 0.0f) << n;
  }
  EXPECT_NEAR(EntryAt(saved, offset, 69), 440.0f, 0.01f);
  EXPECT_NEAR(EntryAt(saved, offset, 128), 13289.75f, 0.05f);
  EXPECT_EQ(EntryAt(saved, offset, 60), 300.0f);
}

TEST_F(TuningChunkTest, DamagedTableCountRefusesTheBankWhole) {
  auto source = MakeChunk();
  source->One().SetInt(0, 0, 640);
  const std::vector<uint8_t> bank = Save(*source, false);
  const size_t offset = TableOffset(bank, source->Parts().GetNoteFreqTable().GetFrequencyTable());
  ASSERT_GT(offset, 4u);
  // The table's element count is the word before its first entry.
  ASSERT_EQ(ReadWord(bank.data() + offset - 4), 129u);
  for (const uint32_t count : {0x40000000u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> damaged = bank;
    for (int i = 0; i < 4; ++i) damaged[offset - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    auto target = MakeChunk();
    target->One().SetInt(0, 0, 3);
    const std::vector<uint8_t> before = Save(*target, false);
    ClearBoxes();
    EXPECT_EQ(Load(*target, damaged, false), 0);
    const std::vector<std::string> boxes = BoxesAfterIdle(*target);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Bank Load Error|format mismatch TUN0 Order 0 Size ", 0), 0u) << boxes[0];
    EXPECT_EQ(Save(*target, false), before);
    EXPECT_EQ(target->One().GetInt(0, 0), 3);
  }
}

TEST_F(TuningChunkTest, BankLoadsTheTuningFileItNamesAndDerivesTheOctave) {
  // The bank's table is 19-tone; the file it names now holds a 31-tone
  // division, which the load takes over.
  const std::string path = WriteFile("scale.TUN", EqualDivision(19));
  auto source = MakeChunk();
  source->Parts().GetNoteFreqTable().SetText(0, NoteFreqTable_c::kTunFilePath, path.c_str());
  ASSERT_EQ(source->Parts().GetNoteFreqTable().GetNotesPerOctave(), 19);
  const std::vector<uint8_t> bank = Save(*source, false);

  auto equal = MakeChunk();
  ASSERT_EQ(equal->Parts().GetNoteFreqTable().GetNotesPerOctave(), 12);
  WriteFile("scale.TUN", EqualDivision(31));
  ASSERT_EQ(Load(*equal, bank, false), static_cast<int32_t>(bank.size()));
  EXPECT_EQ(equal->Parts().GetNoteFreqTable().GetNotesPerOctave(), 31);
  EXPECT_NEAR(equal->Parts().GetNoteFreqTable().GetStepSize(), 12.0f / 31.0f, 1e-3f);
  EXPECT_NEAR(equal->Tiny().NoteToFrequency(31.0f), 2.0f * 8.1758f, 0.01f);

  // Without the file the bank's own table still counts: 19 notes an octave.
  std::remove(path.c_str());
  auto other = MakeChunk();
  ASSERT_EQ(Load(*other, bank, false), static_cast<int32_t>(bank.size()));
  EXPECT_EQ(other->Parts().GetNoteFreqTable().GetNotesPerOctave(), 19);
  EXPECT_NEAR(other->Parts().GetNoteFreqTable().GetStepSize(), 12.0f / 19.0f, 1e-3f);
}

}  // namespace
}  // namespace chunk_test
