// Which instruments a new note silences: neighbours wrap round the table, a
// group silences its other members only, groups 6 to 9 and "off" silence
// nothing, and a lone instrument never silences the note it just started.
#include "shell/ChokeRule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<int32_t> modes;  // each instrument's "Choke" setting
  int32_t instrument;          // the one that starts the note
  std::vector<int32_t> choked;
};

// Setting values as the list shows them: " - me prvnxt 1  2 ... 9".
constexpr int32_t kOff = 0, kMe = 1, kPrv = 2, kNxt = 3, kGroup1 = 4, kGroup2 = 5, kGroup5 = 8, kGroup6 = 9,
                  kGroup7 = 10, kGroup9 = 12;

const Case kCases[] = {
    {"off silences nothing", {kOff, kOff, kOff, kOff}, 1, {}},
    {"me silences nothing after the note", {kMe, kMe, kMe, kMe}, 2, {}},
    {"prv of the first is the last", {kPrv, kOff, kOff, kOff}, 0, {3}},
    {"prv of a middle one", {kOff, kOff, kPrv, kOff}, 2, {1}},
    {"nxt of the last is the first", {kOff, kOff, kOff, kNxt}, 3, {0}},
    {"nxt of a middle one", {kOff, kNxt, kOff, kOff}, 1, {2}},
    {"prv alone keeps its note", {kPrv}, 0, {}},
    {"nxt alone keeps its note", {kNxt}, 0, {}},
    {"group 1 silences its other members", {kGroup1, kGroup2, kGroup1, kGroup1}, 2, {0, 3}},
    {"group 5 is the last that silences", {kGroup5, kGroup5, kOff, kGroup5}, 0, {1, 3}},
    {"group 6 silences nothing", {kGroup6, kGroup6, kGroup6, kGroup6}, 0, {}},
    {"group 7 silences nothing", {kGroup7, kGroup7, kGroup7, kGroup7}, 1, {}},
    {"group 9 silences nothing", {kGroup9, kGroup9, kGroup9, kGroup9}, 3, {}},
    {"a group alone silences nothing", {kGroup2, kGroup1, kOff, kGroup1}, 0, {}},
};

TEST(ChokeRuleTest, AfterTheNoteSilencesTheNamedInstruments) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto count = static_cast<int32_t>(c.modes.size());
    std::vector<int32_t> choked;
    ChokeRule::AfterNote(
        c.instrument, c.modes[static_cast<size_t>(c.instrument)], count,
        [&](int32_t j) { return c.modes.at(static_cast<size_t>(j)); },
        [&](int32_t j) {
          EXPECT_GE(j, 0);
          EXPECT_LT(j, count);
          choked.push_back(j);
        });
    EXPECT_EQ(choked, c.choked);
  }
}

TEST(ChokeRuleTest, OnlyMeSilencesItselfFirst) {
  for (int32_t mode = kOff; mode <= kGroup9; ++mode) {
    EXPECT_EQ(ChokeRule::ChokesSelfFirst(mode), mode == kMe) << mode;
  }
}

TEST(ChokeRuleTest, AnEmptyTableSilencesNothing) {
  bool called = false;
  ChokeRule::AfterNote(0, kNxt, 0, [](int32_t) { return kNxt; }, [&](int32_t) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
