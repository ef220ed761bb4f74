// The product's parameter map as data, entry by entry against the host and
// editor parameter lists, and its links, mirrors and group selectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "product/DravoMapTable.h"
#include "tests/product/map_expectation_support.h"

namespace product_map_table_test {

namespace {

using dravo_map::Owner;
using map_expect::ExpectedMap;
using map_expect::Want;

// Turns a number into decimal text; Family uses it to build store keys, so a 0-based instance 1 of
// a multisample becomes "M2".
std::string N(int32_t n) {
  return std::to_string(n);
}

// Checks each generated entry field by field against the shared expectation list, so the table and
// the tests that reach it through the product object agree on one source.
TEST(DravoMapTableTest, EveryEntryMatchesTheParameterLists) {
  const auto entries = dravo_map::Entries();
  const std::vector<Want>& want = ExpectedMap();
  // Both lengths are checked first, so the loop's indexing of entries and want never runs past
  // either list.
  ASSERT_EQ(static_cast<int32_t>(entries.size()), dravo_map::kEntries);
  ASSERT_EQ(want.size(), entries.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("map index " + std::to_string(i));
    const dravo_map::Entry& got = entries[i];
    ASSERT_NE(got.name, nullptr);  // every entry is filled, "" included
    EXPECT_EQ(std::string(got.name), want[i].name);
    EXPECT_EQ(got.owner, want[i].owner);
    EXPECT_EQ(got.instance, want[i].instance);
    EXPECT_EQ(got.number, want[i].number);
    EXPECT_EQ(got.instrument, want[i].instrument);
    EXPECT_EQ(got.group, want[i].group);
    EXPECT_EQ(got.readout, want[i].readout);
    // readOnly is an integer in the table; any nonzero value counts as read-only.
    EXPECT_EQ(got.readOnly != 0, want[i].readOnly);
  }
}

// Which module family an owner belongs to, as the lists count them.
std::string Family(const dravo_map::Entry& e) {
  // Sorts owners into the buckets the lists count: "V" for the voice modules, "I" for
  // instrument-level ones (racks, effect pan, step sequencer, chord memory), and a letter plus the
  // 1-based instance for each store, e.g. the second time-sample store gives "S2".
  switch (e.owner) {
    case Owner::kNone:
      return "none";
    case Owner::kGlobals:
      return "G";
    case Owner::kOscillator:
    case Owner::kTimeSampler:
    case Owner::kWavetable:
    case Owner::kLoopSampler:
    case Owner::kLfo:
    case Owner::kEnvelope:
    case Owner::kGlide:
    case Owner::kLadderFilter:
    case Owner::kMultiFilter:
    case Owner::kSaturation:
    case Owner::kBalance:
    case Owner::kVoicePan51:
      return "V";
    case Owner::kRack0:
    case Owner::kRack1:
    case Owner::kRackX:
    case Owner::kEffectPan51:
    case Owner::kStepSeq:
    case Owner::kChordMem:
      return "I";
    case Owner::kMultisample:
      return std::string("M") + N(e.instance + 1);
    case Owner::kTimeSampleStore:
      return std::string("S") + N(e.instance + 1);
    case Owner::kWavetableStore:
      return std::string("T") + N(e.instance + 1);
    case Owner::kSysGlo:
      return "SysGlo";
    case Owner::kSynGlo:
      return "SynGlo";
    case Owner::kSynGloIns:
      return "SynGloIns";
    case Owner::kControllers:
      return "ECS2";
    case Owner::kTuning:
      return "Tuning";
  }
  // Reached only by an Owner value no case lists; its "?" key then makes the count comparison
  // fail.
  return "?";
}

TEST(DravoMapTableTest, OwnersAreCountedAsTheListsCountThem) {
  std::map<std::string, int32_t> count;
  for (const dravo_map::Entry& e : dravo_map::Entries()) ++count[Family(e)];
  // The counts total 967, so the map comparison also pins the table's length; "none" entries are
  // the 50 without an owner.
  const std::map<std::string, int32_t> expected = {
      {"G", 201},    {"V", 242},       {"I", 288},  {"M1", 61},    {"M2", 61},  {"S1", 6}, {"S2", 6},
      {"S3", 6},     {"S4", 6},        {"T1", 5},   {"T2", 5},     {"T3", 5},   {"T4", 5}, {"SysGlo", 5},
      {"SynGlo", 5}, {"SynGloIns", 6}, {"ECS2", 2}, {"Tuning", 2}, {"none", 50}};
  EXPECT_EQ(count, expected);
  // Entries without owner address no parameter.
  for (const dravo_map::Entry& e : dravo_map::Entries()) {
    if (e.owner == Owner::kNone) {
      // -1 marks an entry that addresses no parameter; owned entries number their parameter from
      // 1.
      EXPECT_EQ(e.number, -1);
    } else {
      EXPECT_GE(e.number, 1);
    }
  }
}

TEST(DravoMapTableTest, HostIndicesAreWritableFollowTheCallerAndHaveNoGroup) {
  const auto entries = dravo_map::Entries();
  // Host indices are 0 up to kHostParameters; only the notice index is bound to instrument 0,
  // every other host index takes the instrument of the caller.
  for (int32_t i = 0; i < dravo_map::kHostParameters; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].group, 0);
    EXPECT_EQ(entries[i].instrument, i == dravo_map::kNoticeIndex ? 0 : -1);
    // Exactly the seven indices 572..578 are read-only; these are the twins of 510..516 checked
    // through the host.
    EXPECT_EQ(entries[i].readOnly != 0, i >= 572 && i <= 578);
    // A host index never has an empty name, unlike some indices past the host's count.
    EXPECT_NE(std::string(entries[i].name), "");
  }
  // The ping-pong names end in a blank, as hosts have stored them.
  for (int32_t i = 363; i <= 392; ++i) EXPECT_EQ(std::string(entries[i].name).back(), ' ') << i;
  EXPECT_STREQ(entries[556].name, "51 LFE Fx 3");
  EXPECT_STREQ(entries[601].name, "-");
}

// The same owner parameter under several indices.
TEST(DravoMapTableTest, DuplicateIndicesNameOneParameter) {
  const auto entries = dravo_map::Entries();
  // Two indices name one parameter when owner, instance and number all match.
  auto same = [&](int32_t a, int32_t b) {
    return entries[a].owner == entries[b].owner && entries[a].instance == entries[b].instance &&
           entries[a].number == entries[b].number;
  };
  const std::vector<std::vector<int32_t>> groups = {{114, 488, 593, 597}, {4, 586},   {213, 579}, {492, 498},
                                                    {510, 572},           {516, 578}, {0, 504},   {8, 585}};
  // Each member is compared with the group's first only; equality carries over to the rest.
  for (const auto& g : groups) {
    for (size_t k = 1; k < g.size(); ++k) EXPECT_TRUE(same(g[0], g[k])) << g[0] << " and " << g[k];
  }
}

// The vector comparison checks order and count, not just membership; pairs such as 611/610 are
// listed in both directions as two links.
TEST(DravoMapTableTest, LinksInTheirOrder) {
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {943, 949}, {944, 950}, {945, 951}, {946, 952}, {611, 610}, {610, 611}, {613, 612}, {612, 613}, {714, 702},
      {715, 703}, {716, 704}, {717, 705}, {746, 738}, {747, 739}, {748, 740}, {749, 741}, {815, 953}, {953, 815},
      {816, 954}, {954, 816}, {817, 955}, {955, 817}, {818, 956}, {956, 818}, {819, 957}, {957, 819}, {820, 958},
      {958, 820}, {835, 959}, {959, 835}, {836, 960}, {960, 836}, {651, 648}, {966, 965}, {126, 128}, {127, 129},
      {114, 597}, {116, 598}, {115, 599}, {117, 600}, {597, 114}, {598, 116}, {599, 115}, {600, 117}, {488, 593},
      {490, 594}, {489, 595}, {491, 596}, {593, 488}, {594, 490}, {595, 489}, {596, 491}, {423, 420}, {420, 423},
      {424, 421}, {421, 424}, {425, 422}, {422, 425}};
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const dravo_map::Link& l : dravo_map::Links()) got.emplace_back(l.from, l.to);
  EXPECT_EQ(got, expected);
  // A link joins two entries of one module.
  const auto entries = dravo_map::Entries();
  // Every link joins entries of one module instance; parameter numbers may differ.
  for (auto [a, b] : got) {
    EXPECT_EQ(entries[a].owner, entries[b].owner) << a << "->" << b;
    EXPECT_EQ(entries[a].instance, entries[b].instance) << a << "->" << b;
  }
}

// The fine tuning of layer 1..4 under each of its indices.
int32_t LayerOfFineTune(const dravo_map::Entry& e) {
  // Globals numbers 177..180 map to layers 0..3 (e.g. 179 gives 2); an oscillator's number 8 or a
  // sampler's number 4 gives its instance as the layer; anything else is -1.
  switch (e.owner) {
    case Owner::kGlobals:
      return e.number >= 177 && e.number <= 180 ? e.number - 177 : -1;
    case Owner::kOscillator:
      return e.number == 8 ? e.instance : -1;
    case Owner::kTimeSampler:
    case Owner::kWavetable:
    case Owner::kLoopSampler:
      return e.number == 4 ? e.instance : -1;
    default:
      return -1;
  }
}

TEST(DravoMapTableTest, MirrorsPairEveryFineTuneOfALayerWithEveryOther) {
  const auto entries = dravo_map::Entries();
  const auto mirrors = dravo_map::Mirrors();
  // 32 = 10 + 10 + 6 + 6: five members give 10 unordered pairs on each of layers 1 and 2, four
  // give 6 on each of layers 3 and 4.
  ASSERT_EQ(mirrors.size(), 32u);
  std::set<std::pair<int32_t, int32_t>> seen;
  for (const dravo_map::MirrorPair& m : mirrors) {
    const int32_t layer = LayerOfFineTune(entries[m.first]);
    EXPECT_GE(layer, 0) << m.first;
    EXPECT_EQ(LayerOfFineTune(entries[m.second]), layer) << m.first << "-" << m.second;
    // The pair is stored smallest first, so a->b and a later b->a count as one; a failed insert
    // means a pair was registered twice.
    EXPECT_TRUE(seen.insert({std::min(m.first, m.second), std::max(m.first, m.second)}).second);
  }
  // Every index of each layer's fine tuning takes part, paired with all the
  // others: 5 members (10 pairs) on layers 1 and 2, 4 (6 pairs) on 3 and 4.
  std::map<int32_t, std::set<int32_t>> members;
  for (int32_t i = 0; i < dravo_map::kEntries; ++i) {
    const int32_t layer = LayerOfFineTune(entries[i]);
    // Collects every index of each layer's fine tune from the whole table, not only those the
    // mirrors name, so a member left out of the mirrors is caught.
    if (layer >= 0) members[layer].insert(i);
  }
  ASSERT_EQ(members.size(), 4u);
  for (auto& [layer, set] : members) {
    EXPECT_EQ(set.size(), layer < 2 ? 5u : 4u) << layer;
    for (int32_t a : set) {
      for (int32_t b : set) {
        if (a < b) {
          EXPECT_TRUE(seen.count({a, b})) << a << "-" << b;
        }
      }
    }
  }
  // The first registered member of each group is "Gen N Detune": after a
  // program load the whole group takes its value.
  const int32_t firsts[] = {484, 485, 486, 487};
  // Starts are the running pair counts 0, 10, 20, 26, where each layer's run of mirrors begins.
  const int32_t starts[] = {0, 10, 20, 26};
  for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(mirrors[starts[g]].first, firsts[g]);
}

TEST(DravoMapTableTest, GroupSelectorsMoveZoneEntries) {
  const auto entries = dravo_map::Entries();
  struct Expected {
    int32_t selector;
    int32_t globalsNumber;
    int32_t stride;
    int32_t multisample;
  };
  // Per group: the selector's index, its globals parameter number, how far it moves zone entries,
  // and which multisample instance it pages.
  const Expected expected[] = {{937, 155, 160, 0}, {938, 158, 160, 1}, {941, 157, 20, 0}, {942, 160, 20, 1}};
  const auto selectors = dravo_map::GroupSelectors();
  ASSERT_EQ(selectors.size(), 4u);
  for (int32_t g = 0; g < 4; ++g) {
    // Groups are numbered 1..4 in selector order; 0 means ungrouped.
    EXPECT_EQ(selectors[g].group, g + 1);
    EXPECT_EQ(selectors[g].selector, expected[g].selector);
    EXPECT_EQ(selectors[g].stride, expected[g].stride);
    const dravo_map::Entry& s = entries[expected[g].selector];
    EXPECT_EQ(s.owner, Owner::kGlobals);
    EXPECT_EQ(s.number, expected[g].globalsNumber);
    // A selector is itself never moved by a group.
    EXPECT_EQ(s.group, 0);
  }
  // Every grouped entry is a zone parameter of the multisample part its
  // selector pages through: zone 0 or a page's zone z (9 + 20z onwards).
  for (const dravo_map::Entry& e : dravo_map::Entries()) {
    if (e.group == 0) continue;
    ASSERT_GE(e.group, 1);
    ASSERT_LE(e.group, 4);
    EXPECT_EQ(e.owner, Owner::kMultisample);
    EXPECT_EQ(e.instance, expected[e.group - 1].multisample);
    EXPECT_GE(e.number, 9);
    // 9 + 20 * 8 = 169, so grouped numbers lie in 9..168: zone 0 or one of the paged zones of 20
    // parameters each.
    EXPECT_LT(e.number, 9 + 20 * 8);
  }
  // The SoundFont paths between the zone entries stay ungrouped.
  EXPECT_EQ(entries[813].group, 0);
  // Though they lie among zone entries, 813 and 814 are never moved by a selector.
  EXPECT_EQ(entries[814].group, 0);
}

}  // namespace

}  // namespace product_map_table_test
