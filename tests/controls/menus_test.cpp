// Menus of list parameters: entries from the parameter's list texts, the
// value mapping, '$' groups as submenus, the wheel, file lists, the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "controls/CMenuFileList.h"
#include "controls/CMenuWithSub.h"
#include "controls/EditorEngine.h"
#include "framework/FileList.h"
#include "platform/gui/PopupMenu.h"
#include "tests/controls/controls_test_support.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/gui_test_support.h"

namespace menus_test {

using controlstest::FrameFixture;

namespace {

// This is the tag of every menu in this file; the wheel test expects the editor's edit log to hold
// kTag and then -1 - kTag for it.
constexpr int32_t kTag = 670;

// One list parameter with its texts, as the engine's descriptor holds them.
class ListEngine : public EditorEngine_i {
 public:
  // Entries are padded with blanks to the width.
  void SetList(int32_t min, const std::vector<std::string>& entries, int16_t width) {
    // The maximum is min plus the count minus 1, so one entry at min 3 gives a span from 3 to 3.
    min_ = min;
    max_ = min + static_cast<int32_t>(entries.size()) - 1;
    width_ = width;
    texts_.clear();
    // Entry i fills characters i * width up to (i + 1) * width of the single text, which is the
    // layout the menu reads back using the width from GetParameterDisplayMode.
    for (const std::string& e : entries) texts_ += e + std::string(width - e.size(), ' ');
    // A new list always starts at its first entry; tests that need another current entry set
    // value_ after calling SetList.
    value_ = min;
  }
  int32_t GetParameterMin(int32_t) override { return min_; }
  int32_t GetParameterMax(int32_t) override { return max_; }
  // The menu takes this as the width of each entry in the list text; a width of 400 yields an
  // empty menu.
  int16_t GetParameterDisplayMode(int32_t) override { return width_; }
  const char* GetParameterListText(int32_t) override { return texts_.c_str(); }
  int32_t GetParameterInt(int32_t) override { return value_; }
  // Only the file-list menu test changes this value, which selects the instrument whose files are
  // shown.
  int32_t GetEditInstrument() override { return editInstrument; }
  int32_t GetInstrumentCount() override { return 2; }

  int32_t value_ = 0;
  int32_t editInstrument = 0;

 private:
  int32_t min_ = 0;
  int32_t max_ = 0;
  int16_t width_ = 0;
  std::string texts_;
};

// Remembers the menu the editor would read and its value at that moment.
class ValueListener : public CControlListenerZu {
 public:
  // Records which control reported and the value it had at that moment, so a test can tell whether
  // the top menu or a submenu sent the change.
  void valueChanged(CDrawContext*, CControl* control) override {
    from = control;
    value = control->getValue();
    ++count;
  }
  void ControlClicked(CDrawContext*, CControl*, bool) override {}
  CControl* from = nullptr;
  float value = -1.0f;
  int count = 0;
};

// The menu's rectangle is (10, 10, 110, 22), and the popup tests open their popups from its lower
// left corner. When submenuText is true, submenu entries show only the text after the '$'.
CMenuWithSub* MakeMenu(ListEngine& engine, CControlListener* listener, bool submenuText = false) {
  return new CMenuWithSub(CRect(10, 10, 110, 22), listener, kTag, &engine, kWhiteCColor, true, nullptr, nullptr, 0,
                          submenuText, 0, kLeftText);
}

// The two "Gen 1" entries share the text before their '$' and form one group. "Gen 2" has a single
// entry, so it stays a plain entry. Every text fits the width of 16 that the tests use.
const std::vector<std::string> kModDest = {"Off", "Gen 1   $Ampl", "Gen 1   $Pitch", "Gen 2   $Ampl"};

// With five entries, these cases pin how a normalised value picks an entry, including the values
// near a boundary: 0.49, 0.7 and 0.73. The value of entry 2 reads back as 2 / (5 - 1) = 0.5.
TEST(MenuSimple, ValueMappingFollowsTheListSpan) {
  ListEngine engine;
  engine.SetList(0, {"A", "B", "C", "D", "E"}, 4);
  auto* menu = new CMenuSimple(CRect(0, 0, 50, 12), nullptr, kTag, &engine, kWhiteCColor, true, nullptr, nullptr, 0,
                               true, 0, kLeftText);
  ASSERT_EQ(menu->getNbEntries(), 5);
  struct Case {
    float x;
    int32_t entry;
  };
  for (Case c : {Case{0.5f, 2}, Case{0.49f, 2}, Case{0.0f, 0}, Case{1.0f, 4}, Case{0.7f, 2}, Case{0.73f, 3}}) {
    menu->SetNormalizedValue(c.x);
    EXPECT_EQ(menu->getCurrent(), c.entry) << c.x;
  }
  menu->setCurrent(2);
  EXPECT_FLOAT_EQ(menu->getValue(), 0.5f);
  menu->SetNormalizedValue(3.0f);  // beyond the entries: ignored
  EXPECT_EQ(menu->getCurrent(), 2);
  menu->forget();
}

// A span of one entry reads back as 0. The blanks that pad the entry to 8 characters are trimmed,
// and the entry is checked because value_ equals the minimum.
TEST(MenuSimple, SingleEntryListAnswersZeroAndTextsAreCleaned) {
  ListEngine engine;
  engine.SetList(3, {"LP 12"}, 8);
  engine.value_ = 3;
  auto* menu = new CMenuSimple(CRect(0, 0, 50, 12), nullptr, kTag, &engine, kWhiteCColor, true, nullptr, nullptr, 0,
                               true, 0, kLeftText);
  ASSERT_EQ(menu->getNbEntries(), 1);
  EXPECT_STREQ(menu->getEntry(0), "LP 12");
  EXPECT_FLOAT_EQ(menu->getValue(), 0.0f);
  EXPECT_TRUE(menu->isCheckEntry(0));
  menu->forget();
  // No engine, no texts, or a width out of range: an empty menu.
  auto* bare = new CMenuSimple(CRect(0, 0, 50, 12), nullptr, kTag, nullptr, kWhiteCColor, true, nullptr, nullptr, 0,
                               true, 0, kLeftText);
  EXPECT_EQ(bare->getNbEntries(), 0);
  bare->forget();
  engine.SetList(0, {"A", "B"}, 400);
  auto* wide = new CMenuSimple(CRect(0, 0, 50, 12), nullptr, kTag, &engine, kWhiteCColor, true, nullptr, nullptr, 0,
                               true, 0, kLeftText);
  EXPECT_EQ(wide->getNbEntries(), 0);
  wide->forget();
}

// The plain entries come first and the group entries follow them. The group entry shows the text
// before the '$', and inside the submenu the '$' becomes a blank. This menu type does not use the
// check style.
TEST(MenuWithSub, GroupsFollowThePlainEntries) {
  ListEngine engine;
  engine.SetList(0, kModDest, 16);
  auto* menu = MakeMenu(engine, nullptr);
  ASSERT_EQ(menu->getNbEntries(), 3);
  EXPECT_STREQ(menu->getEntry(0), "Off");
  EXPECT_STREQ(menu->getEntry(1), "Gen 2    Ampl");  // alone it forms no group
  EXPECT_STREQ(menu->getEntry(2), "Gen 1   ");
  COptionMenu* group = menu->getSubMenu(2);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->getNbEntries(), 2);
  EXPECT_STREQ(group->getEntry(0), "Gen 1    Ampl");
  EXPECT_STREQ(group->getEntry(1), "Gen 1    Pitch");
  EXPECT_EQ(menu->GetSubmenuCount(), 1);
  EXPECT_EQ((menu->getStyle() & kCheckStyle), 0);
  menu->forget();
}

TEST(MenuWithSub, SubmenuTextShowsOnlyWhatFollowsTheDollar) {
  ListEngine engine;
  engine.SetList(0, kModDest, 16);
  auto* menu = MakeMenu(engine, nullptr, true);
  COptionMenu* group = menu->getSubMenu(2);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->getEntry(0), "Ampl");
  EXPECT_STREQ(group->getEntry(1), "Pitch");
  menu->forget();
}

// value_ 3 is the last entry in the list, so the top menu's value 1.0 equals 3 / 3, the position
// in the whole list. A value of 1/3 selects list index 1, "Gen 1 $Ampl", which the group holds as
// its entry 0, and the group reports the whole-list value. A NaN value falls back to index 0.
TEST(MenuWithSub, NormalisedValueSelectsInTheMenuThatHoldsTheEntry) {
  ListEngine engine;
  engine.SetList(0, kModDest, 16);
  engine.value_ = 3;
  auto* menu = MakeMenu(engine, nullptr);
  EXPECT_EQ(menu->getCurrent(), 1);  // "Gen 2" is the second plain entry
  EXPECT_FLOAT_EQ(menu->getValue(), 1.0f);
  auto* group = static_cast<CSubMenuZu*>(menu->getSubMenu(2));
  menu->SetNormalizedValue(1.0f / 3.0f);
  EXPECT_EQ(menu->GetCurrentListIndex(), 1);
  EXPECT_EQ(group->getCurrent(), 0);
  EXPECT_EQ(menu->getCurrent(), 1);  // the top menu keeps its own selection
  EXPECT_FLOAT_EQ(group->getValue(), 1.0f / 3.0f);
  menu->SetNormalizedValue(std::nanf(""));
  EXPECT_EQ(menu->GetCurrentListIndex(), 0);
  menu->forget();
}

// distance is the wheel amount, listIndex is the expected list index afterwards, viaSubmenu says
// whether a submenu sent the report, and reported is the value that was sent.
struct WheelCase {
  const char* name;
  float startValue;
  float distance;
  int32_t listIndex;
  bool viaSubmenu;
  float reported;
};

class MenuWheel : public FrameFixture, public testing::WithParamInterface<WheelCase> {};

// Whichever menu holds the new entry, one wheel event sends exactly one report and one begin/end
// edit pair.
TEST_P(MenuWheel, StepsOneListEntry) {
  const WheelCase& c = GetParam();
  ListEngine engine;
  engine.SetList(0, kModDest, 16);
  ValueListener values;
  auto* menu = MakeMenu(engine, &values);
  frame->addView(menu);
  menu->SetNormalizedValue(c.startValue);
  EXPECT_TRUE(frame->onWheelEvent(CPoint(20, 15), c.distance));
  EXPECT_EQ(menu->GetCurrentListIndex(), c.listIndex);
  ASSERT_EQ(values.count, 1);
  EXPECT_EQ(values.from == menu, !c.viaSubmenu);
  EXPECT_FLOAT_EQ(values.value, c.reported);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
}

// Moving up from Off lands on list index 1, which sits inside the group, so the submenu reports
// 1/3. Moving down or up past either end leaves the index where it was.
INSTANTIATE_TEST_SUITE_P(Steps, MenuWheel,
                         testing::Values(WheelCase{"DownFromFirstStays", 0.0f, -1.0f, 0, false, 0.0f},
                                         WheelCase{"UpFromOffIntoTheGroup", 0.0f, 1.0f, 1, true, 1.0f / 3.0f},
                                         WheelCase{"UpPastTheEndStays", 1.0f, 2.0f, 3, false, 1.0f},
                                         WheelCase{"DownOutOfTheGroup", 1.0f / 3.0f, -1.0f, 0, false, 0.0f}),
                         [](const testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

// Build must run before a test uses engine or menu. Row returns the screen centre of item i, given
// where the popup's top left corner sits.
struct MenuPopup : FrameFixture {
  ListEngine engine;
  ValueListener values;
  CMenuWithSub* menu = nullptr;
  void Build() {
    engine.SetList(0, kModDest, 16);
    menu = MakeMenu(engine, &values);
    frame->addView(menu);
  }
  static CPoint Row(COptionMenu& m, CPoint origin, int i) {
    PopupLayout layout(m);
    const CRect r = layout.ItemRect(i);
    return CPoint(origin.h + (r.left + r.right) / 2, origin.v + (r.top + r.bottom) / 2);
  }
};

// The script right-presses the menu to open it, moves onto the group row, slides sideways into the
// submenu, and left-clicks Pitch. The submenu's origin is the group row's right edge and its top
// minus the popup border. Pitch is list index 2 of 0 to 3, so the submenu reports 2/3, and the
// right press is remembered.
TEST_F(MenuPopup, PickingInTheSubmenuReportsItsValueInTheWholeList) {
  Build();
  const CPoint origin(10, 22);
  const CPoint groupRow = Row(*menu, origin, 2);
  PopupLayout top(*menu);
  const CRect groupRect = top.ItemRect(2);
  const CPoint subOrigin(origin.h + groupRect.right, origin.v + groupRect.top - PopupLayout::kBorder);
  const CPoint pitch = Row(*menu->getSubMenu(2), subOrigin, 1);
  platform.Press(CPoint(20, 15), kRButton).Release(30).Move(groupRow, 30).Move(CPoint(pitch.h, groupRow.v), 30);
  platform.Move(pitch, 30).Press(pitch, kLButton, 30).Release(30);
  platform.Dispatch(*frame);
  ASSERT_EQ(values.count, 1);
  EXPECT_EQ(values.from, menu->getSubMenu(2));
  EXPECT_FLOAT_EQ(values.value, 2.0f / 3.0f);
  EXPECT_TRUE(menu->IsRightButton());
}

// Picking Off from value 1 is reported by the top menu as 0, and a left press leaves the
// right-button flag clear.
TEST_F(MenuPopup, PickingOffReportsZeroThroughTheTopMenu) {
  Build();
  menu->SetNormalizedValue(1.0f);
  const CPoint off = Row(*menu, CPoint(10, 22), 0);
  platform.Press(CPoint(20, 15), kLButton).Release(30).Move(off, 30).Press(off, kLButton, 30).Release(30);
  platform.Dispatch(*frame);
  ASSERT_EQ(values.count, 1);
  EXPECT_EQ(values.from, menu);
  EXPECT_FLOAT_EQ(values.value, 0.0f);
  EXPECT_FALSE(menu->IsRightButton());
}

// On a black background, the menu created with its draw flag set leaves ink in its rectangle even
// while a submenu holds the current entry. The one created without the flag leaves its rectangle
// black.
TEST_F(MenuPopup, DrawFlagDecidesWhetherTheCurrentEntryIsDrawn) {
  Build();
  auto* silent = new CMenuWithSub(CRect(10, 40, 110, 52), &values, kTag, &engine, kWhiteCColor, false, nullptr, nullptr,
                                  0, false, 0, kLeftText);
  frame->setBackgroundColor(kBlackCColor);
  frame->addView(silent);
  menu->SetNormalizedValue(1.0f / 3.0f);  // shown by the submenu, over the same rectangle
  silent->SetNormalizedValue(1.0f / 3.0f);
  frame->update();
  auto inked = [&](const CRect& r) {
    int ink = 0;
    for (CCoord y = r.top; y < r.bottom; ++y) {
      for (CCoord x = r.left; x < r.right; ++x) {
        if (!guitest::SameColour(gui::PixelAt(frame->getBuffer(), x, y), kBlackCColor)) ++ink;
      }
    }
    return ink;
  };
  EXPECT_GT(inked(CRect(10, 10, 110, 22)), 10);
  EXPECT_EQ(inked(CRect(10, 40, 110, 52)), 0);
}

// An inset given to the menu (its picture's arrow) holds for the submenu
// that draws the current entry in its place, also one a rebuild makes.
TEST_F(MenuPopup, TheTextInsetHoldsForTheSubmenusOfEveryRebuild) {
  // An inset of 80 on a 100-pixel-wide menu starting at x 10 leaves only x 10 to 29 for text, so
  // any ink at x 30 or beyond would mean the rebuilt submenu ignored the inset.
  Build();
  frame->setBackgroundColor(kBlackCColor);
  menu->setTextInset(0, 80);
  menu->Rebuild();
  menu->SetNormalizedValue(1.0f / 3.0f);  // drawn by the submenu
  ASSERT_NE(menu->GetOwner(menu->GetCurrentListIndex()), menu);
  frame->update();
  int inside = 0, beyond = 0;
  for (CCoord y = 10; y < 22; ++y) {
    for (CCoord x = 10; x < 110; ++x) {
      if (guitest::SameColour(gui::PixelAt(frame->getBuffer(), x, y), kBlackCColor)) continue;
      ++(x < 30 ? inside : beyond);
    }
  }
  EXPECT_GT(inside, 5);
  EXPECT_EQ(beyond, 0);
}

// With 300 entries, the menu keeps kMaxEntries of them, and value_ 299 becomes list index 255.
// Values that are too large or negative must still keep the index and the value inside their
// ranges.
TEST(MenuWithSub, MoreEntriesThanTheTablesStaySafe) {
  ListEngine engine;
  std::vector<std::string> entries;
  for (int i = 0; i < 300; ++i) {
    char text[24];
    std::snprintf(text, sizeof(text), "Entry %d", i);
    entries.push_back(text);
  }
  engine.SetList(0, entries, 12);
  engine.value_ = 299;
  auto* menu = MakeMenu(engine, nullptr);
  EXPECT_EQ(menu->getNbEntries(), CMenuWithSub::kMaxEntries);
  EXPECT_EQ(menu->GetCurrentListIndex(), 255);
  for (float x : {1.0f, 2.0f, -1.0f}) {
    menu->SetNormalizedValue(x);
    EXPECT_GE(menu->GetCurrentListIndex(), 0);
    EXPECT_LT(menu->GetCurrentListIndex(), CMenuWithSub::kMaxEntries);
    EXPECT_GE(menu->getValue(), 0.0f);
    EXPECT_LE(menu->getValue(), 1.0f);
  }
  menu->forget();
}

// Each pair of entries is a group of two, such as "G0 $a" and "G0 $b", 80 entries in all. Groups
// beyond kMaxGroups become plain entries, so the 16 plain entries equal 80 - 2 * kMaxGroups.
// Stepping i / 79 must reach every list index i, whichever menu holds it.
TEST(MenuWithSub, MoreGroupsThanSubmenusKeepTheRestAsPlainEntries) {
  ListEngine engine;
  std::vector<std::string> entries;
  for (int g = 0; g < 40; ++g) {
    char a[16];
    char b[16];
    std::snprintf(a, sizeof(a), "G%-2d$a", g);
    std::snprintf(b, sizeof(b), "G%-2d$b", g);
    entries.push_back(a);
    entries.push_back(b);
  }
  engine.SetList(0, entries, 8);
  auto* menu = MakeMenu(engine, nullptr);
  EXPECT_EQ(menu->GetSubmenuCount(), CMenuWithSub::kMaxGroups);
  EXPECT_EQ(menu->GetPlainCount(), 16);
  EXPECT_EQ(menu->getNbEntries(), 16 + CMenuWithSub::kMaxGroups);
  // Every list entry can still be selected, and its value is its own.
  for (int i = 0; i < 80; ++i) {
    menu->SetNormalizedValue(static_cast<float>(i) / 79.0f);
    EXPECT_EQ(menu->GetCurrentListIndex(), i);
    COptionMenu* holder = menu->GetOwner(i);
    ASSERT_NE(holder, nullptr);
    EXPECT_NEAR(holder->getValue(), static_cast<float>(i) / 79.0f, 1e-6f) << i;
  }
  menu->forget();
}

// The two 90-character prefixes make no group and stay as 2 plain entries. The "short" pair
// becomes the only submenu, which follows the plain entries at position 2.
TEST(MenuWithSub, LongGroupNamesMakeNoGroup) {
  ListEngine engine;
  std::string one(90, 'p');
  std::string two(90, 'p');
  one.append("$one");
  two.append("$two");
  engine.SetList(0, {one, two, "short$x", "short$y"}, 120);
  auto* menu = MakeMenu(engine, nullptr);
  EXPECT_EQ(menu->GetSubmenuCount(), 1);
  EXPECT_EQ(menu->GetPlainCount(), 2);
  ASSERT_NE(menu->getSubMenu(2), nullptr);
  EXPECT_STREQ(static_cast<CSubMenuZu*>(menu->getSubMenu(2))->GetName(), "short");
  menu->forget();
}

// The extension list ends with a null pointer.
const char* const kFxp[] = {"fxp", nullptr};

// The lists are indexed by the number passed to Rebuild. An empty list shows the single text "No
// Presets". A list with files shows them in sorted order without their extension, with entry 1
// checked. An index at or beyond the number of lists gives an empty menu.
TEST(MenuFileList, ShowsTheEditInstrumentsFilesWithTheCurrentChecked) {
  disktest::TempDir dir;
  dir.Touch("Bass.fxp");
  dir.Touch("Arp.fxp");
  dir.Touch("Lead.fxp");
  FileList_c empty;
  empty.Init(320, "empty", kFxp, false);
  FileList_c presets;
  presets.Init(320, "empty", kFxp, false);
  presets.Build(dir.Path().c_str(), false);
  FileList_c* lists[] = {&empty, &presets};
  ListEngine engine;
  auto* menu = new CMenuFileList(CRect(0, 0, 80, 12), nullptr, 5, nullptr, lists, -1, &engine, "No Presets");
  EXPECT_EQ(menu->getNbItemsPerColumn(), 26);
  EXPECT_NE(menu->getStyle() & kCheckStyle, 0);
  menu->Rebuild(0);
  ASSERT_EQ(menu->getNbEntries(), 1);
  EXPECT_STREQ(menu->getEntry(0), "No Presets");
  engine.editInstrument = 1;
  menu->Rebuild(1);
  ASSERT_EQ(menu->getNbEntries(), 3);
  EXPECT_STREQ(menu->getEntry(0), "Arp");
  EXPECT_STREQ(menu->getEntry(2), "Lead");
  EXPECT_EQ(menu->getCurrent(), 1);
  EXPECT_TRUE(menu->isCheckEntry(1));
  EXPECT_FALSE(menu->isCheckEntry(0));
  menu->Rebuild(3);  // at or beyond the number of files: empty
  EXPECT_EQ(menu->getNbEntries(), 0);
  menu->forget();
}

}  // namespace

}  // namespace menus_test
