// The 5.1 position map: where sources are drawn, which one a press picks,
// and what a drag or Ctrl click reports, between which edit notices.
#include <gtest/gtest.h>

#include <cairo.h>

#include "controls/C51Map.h"
#include "tests/controls/controls_test_support.h"

using controlstest::FrameFixture;
using controlstest::Report;

namespace {

// Tests a map control that places seven sources, each driven by an x, a y and an on tag, on a
// field drawn with one handle picture per source. MapFixture binds entries 3k, 3k + 1 and 3k + 2
// to those tags, places sources through SetValueByTag and plays scripted presses, moves and
// releases into the frame. The tests then read frame pixels, the listener's reports and the
// editor's list of begin and end edits.
constexpr int32_t kSources = 7;
// First tags of three blocks: source k uses kX + k, kY + k and kOn + k.
constexpr int32_t kX = 558, kY = 565, kOn = 572;
constexpr CCoord kHandle = 12;

// Only the red channel varies, from 30 for k = 0 to 210 for k = 6, so each source's pixels can be
// told apart.
CColor SourceColour(int k) {
  return CColor{static_cast<uint8_t>(30 + 30 * k), 200, 40, 255};
}

// Stacks the handle pictures vertically, 12 wide and 84 high, with row band k filled in source k's
// colour.
CBitmap* Handles() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHandle, kHandle * kSources);
  cairo_t* cr = cairo_create(s);
  for (int k = 0; k < kSources; ++k) {
    const CColor c = SourceColour(k);
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_rectangle(cr, 0, k * kHandle, kHandle, kHandle);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return new CBitmap(s);
}

struct MapFixture : FrameFixture {
  CBitmap* handles = Handles();
  C51Map* map = nullptr;
  CRect rect;
  // Subtracting the 12-pixel handle from the 152 x 107 rectangle leaves a travel range of 140 x
  // 95.
  MapFixture() { Make(CRect(10, 10, 162, 117)); }  // 152 x 107: ranges 140 x 95
  ~MapFixture() override { handles->forget(); }
  void Make(const CRect& r) {
    // Make can be called again to resize, so the old map leaves the frame before the new one is
    // added.
    if (map != nullptr) frame->removeView(map);
    rect = r;
    map = new C51Map(r, &listener, kX, kSources);
    for (int k = 0; k < kSources; ++k) {
      map->SetTagAt(3 * k, kX + k);
      map->SetTagAt(3 * k + 1, kY + k);
      map->SetTagAt(3 * k + 2, kOn + k);
    }
    map->SetHandles(handles);
    frame->addView(map);
  }
  void Place(int k, float x, float y, float on = 1.0f) {
    map->SetValueByTag(kX + k, x);
    map->SetValueByTag(kY + k, y);
    map->SetValueByTag(kOn + k, on);
  }
  // The centre of a source's handle on the screen.
  CPoint HandleCentre(float x, float y) const {
    // The range times the value is truncated, then half a handle is added. For x = 0.5: 10 + 70 +
    // 6 = 86.
    return CPoint(rect.left + static_cast<CCoord>(map->GetRangeX() * x) + kHandle / 2,
                  rect.top + static_cast<CCoord>(map->GetRangeY() * y) + kHandle / 2);
  }
  void Drag(const CPoint& from, const CPoint& to, int32_t buttons = kLButton) {
    platform.Press(from, buttons).Move(to, 20).Release(20);
    platform.Dispatch(*frame);
  }
};

TEST_F(MapFixture, GeometryComesFromTheHandlePictures) {
  EXPECT_EQ(map->GetHandleWidth(), 12);
  EXPECT_EQ(map->GetHandleHeight(), 12);
  EXPECT_EQ(map->GetRangeX(), 140);
  EXPECT_EQ(map->GetRangeY(), 95);
}

TEST_F(MapFixture, DrawsEachVisibleSourceWithItsOwnPicture) {
  Place(0, 0.0f, 0.0f);
  Place(3, 1.0f, 1.0f);
  Place(5, 0.5f, 0.25f, 0.5f);  // exactly 0.5: hidden
  Place(6, 0.25f, 0.75f, 0.51f);
  frame->update();
  cairo_surface_t* s = frame->getBuffer();
  EXPECT_EQ(gui::PixelAt(s, 10 + 2, 10 + 2), SourceColour(0));
  // Source 3 sits at (1, 1), so its handle starts at 150, 105, and an offset of 11 reaches its
  // last pixel.
  EXPECT_EQ(gui::PixelAt(s, 10 + 140 + 11, 10 + 95 + 11), SourceColour(3));
  const CPoint hidden = HandleCentre(0.5f, 0.25f);
  EXPECT_NE(gui::PixelAt(s, hidden.h, hidden.v), SourceColour(5));
  const CPoint shown = HandleCentre(0.25f, 0.75f);
  EXPECT_EQ(gui::PixelAt(s, shown.h, shown.v), SourceColour(6));
}

TEST_F(MapFixture, LaterSourcesLieOverEarlierOnesButTheLowerNumberIsPicked) {
  Place(1, 0.4f, 0.4f);
  Place(4, 0.4f, 0.4f);
  frame->update();
  const CPoint at = HandleCentre(0.4f, 0.4f);
  EXPECT_EQ(gui::PixelAt(frame->getBuffer(), at.h, at.v), SourceColour(4));
  // A move of 14 pixels over a range of 140 is 0.1, taking source 1 from 0.4 to 0.5.
  Drag(at, CPoint(at.h + 14, at.v));
  ASSERT_FALSE(listener.reports.empty());
  EXPECT_EQ(listener.reports.front().tag, kX + 1);
  EXPECT_NEAR(listener.parameters[kX + 1], 0.5f, 1e-3f);
  EXPECT_EQ(listener.parameters.count(kX + 4), 0u);
}

TEST_F(MapFixture, HiddenSourceCannotBePicked) {
  Place(0, 0.2f, 0.2f, 0.5f);
  Place(2, 0.9f, 0.9f, 0.51f);
  const CPoint at = HandleCentre(0.2f, 0.2f);
  Drag(at, CPoint(at.h + 7, at.v));
  ASSERT_FALSE(listener.reports.empty());
  for (const Report& r : listener.reports) EXPECT_TRUE(r.tag == kX + 2 || r.tag == kY + 2) << r.tag;
}

TEST_F(MapFixture, PressAndReleaseWithoutMovingSendsNothing) {
  Place(3, 0.37f, 0.61f);
  const CPoint at = HandleCentre(0.37f, 0.61f);
  // Off the handle's centre: the grab offset keeps the source in place.
  Drag(CPoint(at.h + 3, at.v - 2), CPoint(at.h + 3, at.v - 2));
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(listener.notifications, 0);
  // Begin and end edit of its two tags still frame the gesture.
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kX + 3, kY + 3, -1 - (kX + 3), -1 - (kY + 3)}));
}

TEST_F(MapFixture, DraggingPastTheEdgesHoldsTheSourceAtZeroAndOne) {
  Place(0, 0.5f, 0.5f);
  const CPoint at = HandleCentre(0.5f, 0.5f);
  Drag(at, CPoint(at.h + 500, at.v - 500));
  EXPECT_FLOAT_EQ(listener.parameters[kX], 1.0f);
  EXPECT_FLOAT_EQ(listener.parameters[kY], 0.0f);
  Place(0, 0.5f, 0.5f);
  Drag(at, CPoint(at.h - 500, at.v + 500));
  EXPECT_FLOAT_EQ(listener.parameters[kX], 0.0f);
  EXPECT_FLOAT_EQ(listener.parameters[kY], 1.0f);
}

TEST_F(MapFixture, ControlClickCentresTheNearestSourceBetweenEditNotices) {
  Place(2, 0.1f, 0.9f);
  Place(5, 0.8f, 0.2f);
  // The press point (0.75, 0.25) lies nearer source 5 at (0.8, 0.2) than source 2 at (0.1, 0.9).
  Click(HandleCentre(0.75f, 0.25f), kLButton | kControl);
  EXPECT_FLOAT_EQ(listener.parameters[kX + 5], 0.5f);
  EXPECT_FLOAT_EQ(listener.parameters[kY + 5], 0.5f);
  EXPECT_EQ(listener.parameters.size(), 2u);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kX + 5, kY + 5, -1 - (kX + 5), -1 - (kY + 5)}));
}

TEST_F(MapFixture, NoVisibleSourceActsOnSourceZero) {
  Click(HandleCentre(0.5f, 0.5f), kLButton | kControl);
  EXPECT_FLOAT_EQ(listener.parameters[kX], 0.5f);
  EXPECT_FALSE(map->IsVisible(0));
}

TEST_F(MapFixture, MovesBelowAThousandthWaitForTheNextLargerMove) {
  // 1212 wide: one pixel is 1/1200 of the range.
  Make(CRect(10, 10, 1222, 117));
  Place(0, 0.0f, 0.0f);
  const CPoint at = HandleCentre(0.0f, 0.0f);
  platform.Press(at, kLButton).Move(CPoint(at.h + 1, at.v), 20).Move(CPoint(at.h + 2, at.v), 20).Release(20);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, kX);
  EXPECT_NEAR(listener.reports[0].value, 2.0f / 1200.0f, 1e-5f);
}

TEST_F(MapFixture, EngineValuesBecomeEditedValuesOnlyBetweenGestures) {
  Place(0, 0.5f, 0.5f);
  Place(2, 0.1f, 0.1f);
  // Entry 6 is 3 * 2, source 2's x.
  map->SetValueByTag(kX + 2, 0.3f);  // the host moves source 2
  const CPoint at = HandleCentre(0.5f, 0.5f);
  // During the drag the host moves source 2 again: only the drawing follows.
  editor.onIdle = [&] { map->SetValueByTag(kX + 2, 0.9f); };
  // 14 / 140 = 0.1 and 19 / 95 = 0.2, so source 0 moves from (0.5, 0.5) to (0.6, 0.7).
  Drag(at, CPoint(at.h + 14, at.v + 19));
  editor.onIdle = nullptr;
  for (const Report& r : listener.reports) EXPECT_TRUE(r.tag == kX || r.tag == kY) << r.tag;
  EXPECT_FLOAT_EQ(map->GetValueAt(6), 0.9f);
  EXPECT_NEAR(listener.parameters[kX], 0.6f, 1e-3f);
  EXPECT_NEAR(listener.parameters[kY], 0.7f, 1e-3f);
}

}  // namespace
