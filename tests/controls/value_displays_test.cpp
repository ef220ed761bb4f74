// The value displays: the texts they make from a value, their drags, the
// depth display's double click, and the plus and minus zones.
#include <gtest/gtest.h>

#include <string>

#include "controls/CModDepthDisp.h"
#include "controls/CPlusMinusDisplay.h"
#include "controls/CVarDisplay.h"
#include "tests/controls/controls_test_support.h"
#include "tests/platform/gui/gui_test_support.h"

namespace value_displays_test {

using controlstest::FrameFixture;
using controlstest::Report;
using namespace controlart;

namespace {

constexpr int32_t kTag = 7;

// One parameter's range, decimals and type.
class RangeEngine : public EditorEngine_i {
 public:
  // Answers the same range, decimals and type for every parameter index.
  RangeEngine(int32_t min, int32_t max, int16_t decimals, int32_t type)
      : min_(min), max_(max), decimals_(decimals), type_(type) {}
  int32_t GetParameterMin(int32_t) override { return min_; }
  int32_t GetParameterMax(int32_t) override { return max_; }
  // The decimals count is handed back as the display mode.
  int16_t GetParameterDisplayMode(int32_t) override { return decimals_; }
  // Type 5 gives the decibel texts in the cases below.
  int32_t GetParameterType(int32_t) override { return type_; }

 private:
  int32_t min_;
  int32_t max_;
  int16_t decimals_;
  int32_t type_;
};

// MakeText fills a fixed kTextSize buffer, so longer engine texts come back cut.
std::string TextOf(const CNumberDisplayZu& display) {
  char text[CNumberDisplayZu::kTextSize];
  display.MakeText(text, sizeof(text));
  return text;
}

struct VarTextCase {
  const char* name;
  int32_t min;
  int32_t max;
  int16_t decimals;
  int32_t type;
  // The normalized value set on the display.
  float shown;
  // The engine's text; empty when it has none.
  const char* display;
  const char* expected;
};

class VarDisplayText : public testing::TestWithParam<VarTextCase> {};

TEST_P(VarDisplayText, ShowsTheEngineTextElseTheNumberItMakes) {
  const VarTextCase& c = GetParam();
  RangeEngine engine(c.min, c.max, c.decimals, c.type);
  auto* display = new CVarDisplay(CRect(0, 0, 60, 12), nullptr, kTag, &engine, nullptr);
  EXPECT_EQ(display->GetKind(), CVarDisplay::kKind);
  display->SetValueByTag(kTag, c.shown);
  display->SetDisplayText(c.display);
  // A non-empty engine text is shown as it is; an empty one lets the display build the number
  // itself.
  EXPECT_EQ(TextOf(*display), c.expected);
  display->forget();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VarDisplayText,
    testing::Values(VarTextCase{"OneDecimalHalfway", 0, 1000, 1, 1, 0.5f, "", "50.0"},
                    VarTextCase{"NoDecimalsWithOffset", -64, 63, 0, 1, 1.0f, "", "63"},
                    VarTextCase{"TwoDecimals", 0, 100, 2, 1, 0.25f, "", "0.25"},
                    VarTextCase{"DecibelLowestIsMinusInfinity", -401, 60, 0, 5, 0.0f, "", "-oo"},
                    VarTextCase{"DecibelTopInFifths", -401, 60, 0, 5, 1.0f, "", "12"},
                    VarTextCase{"DecibelNegativeTruncatesTowardsZero", -401, 60, 0, 5, 0.5f, "", "-34"},
                    VarTextCase{"EngineTextWins", -401, 60, 0, 5, 0.0f, "Off", "Off"},
                    VarTextCase{"LongEngineTextCut", 0, 1, 0, 1, 0.0f, "0123456789012345678901234567890123456789",
                                "0123456789012345678901234567890"},
                    VarTextCase{"ImpossibleDecimalsBounded", 0, 10, 300, 1, 1.0f, "", "0.000000010"}),
    [](const testing::TestParamInfo<VarTextCase>& info) { return info.param.name; });

TEST(VarDisplay, WithoutEngineIsAPlainControl) {
  auto* display = new CVarDisplay(CRect(0, 0, 60, 12), nullptr, kTag, nullptr, nullptr);
  // Without an engine the display reports kind 0 and a maximum of 0.
  EXPECT_EQ(display->GetKind(), 0);
  EXPECT_EQ(display->GetMax(), 0);
  display->forget();
}

struct DragFixture : FrameFixture {
  // 0..100, no decimals, type 1 for every index.
  RangeEngine engine{0, 100, 0, 1};
  // One value per report, in the order the listener got them.
  std::vector<float> Sent() const {
    std::vector<float> v;
    for (const Report& r : listener.reports) v.push_back(r.value);
    return v;
  }
};

TEST_F(DragFixture, VarDisplayDragsUpByItsStep) {
  auto* display = new CVarDisplay(CRect(10, 10, 70, 22), &listener, kTag, &engine, nullptr);
  frame->addView(display);
  display->SetValueByTag(kTag, 0.2f);
  // 50 pixels up at 0.004 per pixel.
  platform.Press(CPoint(20, 15), kLButton).Move(CPoint(20, -35), 40).Release(40);
  platform.Dispatch(*frame);
  // With shift, 100 pixels down at a tenth of that, 0.0004 per pixel; each drag reports once.
  platform.Press(CPoint(20, 15), kLButton | kShift, 10).Move(CPoint(20, 115), 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_NEAR(Sent()[0], 0.2f + 50 * 0.004f, 1e-6);
  EXPECT_NEAR(Sent()[1], 0.2f - 100 * 0.0004f, 1e-6);
}

TEST_F(DragFixture, VarDisplayDrawsItsTextInTheControlColourOverThePage) {
  auto* display = new CVarDisplay(CRect(10, 10, 90, 30), &listener, kTag, &engine, art.Get(kPageId));
  frame->addView(display);
  display->SetFont(kNormalFontBig);
  display->SetColour(CColor{255, 255, 0, 255});
  display->SetValueByTag(kTag, 1.0f);
  int textPixels = 0;
  for (CCoord y = 10; y < 30; ++y) {
    // Counts pixels within 40 of the text colour.
    for (CCoord x = 10; x < 90; ++x) textPixels += guitest::SameColour(Pixel(x, y), CColor{255, 255, 0, 255}, 40);
  }
  EXPECT_GT(textPixels, 10);
  // A corner pixel outside the glyphs still shows the page bitmap's own colour there.
  EXPECT_TRUE(guitest::SameColour(Pixel(11, 11), CColor{11, 11, kPageBlue, 255}));
}

// --- Depth display -----------------------------------------------------------------------------

struct DepthTextCase {
  const char* name;
  // Units at either end of the range; 0 makes the display show the plain number.
  int32_t scale;
  float shown;
  const char* expected;
};

class DepthText : public testing::TestWithParam<DepthTextCase> {};

TEST_P(DepthText, SplitsTheScaledValueIntoUnitsAndHundredths) {
  const DepthTextCase& c = GetParam();
  RangeEngine engine(-100, 100, 0, 1);
  auto* display = new CModDepthDisp(CRect(0, 0, 40, 12), nullptr, kTag, &engine, nullptr);
  display->SetScale(c.scale);
  // Maps the value to -scale..scale and prints units:hundredths; 0.75 at scale 12 gives (2 x 0.75
  // - 1) x 12 = 6, so 6:00.
  display->setValue(c.shown);
  EXPECT_EQ(TextOf(*display), c.expected);
  display->forget();
}

// 0.2515 gives (0.503 - 1) x 12 = -5.964, shown -5:96; with scale 0 the range -100..100 gives -100
// + 0.75 x 200 = 50.
INSTANTIATE_TEST_SUITE_P(Texts, DepthText,
                         testing::Values(DepthTextCase{"ThreeQuartersOfTwelve", 12, 0.75f, "6:00"},
                                         DepthTextCase{"NegativeHundredths", 12, 0.2515f, "-5:96"},
                                         DepthTextCase{"TopOfFortyEight", 48, 1.0f, "48:00"},
                                         DepthTextCase{"BottomOfFortyEight", 48, 0.0f, "-48:00"},
                                         DepthTextCase{"Middle", 48, 0.5f, "0:00"},
                                         DepthTextCase{"NoScaleShowsTheNumber", 0, 0.75f, "50"}),
                         [](const testing::TestParamInfo<DepthTextCase>& info) { return info.param.name; });

struct DepthFixture : DragFixture {
  // 40 pixels high from y = 20: the middle line is y = 40.
  CModDepthDisp* display = new CModDepthDisp(CRect(10, 20, 50, 60), &listener, kTag, &engine, nullptr);
  DepthFixture() { frame->addView(display); }
  void DoubleClick() {
    // Two quick presses on the middle line, each released before the next.
    platform.Press(CPoint(20, 40), kLButton, 10).Release(30).Press(CPoint(20, 40), kLButton, 60).Release(30);
    platform.Dispatch(*frame);
    // The second press of the pair is part of the gesture.
    while (platform.PendingSteps() > 0) platform.Dispatch(*frame);
  }
};

TEST_F(DepthFixture, DoubleClickGoesToTheMiddleAndBack) {
  display->setValue(0.8f);
  // From 0.8 the double click sends the middle, 0.5.
  DoubleClick();
  ASSERT_EQ(Sent(), std::vector<float>{0.5f});
  display->setValue(0.5f);  // the engine's echo keeps the way back
  // The second double click sends back the value from before the first.
  DoubleClick();
  EXPECT_EQ(Sent(), (std::vector<float>{0.5f, 0.8f}));
}

TEST_F(DepthFixture, AnotherEngineValueOrADragForgetsTheWayBack) {
  display->setValue(0.8f);
  DoubleClick();
  // An engine value other than the one sent drops the remembered value.
  display->setValue(0.3f);
  EXPECT_EQ(display->GetRestoreValue(), CModDepthDisp::kNoRestore);
  // With nothing remembered, this double click again sends only the middle.
  DoubleClick();
  EXPECT_EQ(Sent(), (std::vector<float>{0.5f, 0.5f}));
  // A drag between the double clicks: the next one remembers the dragged value.
  display->setValue(0.5f);
  // 30 pixels up from the middle at 1/300 per pixel: 0.5 + 0.1 = 0.6.
  platform.Press(CPoint(20, 40), kLButton, 500).Move(CPoint(20, 10), 40).Release(40);
  platform.Dispatch(*frame);
  const float dragged = Sent().back();
  EXPECT_NEAR(dragged, 0.5f + 30.0f / 300.0f, 1e-5);
  display->setValue(dragged);
  DoubleClick();
  // The double click still sends the middle and now remembers the dragged value.
  EXPECT_EQ(Sent().back(), 0.5f);
  EXPECT_FLOAT_EQ(display->GetRestoreValue(), dragged);
}

struct DepthDragCase {
  const char* name;
  int32_t scale;
  CCoord y;  // pointer rows; the middle line is 40
  float delta;
};

class DepthDrag : public DepthFixture, public testing::WithParamInterface<DepthDragCase> {};

TEST_P(DepthDrag, IsAbsoluteFromTheMiddleLine) {
  const DepthDragCase& c = GetParam();
  display->SetScale(c.scale);
  display->setValue(0.5f);
  // The pointer's distance from the middle line sets the change, not its path.
  platform.Press(CPoint(20, 40), kLButton, 500).Move(CPoint(20, c.y), 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_NEAR(Sent()[0], 0.5f + c.delta, 1e-5);
}

// At scale 0 each pixel is 1/300 of the range. With a scale, the change is e hundredths out of 2 x
// scale x 100: 200 for scale 1, 2400 for scale 12; 10 pixels below gives e = 10 directly.
INSTANTIATE_TEST_SUITE_P(Drags, DepthDrag,
                         testing::Values(DepthDragCase{"LinearFortyUp", 0, 0, 40.0f / 300.0f},
                                         DepthDragCase{"LinearTwentyDown", 0, 60, -20.0f / 300.0f},
                                         // e = 2 * 40 - 30 = 50 hundredths of one unit.
                                         DepthDragCase{"ScaledFortyUp", 1, 0, 50.0f / 200.0f},
                                         DepthDragCase{"ScaledTenDown", 12, 50, -10.0f / 2400.0f},
                                         // e = 16 * 130 - 1470 = 610.
                                         DepthDragCase{"ScaledFarUp", 12, -90, 610.0f / 2400.0f}),
                         [](const testing::TestParamInfo<DepthDragCase>& info) { return info.param.name; });

TEST_F(DepthFixture, PressAwayFromTheMiddleChangesAtOnce) {
  display->setValue(0.5f);
  // A press 15 pixels above the middle line reports at once, without a move: 15 / 300.
  Click(CPoint(20, 25));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_NEAR(Sent()[0], 0.5f + 15.0f / 300.0f, 1e-5);
}

// --- Plus and minus -------------------------------------------------------------------------------

struct PlusMinusFixture : DragFixture {
  // Text in the middle, plus zone (70..79, 10..19), minus zone (10..19, 10..19).
  CPlusMinusDisplay* display =
      new CPlusMinusDisplay(CRect(10, 10, 80, 20), &listener, kTag, CRect(20, 10, 70, 20), CRect(70, 10, 79, 19),
                            CRect(10, 10, 19, 19), nullptr, kNormalFont, kWhiteCColor);
  PlusMinusFixture() { frame->addView(display); }
};

TEST_F(PlusMinusFixture, ZoneEdgesStepAndHoldingRepeats) {
  display->SetValueByTag(kTag, 0.5f);
  // The plus zone's right and bottom edges count as inside: (79, 19) steps up by 1.
  platform.Press(CPoint(79, 19), kLButton).Release(60);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].step, 1);
  // Holding minus steps down once and then repeats; the checks allow three to five minus reports.
  platform.Press(CPoint(10, 10), kLButton, 10).Release(700);
  platform.Dispatch(*frame);
  ASSERT_GE(listener.reports.size(), 4u);
  for (size_t i = 1; i < listener.reports.size(); ++i) EXPECT_EQ(listener.reports[i].step, -1);
  EXPECT_LE(listener.reports.size(), 6u);
}

TEST_F(PlusMinusFixture, PressOutsideTheZonesWaitsForAVerticalMove) {
  display->SetValueByTag(kTag, 0.5f);
  // The 20-pixel sideways move reports nothing; the 10 up reports one drag value, step 0, 0.5 + 10
  // x 0.004 = 0.54.
  platform.Press(CPoint(40, 15), kLButton).Move(CPoint(60, 15), 40).Move(CPoint(60, 5), 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].step, 0);
  EXPECT_NEAR(listener.reports[0].value, 0.54f, 1e-6);
}

TEST_F(PlusMinusFixture, MovingTheControlMovesItsZones) {
  // Moved by (100, 50), the zones and the text rectangle shift with it.
  display->setViewSize(CRect(110, 60, 180, 70));
  EXPECT_EQ(display->GetPlusZone(), CRect(170, 60, 179, 69));
  EXPECT_EQ(display->GetMinusZone(), CRect(110, 60, 119, 69));
  EXPECT_EQ(display->GetTextRect(), CRect(120, 60, 170, 70));
}

}  // namespace

}  // namespace value_displays_test
