// The shell's parameter map as open fills it from the product's table: every
// entry addresses the module the parameter lists name, with its number,
// instrument, group and flags; the links, mirror records, group selectors and
// special indices land in the map as the editor and the value core use them.
// The modules are stand-ins, one per owner and instance, so the test sees
// which module each entry reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Part.h"
#include "product/DravoMapFill.h"
#include "shell/ParameterMap.h"
#include "tests/product/map_expectation_support.h"

namespace {

using dravo_map::Owner;

// Numeric parameters 0..1000; a multisample part is long enough for all its
// 64 zones of 20 parameters from 9 on.
class StandIn : public Part_c {
 public:
  explicit StandIn(int32_t count) : count_(count) {}
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TSTD"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, count_)) return;
    for (int32_t i = 0; i < count_; ++i) paraSet_->GetParameter(0, i)->DefineNumeric("P", "", 0.0f, 0, 1000, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }

 private:
  const int32_t count_;
};

class StandInOwners : public dravo_map::OwnerResolver_i {
 public:
  Part_c* Resolve(Owner owner, int32_t instance) override {
    if (absent.count(owner) != 0) return nullptr;
    std::unique_ptr<StandIn>& module = modules_[{owner, instance}];
    if (!module) {
      module = std::make_unique<StandIn>(owner == Owner::kMultisample ? 1300 : 240);
      module->SetupParameters(nullptr, 1);
    }
    return module.get();
  }
  // The module an owner and instance resolved to, null when never asked.
  Part_c* Of(Owner owner, int32_t instance) {
    auto it = modules_.find({owner, instance});
    return it != modules_.end() ? it->second.get() : nullptr;
  }

  std::map<Owner, bool> absent;

 private:
  std::map<std::pair<Owner, int32_t>, std::unique_ptr<StandIn>> modules_;
};

class MapFillTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(map_.Allocate()); }
  bool Fill() { return dravo_map::FillParameterMap(map_, owners_); }
  void SetGlobal(int32_t number, int32_t value) { owners_.Of(Owner::kGlobals, 0)->SetInt(0, number, value); }

  std::atomic<int32_t> editInstrument_{0};
  ParameterMap map_{dravo_map::kEntries, dravo_map::kHostParameters, 1, editInstrument_};
  StandInOwners owners_;
};

TEST_F(MapFillTest, EveryEntryAddressesWhatTheListsName) {
  ASSERT_TRUE(Fill());
  const std::vector<map_expect::Want>& want = map_expect::ExpectedMap();
  ASSERT_EQ(static_cast<int32_t>(want.size()), dravo_map::kEntries);
  for (int32_t i = 0; i < dravo_map::kEntries; ++i) {
    SCOPED_TRACE("map index " + std::to_string(i));
    const map_expect::Want& w = want[static_cast<size_t>(i)];
    const EPAS_c* entry = map_.GetEntry(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetIndex(), i);
    if (w.name.empty()) {
      EXPECT_EQ(entry->GetName(), nullptr);
    } else {
      ASSERT_NE(entry->GetName(), nullptr);
      EXPECT_EQ(std::string(entry->GetName()), w.name);
    }
    Part_c* module = w.owner == Owner::kNone ? nullptr : owners_.Of(w.owner, w.instance);
    EXPECT_EQ(entry->GetOwner(), module);
    if (w.owner != Owner::kNone) {
      EXPECT_NE(module, nullptr);
    }
    EXPECT_EQ(entry->GetNumber(), w.number);
    EXPECT_EQ(entry->GetInstrument(), w.instrument);
    EXPECT_TRUE(entry->FollowsEdit());  // every code is below 1000
    EXPECT_EQ(entry->GetGroup(), w.group);
    EXPECT_EQ(entry->IsReadout(), w.readout != 0);
    EXPECT_EQ(entry->IsDisabled(), w.readOnly);
    EXPECT_EQ(entry->GetExtra(), -1);
    EXPECT_FALSE(entry->GetCallback());
    // An entry without owner resolves to nothing, every other one to its number.
    const ParameterMap::Target target = map_.Lookup(i);
    EXPECT_EQ(target.owner, module);
    if (w.group == 0) {
      EXPECT_EQ(target.number, w.number);
    }
  }
}

std::vector<int32_t> LinksOf(const ParameterMap& map, int32_t m) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < ParameterMap::kLinksPerEntry && map.GetLink(m, k) >= 0; ++k) out.push_back(map.GetLink(m, k));
  return out;
}

TEST_F(MapFillTest, LinksReachTheEditorsTwins) {
  ASSERT_TRUE(Fill());
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {
      {943, {949}}, {949, {}},    {611, {610}}, {610, {611}}, {714, {702}}, {746, {738}}, {815, {953}},
      {953, {815}}, {651, {648}}, {966, {965}}, {126, {128}}, {114, {597}}, {597, {114}}, {488, {593}},
      {593, {488}}, {423, {420}}, {420, {423}}, {28, {}},     {484, {}},    {0, {}},
  };
  for (const auto& [m, expected] : cases) EXPECT_EQ(LinksOf(map_, m), expected) << m;
}

TEST_F(MapFillTest, MirrorRecordsRunBothWaysInRegistrationOrder) {
  ASSERT_TRUE(Fill());
  ASSERT_EQ(map_.GetMirrorCount(), 64);
  // Each pair a-b as (a, b) then (b, a); the groups start with "Gen N Detune".
  const std::pair<int32_t, int32_t> firstRecords[] = {{484, 28}, {28, 484}, {484, 64}, {64, 484}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(map_.GetMirror(i).source, firstRecords[i].first) << i;
    EXPECT_EQ(map_.GetMirror(i).target, firstRecords[i].second) << i;
  }
  for (int32_t i = 0; i < 64; i += 2) {
    EXPECT_EQ(map_.GetMirror(i).source, map_.GetMirror(i + 1).target) << i;
    EXPECT_EQ(map_.GetMirror(i).target, map_.GetMirror(i + 1).source) << i;
  }
  // Records 20 and 40 open layers 2 and 3 (ten pairs each on layers 1 and 2).
  EXPECT_EQ(map_.GetMirror(20).source, 485);
  EXPECT_EQ(map_.GetMirror(40).source, 486);
  EXPECT_EQ(map_.GetMirror(52).source, 487);
}

TEST_F(MapFillTest, SpecialIndicesAndSelectors) {
  ASSERT_TRUE(Fill());
  EXPECT_EQ(map_.GetMarkerIndex(), 601);
  EXPECT_EQ(map_.GetStepDisplayIndex(), 648);
  for (int32_t m = 0; m < dravo_map::kEntries; ++m) EXPECT_EQ(map_.IsLearnExcluded(m), m == 610 || m == 611) << m;
  const std::pair<int32_t, int32_t> selectors[] = {{937, 160}, {938, 160}, {941, 20}, {942, 20}};
  for (int32_t g = 1; g <= 4; ++g) {
    EXPECT_EQ(map_.GetGroupSelector(g), selectors[g - 1].first) << g;
    EXPECT_EQ(map_.GetGroupStride(g), selectors[g - 1].second) << g;
  }
  for (int32_t g = 5; g <= ParameterMap::kGroups; ++g) EXPECT_LT(map_.GetGroupSelector(g), 0) << g;
}

// The editor's zone entries follow the zone shown and the page scrolled to.
TEST_F(MapFillTest, ZoneEntriesFollowTheirSelectors) {
  ASSERT_TRUE(Fill());
  struct Case {
    const char* what;
    int32_t selectorNumber;  // of the globals
    int32_t value;
    int32_t index;
    Owner owner;
    int32_t instance;
    int32_t number;
  };
  const Case cases[] = {
      {"page 2 of the first part: zone 16's low key", 155, 2, 849, Owner::kMultisample, 0, 331},
      {"zone 5 shown: its loop start", 157, 5, 817, Owner::kMultisample, 0, 120},
      {"second part's last zone shown: its loop start", 160, 63, 818, Owner::kMultisample, 1, 1280},
      {"the first part's sound font path ignores the zone shown", 157, 5, 813, Owner::kGlobals, 0, 123},
      {"the second part's too", 160, 63, 814, Owner::kGlobals, 0, 124},
      {"page 7 of the second part: zone 63's volume", 158, 7, 936, Owner::kMultisample, 1, 17 + 20 * 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGlobal(c.selectorNumber, c.value);
    const ParameterMap::Target target = map_.Lookup(c.index);
    EXPECT_EQ(target.owner, owners_.Of(c.owner, c.instance));
    EXPECT_EQ(target.number, c.number);
    SetGlobal(c.selectorNumber, 0);
  }
}

// Modules the object does not have leave their entries addressing nothing;
// the entries keep their names.
TEST_F(MapFillTest, EntriesOfAbsentModulesAddressNothing) {
  owners_.absent[Owner::kRack0] = true;
  ASSERT_TRUE(Fill());
  EXPECT_STREQ(map_.GetEntry(225)->GetName(), "Delay 1 Time");
  EXPECT_EQ(map_.Lookup(225).owner, nullptr);
  EXPECT_EQ(map_.GetParameterInt(225), 0);
  EXPECT_NE(map_.Lookup(226).owner, nullptr);  // rack 1 is there
}

TEST(MapFillUnallocatedTest, RefusesAMapThatIsNotThere) {
  std::atomic<int32_t> edit{0};
  ParameterMap map(dravo_map::kEntries, dravo_map::kHostParameters, 1, edit);
  StandInOwners owners;
  EXPECT_FALSE(dravo_map::FillParameterMap(map, owners));
  ParameterMap small(dravo_map::kEntries - 1, dravo_map::kHostParameters, 1, edit);
  ASSERT_TRUE(small.Allocate());
  EXPECT_FALSE(dravo_map::FillParameterMap(small, owners));
  EXPECT_EQ(small.GetMirrorCount(), 0);
  EXPECT_EQ(small.GetEntry(5)->GetName(), nullptr);
}

}  // namespace
