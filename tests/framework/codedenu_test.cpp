// Code-table joins: fixed-width fields padded with blanks, so a code or label
// can be found in the joined text by its position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/CodedEnuData.h"

namespace {

// Each row is a code and then its labels up to a nullptr, and a nullptr where a code should be
// ends the table. Each label is cut or padded to the code width and joined into one string per
// column, so "x" and "u" give "x u ". The column array ends with a nullptr, so columns[2] is the
// end mark.
TEST(CodedEnuData, JoinsCodesAndColumns) {
  static const char* const kTable[] = {
      "AB", "x", "y", nullptr, "CD", "u", "v", nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  CodedEnuData_c data;
  data.Build(kTable);
  EXPECT_EQ(2, data.GetWidth());
  EXPECT_EQ(2, data.GetRowCount());
  EXPECT_EQ(2, data.GetColumnCount());
  EXPECT_STREQ("ABCD", data.GetCodes());
  const char* const* columns = data.GetColumns();
  ASSERT_NE(nullptr, columns);
  EXPECT_STREQ("x u ", columns[0]);
  EXPECT_STREQ("y v ", columns[1]);
  EXPECT_EQ(nullptr, columns[2]);
}

// The width is 3 here because the four-letter code is cut to "SAW", not widened to it. "T" is
// padded to "T  ", "Sine" and "Triangle" are cut to "Sin" and "Tri", and the row with no label
// adds three blanks.
TEST(CodedEnuData, ShortFieldsPadLongOnesCut) {
  static const char* const kTable[] = {
      "SIN",   "Sine", nullptr, "T", "Triangle", nullptr, "SAWX", nullptr, nullptr,  // a missing label gives blanks
      nullptr,
  };
  CodedEnuData_c data;
  data.Build(kTable);
  ASSERT_EQ(3, data.GetRowCount());
  const std::string codes = data.GetCodes();
  EXPECT_EQ("SINT  SAW", codes);
  EXPECT_STREQ("SinTri   ", data.GetColumns()[0]);
}

TEST(CodedEnuData, BuildsNothingForBadTables) {
  static const char* const kNullFirstCode[] = {nullptr};
  static const char* const kEmptyCode[] = {"", "x", nullptr, nullptr};
  static const char* const kElevenLabels[] = {"A", "1", "2", "3",  "4",  "5",     "6",
                                              "7", "8", "9", "10", "11", nullptr, nullptr};
  static const char* const kGood[] = {"OK", "fine", nullptr, nullptr};
  const struct {
    const char* what;
    const char* const* table;
  } cases[] = {
      {"null table", nullptr},
      {"null first code", kNullFirstCode},
      {"empty first code", kEmptyCode},
      {"more labels than columns", kElevenLabels},
  };
  CodedEnuData_c probe;
  // Eleven labels in one row are too many: CountColumns reports -1 and CountRows reports no rows.
  EXPECT_EQ(-1, probe.CountColumns(kElevenLabels));
  EXPECT_EQ(0, probe.CountRows(kElevenLabels));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CodedEnuData_c fresh;
    // A fresh object given a bad table keeps every getter at its empty value: null strings and
    // zero counts.
    fresh.Build(c.table);
    EXPECT_EQ(nullptr, fresh.GetCodes());
    EXPECT_EQ(nullptr, fresh.GetColumns());
    EXPECT_EQ(0, fresh.GetRowCount());
    EXPECT_EQ(0, fresh.GetColumnCount());

    // Nothing is built, so nothing already built is lost either.
    CodedEnuData_c built;
    // "OK" sets the width to 2, so the label "fine" is stored as "fi". That result must survive
    // the failed Build below.
    built.Build(kGood);
    built.Build(c.table);
    EXPECT_STREQ("OK", built.GetCodes());
    ASSERT_NE(nullptr, built.GetColumns());
    EXPECT_STREQ("fi", built.GetColumns()[0]);
    EXPECT_EQ(1, built.GetRowCount());
  }
}

// A table with no labels at all gives codes but a null column array.
TEST(CodedEnuData, CodesWithoutLabelsAndRebuild) {
  static const char* const kCodesOnly[] = {"AA", nullptr, "BB", nullptr, nullptr, nullptr};
  CodedEnuData_c data;
  data.Build(kCodesOnly);
  EXPECT_STREQ("AABB", data.GetCodes());
  EXPECT_EQ(nullptr, data.GetColumns());
  static const char* const kOther[] = {"Q", "q", nullptr, nullptr};
  // A second Build replaces the first one completely: the width drops to 1 and the codes and
  // columns come only from the new table.
  data.Build(kOther);
  EXPECT_STREQ("Q", data.GetCodes());
  EXPECT_STREQ("q", data.GetColumns()[0]);
}

TEST(CodedEnuData, RowsStopAt256) {
  // The table holds 257 rows of a code and its nullptr, plus the final nullptr: 257 * 2 + 1 = 515
  // entries.
  static const char* table[257 * 2 + 1];
  for (int i = 0; i < 257; ++i) {
    table[i * 2] = "C";
    table[i * 2 + 1] = nullptr;
  }
  table[257 * 2] = nullptr;
  CodedEnuData_c data;
  // Rows past 256 are not counted. Build then keeps 256 one-character codes, so the joined string
  // is 256 long.
  EXPECT_EQ(256, data.CountRows(table));
  data.Build(table);
  EXPECT_EQ(256u, std::strlen(data.GetCodes()));
}

}  // namespace
