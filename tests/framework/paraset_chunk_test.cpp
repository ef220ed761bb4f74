// ParaSet_c chunk blocks: exact bytes of every record type, round trips, and
// short, damaged and hostile blocks.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "framework/ParaSetCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kProg = ParaSet_c::MakeTypeId("PROG");

// Writes the value as four bytes, lowest byte first, as a block stores each word.
Bytes Word(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Copies t into a zeroed buffer of `padded` bytes. `padded` must be at least strlen(t), since
// memcpy does not check. A terminator is present only when `padded` is larger.
Bytes Text(const char* t, size_t padded) {
  Bytes b(padded, 0);
  std::memcpy(b.data(), t, std::strlen(t));
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds the 12-byte block header: four id bytes, a size word and a current-set word.
Bytes Header(uint32_t size, uint32_t set = 0) {
  return Join({{'G', 'O', 'R', 'P'}, Word(size), Word(set)});
}

Bytes Write(ParaSet_c& ps, int32_t set) {
  // The buffer is sized by GetChunkSize and filled with 0xEE. It is then cut to the count
  // WriteChunk returns, which drops unused bytes and empties it on a refused write.
  Bytes b(static_cast<size_t>(ps.GetChunkSize(set)), 0xEE);
  int32_t n = ps.WriteChunk(b.data(), static_cast<int32_t>(b.size()), set);
  b.resize(static_cast<size_t>(n));
  return b;
}

struct BlockCase {
  const char* what;
  int32_t count;
  std::function<void(Parameter_c*)> define;
  Bytes expected;
  // A transient parameter is counted in GetChunkSize but writes nothing, so its block comes out
  // smaller.
  int32_t sizeSurplus;  // GetChunkSize - written size
};

// Numeric-like values take one word. A list or text record is a byte-count word, always a multiple
// of 4, followed by its text with a terminator, padded: "abc" takes 4, "abcd" takes 8. An array
// record is an element count followed by the raw float bits. The header size word is the block
// length, for example 12 + 4 + (4 + 8) + 4 = 32.
const BlockCase kBlocks[] = {
    {"numeric, list and off/on", 3,
     [](Parameter_c* p) {
       p[0].DefineNumeric("n", "", 0.0f, 0, 10, 0, 5, 0);
       // The list stores its entry text, not its index. Width 4 plus a terminator pads "LP24" to 8
       // bytes.
       p[1].DefineList("Type", "", -1, 2, 4, 0, "LP12LP24 BP  HP ", nullptr);
       p[2].DefineOffOn("Sw", 1);
     },
     Join({Header(32), Word(5), Word(8), Text("LP24", 8), Word(1)}), 0},
    {"negative integer", 1, [](Parameter_c* p) { p[0].DefineNumeric("n", "", 0.0f, -100, 100, 0, -7, 0); },
     Join({Header(16), Word(0xFFFFFFF9u)}), 0},
    {"text of three characters", 1, [](Parameter_c* p) { p[0].DefineText("t", false, false, "abc"); },
     Join({Header(20), Word(4), Text("abc", 4)}), 0},
    {"text of four characters", 1, [](Parameter_c* p) { p[0].DefineText("t", false, false, "abcd"); },
     Join({Header(24), Word(8), Text("abcd", 8)}), 0},
    {"empty text", 1, [](Parameter_c* p) { p[0].DefineText("t", false, false, nullptr); },
     Join({Header(20), Word(4), Text("", 4)}), 0},
    {"list entry keeps trailing blanks", 1,
     [](Parameter_c* p) { p[0].DefineList("T", "", 0, 1, 3, 1, "OneTw ", nullptr); },
     Join({Header(20), Word(4), Text("Tw ", 4)}), 0},
    {"float array", 1,
     [](Parameter_c* p) {
       p[0].DefineFloatArray("F", 2);
       p[0].ResetToDefault();
       p[0].SetArrayValue(0, 1.0f);
       p[0].SetArrayValue(1, -2.5f);
     },
     Join({Header(24), Word(2), Word(0x3F800000u), Word(0xC0200000u)}), 0},
    {"transient writes nothing but is sized", 2,
     [](Parameter_c* p) {
       p[0].DefineNumeric("n", "", 0.0f, 0, 10, 0, 3, 0);
       p[1].DefineNumeric("t", "", 0.0f, 0, 10, 0, 4, 0);
       // No define call produces Transient, so the type is forced into the descriptor directly.
       const_cast<ParamDescriptor*>(p[1].GetDescriptor())->type = ParamType::Transient;
     },
     Join({Header(16), Word(3)}), 4},
    {"MIDI channel, note, decibel, pan", 4,
     [](Parameter_c* p) {
       p[0].DefineMidiChannel("c", 0, 16, 16);
       p[1].DefineNote("k", 0, 127, 0, 60);
       p[2].DefineDecibel("l", -60, 0, -300, true);
       p[3].DefineNumeric("p", "", 0.0f, -100, 100, 2, -25, 0);
       // Pan is set the same way. It still stores one integer word, like the numeric it was
       // defined as.
       const_cast<ParamDescriptor*>(p[3].GetDescriptor())->type = ParamType::Pan;
     },
     Join({Header(28), Word(16), Word(60), Word(static_cast<uint32_t>(-300)), Word(static_cast<uint32_t>(-25))}), 0},
    {"undefined parameter writes its integer", 1, [](Parameter_c*) {}, Join({Header(16), Word(0)}), 0},
};

TEST(ParaSetChunkTest, ByteExactBlocks) {
  for (const BlockCase& c : kBlocks) {
    ParaSet_c ps(kProg, 1, c.count);
    c.define(ps.GetSet(0));
    const Bytes written = Write(ps, 0);
    EXPECT_EQ(written, c.expected) << c.what;
    // Every block is compared byte for byte, then read into a fresh set and written again.
    EXPECT_EQ(ps.GetChunkSize(0), static_cast<int32_t>(c.expected.size()) + c.sizeSurplus) << c.what;

    // Reading the block back into a fresh set gives the same block again.
    ParaSet_c back(kProg, 1, c.count);
    c.define(back.GetSet(0));
    // Moving the first value off its default proves that the read wrote it, rather than the
    // default matching by chance.
    back.GetSet(0)[0].AddInt(1);
    // ReadChunk returns the length it was given when the whole block is consumed.
    EXPECT_EQ(back.ReadChunk(written.data(), static_cast<int32_t>(written.size()), 0),
              static_cast<int32_t>(written.size()));
    EXPECT_EQ(Write(back, 0), c.expected) << c.what;
  }
}

TEST(ParaSetChunkTest, CurrentSetWord) {
  ParaSet_c ps(kProg, 4, 1);
  ps.GetSet(0)[0].DefineNumeric("n", "", 0.0f, 0, 10, 0, 5, 0);
  ps.CopyFirstSetToAll();
  // The header records the group's current set, not the set being written. Set 0 is the current
  // set until one is chosen.
  EXPECT_EQ(Write(ps, 2), Join({Header(16, 0), Word(5)}));
  ps.SetCurrentSet(3);
  EXPECT_EQ(Write(ps, 2), Join({Header(16, 3), Word(5)}));
  // A negative current set is clamped to 0.
  ps.SetCurrentSet(-7);
  EXPECT_EQ(Write(ps, 2), Join({Header(16, 0), Word(5)}));
}

TEST(ParaSetChunkTest, SetNumbersAreClamped) {
  ParaSet_c ps(kProg, 3, 1);
  ps.GetSet(0)[0].DefineNumeric("n", "", 0.0f, 0, 100, 0, 5, 0);
  ps.CopyFirstSetToAll();
  ps.SetInt(2, 0, 77);
  // Set numbers out of range are clamped: 9 writes set 2 and -4 reads into set 0.
  EXPECT_EQ(Write(ps, 9), Join({Header(16), Word(77)}));
  const Bytes block = Join({Header(16), Word(33)});
  ps.ReadChunk(block.data(), 16, -4);
  EXPECT_EQ(ps.GetInt(0, 0), 33);
}

TEST(ParaSetChunkTest, WritingRefusesABufferThatIsTooSmall) {
  ParaSet_c ps(kProg, 1, 2);
  ps.GetSet(0)[0].DefineNumeric("n", "", 0.0f, 0, 10, 0, 5, 0);
  ps.GetSet(0)[1].DefineText("t", false, false, "abcdef");
  // 28 = 12-byte header + 4 for the numeric + (4 + 8), since "abcdef" with its terminator pads to
  // 8.
  ASSERT_EQ(ps.GetChunkSize(0), 28);
  Bytes buf(64, 0xEE);
  // A buffer one byte short, a negative size or a null buffer gives 0 and leaves the buffer
  // untouched.
  EXPECT_EQ(ps.WriteChunk(buf.data(), 27, 0), 0);
  EXPECT_EQ(buf, Bytes(64, 0xEE));
  EXPECT_EQ(ps.WriteChunk(buf.data(), -1, 0), 0);
  EXPECT_EQ(ps.WriteChunk(nullptr, 64, 0), 0);
  EXPECT_EQ(ps.WriteChunk(buf.data(), 28, 0), 28);
  // An exact-size write stops at byte 28 and does not touch the byte after it.
  EXPECT_EQ(buf[28], 0xEE);
}

// A module of every storable kind, for round trips and damaged blocks.
constexpr int32_t kMixedCount = 7;
// Defines seven parameters of different kinds in set 0 and copies them to every set. Record
// offsets in the fixture depend on this order.
void DefineMixed(ParaSet_c& ps) {
  static const char* const aliases[] = {"saw sqr tri ", nullptr};
  Parameter_c* p = ps.GetSet(0);
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[1].DefineList("Wave", "", 0, 2, 4, 0, "Saw Sqr Tri ", aliases);
  p[2].DefineText("Sample", true, true, "init.wav");
  p[3].DefineFloatArray("Table", 3);
  p[3].ResetToDefault();
  p[4].DefineDecibel("Level", -60, 6, 0, true);
  p[5].DefineOffOn("On", 0);
  p[6].DefineNumeric("Depth", "", 0.0f, -50, 50, 0, 0, 0);
  ps.CopyFirstSetToAll();
}

void FillMixed(ParaSet_c& ps, int32_t set) {
  ps.SetInt(set, 0, 300);
  ps.SetInt(set, 1, 2);
  ps.SetText(set, 2, "C:\\Samples\\kick.wav");
  Parameter_c* p = ps.GetSet(set);
  p[3].SetArrayValue(0, 0.5f);
  p[3].SetArrayValue(1, -1.25f);
  // A tiny value checks that float bits pass through the block unchanged.
  p[3].SetArrayValue(2, 1e-20f);
  ps.SetInt(set, 4, -301);
  ps.SetBool(set, 5, true);
  ps.SetInt(set, 6, -17);
}

class ParaSetChunkReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineMixed(ps);
    FillMixed(ps, 0);
    block = Write(ps, 0);
    // Block size: header 12, version 4, list 4 + 8, text 4 + 20 (19 characters plus terminator),
    // array 4 + 12, then three one-word records, for 84 in all. The kList, kText, kArray and
    // kDecibel offsets follow from these sizes.
    ASSERT_EQ(block.size(), 12u + 4 + (4 + 8) + (4 + 20) + (4 + 12) + 4 + 4 + 4);
    // Set 1 holds marker values that show which parameters a read touched.
    ps.SetInt(1, 0, 9900);
    ps.SetInt(1, 1, 1);
    ps.SetText(1, 2, "marker");
    ps.GetSet(1)[3].SetArrayValue(0, 9.0f);
    ps.SetInt(1, 4, 30);
    ps.SetBool(1, 5, true);
    ps.SetInt(1, 6, 44);
    marker = Write(ps, 1);
  }
  Bytes Set1() { return Write(ps, 1); }
  // Every read in these tests goes into set 1, leaving set 0 as the source of `block`.
  int32_t Read(const Bytes& b) { return ps.ReadChunk(b.data(), static_cast<int32_t>(b.size()), 1); }
  // Offsets of the records in `block`.
  static constexpr size_t kList = 16, kText = 28, kArray = 52, kDecibel = 68;

  ParaSet_c ps{kProg, 2, kMixedCount};
  Bytes block;
  Bytes marker;
};

TEST_F(ParaSetChunkReadTest, RoundTrip) {
  EXPECT_EQ(Read(block), static_cast<int32_t>(block.size()));
  EXPECT_EQ(Set1(), block);
  char out[32];
  ps.GetDisplay(1, 2, out, sizeof out);
  EXPECT_STREQ(out, "kick");
  EXPECT_EQ(ps.GetSet(1)[3].GetArrayValue(2), 1e-20f);
}

// Reading from offset 1 and writing to offset 3 check that no word access relies on 4-byte
// alignment.
TEST_F(ParaSetChunkReadTest, UnalignedBuffers) {
  std::vector<uint8_t> buf(block.size() + 3);
  std::memcpy(buf.data() + 1, block.data(), block.size());
  ps.ReadChunk(buf.data() + 1, static_cast<int32_t>(block.size()), 1);
  EXPECT_EQ(Set1(), block);
  std::vector<uint8_t> out(block.size() + 3);
  EXPECT_EQ(ps.WriteChunk(out.data() + 3, static_cast<int32_t>(block.size()), 1), static_cast<int32_t>(block.size()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + 3));
}

// Changing the magic, size and current-set words changes nothing. The read goes by the parameter
// definitions alone.
TEST_F(ParaSetChunkReadTest, HeaderWordsAreNotUsed) {
  Bytes b = block;
  b[0] = 'X';
  b[4] = 0xFF;  // size word
  b[8] = 0x7F;  // current set word
  Read(b);
  EXPECT_EQ(Set1(), block);
}

// A block cut before the decibel record updates parameters 0–3 only. Parameters 4–6 keep their
// markers rather than being reset.
TEST_F(ParaSetChunkReadTest, ShortBlockLeavesTheRestAlone) {
  // A block of an older layout with only the first four parameters.
  Bytes b(block.begin(), block.begin() + kDecibel);
  Read(b);
  EXPECT_EQ(ps.GetInt(1, 1), 2);
  EXPECT_EQ(ps.GetSet(1)[3].GetArrayValue(0), 0.5f);
  EXPECT_EQ(ps.GetInt(1, 4), 30);  // not reset to its default
  EXPECT_TRUE(ps.GetBool(1, 5));
  EXPECT_EQ(ps.GetInt(1, 6), 44);
}

// 18 bytes hold the version and half the list count word. The version is read; the list keeps its
// marker 1.
TEST_F(ParaSetChunkReadTest, PartialWordsAndTinyCountsReadNothingMore) {
  Bytes b(block.begin(), block.begin() + 18);  // version and half a list record
  EXPECT_EQ(Read(b), 18);
  EXPECT_EQ(ps.GetInt(1, 0), 300);
  EXPECT_EQ(ps.GetInt(1, 1), 1);
  // Lengths below the 12-byte header plus one word, and negative lengths, change nothing but are
  // still returned as consumed.
  for (int32_t n : {0, 4, 11, -12}) {
    EXPECT_EQ(ps.ReadChunk(block.data(), n, 1), n);
    EXPECT_EQ(ps.GetInt(1, 0), 300);
  }
  // A null block is also reported as fully consumed, with nothing read.
  EXPECT_EQ(ps.ReadChunk(nullptr, 64, 1), 64);
}

// A locked group reports the full block as consumed but writes nothing into any set.
TEST_F(ParaSetChunkReadTest, LockedGroupIsNotRead) {
  ps.SetLocked(true);
  EXPECT_EQ(Read(block), static_cast<int32_t>(block.size()));
  EXPECT_EQ(Set1(), marker);
}

// A version of 100000 is clamped to 9900, and the alias "tri " matches entry 2.
TEST_F(ParaSetChunkReadTest, ValuesAreClampedAndListsMatchedByText) {
  Bytes b = block;
  std::memcpy(b.data() + 12, Word(100000).data(), 4);
  std::memcpy(b.data() + kList + 4, "tri ", 4);  // alias spelling
  Read(b);
  EXPECT_EQ(ps.GetInt(1, 0), 9900);
  EXPECT_EQ(ps.GetInt(1, 1), 2);

  std::memcpy(b.data() + kList + 4, "Nois", 4);  // gone from the list: value stays at the default
  // A list text found nowhere sets the list's default, 0, even with alias lists present. SetText
  // in that case would leave the value unchanged.
  Read(b);
  EXPECT_EQ(ps.GetInt(1, 1), 0);
}

TEST(ParaSetChunkListTest, UnknownListTextGivesTheDefault) {
  ParaSet_c ps(kProg, 1, 1);
  ps.GetSet(0)[0].DefineList("T", "", 0, 2, 2, 1, "A B C ", nullptr);
  ps.SetInt(0, 0, 2);
  const Bytes b = Join({Header(20), Word(4), Text("Z ", 4)});
  ps.ReadChunk(b.data(), 20, 0);
  // The unknown text gives the default 1, not the value 2 held before the read.
  EXPECT_EQ(ps.GetInt(0, 0), 1);
}

struct DamageCase {
  const char* what;
  size_t offset;
  Bytes bytes;
  // Parameters from keptFrom on must keep their marker values.
  int32_t keptFrom;  // first parameter that keeps its marker value
};

// A damaged record stops the read at that record. Earlier parameters are read, later ones keep
// their markers, and the full length is still returned.
TEST_F(ParaSetChunkReadTest, DamagedRecordsEndTheData) {
  const DamageCase cases[] = {
      {"list count negative", kList, Word(0xFFFFFFF8u), 1},
      {"list count beyond the end", kList, Word(1000), 1},
      {"list count one word beyond the end", kList, Word(static_cast<uint32_t>(block.size() - kList - 4 + 4)), 1},
      {"list text without terminator", kList, Join({Word(4), Text("Sqr ", 4)}), 1},
      {"text count huge", kText, Word(0x7FFFFFFFu), 2},
      {"text without terminator within its size", kText, Join({Word(4), Text("abcd", 4)}), 2},
      {"array count negative", kArray, Word(0x80000000u), 3},
      {"array count beyond the end", kArray, Word(100), 3},
  };
  for (const DamageCase& c : cases) {
    // Restores the markers in set 1 before each case, since the previous case changed some of
    // them.
    Read(marker);
    Bytes b = block;
    std::memcpy(b.data() + c.offset, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(Read(b), static_cast<int32_t>(b.size())) << c.what;
    Parameter_c* p1 = ps.GetSet(1);
    EXPECT_EQ(p1[0].GetInt(), 300) << c.what;  // read before the damage
    for (int32_t i = c.keptFrom; i < kMixedCount; ++i) {
      // The expected values come from a fresh group that read `marker` into set 0, so they match
      // what the markers turn into after a read.
      ParaSet_c fresh(kProg, 2, kMixedCount);
      DefineMixed(fresh);
      fresh.ReadChunk(marker.data(), static_cast<int32_t>(marker.size()), 0);
      EXPECT_EQ(p1[i].GetInt(), fresh.GetSet(0)[i].GetInt()) << c.what << " param " << i;
    }
    std::string text;
    ps.GetTextString(1, 2, text);
    if (c.keptFrom <= 2) {
      EXPECT_EQ(text, "marker") << c.what;
    }
    if (c.keptFrom <= 3) {
      EXPECT_EQ(p1[3].GetArrayValue(0), 9.0f) << c.what;
    }
  }
}

// IsParaSetBlockSound checks record structure against the definitions without storing anything. A
// block cut at a record boundary, or one with extra trailing words, still passes.
TEST_F(ParaSetChunkReadTest, DamagedRecordsMakeTheBlockUnsound) {
  EXPECT_TRUE(IsParaSetBlockSound(ps, block.data(), static_cast<int32_t>(block.size())));
  // Older (shorter) and newer (longer) layouts are sound.
  EXPECT_TRUE(IsParaSetBlockSound(ps, block.data(), static_cast<int32_t>(kDecibel)));
  const Bytes longer = Join({block, Word(7), Word(8)});
  EXPECT_TRUE(IsParaSetBlockSound(ps, longer.data(), static_cast<int32_t>(longer.size())));
  const DamageCase cases[] = {
      {"list count negative", kList, Word(0xFFFFFFFCu), 1},
      {"list count least", kList, Word(0x80000000u), 1},
      {"list count past the block", kList, Word(0x7FFFFFFCu), 1},
      {"list count one word past the block", kList, Word(static_cast<uint32_t>(block.size() - kList)), 1},
      {"list text without terminator", kList, Join({Word(4), Text("Sqr ", 4)}), 1},
      {"text without terminator", kText, Join({Word(4), Text("abcd", 4)}), 2},
      {"array count past the block", kArray, Word(0x40000000u), 3},
      {"array count negative", kArray, Word(0xFFFFFFFFu), 3},
  };
  for (const DamageCase& c : cases) {
    Bytes b = block;
    std::memcpy(b.data() + c.offset, c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(IsParaSetBlockSound(ps, b.data(), static_cast<int32_t>(b.size()))) << c.what;
  }
}

TEST_F(ParaSetChunkReadTest, RecordsOfCountZeroKeepTheDefaultAndTheRestIsRead) {
  // The layout allows a text or array record without content: its count
  // word alone, the parameter at its default.
  const Bytes b = Join({Header(0), Word(300), Word(0), Word(0), Word(0), Word(static_cast<uint32_t>(-301)), Word(1),
                        Word(static_cast<uint32_t>(-17))});
  // A count of 0 is a complete record: just the count word, with the parameter reset to its
  // default.
  ASSERT_TRUE(IsParaSetBlockSound(ps, b.data(), static_cast<int32_t>(b.size())));
  // Loads the markers first so the defaults from the zero counts can be seen replacing them.
  Read(marker);
  EXPECT_EQ(Read(b), static_cast<int32_t>(b.size()));
  EXPECT_EQ(ps.GetInt(1, 0), 300);
  EXPECT_EQ(ps.GetInt(1, 1), 0);
  std::string text;
  ps.GetTextString(1, 2, text);
  EXPECT_EQ(text, "init.wav");
  // The zero-count array record reset element 0 from the marker 9.0 to its default 0.
  EXPECT_EQ(ps.GetSet(1)[3].GetArrayValue(0), 0.0f);
  EXPECT_EQ(ps.GetInt(1, 4), -301);
  EXPECT_TRUE(ps.GetBool(1, 5));
  EXPECT_EQ(ps.GetInt(1, 6), -17);
}

TEST_F(ParaSetChunkReadTest, OddTextSizesStayInsideTheBlock) {
  // n = 5 claims five bytes; the reader advances by whole words only.
  Bytes b = Join({Header(0), Word(300), Word(5), Text("Tri", 4), Word(0)});
  EXPECT_EQ(Read(b), static_cast<int32_t>(b.size()));
  // The list record claims 5 bytes. Its text "Tri" still matches entry 2, and the read stays
  // within the block.
  EXPECT_EQ(ps.GetInt(1, 1), 2);
}

TEST(ParaSetChunkArrayTest, LongerArrayRecordLandsOnTheLastElement) {
  ParaSet_c ps(kProg, 1, 1);
  ps.GetSet(0)[0].DefineFloatArray("F", 2);
  const Bytes b = Join({Header(28), Word(4), Word(std::bit_cast<uint32_t>(1.0f)), Word(std::bit_cast<uint32_t>(2.0f)),
                        Word(std::bit_cast<uint32_t>(3.0f)), Word(std::bit_cast<uint32_t>(4.0f))});
  ps.ReadChunk(b.data(), 32, 0);
  EXPECT_EQ(ps.GetSet(0)[0].GetArrayValue(0), 1.0f);
  EXPECT_EQ(ps.GetSet(0)[0].GetArrayValue(1), 4.0f);
}

TEST(ParaSetChunkTransientTest, TransientConsumesNoWordButIsReset) {
  ParaSet_c ps(kProg, 1, 3);
  Parameter_c* p = ps.GetSet(0);
  p[0].DefineNumeric("a", "", 0.0f, 0, 100, 0, 1, 0);
  p[1].DefineNumeric("t", "", 0.0f, 0, 100, 0, 2, 0);
  const_cast<ParamDescriptor*>(p[1].GetDescriptor())->type = ParamType::Transient;
  p[2].DefineNumeric("b", "", 0.0f, 0, 100, 0, 3, 0);
  p[1].SetInt(50);
  // The two value words go to parameters 0 and 2, since the transient reads no word from the
  // block.
  const Bytes b = Join({Header(20), Word(10), Word(30)});
  ps.ReadChunk(b.data(), 20, 0);
  EXPECT_EQ(p[0].GetInt(), 10);
  // The read resets the transient to its default, 2, even though it read no word for it.
  EXPECT_EQ(p[1].GetInt(), 2);
  EXPECT_EQ(p[2].GetInt(), 30);
}

}  // namespace
