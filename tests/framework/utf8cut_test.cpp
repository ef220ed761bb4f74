// Names cut to a byte limit keep whole characters: a cut never leaves the
// lead or continuation bytes of a UTF-8 sequence behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/Utf8Cut.h"

namespace {

TEST(Utf8Cut, CutsAtTheLastWholeCharacterWithinTheLimit) {
  const struct {
    const char* name;
    std::string text;
    size_t limit;
    std::string kept;
  } cases[] = {
      {"Short", "Pad", 5, "Pad"},
      {"ExactFit", "Piano", 5, "Piano"},
      {"Plain", "Strings", 4, "Stri"},
      {"TwoByteAcross", "ab\xC3\xA9", 3, "ab"},
      {"TwoByteWhole", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
      {"ThreeByteAfterLead", "a\xE2\x82\xAC", 2, "a"},
      {"ThreeByteAfterSecond", "a\xE2\x82\xAC", 3, "a"},
      {"ThreeByteWhole", "a\xE2\x82\xAC\x62", 4, "a\xE2\x82\xAC"},
      {"FourByteAfterThird", "\xF0\x9F\x8E\xB9!", 3, ""},
      {"FourByteWhole", "\xF0\x9F\x8E\xB9!", 4, "\xF0\x9F\x8E\xB9"},
      // Not UTF-8 where it is cut: a run of continuation bytes is cut at the limit.
      {"StrayContinuations", "\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\x80\x80\x80"},
      {"Latin1", "caf\xE9s", 4, "caf\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8CutLength(c.text.c_str(), c.limit), c.kept.size());
    char out[16];
    std::memset(out, 'X', sizeof out);
    CopyUtf8Cut(out, c.limit + 1, c.text.c_str());
    EXPECT_EQ(std::string(out), c.kept);
    EXPECT_EQ(out[c.limit + 1], 'X');
  }
}

TEST(Utf8Cut, NullAndEmptyCopyAsEmpty) {
  EXPECT_EQ(Utf8CutLength(nullptr, 8), 0u);
  char out[4] = {'X', 'X', 'X', 'X'};
  CopyUtf8Cut(out, sizeof out, nullptr);
  EXPECT_EQ(out[0], 0);
  out[0] = 'X';
  CopyUtf8Cut(out, 1, "abc");
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 'X');
}

}  // namespace
