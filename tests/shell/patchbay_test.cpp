// In-voice patch bay: fixed and conditional routes, deduplication, capacity,
// per-instrument application and the routing of a starting module.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "moduletable_fakes.h"
#include "shell/AudioPatchBay.h"
#include "shell/InBuffer2.h"

namespace {

using bustest::FakeModule;
using bustest::FakeSettings;
using bustest::FakeShell;

constexpr int32_t kParam = FakeSettings::kParameter;

// A voice row of four modules, a single-module row and a few buses.
class PatchBayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.RegisterModuleRow(&voiceRow, &voices[0], 0, 4, 0);
    for (int32_t j = 1; j < 4; ++j) table.SetModuleRowEntry(voiceRow, j, &voices[j]);
    table.RegisterModuleRow(&effectRow, &effect, 1, 1, 0);
  }

  FakeShell shell;
  ModuleTable_c table{&shell};
  AudioPatchBay_c bay{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table};
  FakeModule voices[4];
  FakeModule effect;
  FakeSettings settings;
  InBuffer2_c pan, xmod, fm, fil0, fil1;
  int32_t voiceRow = -1;
  int32_t effectRow = -1;
};

TEST_F(PatchBayTest, FixedRouteReachesEveryModuleAtOnce) {
  ASSERT_TRUE(bay.IsValid());
  EXPECT_EQ(bay.AddFixedRoute("Panner0", voiceRow, &fil0, &fil1, nullptr, -1, 0), 1);
  for (FakeModule& v : voices) {
    EXPECT_EQ(v.GetPatchLink(true), &fil0);
    EXPECT_EQ(v.GetPatchLink(false), &fil1);
    EXPECT_TRUE(v.PatchLinksSet());
  }
  EXPECT_EQ(effect.GetPatchLink(true), nullptr);
  EXPECT_EQ(bay.GetConditionalCount(), 0);
}

TEST_F(PatchBayTest, ConditionalRoutesFollowTheInstrumentSetting) {
  InBuffer2_c* targets[3] = {&pan, &xmod, &fm};
  for (int16_t v = 0; v < 3; ++v) bay.AddFixedRoute("Osc A 0", voiceRow, targets[v], nullptr, &settings, kParam, v);
  EXPECT_EQ(bay.GetConditionalCount(), 3);
  EXPECT_EQ(bay.GetFixedCount(), 0);
  for (FakeModule& v : voices) EXPECT_EQ(v.GetPatchLink(true), nullptr) << "waits for an instrument";

  // Instrument 2's modules take the route its setting picks; others are untouched.
  settings.values[2] = 1;
  for (FakeModule& v : voices) v.UseSet(2);
  voices[3].UseSet(0);
  bay.ApplyRoutesForInstrument(2);
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(voices[j].GetPatchLink(true), &xmod) << j;
  EXPECT_EQ(voices[3].GetPatchLink(true), nullptr) << "another instrument's module";

  settings.values[2] = 2;
  bay.ApplyRoutesForInstrument(2);
  EXPECT_EQ(voices[0].GetPatchLink(true), &fm);
}

TEST_F(PatchBayTest, InstrumentRangeAndLaterRoutesWin) {
  bay.AddRoute("low", voiceRow, 0, 1, &pan, nullptr, nullptr, -1, -1);
  bay.AddRoute("all", voiceRow, 0, 3, &xmod, nullptr, nullptr, -1, -1);
  for (FakeModule& v : voices) v.UseSet(1);
  bay.ApplyRoutesForInstrument(1);
  EXPECT_EQ(voices[0].GetPatchLink(true), &xmod) << "the later route overrides";
  for (FakeModule& v : voices) v.UseSet(3);
  bay.ApplyRoutesForInstrument(3);
  EXPECT_EQ(voices[0].GetPatchLink(true), &xmod);
  for (FakeModule& v : voices) v.UseSet(5);
  InBuffer2_c* before = voices[0].GetPatchLink(true);
  bay.ApplyRoutesForInstrument(5);
  EXPECT_EQ(voices[0].GetPatchLink(true), before) << "outside every range";
}

TEST_F(PatchBayTest, StartingModuleTakesTheFirstMatchingRoute) {
  settings.values[0] = 0;
  bay.AddFixedRoute("a", voiceRow, &pan, nullptr, &settings, kParam, 0);
  bay.AddRoute("b", voiceRow, 0, 0, &xmod, nullptr, nullptr, -1, -1);  // also holds
  bay.AddFixedRoute("c", effectRow, &fm, nullptr, &settings, kParam, 0);
  voices[2].UseSet(0);
  bay.RouteStartingPart(&voices[2], 0);
  EXPECT_EQ(voices[2].GetPatchLink(true), &pan);
  EXPECT_EQ(voices[1].GetPatchLink(true), nullptr) << "only the starting module";
  effect.UseSet(0);
  bay.RouteStartingPart(&effect, 0);
  EXPECT_EQ(effect.GetPatchLink(true), &fm) << "a route of the module's own row";
  bay.RouteStartingPart(nullptr, 0);
  FakeModule stranger;
  stranger.UseSet(0);
  bay.RouteStartingPart(&stranger, 0);
  EXPECT_EQ(stranger.GetPatchLink(true), nullptr);
}

// The condition is read at each start: a setting moved between two notes
// picks the route of the next note.
TEST_F(PatchBayTest, StartingModuleFollowsTheSettingBetweenNotes) {
  InBuffer2_c* targets[3] = {&pan, &xmod, &fm};
  for (int16_t v = 0; v < 3; ++v) bay.AddFixedRoute("Osc A 0", voiceRow, targets[v], nullptr, &settings, kParam, v);
  struct Case {
    int32_t value;
    InBuffer2_c* expected;
  };
  const Case cases[] = {{0, &pan}, {2, &fm}, {1, &xmod}, {0, &pan}, {7, &pan}};
  voices[1].UseSet(3);
  for (const Case& c : cases) {
    settings.values[3] = c.value;
    bay.RouteStartingPart(&voices[1], 3);
    EXPECT_EQ(voices[1].GetPatchLink(true), c.expected) << "setting " << c.value;
  }
  // Another instrument's setting is its own.
  settings.values[3] = 2;
  settings.values[0] = 1;
  voices[1].UseSet(0);
  bay.RouteStartingPart(&voices[1], 0);
  EXPECT_EQ(voices[1].GetPatchLink(true), &xmod);
}

// A module of a row no conditional route names keeps its links, whatever
// the settings; so does a module of no row at all.
TEST_F(PatchBayTest, StartingModuleOfAnUnroutedRowIsLeftAlone) {
  FakeModule others[3];
  int32_t otherRow = -1;
  table.RegisterModuleRow(&otherRow, &others[0], 2, 3, 0);
  for (int32_t j = 1; j < 3; ++j) table.SetModuleRowEntry(otherRow, j, &others[j]);
  for (int16_t v = 0; v < 3; ++v) bay.AddFixedRoute("Osc A 0", voiceRow, &pan, nullptr, &settings, kParam, v);
  bay.AddFixedRoute("effect", effectRow, &fm, nullptr, &settings, kParam, 0);
  for (FakeModule& m : others) {
    m.UseSet(0);
    m.SetPatchLinksForSet(0, &fil0, &fil1);
    bay.RouteStartingPart(&m, 0);
    EXPECT_EQ(m.GetPatchLink(true), &fil0);
    EXPECT_EQ(m.GetPatchLink(false), &fil1);
  }
  voices[0].UseSet(0);
  bay.RouteStartingPart(&voices[0], 0);
  EXPECT_EQ(voices[0].GetPatchLink(true), &pan) << "a routed row's module beside them";
}

// Rows changed after the routes were added still decide: a module entered
// later is routed, one replaced is not, and a module in two routed rows
// takes the first holding route of either.
TEST_F(PatchBayTest, StartingModuleSeesRowsChangedAfterTheRoutes) {
  FakeModule late[2];
  int32_t lateRow = -1;
  table.RegisterModuleRow(&lateRow, &late[0], 3, 2, 0);
  bay.AddFixedRoute("late", lateRow, &xmod, nullptr, &settings, kParam, 0);
  bay.AddFixedRoute("voice", voiceRow, &pan, nullptr, &settings, kParam, 0);
  table.SetModuleRowEntry(lateRow, 1, &late[1]);
  late[1].UseSet(0);
  bay.RouteStartingPart(&late[1], 0);
  EXPECT_EQ(late[1].GetPatchLink(true), &xmod) << "entered after the route";

  FakeModule replacement;
  table.SetModuleRowEntry(voiceRow, 3, &replacement);
  voices[3].UseSet(0);
  bay.RouteStartingPart(&voices[3], 0);
  EXPECT_EQ(voices[3].GetPatchLink(true), nullptr) << "no longer in the row";
  replacement.UseSet(0);
  bay.RouteStartingPart(&replacement, 0);
  EXPECT_EQ(replacement.GetPatchLink(true), &pan);

  table.SetModuleRowEntry(lateRow, 1, &voices[2]);
  voices[2].UseSet(0);
  bay.RouteStartingPart(&voices[2], 0);
  EXPECT_EQ(voices[2].GetPatchLink(true), &xmod) << "the earlier route of its two rows";
  settings.values[0] = 1;
  bay.AddFixedRoute("voice 1", voiceRow, &fm, nullptr, &settings, kParam, 1);
  bay.RouteStartingPart(&voices[2], 0);
  EXPECT_EQ(voices[2].GetPatchLink(true), &fm) << "a route added later, the only one holding";
  settings.values[0] = 0;
  bay.RouteStartingPart(&voices[2], 0);
  EXPECT_EQ(voices[2].GetPatchLink(true), &xmod) << "again the earlier route of its two rows";
  voices[3].SetPatchLinksForSet(0, nullptr, nullptr);
  bay.RouteStartingPart(&voices[3], 0);
  EXPECT_EQ(voices[3].GetPatchLink(true), nullptr) << "replaced, and the routes indexed again since";
}

// Many rows, each with routes of its own in table order among the others'
// (more kinds of route list than are stored once), the copies of a row
// alike: every module takes its own row's first holding route.
TEST(PatchBayLists, EveryRowTakesItsOwnRoutes) {
  constexpr int32_t kRows = 80;
  constexpr int32_t kColumns = 3;
  FakeShell shell;
  ModuleTable_c table{&shell};
  FakeSettings settings;
  std::vector<FakeModule> modules(kRows * kColumns);
  std::vector<InBuffer2_c> buses(kRows * 2);
  int32_t rows[kRows];
  for (int32_t r = 0; r < kRows; ++r) {
    table.RegisterModuleRow(&rows[r], &modules[static_cast<size_t>(r * kColumns)], r, kColumns, 0);
    for (int32_t c = 1; c < kColumns; ++c)
      table.SetModuleRowEntry(rows[r], c, &modules[static_cast<size_t>(r * kColumns + c)]);
  }
  AudioPatchBay_c bay(AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table);
  // Row r: a route for setting value r % 3, then an unconditional one; every
  // other row's routes lie between a row's two.
  for (int32_t r = 0; r < kRows; ++r)
    bay.AddFixedRoute("first", rows[r], &buses[static_cast<size_t>(2 * r)], nullptr, &settings, kParam, r % 3);
  for (int32_t r = 0; r < kRows; ++r)
    bay.AddRoute("second", rows[r], 0, 0, &buses[static_cast<size_t>(2 * r + 1)], nullptr, nullptr, -1, -1);
  for (int32_t value = 0; value < 3; ++value) {
    settings.values[0] = value;
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < kColumns; ++c) {
        FakeModule& m = modules[static_cast<size_t>(r * kColumns + c)];
        m.UseSet(0);
        m.SetPatchLinksForSet(0, nullptr, nullptr);
        bay.RouteStartingPart(&m, 0);
        const InBuffer2_c* expected = &buses[static_cast<size_t>(2 * r + (r % 3 == value ? 0 : 1))];
        ASSERT_EQ(m.GetPatchLink(true), expected) << "row " << r << " column " << c << " value " << value;
      }
    }
  }
}

// A module in the rows of two bays (two graphs built over one table): each
// bay routes it by its own routes, whichever bay indexed last.
TEST_F(PatchBayTest, TwoBaysOverOneTableKeepTheirOwnRoutes) {
  AudioPatchBay_c other{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table};
  bay.AddFixedRoute("here", voiceRow, &pan, nullptr, &settings, kParam, 0);
  other.AddFixedRoute("there", effectRow, &fm, nullptr, &settings, kParam, 0);
  other.AddFixedRoute("there", voiceRow, &xmod, nullptr, &settings, kParam, 0);
  voices[1].UseSet(0);
  bay.RouteStartingPart(&voices[1], 0);
  EXPECT_EQ(voices[1].GetPatchLink(true), &pan);
  other.RouteStartingPart(&voices[1], 0);
  EXPECT_EQ(voices[1].GetPatchLink(true), &xmod);
  bay.RouteStartingPart(&voices[1], 0);
  EXPECT_EQ(voices[1].GetPatchLink(true), &pan);
}

TEST_F(PatchBayTest, EqualRoutesAreStoredOnce) {
  struct Case {
    const char* what;
    InBuffer2_c* linkA;
    int32_t low, high, value;
    int32_t expectedCount;
  };
  // The first one is stored; each case is added after it.
  bay.AddRoute("r", voiceRow, 0, 3, &pan, nullptr, &settings, kParam, 1);
  const Case cases[] = {
      {"same route", &pan, 0, 3, 1, 1},    {"overlapping range", &pan, 3, 5, 1, 1},
      {"other link a", &xmod, 0, 3, 1, 2}, {"separate range", &pan, 4, 6, 1, 3},
      {"other value", &pan, 0, 3, 2, 4},
  };
  for (const Case& c : cases) {
    bay.AddRoute("r", voiceRow, c.low, c.high, c.linkA, nullptr, &settings, kParam, c.value);
    EXPECT_EQ(bay.GetConditionalCount(), c.expectedCount) << c.what;
  }
  // A second link b alone does not make a route different.
  bay.AddFixedRoute("f", effectRow, &fil0, &fil0, nullptr, -1, 0);
  bay.AddFixedRoute("f", effectRow, &fil0, &fil1, nullptr, -1, 0);
  EXPECT_EQ(bay.GetFixedCount(), 1);
}

// A fixed route refused as a repeat applies nothing: neither itself nor the
// route stored last, whose modules must keep what they were given.
TEST_F(PatchBayTest, RepeatedFixedRouteAppliesNothing) {
  bay.AddFixedRoute("voices", voiceRow, &fil0, nullptr, nullptr, -1, 0);
  bay.AddFixedRoute("effect", effectRow, &fil1, nullptr, nullptr, -1, 0);
  effect.SetPatchLinks(&pan, nullptr);  // moved on since
  EXPECT_EQ(bay.AddFixedRoute("voices", voiceRow, &fil0, nullptr, nullptr, -1, 0), 2);
  EXPECT_EQ(effect.GetPatchLink(true), &pan);
}

// Closing forgets the routes (their rows are gone); the modules keep their
// links, and a rebuilt graph adds and applies every route again.
TEST_F(PatchBayTest, ClearForgetsRoutesForARebuild) {
  bay.AddFixedRoute("voices", voiceRow, &fil0, nullptr, nullptr, -1, 0);
  bay.AddFixedRoute("osc", voiceRow, &pan, nullptr, &settings, kParam, 0);
  bay.Clear();
  EXPECT_EQ(bay.GetFixedCount(), 0);
  EXPECT_EQ(bay.GetConditionalCount(), 0);
  EXPECT_EQ(voices[0].GetPatchLink(true), &fil0);
  for (FakeModule& v : voices) v.SetPatchLinks(nullptr, nullptr);
  EXPECT_EQ(bay.AddFixedRoute("voices", voiceRow, &fil1, nullptr, nullptr, -1, 0), 1);
  for (FakeModule& v : voices) EXPECT_EQ(v.GetPatchLink(true), &fil1);
  settings.values[0] = 0;  // what the cleared conditional route asked for
  for (FakeModule& v : voices) v.UseSet(0);
  bay.ApplyRoutesForInstrument(0);
  EXPECT_EQ(voices[0].GetPatchLink(true), &fil1) << "the cleared conditional route is gone";
}

TEST(PatchBayLimits, FullTableDropsTheRoute) {
  FakeShell shell;
  ModuleTable_c table{&shell};
  FakeModule m;
  int32_t row = -1;
  table.RegisterModuleRow(&row, &m, 0, 1, 0);
  AudioPatchBay_c bay(AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table);
  std::vector<std::unique_ptr<InBuffer2_c>> buses;
  for (int32_t i = 0; i < 701; ++i) {
    buses.push_back(std::make_unique<InBuffer2_c>());
    const int32_t r = bay.AddRoute("c", row, 0, 0, buses.back().get(), nullptr, nullptr, -1, -1);
    if (i < 700)
      ASSERT_EQ(r, i + 1);
    else
      EXPECT_EQ(r, 700) << "the 701st is dropped";
  }
  EXPECT_EQ(bay.GetConditionalCount(), 700);
}

TEST(PatchBayLimits, UnregisteredRowsAndInvalidBayAreIgnored) {
  FakeShell shell;
  ModuleTable_c table{&shell};
  FakeModule m;
  int32_t row = -1;
  table.RegisterModuleRow(&row, &m, 0, 1, 0);
  AudioPatchBay_c bay(10, 10, &table);
  InBuffer2_c bus;
  EXPECT_EQ(bay.AddFixedRoute("x", 1, &bus, nullptr, nullptr, -1, 0), -1);
  EXPECT_EQ(bay.AddFixedRoute("x", -1, &bus, nullptr, nullptr, -1, 0), -1);
  EXPECT_EQ(bay.GetFixedCount(), 0);
  bay.NotifyRouteListeners(nullptr, -1, 0);
  PatchRoute foreign[1];
  foreign[0].row = row;
  foreign[0].linkA = &bus;
  bay.NotifyRouteListeners(foreign, -1, 0);
  EXPECT_EQ(m.GetPatchLink(true), nullptr) << "only the bay's own tables";

  AudioPatchBay_c orphan(10, 10, nullptr);
  EXPECT_FALSE(orphan.IsValid());
  EXPECT_EQ(orphan.AddFixedRoute("x", row, &bus, nullptr, nullptr, -1, 0), -1);
  orphan.ApplyRoutesForInstrument(0);
  orphan.RouteStartingPart(&m, 0);
}

}  // namespace
