// Mirror pairs between parameters whose ranges differ: walking the pairs the
// way every program load does must not move any value, however often.
#include <gtest/gtest.h>

#include <string>

#include "shell/ModuleSide.h"
#include "shell/ParameterMap.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

// Editor-only indices the test product leaves free.
enum : int32_t { kWide = 41, kNarrow = 42, kTenths = 43, kChoice = 44 };

// Fine tunes as the layers have them: one of -100..100 and one of -99..99,
// one of -9.9..9.9 in tenths, and a list.
class FinePart : public Part_c {
 public:
  enum : int32_t { kWideNumber = 1, kNarrowNumber = 2, kTenthsNumber = 3, kChoiceNumber = 4, kCount = 5 };
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TFIN"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, kCount)) return;
    ParaSet_c& s = *paraSet_;
    s.GetParameter(0, 0)->DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    s.GetParameter(0, kWideNumber)->DefineNumeric("Wide", "cent", 0.0f, -100, 100, 0, 0, 0);
    s.GetParameter(0, kNarrowNumber)->DefineNumeric("Narrow", "cent", 0.0f, -99, 99, 0, 0, 0);
    s.GetParameter(0, kTenthsNumber)->DefineNumeric("Tenths", "", 0.0f, -99, 99, 1, 0, 0);
    s.GetParameter(0, kChoiceNumber)->DefineList("Choice", "", 0, 2, 4, 0, "Saw Sqr Tri ", nullptr);
    s.CopyFirstSetToAll();
  }
};

class MirrorValueTest : public MapFixture {
 protected:
  std::unique_ptr<MapSynth> MakeWithFineTunes() {
    fine_.SetupParameters(nullptr, kInstruments);
    auto synth = MakeMap();
    ParameterMap& map = synth->Parts().GetParameterMap();
    map.Set(kWide, "Wide", true, -1, 0, &fine_, FinePart::kWideNumber);
    map.Set(kNarrow, "Narrow", true, -1, 0, &fine_, FinePart::kNarrowNumber);
    map.Set(kTenths, "Tenths", true, -1, 0, &fine_, FinePart::kTenthsNumber);
    map.Set(kChoice, "Choice", true, -1, 0, &fine_, FinePart::kChoiceNumber);
    return synth;
  }
  int32_t Int(int32_t number) { return fine_.GetInt(0, number); }

  FinePart fine_;  // outlives the product that addresses it
};

// The wider member is registered first, as the layers' groups are; each case
// sets one member and walks the pairs ten times.
TEST_F(MirrorValueTest, TenWalksOverPairsOfDifferentRangesChangeNothing) {
  struct Case {
    const char* what;
    int32_t index;  // the member set
    int32_t value;  // its integer
    int32_t wide;   // what both hold afterwards
    int32_t narrow;
  };
  const Case cases[] = {
      {"wide inside both ranges", kWide, 50, 50, 50},
      {"wide negative", kWide, -37, -37, -37},
      {"narrow at its low end", kNarrow, -99, -99, -99},
      {"narrow at one", kNarrow, 1, 1, 1},
      {"wide at its top, beyond the narrow range", kWide, 100, 100, 99},
      {"wide at its bottom", kWide, -100, -100, -99},
      {"narrow at its top under a wide top", kNarrow, 99, 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto synth = MakeWithFineTunes();
    synth->Parts().GetParameterMap().AddParameterMirror(kWide, kNarrow, true);
    const Parameter_c* set = synth->Parts().GetParameterMap().GetParameterObject(c.index);
    ASSERT_NE(set, nullptr);
    synth->Parts().ValueCore().SetParameterValue(c.index, set->NormalisedOf(c.value));
    EXPECT_EQ(Int(FinePart::kWideNumber), c.wide);
    EXPECT_EQ(Int(FinePart::kNarrowNumber), c.narrow);
    for (int32_t walk = 1; walk <= 10; ++walk) {
      synth->Parts().Modules().PropagateMirrors();
      ASSERT_EQ(Int(FinePart::kWideNumber), c.wide) << "walk " << walk;
      ASSERT_EQ(Int(FinePart::kNarrowNumber), c.narrow) << "walk " << walk;
    }
  }
}

// A controller move reaches the narrow member with the same integer.
TEST_F(MirrorValueTest, AControllerChangeMirrorsTheInteger) {
  auto synth = MakeWithFineTunes();
  synth->Parts().GetParameterMap().AddParameterMirror(kWide, kNarrow, true);
  synth->Parts().ValueCore().SetParameterWithMirrors(kWide, &fine_, 0, FinePart::kWideNumber, 0.75f);
  EXPECT_EQ(Int(FinePart::kWideNumber), 50);
  EXPECT_EQ(Int(FinePart::kNarrowNumber), 50);
}

// Pairs of unlike parameters keep crossing as the normalised position.
TEST_F(MirrorValueTest, UnlikeParametersCrossAsThePosition) {
  struct Case {
    const char* what;
    int32_t target;
    int32_t targetNumber;
    int32_t expected;  // the target's integer with the wide member at 100
  };
  const Case cases[] = {
      {"other decimals", kTenths, FinePart::kTenthsNumber, 99},
      {"a list", kChoice, FinePart::kChoiceNumber, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto synth = MakeWithFineTunes();
    synth->Parts().GetParameterMap().AddParameterMirror(kWide, c.target, false);
    synth->Parts().ValueCore().SetParameterValue(kWide, 1.0f);
    EXPECT_EQ(Int(c.targetNumber), c.expected);
    synth->Parts().ValueCore().SetParameterValue(kWide, 0.0f);
    EXPECT_EQ(Int(c.targetNumber), c.target == kTenths ? -99 : 0);
  }
}

}  // namespace
}  // namespace map_test
