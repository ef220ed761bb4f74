// ParaSet_c: construction, definition protocol, set copies, resets and
// checked access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/ParaSet.h"

namespace {

// Type id shared by every group built in this file; it is only compared back through GetTypeId.
constexpr int32_t kId = ParaSet_c::MakeTypeId("TEST");

// Version, a level, a name and a small table: the shape of a typical module.
void DefineModule(ParaSet_c& ps) {
  // Definitions go into set 0 only; until CopyFirstSetToAll runs, the other sets have no
  // descriptors. A failed ASSERT here leaves only this helper, so the caller continues.
  Parameter_c* p = ps.GetSet(0);
  ASSERT_NE(p, nullptr);
  // Version's stored 200 is displayed as "2.00" in TextStringAndDisplay.
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  // Level defaults to 50. The reset cases write 7 and then look for 50 again to tell which sets
  // were reset.
  p[1].DefineNumeric("Level", "%", 0.0f, 0, 100, 0, 50, 0);
  p[2].DefineText("Name", false, false, "Init");
  p[3].DefineFloatArray("Table", 3);
  // The three-element table is brought to its default before the copy, so every set's elements
  // read back as 0.0f.
  p[3].ResetToDefault();
  // This must come last: it spreads set 0's definitions and values to sets 1 to 3.
  ps.CopyFirstSetToAll();
}

TEST(ParaSetTest, ConstructionBindsSetZeroOnly) {
  // Four sets of three parameters, laid out one after another in one array.
  ParaSet_c ps(kId, 4, 3);
  EXPECT_TRUE(ps.IsValid());
  EXPECT_FALSE(ps.IsDefined());
  EXPECT_EQ(ps.GetTypeId(), kId);
  // No note has chosen a set yet, so the current set is -1.
  EXPECT_EQ(ps.GetCurrentSet(), -1);
  ASSERT_NE(ps.GetSet(0), nullptr);
  EXPECT_NE(ps.GetSet(0)[2].GetDescriptor(), nullptr);
  EXPECT_EQ(ps.GetSet(1)[0].GetDescriptor(), nullptr);
  // Set s starts s x count parameters in: set 3 starts 3 x 3 = 9 after set 0.
  EXPECT_EQ(ps.GetSet(3), ps.GetSet(0) + 9);
  EXPECT_EQ(ps.GetSet(4), nullptr);
  EXPECT_EQ(ps.GetSet(-1), nullptr);
}

// Each shape has zero or negative sets or count. Every call on such a group is ignored and answers
// 0, false or null.
TEST(ParaSetTest, EmptyGroupsAreInvalidAndInert) {
  for (auto [sets, count] : {std::pair{4, 0}, std::pair{0, 4}, std::pair{-2, 4}, std::pair{3, -1}}) {
    ParaSet_c ps(kId, sets, count);
    EXPECT_FALSE(ps.IsValid());
    EXPECT_EQ(ps.GetSet(0), nullptr);
    ps.SetInt(0, 0, 5);
    ps.ResetAll();
    ps.CopyFirstSetToAll();
    // SetInt above was dropped, so the read is the neutral 0.
    EXPECT_EQ(ps.GetInt(0, 0), 0);
    EXPECT_EQ(ps.GetChunkSize(0), 0);
    uint8_t buf[64];
    // Nothing is written or read: both report 0 bytes.
    EXPECT_EQ(ps.WriteChunk(buf, sizeof buf, 0), 0);
    EXPECT_EQ(ps.ReadChunk(buf, sizeof buf, 0), 0);
    EXPECT_FALSE(ps.IsSetValid(0));
  }
}

TEST(ParaSetTest, TypeIdHasFirstLetterOnTop) {
  // The first character of the four lands in the most significant byte.
  EXPECT_EQ(ParaSet_c::MakeTypeId("PROG"), 0x50524F47);
}

// After the copy, every set holds the defaults and points at set 0's descriptor rather than a copy
// of it.
TEST(ParaSetTest, CopyFirstSetToAllSpreadsDefinitions) {
  ParaSet_c ps(kId, 3, 4);
  DefineModule(ps);
  EXPECT_TRUE(ps.IsDefined());
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(ps.GetInt(s, 1), 50) << s;
    EXPECT_EQ(ps.GetSet(s)[1].GetDescriptor(), ps.GetSet(0)[1].GetDescriptor());
    char text[16];
    ps.GetText(s, 2, text, sizeof text);
    EXPECT_STREQ(text, "Init");
  }
}

// Texts and arrays are allocated per set. Writing set 1's text or set 2's array leaves the other
// sets as they were.
TEST(ParaSetTest, SetsOwnTheirTextsAndArrays) {
  ParaSet_c ps(kId, 3, 4);
  DefineModule(ps);
  ps.SetText(1, 2, "Bass");
  ps.GetSet(2)[3].SetArrayValue(1, 5.0f);
  EXPECT_NE(ps.GetSet(0)[2].GetData(), ps.GetSet(1)[2].GetData());
  EXPECT_NE(ps.GetSet(0)[3].GetData(), ps.GetSet(2)[3].GetData());
  char text[16];
  ps.GetText(0, 2, text, sizeof text);
  EXPECT_STREQ(text, "Init");
  ps.GetText(2, 2, text, sizeof text);
  EXPECT_STREQ(text, "Init");
  EXPECT_EQ(ps.GetSet(0)[3].GetArrayValue(1), 0.0f);
  EXPECT_EQ(ps.GetSet(1)[3].GetArrayValue(1), 0.0f);
  // Copying again replaces what the other sets had (no leak, no double free).
  ps.CopyFirstSetToAll();
  ps.GetText(1, 2, text, sizeof text);
  EXPECT_STREQ(text, "Init");
}

TEST(ParaSetTest, OverrideBeforeCopyGivesEachSetItsOwnDescriptor) {
  ParaSet_c ps(kId, 3, 2);
  Parameter_c* p = ps.GetSet(0);
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[1].DefineNumeric("n", "", 0.0f, 0, 100, 0, 10, 0);
  // An override made on set 0 before the copy travels with the copy. Each set then needs its own
  // descriptor, and they are no longer shared.
  ps.SetMaxOverride(0, 1, 20);
  ps.CopyFirstSetToAll();
  EXPECT_NE(ps.GetSet(1)[1].GetDescriptor(), ps.GetSet(0)[1].GetDescriptor());
  ps.SetInt(2, 1, 90);
  // 90 exceeds the inherited maximum of 20, so it is clamped to 20.
  EXPECT_EQ(ps.GetInt(2, 1), 20);
}

TEST(ParaSetTest, OverrideChangesOneSetOnly) {
  ParaSet_c ps(kId, 2, 1);
  // Four two-character entries for values 0 to 3: 0 displays "A ", 2 displays "C ".
  ps.GetSet(0)[0].DefineList("T", "", 0, 3, 2, 0, "A B C D ", nullptr);
  ps.CopyFirstSetToAll();
  // Only set 1 gets the minimum of 2, so writing 0 there is raised to 2, while set 0 keeps 0.
  ps.SetMinOverride(1, 0, 2);
  ps.SetInt(0, 0, 0);
  ps.SetInt(1, 0, 0);
  EXPECT_EQ(ps.GetInt(0, 0), 0);
  EXPECT_EQ(ps.GetInt(1, 0), 2);
  char out[8];
  ps.GetDisplay(0, 0, out, sizeof out);
  EXPECT_STREQ(out, "A ");
  ps.GetDisplay(1, 0, out, sizeof out);
  EXPECT_STREQ(out, "C ");
}

// The last bound is exclusive and both bounds are clamped to sets 0..7. An empty or reversed range
// still resets one set, the one just below last (at least set 0). For example, {3, 2} resets set 1
// and {0, 0} resets set 0.
TEST(ParaSetTest, ResetSetsClampsTheRange) {
  ParaSet_c ps(kId, 8, 4);
  DefineModule(ps);
  auto fill = [&] {
    for (int32_t s = 0; s < 8; ++s) ps.SetInt(s, 1, 7);
  };
  auto resetOnes = [&] {
    std::string r;
    // '1' marks a set whose Level is back at its default 50.
    for (int32_t s = 0; s < 8; ++s) r += ps.GetInt(s, 1) == 50 ? '1' : '0';
    return r;
  };
  struct Case {
    int32_t first, last;
    const char* reset;
  } cases[] = {
      {3, 2, "01000000"},
      {0, 8, "11111111"},
      {2, 4, "00110000"},
      {-5, 1, "10000000"},
      {6, 100, "00000011"},
      {0, 0, "10000000"},
      {INT32_MIN, INT32_MIN, "10000000"},
  };
  for (const Case& c : cases) {
    fill();
    ps.ResetSets(c.first, c.last);
    EXPECT_EQ(resetOnes(), c.reset) << c.first << "," << c.last;
  }
  fill();
  ps.ResetSet(5);
  EXPECT_EQ(resetOnes(), "00000100");
  fill();
  ps.ResetAll();
  EXPECT_EQ(resetOnes(), "11111111");
}

// While locked, ResetAll leaves the values; once unlocked, it resets them.
TEST(ParaSetTest, LockedGroupIsNotReset) {
  ParaSet_c ps(kId, 2, 4);
  DefineModule(ps);
  ps.SetInt(1, 1, 7);
  ps.SetLocked(true);
  EXPECT_TRUE(ps.IsLocked());
  ps.ResetAll();
  EXPECT_EQ(ps.GetInt(1, 1), 7);
  ps.SetLocked(false);
  ps.ResetAll();
  EXPECT_EQ(ps.GetInt(1, 1), 50);
}

TEST(ParaSetTest, IndicesAreClampedOrChecked) {
  ParaSet_c ps(kId, 2, 4);
  DefineModule(ps);
  // Writes clamp the index into range: -3 becomes 0 and 99 becomes 3.
  ps.SetInt(1, -3, 500);  // index 0
  EXPECT_EQ(ps.GetInt(1, 0), 500);
  ps.SetNormalised(1, 99, 0.5f);  // last index: a float array, untouched by ints
  ps.SetInt(1, 1, 30);
  EXPECT_FLOAT_EQ(ps.GetReal(1, 1), 30.0f);
  // 30 in Level's 0 to 100 range reads 0.3 normalised.
  EXPECT_FLOAT_EQ(ps.GetNormalised(1, 1), 0.3f);

  // Checked reads: out-of-range sets and indices give 0 / false.
  EXPECT_EQ(ps.GetInt(1, 4), 0);
  EXPECT_EQ(ps.GetInt(1, -1), 0);
  EXPECT_EQ(ps.GetInt(2, 1), 0);
  EXPECT_EQ(ps.GetInt(-1, 1), 0);
  EXPECT_FALSE(ps.GetBool(1, 4));
  EXPECT_FALSE(ps.GetBool(5, 1));
  // Any nonzero value, here 30, reads as true.
  EXPECT_TRUE(ps.GetBool(1, 1));
  EXPECT_EQ(ps.GetParameter(1, 4), nullptr);
  EXPECT_EQ(ps.GetParameter(2, 0), nullptr);
  EXPECT_EQ(ps.GetParameter(1, 3), ps.GetSet(1) + 3);

  EXPECT_TRUE(ps.IsSetValid(0));
  EXPECT_TRUE(ps.IsSetValid(1));
  EXPECT_FALSE(ps.IsSetValid(2));
  EXPECT_FALSE(ps.IsSetValid(-1));
  EXPECT_FALSE(ps.IsSetValid(65536));

  // Missing sets give neutral answers.
  EXPECT_EQ(ps.GetReal(9, 1), 0.0f);
  EXPECT_EQ(ps.GetGain(9, 1), 0.0f);
  EXPECT_EQ(ps.GetDefaultNormalised(9, 1), 0.0f);
  EXPECT_EQ(ps.FindListValue(9, 1, "x"), 0);
  // A missing set leaves the caller's buffer untouched, and a null buffer is accepted.
  char out[8] = "canary";
  ps.GetText(9, 2, out, sizeof out);
  EXPECT_STREQ(out, "canary");
  ps.GetText(1, 2, nullptr, 8);
}

TEST(ParaSetTest, LabelsAreAtMost23Characters) {
  ParaSet_c ps(kId, 1, 1);
  // Both name and unit are longer than the 23-character limit.
  ps.GetSet(0)[0].DefineNumeric("A rather long parameter name", "unit-with-a-long-label-x", 0.0f, 0, 1, 0, 0, 0);
  char out[64];
  ps.GetName(0, 0, out, sizeof out);
  EXPECT_EQ(std::string(out), "A rather long parameter");
  ps.GetUnit(0, 0, out, sizeof out);
  EXPECT_EQ(std::strlen(out), 23u);
  // A 5-byte buffer receives 4 characters plus the terminator.
  ps.GetName(0, 0, out, 5);
  EXPECT_STREQ(out, "A ra");
}

TEST(ParaSetTest, StepIsTakenFromSetZero) {
  ParaSet_c ps(kId, 2, 4);
  DefineModule(ps);
  // One hundredth of Level's 0 to 100 range, widened by 1.001. The second argument's sign gives
  // the step's sign.
  EXPECT_FLOAT_EQ(ps.GetStep(1, 1), 0.01f * 1.001f);
  EXPECT_FLOAT_EQ(ps.GetStep(1, -1), -0.01f * 1.001f);
}

TEST(ParaSetTest, TextStringAndDisplay) {
  ParaSet_c ps(kId, 1, 4);
  DefineModule(ps);
  std::string s;
  ps.GetTextString(0, 2, s);
  EXPECT_EQ(s, "Init");
  char out[16];
  ps.GetDisplay(0, 0, out, sizeof out);
  // Version's stored 200 with two decimals.
  EXPECT_STREQ(out, "2.00");
  ps.SetBool(0, 1, false);
  EXPECT_FALSE(ps.GetBool(0, 1));
}

}  // namespace
