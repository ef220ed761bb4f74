// Option menus: entries, values, and the popup in windows of our own, played
// from a script and drawn off-screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/PopupMenu.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/platform/gui/gui_test_support.h"

using gui::PixelAt;
using guitest::SameColour;

namespace {

using guitest::RecordingListener;

// The colour the test expects under the entry the pointer rests on in a drawn popup; it is
// compared with PixelAt on a popup snapshot.
constexpr CColor kHighlight{50, 100, 200, 255};
// The expected background of popup rows; inkIn counts every pixel of a check area that differs
// from it at all.
constexpr CColor kPopupBack{245, 245, 245, 255};

// The menu starts with current -1 and gets current 0 once it has entries. An explicit index
// inserts at that place, so "two" at 1 pushes "three" to index 2.
TEST(OptionMenu, EntriesCurrentAndChecks) {
  auto* menu = new COptionMenu(CRect(0, 0, 50, 16), nullptr, 3);
  EXPECT_EQ(menu->getCurrent(), -1);
  menu->addEntry("one");
  menu->addEntry("three");
  menu->addEntry("two", 1);
  ASSERT_EQ(menu->getNbEntries(), 3);
  EXPECT_STREQ(menu->getEntry(1), "two");
  EXPECT_EQ(menu->getEntry(3), nullptr);
  EXPECT_EQ(menu->getCurrent(), 0);
  // With three entries, 3.0 is already past the end. Each of these values, like -1 and 7.5, is
  // expected to leave the current entry at 0.
  for (float ignored : {-1.0f, 3.0f, 7.5f}) {
    menu->setValue(ignored);
    EXPECT_EQ(menu->getCurrent(), 0) << ignored;
  }
  // 2.7 is in range and truncates to index 2. getValue then reports that index, 2.0, not the value
  // that was passed.
  menu->setValue(2.7f);
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_FLOAT_EQ(menu->getValue(), 2.0f);
  EXPECT_FALSE(menu->setCurrent(5));
  // checkEntryAlone(1) is expected to clear the check set on entry 0 and return true. An index
  // past the end returns false and keeps the existing check.
  menu->checkEntry(0, true);
  EXPECT_TRUE(menu->checkEntryAlone(1));
  EXPECT_FALSE(menu->isCheckEntry(0));
  EXPECT_TRUE(menu->isCheckEntry(1));
  EXPECT_FALSE(menu->checkEntryAlone(9));
  EXPECT_TRUE(menu->isCheckEntry(1));
  // A 500-character entry is expected to be cut to kEntryTextSize - 1 characters, with room left
  // for the terminator.
  menu->addEntry(std::string(500, 'x').c_str());
  EXPECT_EQ(std::strlen(menu->getEntry(3)), static_cast<size_t>(COptionMenu::kEntryTextSize - 1));
  menu->removeAllEntry();
  EXPECT_EQ(menu->getNbEntries(), 0);
  EXPECT_EQ(menu->getCurrent(), -1);
  // Menus are reference counted, so the test's own reference is released with forget() rather than
  // delete.
  menu->forget();
}

// A menu refuses itself as a submenu. Adding another menu raises that menu's count from 1 to 2,
// and removeAllEntry drops it back to 1, so each menu still needs its own forget.
TEST(OptionMenu, SubmenusAreHeldByReference) {
  auto* top = new COptionMenu(CRect(0, 0, 50, 16), nullptr, 3);
  auto* sub = new COptionMenu(CRect(0, 0, 50, 16), nullptr, 3);
  EXPECT_FALSE(top->addEntry(top, "self"));
  ASSERT_TRUE(top->addEntry(sub, "group"));
  EXPECT_EQ(sub->getNbReference(), 2);
  EXPECT_EQ(top->getSubMenu(0), sub);
  top->removeAllEntry();
  EXPECT_EQ(sub->getNbReference(), 1);
  sub->forget();
  top->forget();
}

// One layout case: an entry count and an items-per-column setting, with the rows and columns the
// popup is expected to use for them.
struct LayoutCase {
  const char* name;
  int entries;
  int perColumn;
  int rows;
  int columns;
};

class PopupLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Every entry's rect must lie inside the popup's width and height. Its centre must hit-test back
// to its own index, and it may overlap no earlier entry.
TEST_P(PopupLayoutTest, RowsFillColumnsAndHitTestFindsEveryEntry) {
  const LayoutCase& c = GetParam();
  auto* menu = new COptionMenu(CRect(0, 0, 50, 16), nullptr, 0);
  for (int i = 0; i < c.entries; ++i) menu->addEntry(("entry " + std::to_string(i)).c_str());
  menu->setNbItemsPerColumn(c.perColumn);
  PopupLayout layout(*menu);
  EXPECT_EQ(layout.Rows(), c.rows);
  EXPECT_EQ(layout.Columns(), c.columns);
  const CRect whole(0, 0, layout.Width(), layout.Height());
  for (int i = 0; i < c.entries; ++i) {
    const CRect r = layout.ItemRect(i);
    EXPECT_TRUE(whole.pointInside(CPoint(r.left, r.top)) && whole.pointInside(CPoint(r.right - 1, r.bottom - 1)));
    EXPECT_EQ(layout.HitTest(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)), i);
    // Entries fill columns top to bottom. With 10 entries and 4 rows, entry 5 has column 5 / 4 =
    // 1, found by dividing the rect's left edge by the cell width (at least 1, so no division by
    // zero).
    EXPECT_EQ(r.left / std::max<CCoord>(1, r.width()), i / c.rows);  // column order
    for (int j = 0; j < i; ++j) EXPECT_FALSE(r.rectOverlap(layout.ItemRect(j))) << i << " " << j;
  }
  // Cells of the last column past the last entry hold nothing.
  if (c.entries % c.rows != 0) {
    // Only a partly filled last column has an empty cell below its last entry. With 10 entries in
    // 4 rows, the third column holds 2, and a point 2 below entry 9 must hit nothing.
    const CRect last = layout.ItemRect(c.entries - 1);
    EXPECT_EQ(layout.HitTest(CPoint(last.left + 2, last.bottom + 2)), -1);
  }
  // The popup's top-left corner is expected to hit no entry.
  EXPECT_EQ(layout.HitTest(CPoint(0, 0)), -1);
  menu->forget();
}

// Expected layouts: 5 entries with -1 make one column of 5; 10 with 4 per column make 3 columns (4
// + 4 + 2); 52 with 26 fill exactly 2; 3 with 26 use only 3 rows. The lambda names each case by
// its name field.
INSTANTIATE_TEST_SUITE_P(Layouts, PopupLayoutTest,
                         testing::Values(LayoutCase{"OneColumn", 5, -1, 5, 1}, LayoutCase{"Columns", 10, 4, 4, 3},
                                         LayoutCase{"ExactColumns", 52, 26, 26, 2},
                                         LayoutCase{"FewerThanAColumn", 3, 26, 3, 1}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// A 300x300 frame on the scripted platform holds one check-style menu that reports to listener.
// The destructor forgets only the frame, to which the menu was added.
struct PopupFixture : testing::Test {
  ScriptedPlatform platform;
  CFrame* frame = new CFrame(CRect(0, 0, 300, 300), &platform, nullptr);
  RecordingListener listener;
  COptionMenu* menu = new COptionMenu(CRect(10, 10, 60, 26), &listener, 3, nullptr, nullptr, kCheckStyle);
  PopupFixture() { frame->addView(menu); }
  ~PopupFixture() override { frame->forget(); }

  // Where entry i of a popup of `m` placed at `origin` lies (its centre).
  static CPoint Row(COptionMenu& m, CPoint origin, int i) {
    // Row builds the same layout the popup uses and offsets the centre of entry i by the popup's
    // origin, giving frame coordinates for the script.
    PopupLayout layout(m);
    const CRect r = layout.ItemRect(i);
    return CPoint(origin.h + (r.left + r.right) / 2, origin.v + (r.top + r.bottom) / 2);
  }
  // (10, 26) are the menu's left and bottom edges; the drawing test expects the top-level popup's
  // snapshot rect to start there.
  CPoint TopOrigin() const { return CPoint(10, 26); }
  // The opening click: press and release on the menu.
  void OpenClick() { platform.Press(CPoint(20, 18), kLButton).Release(30); }
};

// After the opening click, the script moves to "Mid", presses and releases. Dispatch plays it into
// the frame: one report from the menu, current and last result 1, and no popup left open.
TEST_F(PopupFixture, ClickOnAnEntryChoosesIt) {
  menu->addEntry("Low");
  menu->addEntry("Mid");
  menu->addEntry("High");
  OpenClick();
  const CPoint mid = Row(*menu, TopOrigin(), 1);
  // Each number is a wait in milliseconds after the step before; the platform test below reaches
  // 150 ms from 50 + 100.
  platform.Move(mid, 30).Press(mid, kLButton, 30).Release(30);
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.last, menu);
  EXPECT_EQ(menu->getCurrent(), 1);
  EXPECT_EQ(menu->getLastResult(), 1);
  EXPECT_EQ(platform.PopupsOpen(), 0);
}

TEST_F(PopupFixture, DragFromTheMenuIntoTheListChoosesOnRelease) {
  menu->addEntry("Low");
  menu->addEntry("Mid");
  menu->addEntry("High");
  const CPoint high = Row(*menu, TopOrigin(), 2);
  // No separate opening click: the button stays down from the press on the menu until the release
  // over the third row. One gesture opens the popup and chooses.
  platform.Press(CPoint(20, 18), kLButton).Move(high, 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_EQ(listener.changes, 1);
}

TEST_F(PopupFixture, PressOutsideOrEndOfInputChoosesNothing) {
  menu->addEntry("Low");
  menu->addEntry("Mid");
  menu->setCurrent(1);
  OpenClick();
  // A press far from the popup dismisses it.
  platform.Press(CPoint(250, 250), kLButton, 40).Release(30);
  platform.Dispatch(*frame);
  // This second popup is still open when the script runs out; it must close without a choice. Both
  // openings count in PopupsMade.
  OpenClick();  // and then nothing more
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.changes, 0);
  EXPECT_EQ(menu->getCurrent(), 1);
  EXPECT_EQ(platform.PopupsOpen(), 0);
  EXPECT_EQ(platform.PopupsMade(), 2);
}

TEST_F(PopupFixture, SubmenuEntryIsChosenInTheSubmenu) {
  auto* group = new COptionMenu(CRect(10, 10, 60, 26), nullptr, 3);
  group->addEntry("Ampl");
  group->addEntry("Pitch");
  menu->addEntry("Off");
  menu->addEntry(group, "Gen 1");
  // addEntry took its own reference to the group, so the test's reference can be dropped here.
  group->forget();  // the menu holds it
  OpenClick();
  const CPoint groupRow = Row(*menu, TopOrigin(), 1);
  PopupLayout top(*menu);
  const CRect groupRect = top.ItemRect(1);
  // The submenu opens beside its row.
  const CPoint subOrigin(TopOrigin().h + groupRect.right, TopOrigin().v + groupRect.top - PopupLayout::kBorder);
  const CPoint pitch = Row(*group, subOrigin, 1);
  // The pointer first rests on the group row, then crosses to the submenu's x at that row's
  // height, and only then goes down to "Pitch".
  platform.Move(groupRow, 30).Move(CPoint(pitch.h, groupRow.v), 30).Move(pitch, 30);
  platform.Press(pitch, kLButton, 30).Release(30);
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.changes, 1);
  // The report comes from the submenu, not the top menu. The top menu's current stays 0, and
  // getLastItemMenu gives the submenu with index 1.
  EXPECT_EQ(listener.last, group);
  EXPECT_EQ(group->getCurrent(), 1);
  EXPECT_EQ(menu->getCurrent(), 0);
  int32_t index = -1;
  EXPECT_EQ(menu->getLastItemMenu(index), group);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(platform.PopupsMade(), 2);
}

TEST_F(PopupFixture, PopupIsDrawnWithHighlightAndCheckMark) {
  for (const char* text : {"Sine", "Saw", "Square", "Noise"}) menu->addEntry(text);
  menu->setNbItemsPerColumn(2);
  menu->setCurrent(3);
  OpenClick();
  const CPoint saw = Row(*menu, TopOrigin(), 1);
  // The pointer rests on "Saw" for 30 ms, then a press at (290, 290) dismisses the popup; the
  // final check expects no report.
  platform.Move(saw, 30).Press(CPoint(290, 290), kLButton, 30).Release(30);
  platform.Dispatch(*frame);
  ASSERT_GT(platform.PopupSnapshotCount(), 0);
  // The last picture shown while the pointer rested on "Saw".
  cairo_surface_t* shot = platform.PopupSnapshot(std::min(platform.PopupSnapshotCount(), 16) - 1);
  const CRect at = platform.PopupSnapshotRect(std::min(platform.PopupSnapshotCount(), 16) - 1);
  EXPECT_EQ(at.left, 10);
  EXPECT_EQ(at.top, 26);
  PopupLayout layout(*menu);
  EXPECT_EQ(layout.Columns(), 2);
  const CRect sawRow = layout.ItemRect(1);
  const CRect sineRow = layout.ItemRect(0);
  // With 2 per column, "Saw" (index 1) is the second row of the first column. Its pixel 2 in from
  // the right and 1 down must be the highlight, while "Sine" above it keeps the background.
  EXPECT_TRUE(SameColour(PixelAt(shot, sawRow.right - 2, sawRow.top + 1), kHighlight));
  EXPECT_TRUE(SameColour(PixelAt(shot, sineRow.right - 2, sineRow.top + 1), kPopupBack));
  // The check area: ink only in the current entry's row.
  auto inkIn = [&](const CRect& row) {
    int ink = 0;
    for (CCoord y = row.top; y < row.bottom; ++y) {
      for (CCoord x = row.left; x < row.left + PopupLayout::kCheckWidth; ++x) {
        if (!SameColour(PixelAt(shot, x, y), kPopupBack)) ++ink;
      }
    }
    return ink;
  };
  // "Noise" (index 3) is current, so its check area must hold more than 4 ink pixels; "Square" and
  // "Sine" hold none.
  EXPECT_GT(inkIn(layout.ItemRect(3)), 4);
  EXPECT_EQ(inkIn(layout.ItemRect(2)), 0);
  EXPECT_EQ(inkIn(sineRow), 0);
  EXPECT_EQ(listener.changes, 0);
}

}  // namespace
