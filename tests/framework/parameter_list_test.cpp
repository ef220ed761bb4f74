// List matching by entry text: entry boundaries, defaults, alias tables and
// entries that move with a raised minimum.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/Parameter.h"

namespace {

class ParameterListTest : public ::testing::Test {
 protected:
  void SetUp() override { p.SetDescriptor(&d); }
  void DefineFilter() { p.DefineList("Type", "", -1, 2, 4, 1, "LP12LP24 BP  HP ", nullptr); }
  std::string Entry() const {
    char out[8];
    p.GetEntryTextOfValue(out, sizeof out);
    return out;
  }
  ParamDescriptor d;
  Parameter_c p;
};

TEST_F(ParameterListTest, DefinitionIsRefusedForBadWidthOrEntries) {
  p.DefineList("Type", "", 0, 1, 32, 0, "AB", nullptr);
  EXPECT_EQ(p.GetType(), ParamType::Undefined);
  p.DefineList("Type", "", 0, 1, 0, 0, "AB", nullptr);
  EXPECT_EQ(p.GetType(), ParamType::Undefined);
  p.DefineList("Type", "", 0, 1, -4, 0, "AB", nullptr);
  EXPECT_EQ(p.GetType(), ParamType::Undefined);
  p.DefineList("Type", "", 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(p.GetType(), ParamType::Undefined);
  p.SetText("A");  // still undefined: ignored
  EXPECT_EQ(p.GetInt(), 0);
  p.DefineList("Type", "", 0, 1, 31, 5, "AB", nullptr);
  EXPECT_EQ(p.GetType(), ParamType::List);
  EXPECT_EQ(p.GetInt(), 1);
}

TEST_F(ParameterListTest, SelectsEntryByText) {
  DefineFilter();
  EXPECT_EQ(p.GetInt(), 1);
  p.SetText("LP24");
  EXPECT_EQ(p.GetInt(), 0);
  EXPECT_EQ(Entry(), "LP24");
  p.SetText(" BP ");
  EXPECT_EQ(p.GetInt(), 1);
  p.SetText(" HP");
  EXPECT_EQ(p.GetInt(), 2);  // a prefix of an entry matches
  p.SetText("LP12");
  EXPECT_EQ(p.GetInt(), -1);
}

TEST_F(ParameterListTest, OffBoundaryTextFallsBackToDefault) {
  DefineFilter();
  p.SetInt(-1);
  p.SetText("P12");  // only inside an entry
  EXPECT_EQ(p.GetInt(), 1);
  p.SetInt(-1);
  p.SetText("24 B");  // across entries
  EXPECT_EQ(p.GetInt(), 1);
  p.SetInt(-1);
  p.SetText("Notch");
  EXPECT_EQ(p.GetInt(), 1);
}

TEST_F(ParameterListTest, FirstEntryBoundaryWins) {
  // "AA" first occurs at offset 3 (inside "BA" + "AA"), then at entry 2.
  p.DefineList("T", "", 0, 2, 2, 0, "ABBAAA", nullptr);
  p.SetText("AA");
  EXPECT_EQ(p.GetInt(), 2);
  EXPECT_EQ(p.FindListValue("AA"), 2);
  p.SetText("BA");
  EXPECT_EQ(p.GetInt(), 1);
}

// A later entry boundary is only looked for when the text matches nowhere by
// its first occurrence: an alias that matched that way keeps its value.
struct MatchOrderCase {
  const char* what;
  const char* entries;
  const char* alias1;
  const char* alias2;
  const char* text;
  int32_t expected;  // the value starts at 1, the default
};

TEST_F(ParameterListTest, FirstOccurrenceMatchesWinOverLaterBoundaries) {
  const MatchOrderCase cases[] = {
      {"alias by first occurrence beats a later entry boundary", "ABBAAA", "AAxxyy", nullptr, "AA", 0},
      {"first alias by first occurrence beats a later one", "CCDDEE", "ABBAAA", "AAxxyy", "AA", 0},
      {"a later boundary in the entries when nothing else matches", "ABBAAA", "xxyyzz", nullptr, "AA", 2},
      {"a later boundary in an alias when nothing else matches", "CCDDEE", "xxyyzz", "ABBAAA", "AA", 2},
      {"no match anywhere leaves the value", "CCDDEE", "xxyyzz", "ABBAAA", "QQ", 1},
  };
  for (const MatchOrderCase& c : cases) {
    const char* const aliases[] = {c.alias1, c.alias2, nullptr};
    ParamDescriptor e;
    Parameter_c q;
    q.SetDescriptor(&e);
    q.DefineList("T", "", 0, 2, 2, 1, c.entries, aliases);
    q.SetText(c.text);
    EXPECT_EQ(q.GetInt(), c.expected) << c.what;
  }
}

TEST_F(ParameterListTest, FindListValueChangesNothing) {
  DefineFilter();
  p.SetInt(2);
  EXPECT_EQ(p.FindListValue("LP24"), 0);
  EXPECT_EQ(p.FindListValue("Notch"), 0);
  EXPECT_EQ(p.FindListValue(" BP "), 1);
  EXPECT_EQ(p.FindListValue(nullptr), 0);
  EXPECT_EQ(p.GetInt(), 2);
}

TEST_F(ParameterListTest, AliasListsGiveOlderSpellings) {
  static const char* const aliases[] = {"SAWSQRTRI", "sawsqrtri", nullptr};
  p.DefineList("Wave", "", 0, 2, 3, 0, "SawSqrTri", aliases);
  p.SetText("TRI");
  EXPECT_EQ(p.GetInt(), 2);
  p.SetText("sqr");
  EXPECT_EQ(p.GetInt(), 1);
  p.SetText("Tri");
  EXPECT_EQ(p.GetInt(), 2);
  // With alias lists a text that matches nothing leaves the value.
  p.SetText("Noise");
  EXPECT_EQ(p.GetInt(), 2);
  p.SetText("AWS");  // off the boundary in the aliases too
  EXPECT_EQ(p.GetInt(), 2);
  EXPECT_EQ(p.FindListValue("TRI"), 0);  // entries only
}

TEST_F(ParameterListTest, RaisedMinimumKeepsEntryTextsAndAliases) {
  static const char* const aliases[] = {"a b c d ", nullptr};
  p.DefineList("T", "", 0, 3, 2, 0, "A B C D ", aliases);
  p.SetInt(3);
  p.SetMinOverride(2);
  EXPECT_EQ(p.GetMin(), 2);
  EXPECT_EQ(p.GetInt(), 3);
  EXPECT_EQ(Entry(), "D ");
  p.SetInt(2);
  EXPECT_EQ(Entry(), "C ");
  char out[8];
  p.GetDisplay(out, sizeof out);
  EXPECT_STREQ(out, "C ");

  p.SetText("D ");
  EXPECT_EQ(p.GetInt(), 3);
  p.SetText("c ");  // alias of value 2, not of value 4
  EXPECT_EQ(p.GetInt(), 2);
  p.SetText("d ");
  EXPECT_EQ(p.GetInt(), 3);
  p.SetText("a ");  // an entry below the new minimum is clamped to it
  EXPECT_EQ(p.GetInt(), 2);

  p.SetMinOverride(1);  // a list cannot lower its minimum again
  EXPECT_EQ(p.GetMin(), 2);
  EXPECT_STREQ(d.entries, "A B C D ");
  EXPECT_EQ(d.min, 0);
}

TEST_F(ParameterListTest, OffOnMatchesByText) {
  p.DefineOffOn("Sw", 0);
  p.SelectByText("On ");
  EXPECT_EQ(p.GetInt(), 1);
  p.SelectByText("Off");
  EXPECT_EQ(p.GetInt(), 0);
}

TEST_F(ParameterListTest, TextParametersAreNotMatched) {
  p.DefineText("t", false, false, "abc");
  p.SelectByText("abc");
  EXPECT_EQ(p.GetInt(), 0);
  EXPECT_EQ(p.FindListValue("abc"), 0);
}

}  // namespace
