// Knobs, frame knobs, drawbars and the scroll bar: where they draw for a
// value (read back from the pixels) and the value a gesture makes.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/CDrawbarZu.h"
#include "controls/CKnobZu.h"
#include "controls/CMIKnob.h"
#include "controls/CScrollbarZu.h"
#include "tests/controls/controls_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace knobs_test {

using controlstest::FrameFixture;
using controlstest::Report;
using namespace controlart;

namespace {

// The tag of the knob and the other controls in this file.
constexpr int32_t kTag = 9;

// The page is the background bitmap and the square the handle. 300 degrees is the sweep the handle
// test checks.
struct KnobFixture : FrameFixture {
  // 40 x 40 from (20, 20): the centre is (40, 40).
  CKnobZu* knob =
      new CKnobZu(CRect(20, 20, 60, 60), &listener, kTag, art.Get(kPageId), art.Get(kKnobHandleId), 300.0f, 0.0f);
  KnobFixture() { frame->addView(knob); }
  std::vector<float> Sent() const {
    std::vector<float> v;
    for (const Report& r : listener.reports) v.push_back(r.value);
    return v;
  }
  void Drag(const CPoint& from, const CPoint& to, int32_t buttons = kLButton) {
    platform.Press(from, buttons, 10).Move(to, 40).Release(40);
    platform.Dispatch(*frame);
  }
};

// The handle's angle from straight up, clockwise, in degrees.
double HandleAngle(const CPoint& handle) {
  // Screen y grows downward, so -(v - 40) makes up positive. atan2(dx, up) gives 0 straight up and
  // +90 to the right.
  return std::atan2(handle.h - 40.0, -(handle.v - 40.0)) * 180.0 / M_PI;
}

// Value 0 puts the handle at -150 degrees, 1 at +150 and 0.25 at -75, within 4 degrees. At 0.5 the
// handle sits on x = 40 above y = 30. The page colour at (40, 55) encodes those same coordinates,
// so the background is copied without offset.
TEST_F(KnobFixture, HandleSweepsThreeHundredDegreesClockwise) {
  const struct {
    float value;
    double degrees;
  } cases[] = {{0.0f, -150.0}, {0.5f, 0.0}, {1.0f, 150.0}, {0.25f, -75.0}};
  for (const auto& c : cases) {
    knob->SetValueByTag(kTag, c.value);
    const CPoint h = knob->HandleCentre();
    EXPECT_NEAR(HandleAngle(h), c.degrees, 4.0) << c.value;
    // The handle is drawn there and nowhere near the old place.
    EXPECT_TRUE(guitest::SameColour(Pixel(h.h, h.v), kKnobHandleColour)) << c.value;
  }
  knob->SetValueByTag(kTag, 0.5f);
  const CPoint top = knob->HandleCentre();
  EXPECT_EQ(top.h, 40);
  EXPECT_LT(top.v, 30);
  // The background is the page part under the knob.
  EXPECT_TRUE(guitest::SameColour(Pixel(40, 55), CColor{40, 55, kPageBlue, 255}));
}

struct AngleCase {
  const char* name;
  float shown;
  CPoint pointer;
  bool endless;
  float expected;
};

class KnobAngle : public KnobFixture, public testing::WithParamInterface<AngleCase> {};

// An angle a maps to 0.5 + a / 300. (70, 40) is +90 degrees, giving 0.8. (28, 62) is about -151
// degrees, past the lower limit, giving 0. (54, 54) is +135 degrees, giving 0.95: a non-endless
// knob refuses that jump from 0.05 and answers the shown value, while an endless one takes it. At
// the exact centre the answer is 0, not the shown 0.3.
TEST_P(KnobAngle, PointerAngleGivesTheValue) {
  const AngleCase& c = GetParam();
  knob->SetEndless(c.endless);
  knob->SetValueByTag(kTag, c.shown);
  EXPECT_NEAR(knob->ValueFromAngle(c.pointer), c.expected, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Angles, KnobAngle,
                         testing::Values(AngleCase{"StraightUpIsMiddle", 0.4f, CPoint(40, 10), false, 0.5f},
                                         AngleCase{"RightIsSixtyPercent", 0.5f, CPoint(70, 40), false, 0.8f},
                                         AngleCase{"BeyondTheLowerLeftLimitIsZero", 0.1f, CPoint(28, 62), false, 0.0f},
                                         // From 0.05 across the gap at the bottom to 0.95: refused.
                                         AngleCase{"JumpAcrossTheGapKeepsTheShownValue", 0.05f, CPoint(54, 54), false,
                                                   0.05f},
                                         AngleCase{"EndlessFollowsAcrossTheGap", 0.05f, CPoint(54, 54), true, 0.95f},
                                         AngleCase{"CentreKeepsTheEditedValue", 0.3f, CPoint(40, 40), false, 0.0f}),
                         [](const testing::TestParamInfo<AngleCase>& info) { return info.param.name; });

struct LinearCase {
  const char* name;
  float start;
  CCoord up;
  int32_t buttons;
  bool endless;
  float scale;
  float expected;
};

class KnobLinear : public KnobFixture, public testing::WithParamInterface<LinearCase> {};

TEST_P(KnobLinear, VerticalTravelGivesTheValue) {
  const LinearCase& c = GetParam();
  knob->SetCircularMode(false);
  knob->SetEndless(c.endless);
  knob->ScaleDragRange(c.scale);
  knob->SetValueByTag(kTag, c.start);
  Drag(CPoint(40, 40), CPoint(40, 40 - c.up), c.buttons);
  ASSERT_FALSE(Sent().empty());
  EXPECT_NEAR(Sent().back(), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, KnobLinear,
    testing::Values(LinearCase{"TwoFortyPixelsCoverTheRange", 0.0f, 240, kLButton, false, 1.0f, 1.0f},
                    LinearCase{"ShiftIsTenTimesFiner", 0.0f, 240, kLButton | kShift, false, 1.0f, 0.1f},
                    LinearCase{"DownwardsLowers", 0.5f, -60, kLButton, false, 1.0f, 0.25f},
                    LinearCase{"ClampedAtTheTop", 0.9f, 120, kLButton, false, 1.0f, 1.0f},
                    LinearCase{"EndlessWrapsPastOne", 0.9f, 120, kLButton, true, 1.0f, 0.4f},
                    LinearCase{"HalvedRangeDoublesTheSpeed", 0.0f, 60, kLButton, false, 0.5f, 0.5f},
                    LinearCase{"ScaleFactorClampedToTwo", 0.0f, 240, kLButton, false, 5.0f, 0.5f}),
    [](const testing::TestParamInfo<LinearCase>& info) { return info.param.name; });

// Circular mode follows the pointer's angle: to the right of the centre is 0.8. Once locked in
// linear mode, SetCircularMode(true) is ignored. A drag with no vertical travel then moves nothing
// and sends nothing.
TEST_F(KnobFixture, CircularDragFollowsThePointerUnlessLockedToLinear) {
  knob->SetValueByTag(kTag, 0.5f);
  Drag(CPoint(40, 25), CPoint(70, 40));
  ASSERT_FALSE(Sent().empty());
  EXPECT_NEAR(Sent().back(), 0.8f, 0.01);
  knob->SetCircularMode(false);
  knob->LockKnobMode(true);
  knob->SetCircularMode(true);
  listener.reports.clear();
  Drag(CPoint(40, 40), CPoint(70, 40));  // no vertical travel: nothing
  EXPECT_TRUE(Sent().empty());
}

// A bar-shaped knob 80 pixels wide, dragged as a slider in either knob mode.
struct BarCase {
  // circular picks the knob mode, start the value before the drag, buttons the held buttons,
  // expected the last value sent.
  const char* name;
  bool circular;
  float start;
  CPoint to;  // from (40, 40)
  int32_t buttons;
  float expected;
};

class KnobBar : public KnobFixture, public testing::WithParamInterface<BarCase> {};

// The bar is 80 wide, so horizontal travel adds dx / 80 in either mode: 0.25 + 20 / 80 = 0.5. 120
// pixels from 0 clamp to 1, and shift turns 80 pixels into 0.1. Moving 60 up gives 60 / 240 =
// 0.25.
TEST_P(KnobBar, HorizontalTravelMovesABarLikeASlider) {
  const BarCase& c = GetParam();
  knob->setViewSize(CRect(0, 35, 80, 46));
  knob->SetHorizontalBar(true);
  knob->SetCircularMode(c.circular);
  knob->SetValueByTag(kTag, c.start);
  Drag(CPoint(40, 40), c.to, c.buttons);
  ASSERT_FALSE(Sent().empty());
  EXPECT_NEAR(Sent().back(), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, KnobBar,
    testing::Values(BarCase{"RightwardsRaisesByTheShareOfTheWidth", true, 0.25f, CPoint(60, 40), kLButton, 0.5f},
                    BarCase{"LeftwardsLowers", true, 0.5f, CPoint(20, 40), kLButton, 0.25f},
                    BarCase{"TheWholeWidthCoversTheRangeInTheLinearMode", false, 0.0f, CPoint(120, 40), kLButton, 1.0f},
                    BarCase{"ClampedAtZero", true, 0.1f, CPoint(0, 40), kLButton, 0.0f},
                    BarCase{"ShiftIsTenTimesFiner", true, 0.0f, CPoint(120, 40), kLButton | kShift, 0.1f},
                    // Vertical travel keeps the linear scale: 240 pixels.
                    BarCase{"UpwardsStillRaises", true, 0.0f, CPoint(40, -20), kLButton, 0.25f}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

// The frame index is the value times 32, rounded down: 0.5 gives 16, 0.499 gives 15 and 1 / 32
// gives 1. Both corners are read to show a whole frame is drawn.
TEST_F(FrameFixture, FrameKnobShowsTheFrameOfItsValue) {
  auto* knob = new CMIKnob(CRect(30, 30, 30 + kKnobSize, 30 + kKnobSize), &listener, kTag, art.Get(kPageId),
                           art.Get(kKnobStripId), kKnobFrames, 300.0f, 0.0f);
  frame->addView(knob);
  const struct {
    float value;
    int frame;
  } cases[] = {{0.0f, 0}, {1.0f, 32}, {0.5f, 16}, {0.499f, 15}, {1.0f / 32.0f, 1}};
  for (const auto& c : cases) {
    knob->SetValueByTag(kTag, c.value);
    EXPECT_EQ(IndexAt(31, 31), c.frame) << c.value;
    EXPECT_EQ(IndexAt(30 + kKnobSize - 1, 30 + kKnobSize - 1), c.frame) << c.value;
  }
}

// Without a strip the knob draws nothing, not even its page background, so the frame's black
// shows.
TEST_F(FrameFixture, FrameKnobWithoutFramesDrawsNothing) {
  auto* knob = new CMIKnob(CRect(30, 30, 54, 54), &listener, kTag, art.Get(kPageId), nullptr, 33, 300.0f, 0.0f);
  frame->addView(knob);
  EXPECT_TRUE(guitest::SameColour(Pixel(40, 40), kBlackCColor));
}

// --- Drawbar ------------------------------------------------------------------------------------

struct DrawbarFixture : FrameFixture {
  // 60 high from y = 20 with a 10-pixel handle: the track runs 25..75.
  CDrawbarZu* bar = new CDrawbarZu(CRect(20, 20, 20 + kDrawbarWidth, 80), kDrawbarHandle, &listener, kTag,
                                   art.Get(kDrawbarHandleId), art.Get(kPageId));
  // The handle bitmap is 60 rows; only its bottom rows show at the bar's top.
  DrawbarFixture() { frame->addView(bar); }
  // The row of the handle bitmap drawn at a frame row, or -1 for none.
  int HandleRowAt(CCoord y) {
    // Handle rows have blue kDrawbarBlue and red 4 times their row. Anything else, such as the
    // page, gives -1.
    const CColor c = Pixel(25, y);
    if (c.blue != kDrawbarBlue || c.red % kDrawbarRowStep != 0) return -1;
    return c.red / kDrawbarRowStep;
  }
};

// The travel is the height 60 less the handle 10. Value v shows 10 + 50v rows, which end with the
// bitmap's last row. Below them the page shows at its own coordinates.
TEST_F(DrawbarFixture, PullsOutDownwardsWithTheValue) {
  EXPECT_EQ(bar->GetTravel(), kDrawbarTravel);
  const struct {
    float value;
    int shownRows;
  } cases[] = {{0.0f, kDrawbarHandle}, {1.0f, kDrawbarHandle + kDrawbarTravel}, {0.5f, kDrawbarHandle + 25}};
  for (const auto& c : cases) {
    bar->SetValueByTag(kTag, c.value);
    // The lower rows of the bitmap appear at the top: the last row ends the bar.
    const int firstRow = kDrawbarHandle + kDrawbarTravel - c.shownRows;
    EXPECT_EQ(HandleRowAt(20), firstRow) << c.value;
    EXPECT_EQ(HandleRowAt(20 + c.shownRows - 1), kDrawbarHandle + kDrawbarTravel - 1) << c.value;
    if (c.shownRows < 60) {
      EXPECT_TRUE(guitest::SameColour(Pixel(25, 20 + c.shownRows),
                                      CColor{25, static_cast<uint8_t>(20 + c.shownRows), kPageBlue, 255}))
          << c.value;
    }
  }
}

// The track runs y 25..75. The press at 25 maps to 1 - 0 = 1, the value already held, so nothing
// is sent. y = 50 gives 1 - 0.5 = 0.5, and y = 200 clamps the share to 1, giving 0.
TEST_F(DrawbarFixture, InvertedBarTakesOneMinusThePointersShareOfTheTrack) {
  bar->SetInverted(true);
  bar->SetValueByTag(kTag, 1.0f);  // shown 0
  platform.Press(CPoint(25, 25), kLButton).Move(CPoint(25, 50), 40).Move(CPoint(25, 200), 40).Release(40);
  platform.Dispatch(*frame);
  std::vector<float> sent;
  for (const Report& r : listener.reports) sent.push_back(r.value);
  EXPECT_EQ(sent, (std::vector<float>{0.5f, 0.0f}));
}

// A bar as high as its handle has no travel: points above y = 25 give 0 and points from 25 on give
// 1. Without a handle bitmap the bar has kind 0 and no travel, and draws nothing.
TEST_F(FrameFixture, DrawbarWithoutTravelGivesOnlyTheEnds) {
  auto* bar = new CDrawbarZu(CRect(20, 20, 32, 30), 10, &listener, kTag, art.Get(kDrawbarHandleId), art.Get(kPageId));
  frame->addView(bar);
  bar->SetValueByTag(kTag, 0.5f);
  EXPECT_EQ(bar->ValueFromPoint(CPoint(25, 24), false), 0.0f);
  EXPECT_EQ(bar->ValueFromPoint(CPoint(25, 25), false), 1.0f);
  auto* bare = new CDrawbarZu(CRect(40, 20, 52, 80), 10, &listener, kTag, nullptr, art.Get(kPageId));
  frame->addView(bare);
  EXPECT_EQ(bare->GetKind(), 0);
  EXPECT_EQ(bare->GetTravel(), 0);
  EXPECT_TRUE(guitest::SameColour(Pixel(45, 50), kBlackCColor));
}

// --- Scroll bar -----------------------------------------------------------------------------------

constexpr CColor kThumb{240, 40, 200, 255};

// Entry 0 (kTag) holds the position and entry 1 (kTag + 1) the thumb's share of the usable pixels,
// which run x 32..127.
struct ScrollFixture : FrameFixture {
  // Horizontal, 120 long from x = 20, end zones of 12: 96 usable pixels.
  CScrollbarZu* bar = new CScrollbarZu(CRect(20, 100, 140, 110), &listener, kTag, art.Get(kPageId), 12, kThumb);
  ScrollFixture() {
    bar->SetTagAt(1, kTag + 1);
    frame->addView(bar);
  }
  // The thumb's pixels along the bar's middle row.
  std::pair<CCoord, CCoord> ThumbSpan() {
    // Stays -1 when no pixel of the row has the thumb colour.
    CCoord first = -1;
    CCoord last = -1;
    for (CCoord x = 20; x < 140; ++x) {
      if (!guitest::SameColour(Pixel(x, 105), kThumb)) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }
};

// A fraction of 0.25 gives 24 pixels and 72 of free travel; position 1 puts the thumb at 127 - 23
// = 104. A fraction of 0.5 gives 48 pixels, and position 0.5 offsets it 24. 0.01 would be under a
// pixel, so the 8-pixel minimum applies. The end zone at x = 25 shows the page.
TEST_F(ScrollFixture, ThumbIsProportionalAndAtLeastEightPixels) {
  const struct {
    float position;
    float fraction;
    CCoord first;
    CCoord last;
  } cases[] = {
      {0.0f, 0.25f, 32, 55},  // 24 pixels after the first end zone
      {1.0f, 0.25f, 104, 127},
      {0.5f, 0.5f, 56, 103},
      {0.0f, 0.01f, 32, 39},  // below 8 pixels: 8
  };
  for (const auto& c : cases) {
    bar->SetValueByTag(kTag, c.position);
    bar->SetValueByTag(kTag + 1, c.fraction);
    const auto span = ThumbSpan();
    EXPECT_EQ(span.first, c.first) << c.position << " " << c.fraction;
    EXPECT_EQ(span.second, c.last) << c.position << " " << c.fraction;
  }
  EXPECT_TRUE(guitest::SameColour(Pixel(25, 105), CColor{25, 105, kPageBlue, 255}));
}

// The thumb's left edge goes half a thumb left of the pointer, and the report is that offset over
// the free travel, sent on the position tag.
TEST_F(ScrollFixture, PressOnTheTrackCentresTheThumbOnThePointer) {
  bar->SetValueByTag(kTag, 0.0f);
  bar->SetValueByTag(kTag + 1, 0.25f);  // thumb 24, free travel 72
  Click(CPoint(80, 105));
  ASSERT_EQ(listener.reports.size(), 1u);
  // Thumb offset 80 - 12 - 12 - 20 = 36 of 72.
  EXPECT_FLOAT_EQ(listener.reports[0].value, 0.5f);
  EXPECT_EQ(listener.reports[0].tag, kTag);
}

// The press at x = 135 is in the right end zone, so each step adds one pixel to the offset:
// reports go (36 + 1) / 72, (36 + 2) / 72 and so on. A 400 ms hold gives at least three, with at
// least 3 x 125 ms slept.
TEST_F(ScrollFixture, HoldingAnEndZoneMovesAPixelPerEighthOfTheZoneEvery125Ms) {
  bar->SetValueByTag(kTag + 1, 0.25f);
  bar->SetValueByTag(kTag, 0.5f);  // offset 36
  // The engine's echo of every report moves the shown position.
  editor.onIdle = [&] {
    if (!listener.reports.empty()) bar->SetValueByTag(kTag, listener.reports.back().value);
  };
  platform.Press(CPoint(135, 105), kLButton).Release(400);
  platform.Dispatch(*frame);
  ASSERT_GE(listener.reports.size(), 3u);
  for (size_t i = 0; i < listener.reports.size(); ++i) {
    EXPECT_FLOAT_EQ(listener.reports[i].value, (36.0f + 1.0f + static_cast<float>(i)) / 72.0f) << i;
  }
  EXPECT_GE(platform.SleptMs(), 375u);
}

// A full-length thumb leaves no free travel, and the position reported is 0 wherever the click
// lands.
TEST_F(ScrollFixture, WithoutFreeTravelEveryClickAnswersZero) {
  bar->SetValueByTag(kTag + 1, 1.0f);
  bar->SetValueByTag(kTag, 0.7f);
  Click(CPoint(80, 105));
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].value, 0.0f);
}

// After the move the thumb spans 32..56 and 150..159. The page colour at (25, 155) has green 105,
// the row from the bar's first place.
TEST_F(ScrollFixture, MovingTheBarMovesItsTrack) {
  bar->setViewSize(CRect(20, 150, 140, 160));
  bar->SetValueByTag(kTag + 1, 0.25f);
  EXPECT_EQ(bar->ThumbRect(), CRect(32, 150, 56, 159));
  // The background keeps its part of the page.
  EXPECT_TRUE(guitest::SameColour(Pixel(25, 155), CColor{25, 105, kPageBlue, 255}));
}

}  // namespace

}  // namespace knobs_test
