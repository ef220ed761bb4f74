// Sub-frames and frame-switch rules: which sub-frame of a group a
// parameter's value shows, nested groups, rules that fight, and the
// detaching and release of nested sub-frames.
#include <gtest/gtest.h>

#include "editor/Dependency.h"
#include "tests/editor/binding_test_support.h"

namespace frame_rules_test {

using namespace bindingtest;
using namespace controlart;

namespace {

// The parameter whose integer picks a candidate in most tests; a second rule uses kParameter + 1.
constexpr int32_t kParameter = 620;
// The sub-frame number of the group that the candidates are put into.
constexpr int32_t kGroup = 10;

struct RulesFixture : BindingFixture {
  // A small picture for the candidate sub-frames, created in the constructor at position 1, 1.
  CBitmap* small = art.Get(kKnobHandleId);
  RulesFixture() {
    // The group lies on the page; its candidates are numbered 20 up.
    editor->AddSubFrame(kGroup, 0, 0, art.Get(kRadioGridId), "group");
    page->addView(editor->GetSubFrame(kGroup));
    for (int32_t n = 20; n < 50; ++n) editor->AddSubFrame(n, 1, 1, small, "candidate");
  }
  CViewContainer* Group() { return editor->GetSubFrame(kGroup); }
  // The candidates the group holds, bottom to top.
  std::vector<int32_t> Shown(CViewContainer* group) {
    // Maps each child of the group back to its sub-frame number by trying every number; a child
    // that is no sub-frame is skipped.
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < group->getNbViews(); ++i) {
      for (int32_t n = 1; n < SynthEditor_c::kSubFrames; ++n) {
        if (editor->GetSubFrame(n) == group->getView(i)) shown.push_back(n);
      }
    }
    return shown;
  }
};

// value is the integer the engine reports and shown is the one candidate expected in the group
// afterwards.
struct RuleCase {
  const char* name;
  int32_t value;
  int32_t shown;
};

class RuleValue : public RulesFixture, public testing::WithParamInterface<RuleCase> {};

TEST_P(RuleValue, ShowsTheFrameOfTheValueAlone) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {28, 31, 34});
  // Frame 28 is placed first, so each case also checks that the rule replaces the shown frame and
  // does not add beside it.
  Group()->addView(editor->GetSubFrame(28));
  engine.ints[kParameter] = GetParam().value;
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_EQ(Shown(Group()), std::vector<int32_t>{GetParam().shown});
}

// Traced: value 1 is index 1 of {28, 31, 34}, so 31; 7 is past the end and gives 34; -2 and 0 give
// 28. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(Values, RuleValue,
                         testing::Values(RuleCase{"One", 1, 31}, RuleCase{"BeyondTheListTakesTheLast", 7, 34},
                                         RuleCase{"NegativeTakesTheFirst", -2, 28}, RuleCase{"Zero", 0, 28}),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// With -1 every rule is applied; switches counts real changes. Value 2 shows 34 on the first pass;
// the second pass finds 34 already shown and switches nothing.
TEST_F(RulesFixture, ApplyingTwiceChangesNothingTheSecondTime) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {28, 31, 34});
  engine.ints[kParameter] = 2;
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_EQ(editor->switches, 1);
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_EQ(editor->switches, 1);
  EXPECT_EQ(Shown(Group()), std::vector<int32_t>{34});
}

TEST_F(RulesFixture, AllTwentyTwoFramesAreSelectable) {
  std::vector<int32_t> frames;
  for (int32_t n = 20; n < 42; ++n) frames.push_back(n);
  // The pointer-and-count form of AddFrameSwitchRule, used here with a list longer than the brace
  // form takes in the other tests; value v shows 20 + v, so 21 shows 41.
  editor->AddFrameSwitchRule(kParameter, kGroup, frames.data(), static_cast<int32_t>(frames.size()));
  for (int32_t v = 0; v < 22; ++v) {
    engine.ints[kParameter] = v;
    editor->ApplyFrameSwitchRules(kParameter);
    EXPECT_EQ(Shown(Group()), std::vector<int32_t>{20 + v}) << v;
  }
}

// Two rules share one group, and each replaces only its own list's frame: values 2 and 1 give 28
// and 25. Setting the first to 3 swaps 28 for 32 while 25 stays, and the order is sorted because
// it is not fixed.
TEST_F(RulesFixture, RulesSharingAGroupKeepOneFrameOfEachList) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {20, 24, 28, 32});
  editor->AddFrameSwitchRule(kParameter + 1, kGroup, {21, 25, 29, 33});
  engine.ints[kParameter] = 2;
  engine.ints[kParameter + 1] = 1;
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_EQ(Shown(Group()), (std::vector<int32_t>{28, 25}));
  engine.ints[kParameter] = 3;
  editor->ApplyFrameSwitchRules(kParameter);
  auto shown = Shown(Group());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int32_t>{25, 32}));
}

// The inner rule is added first, yet while 40 is off screen its group stays empty. Once the outer
// value 1 places 40, the inner value 1 fills it with 42.
TEST_F(RulesFixture, NestedGroupIsFilledOnceTheOuterRulePutsItOnScreen) {
  // Sub-frame 40 is a group of its own and a candidate of the outer group.
  editor->AddFrameSwitchRule(kParameter + 1, 40, {41, 42});
  editor->AddFrameSwitchRule(kParameter, kGroup, {30, 40});
  engine.ints[kParameter + 1] = 1;
  engine.ints[kParameter] = 0;
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_TRUE(Shown(editor->GetSubFrame(40)).empty());
  engine.ints[kParameter] = 1;
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_EQ(Shown(Group()), std::vector<int32_t>{40});
  EXPECT_EQ(Shown(editor->GetSubFrame(40)), std::vector<int32_t>{42});
  // Off screen again, the inner group gives up its frame.
  engine.ints[kParameter] = 0;
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_TRUE(Shown(editor->GetSubFrame(40)).empty());
}

// Both rules read value 0, so one wants 20 and the other 21, and each undoes the other. With two
// rules the passes stop after three switches, leaving a single frame.
TEST_F(RulesFixture, RulesThatFightStopAfterOnePassMoreThanThereAreRules) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {20, 21});
  editor->AddFrameSwitchRule(kParameter + 1, kGroup, {21, 20});
  engine.ints[kParameter] = 0;
  engine.ints[kParameter + 1] = 0;
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_EQ(editor->switches, 3);
  EXPECT_EQ(Shown(Group()).size(), 1u);
}

// A rule on parameter 0 is never applied. The table is then filled to kMaxRules with rules on -5,
// and one more rule is refused, so kParameter has no rule to apply.
TEST_F(RulesFixture, RulesWithoutParameterOrBeyondTheTableAreNotApplied) {
  editor->AddFrameSwitchRule(0, kGroup, {20, 21});
  engine.ints[0] = 1;
  editor->ApplyFrameSwitchRules(-1);
  EXPECT_TRUE(Shown(Group()).empty());
  for (int32_t i = 1; i < SynthEditor_c::kMaxRules; ++i) editor->AddFrameSwitchRule(-5, kGroup, {20});
  EXPECT_EQ(editor->GetRuleCount(), SynthEditor_c::kMaxRules);
  editor->AddFrameSwitchRule(kParameter, kGroup, {22});
  EXPECT_EQ(editor->GetRuleCount(), SynthEditor_c::kMaxRules);
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_TRUE(Shown(Group()).empty());
}

// 700 is no sub-frame, and the search for the shown frame stops there, before 21. The group keeps
// 21 and value 0 does not bring in 20.
TEST_F(RulesFixture, AMissingFrameStopsTheSearchForTheShownOne) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {20, 700, 21});
  Group()->addView(editor->GetSubFrame(21));
  engine.ints[kParameter] = 0;
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_EQ(Shown(Group()), (std::vector<int32_t>{21}));
}

// Without rules no refresh is requested; with the engine's wholeRedraw set, each application asks
// the queue for a full refresh.
TEST_F(RulesFixture, OneHostRedrawsEveryControlAfterEachApplication) {
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_FALSE(editor->GetUpdateQueue().IsFullRefreshPending());
  engine.wholeRedraw = true;
  editor->ApplyFrameSwitchRules(kParameter);
  EXPECT_TRUE(editor->GetUpdateQueue().IsFullRefreshPending());
}

TEST_F(RulesFixture, ParameterUpdatesFromTheQueueApplyTheRules) {
  editor->AddFrameSwitchRule(kParameter, kGroup, {28, 31, 34});
  engine.ints[kParameter] = 1;
  // The change is only queued here; the idle pass takes it from the queue and applies the rules,
  // and value 1 shows 31.
  editor->ParameterChanged(kParameter, false);
  Idle();
  EXPECT_EQ(Shown(Group()), std::vector<int32_t>{31});
}

// --- Sub-frames -------------------------------------------------------------------------------

TEST_F(RulesFixture, SubFramesNeedANumberAPlaceAndAPicture) {
  // A bitmap with no surface, which must be refused just as a null picture is; forget releases it
  // at the end.
  CBitmap* empty = new CBitmap(static_cast<cairo_surface_t*>(nullptr));
  const struct {
    int32_t number;
    CCoord x;
    CBitmap* bitmap;
  } refused[] = {{0, 0, small}, {768, 0, small}, {60, -1, small}, {61, 0, nullptr}, {62, 0, empty}, {20, 0, small}};
  CModulFrameZu* before = editor->GetSubFrame(20);
  for (const auto& r : refused) {
    editor->AddSubFrame(r.number, r.x, 0, r.bitmap, "x");
    if (r.number != 20) {
      EXPECT_EQ(editor->GetSubFrame(r.number), nullptr) << r.number;
    }
  }
  EXPECT_EQ(editor->GetSubFrame(20), before);
  empty->forget();
}

// A second add of the same frame, and an add into a frame that is not on the page while the frame
// sits in the group, both fail; IsInside follows the parents up to the given container.
TEST_F(RulesFixture, AddingAFrameTwiceOrInsideItselfDoesNothing) {
  CModulFrameZu* group = editor->GetSubFrame(kGroup);
  CModulFrameZu* inner = editor->GetSubFrame(20);
  EXPECT_TRUE(group->addView(inner));
  EXPECT_FALSE(group->addView(inner));
  EXPECT_FALSE(editor->GetSubFrame(21)->addView(inner));
  EXPECT_EQ(group->getNbViews(), 1);
  EXPECT_TRUE(inner->IsInside(frame));
  EXPECT_TRUE(inner->IsInside(group));
  EXPECT_FALSE(editor->GetSubFrame(21)->IsInside(frame));
}

TEST_F(RulesFixture, SwapBringsAFrameToTheFrontOnlyOnScreen) {
  CModulFrameZu* group = editor->GetSubFrame(kGroup);
  group->addView(editor->GetSubFrame(20));
  group->addView(editor->GetSubFrame(21));
  // The group is on the page, so 20 moves to the top. Group 30 is not on the page, and the
  // expectation is that it shows no sub-frame after its swap.
  editor->SwapSubFrames(kGroup, 20);
  EXPECT_EQ(Shown(group), (std::vector<int32_t>{21, 20}));
  editor->GetSubFrame(30)->addView(editor->GetSubFrame(31));
  editor->SwapSubFrames(30, 31);
  EXPECT_TRUE(Shown(editor->GetSubFrame(30)).empty());
}

TEST_F(RulesFixture, ShowViewOfGroupKeepsOneOfTheListedViews) {
  CView* views[] = {editor->GetSubFrame(20), editor->GetSubFrame(21), editor->GetSubFrame(22), nullptr};
  // The list ends at nullptr; index 9 lies past its three views and shows the last one, 22, in
  // place of 21.
  editor->ShowViewOfGroup(Group(), views, 1);
  editor->ShowViewOfGroup(Group(), views, 9);
  EXPECT_EQ(Shown(Group()), std::vector<int32_t>{22});
}

TEST_F(RulesFixture, NestedFramesDetachAndReleaseSafely) {
  // 10 > 20 > 21 > 22 on the page, and 23 directly on the page.
  editor->GetSubFrame(kGroup)->addView(editor->GetSubFrame(20));
  editor->GetSubFrame(20)->addView(editor->GetSubFrame(21));
  editor->GetSubFrame(21)->addView(editor->GetSubFrame(22));
  page->addView(editor->GetSubFrame(23));
  // The chain 10 > 20 > 21 > 22 is emptied at every level, and both 10 and 23 leave the page.
  editor->DetachAllSubFrames(30);
  for (int32_t n : {kGroup, 20, 21, 23}) EXPECT_EQ(editor->GetSubFrame(n)->getNbViews(), 0) << n;
  EXPECT_FALSE(page->isChild(editor->GetSubFrame(23)));
  EXPECT_FALSE(page->isChild(editor->GetSubFrame(kGroup)));
  // Released with the frames even when still nested.
  editor->GetSubFrame(30)->addView(editor->GetSubFrame(31));
  page->addView(editor->GetSubFrame(30));
  // Released with true, 30 leaves the table even though 31 is still inside it; close later
  // releases 32 with 33 inside and clears every rule.
  editor->DetachSubFrame(page, 30, true);
  EXPECT_EQ(editor->GetSubFrame(30), nullptr);
  editor->GetSubFrame(32)->addView(editor->GetSubFrame(33));
  editor->close();
  EXPECT_EQ(editor->GetSubFrame(32), nullptr);
  EXPECT_EQ(editor->GetRuleCount(), 0);
}

TEST(Dependency, EmptyListsFindNothing) {
  // Capacities 128, 0 and -3 all give an empty list: both finds return -1, and Collect returns 0
  // without writing to out.
  for (int32_t capacity : {128, 0, -3}) {
    Dependency_c list(capacity);
    EXPECT_EQ(list.FindFirst(5), -1) << capacity;
    EXPECT_EQ(list.FindNext(), -1) << capacity;
    int32_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(list.Collect(5, out, 4), 0) << capacity;
    EXPECT_EQ(out[0], 7);
  }
}

}  // namespace

}  // namespace frame_rules_test
