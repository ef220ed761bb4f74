// The pad, slider, on/off bar, multi-state button, radio buttons, touch area,
// file-dialog button and label: gestures played from a script with the
// values the editor takes, and what each draws from its strip.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "controls/CFileDialog3Zu.h"
#include "controls/CLabelZu.h"
#include "controls/COnOffBar.h"
#include "controls/COnOffButtonZu.h"
#include "controls/CRadioButtonZu.h"
#include "controls/CSliderZu.h"
#include "controls/CTouchAreaZu.h"
#include "controls/CXYZu.h"
#include "tests/controls/controls_test_support.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/gui_test_support.h"

namespace pads_buttons_test {

using controlstest::CommandEngine;
using controlstest::FrameFixture;
using controlstest::Report;
using namespace controlart;

namespace {

constexpr int32_t kTag = 42;

// Gives the colour the generated page has at (x, y): red x, green y and blue kPageBlue. The tests
// compare against it wherever a control should leave its page showing.
CColor PagePixel(CCoord x, CCoord y) {
  return CColor{static_cast<uint8_t>(x), static_cast<uint8_t>(y), kPageBlue, 255};
}

// --- XY pad ----------------------------------------------------------------------------

constexpr CColor kFirst{250, 10, 10, 255};
// The crosshair is drawn in kFirst at its centre and fades towards kSecond farther out along its
// lines.
constexpr CColor kSecond{10, 10, 250, 255};

// The pad spans x 20 to 119 and y 20 to 99, and it reports to FrameFixture's listener.
struct PadFixture : FrameFixture {
  // 100 x 80 from (20, 20); x on tag 1, y on tag 2.
  CXYZu* pad = new CXYZu(CRect(20, 20, 120, 100), &listener, 1, art.Get(kPageId), kFirst, kSecond);
  PadFixture() {
    pad->SetTagAt(1, 2);
    frame->addView(pad);
  }
};

// From 0.2, a move of 150 pixels at about 0.00667 per pixel adds 1.0 to each axis, which is
// clamped to 1.0. Each axis gets its own begin and end edit, giving 1, 2, -2 and -3. A drag sends
// no click report.
TEST_F(PadFixture, DragIsRelativeToThePressAndClampedPerAxis) {
  pad->SetValueByTag(1, 0.2f);
  pad->SetValueByTag(2, 0.2f);
  // 150 pixels right and 150 up from wherever the press lands.
  platform.Press(CPoint(60, 70), kLButton).Move(CPoint(210, -80), 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_EQ(listener.reports[0].tag, 1);
  EXPECT_FLOAT_EQ(listener.reports[0].value, 1.0f);
  EXPECT_EQ(listener.reports[1].tag, 2);
  EXPECT_FLOAT_EQ(listener.reports[1].value, 1.0f);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{1, 2, -2, -3}));
  EXPECT_TRUE(listener.clicks.empty());
}

// A move of 15 pixels up adds 15 * 0.006666, about 0.1, to y. The x axis did not change, so it is
// not reported.
TEST_F(PadFixture, MovingOneAxisReportsOnlyThatAxis) {
  pad->SetValueByTag(1, 0.5f);
  pad->SetValueByTag(2, 0.5f);
  platform.Press(CPoint(60, 70), kLButton).Move(CPoint(60, 55), 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 2);
  EXPECT_NEAR(listener.reports[0].value, 0.5f + 15 * 0.006666f, 1e-5);
}

TEST_F(PadFixture, AClickAloneReportsNothing) {
  pad->SetValueByTag(1, 0.3f);
  Click(CPoint(50, 50));
  EXPECT_TRUE(listener.reports.empty());
}

// Value (0, 0) puts the centre at the left edge and on the bottom pixel row, (20, 99). The 16th
// pixel right of the centre mixes 0.8 of kFirst with 0.2 of kSecond: 0.8 * 250 + 0.2 * 10 = 202
// red, 0.2 * 250 + 0.8 * 10 = 58 blue. Pixel 24 above the centre is a 0.4 mix, and 30 above it the
// page shows.
TEST_F(PadFixture, CrossHairSitsAtTheValueOverItsPartOfThePage) {
  // (0, 0): lower left corner.
  EXPECT_EQ(pad->CrossHairCentre(), CPoint(20, 99));
  EXPECT_TRUE(guitest::SameColour(Pixel(20, 99), kFirst));
  // Farther from the centre the lines fade towards the second colour.
  const CColor mix08{202, 10, 58, 255};
  const CColor mix04{106, 10, 154, 255};
  EXPECT_TRUE(guitest::SameColour(Pixel(36, 99), mix08, 1));
  EXPECT_TRUE(guitest::SameColour(Pixel(20, 75), mix04, 1));
  // Beyond the longest line, and clamped ends: the page shows.
  EXPECT_TRUE(guitest::SameColour(Pixel(20, 69), PagePixel(20, 69)));
  EXPECT_TRUE(guitest::SameColour(Pixel(80, 40), PagePixel(80, 40)));
  // (1, 1): upper right corner.
  pad->SetValueByTag(1, 1.0f);
  pad->SetValueByTag(2, 1.0f);
  EXPECT_EQ(pad->CrossHairCentre(), CPoint(119, 20));
  EXPECT_TRUE(guitest::SameColour(Pixel(119, 20), kFirst));
  EXPECT_TRUE(guitest::SameColour(Pixel(20, 99), PagePixel(20, 99)));
}

// --- Slider ------------------------------------------------------------------------------

struct SliderCase {
  const char* name;
  bool horizontal;
  int32_t buttons;
  CCoord move;  // pixels right (horizontal) or up (vertical)
  float expected;
};

class SliderDrag : public FrameFixture, public testing::WithParamInterface<SliderCase> {};

// From 0.5, a move of 50 pixels up gives 0.8, which is 0.006 per pixel. With Shift held, a move of
// -50 gives 0.47, ten times finer. A move of 40 to the right gives 0.74, and a move of 200 is
// clamped to 1.0. The press point (25, 23) lies inside both handle rectangles.
TEST_P(SliderDrag, MovesByItsStepPerPixel) {
  const SliderCase& c = GetParam();
  // The second rectangle is the handle's travel. A wide, short rectangle gives a horizontal
  // slider, which IsHorizontal must report.
  const CRect size = c.horizontal ? CRect(20, 20, 100, 26) : CRect(20, 20, 30, 100);
  auto* slider =
      new CSliderZu(CRect(10, 10, 110, 110), size, &listener, kTag, art.Get(kSliderHandleId), art.Get(kPageId));
  frame->addView(slider);
  EXPECT_EQ(slider->IsHorizontal(), c.horizontal);
  EXPECT_EQ(slider->GetKind(), CSliderZu::kKind);
  slider->SetValueByTag(kTag, 0.5f);
  const CPoint press(25, 23);
  const CPoint to = c.horizontal ? CPoint(25 + c.move, 23) : CPoint(25, 23 - c.move);
  platform.Press(press, c.buttons).Move(to, 40).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_NEAR(listener.reports[0].value, c.expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Slider, SliderDrag,
                         testing::Values(SliderCase{"VerticalUp", false, kLButton, 50, 0.8f},
                                         SliderCase{"VerticalDownFine", false, kLButton | kShift, -50, 0.47f},
                                         SliderCase{"HorizontalRight", true, kLButton, 40, 0.74f},
                                         SliderCase{"HorizontalPastTheEnd", true, kLButton, 200, 1.0f}),
                         [](const testing::TestParamInfo<SliderCase>& info) { return info.param.name; });

// Travel runs from y 20 to 100 with a handle kSliderHandleHeight rows high. Value 0 puts its top
// at 94, value 1 at 20, and value 0.5 halfway at 20 + 0.5 * (94 - 20) = 57. The row just below the
// handle shows the page.
TEST_F(FrameFixture, SliderDrawsItsHandleAtTheValueOverItsBackground) {
  auto* slider = new CSliderZu(CRect(10, 10, 50, 110), CRect(20, 20, 30, 100), &listener, kTag,
                               art.Get(kSliderHandleId), art.Get(kPageId));
  frame->addView(slider);
  // Vertical: value 0 at the bottom, 1 at the top, 0.5 half way.
  const struct {
    float value;
    CCoord top;
  } cases[] = {{0.0f, 94}, {1.0f, 20}, {0.5f, 57}};
  for (const auto& c : cases) {
    slider->SetValueByTag(kTag, c.value);
    EXPECT_TRUE(guitest::SameColour(Pixel(25, c.top), kSliderHandleColour)) << c.value;
    EXPECT_TRUE(guitest::SameColour(Pixel(25, c.top + kSliderHandleHeight - 1), kSliderHandleColour)) << c.value;
    EXPECT_TRUE(guitest::SameColour(Pixel(25, c.top + kSliderHandleHeight), PagePixel(25, c.top + 6))) << c.value;
  }
  // The background rectangle is wider than the control.
  EXPECT_TRUE(guitest::SameColour(Pixel(12, 105), PagePixel(12, 105)));
}

// Without a handle picture the slider reports kind 0 and leaves the frame's black showing.
TEST_F(FrameFixture, SliderWithoutBitmapsIsPlainAndDrawsNothing) {
  auto* slider =
      new CSliderZu(CRect(10, 10, 50, 110), CRect(20, 20, 30, 100), &listener, kTag, nullptr, art.Get(kPageId));
  frame->addView(slider);
  EXPECT_EQ(slider->GetKind(), 0);
  EXPECT_TRUE(guitest::SameColour(Pixel(25, 60), kBlackCColor));
}

// --- On/off bar ----------------------------------------------------------------------------

struct BarFixture : FrameFixture {
  // 16 cells of 8 pixels from x = 10; the last two pixels lie in no cell.
  COnOffBar* bar = new COnOffBar(CRect(10, 10, 140, 20), &listener, kTag, art.Get(kBarCellId), 16);
  // The cells cover x 10 to 137, 16 * 8 = 128 pixels, and CellPoint aims 3 pixels into a cell.
  BarFixture() { frame->addView(bar); }
  CPoint CellPoint(int cell) const { return CPoint(10 + cell * 8 + 3, 15); }
};

struct BarCase {
  const char* name;
  const char* shown;
  int cell;
  const char* sent;
};

class BarClick : public BarFixture, public testing::WithParamInterface<BarCase> {};

// A click flips one cell and sends the whole pattern of exactly 16 characters as text, with no
// value report. The cases show that a digit above 1 counts as on, short or empty text is padded
// with off, and longer text is cut to 16.
TEST_P(BarClick, TogglesTheCellAndSendsTheWholePattern) {
  const BarCase& c = GetParam();
  bar->SetDisplayText(c.shown);
  Click(CellPoint(c.cell));
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0], c.sent);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
  EXPECT_TRUE(listener.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Bar, BarClick,
                         testing::Values(BarCase{"FirstCellOff", "1000000000000001", 0, "0000000000000001"},
                                         BarCase{"LastCellOff", "1000000000000001", 15, "1000000000000000"},
                                         BarCase{"CellOn", "1000000000000001", 7, "1000000100000001"},
                                         BarCase{"AboveOneCountsAsOnAndGoesOff", "2000000000000000", 0,
                                                 "0000000000000000"},
                                         BarCase{"ShortTextPaddedWithOff", "101", 4, "1010100000000000"},
                                         BarCase{"EmptyText", "", 15, "0000000000000001"},
                                         BarCase{"LongTextCut", "11111111111111111111", 1, "1011111111111111"}),
                         [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

// x 139 lies past the last cell, which ends at x 137, and the click is taken as cell 15.
TEST_F(BarFixture, ClickBeyondTheCellsTakesTheNearestCell) {
  bar->SetDisplayText("0000000000000000");
  platform.Press(CPoint(139, 15), kLButton).Release(20);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0], "0000000000000001");
}

TEST_F(BarFixture, ALongerPatternIsCutByTheNextClick) {
  bar->SetDisplayText("10101010101010101010");
  Click(CellPoint(2));
  EXPECT_STREQ(bar->GetDisplayText(), "1010101010101010");
}

// x 12 lies in cell 0, x 20 in cell 1, x 27 in cell 2 and x 34 in cell 3. (137, 19) is the last
// pixel of cell 15, so the cell picture also fills the bar's bottom row.
TEST_F(BarFixture, DrawsEachCellFromTheOffOrOnPicture) {
  bar->SetDisplayText("0110000000000001");
  EXPECT_TRUE(guitest::SameColour(Pixel(12, 15), kBarOffColour));
  EXPECT_TRUE(guitest::SameColour(Pixel(20, 15), kBarOnColour));
  EXPECT_TRUE(guitest::SameColour(Pixel(27, 15), kBarOnColour));
  EXPECT_TRUE(guitest::SameColour(Pixel(34, 15), kBarOffColour));
  EXPECT_TRUE(guitest::SameColour(Pixel(137, 19), kBarOnColour));
}

TEST_F(BarFixture, DrawsNothingUnlessTheTextHasOneCharacterPerCell) {
  bar->SetDisplayText("111");
  EXPECT_TRUE(guitest::SameColour(Pixel(12, 15), kBlackCColor));
}

// --- Multi-state button -----------------------------------------------------------------------

struct ButtonCase {
  const char* name;
  float shown;
  int32_t buttons;
  float sent;
};

class ButtonClick : public FrameFixture, public testing::WithParamInterface<ButtonCase> {};

// The three frames have values 0, 0.5 and 1. A left click steps forward and wraps from 1 to 0, and
// a right click steps back and wraps from 0 to 1. Each report is marked as default and carries
// whether the right button was used.
TEST_P(ButtonClick, LeftStepsForwardOtherButtonsBackWrappingAround) {
  const ButtonCase& c = GetParam();
  auto* button = new COnOffButtonZu(CRect(10, 10, 26, 20), &listener, kTag, art.Get(kButtonStripId), 3);
  frame->addView(button);
  button->SetValueByTag(kTag, c.shown);
  Click(CPoint(15, 15), c.buttons);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_FLOAT_EQ(listener.reports[0].value, c.sent);
  EXPECT_TRUE(listener.reports[0].isDefault);
  EXPECT_EQ(listener.reports[0].right, (c.buttons & kRButton) != 0);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
}

INSTANTIATE_TEST_SUITE_P(Button, ButtonClick,
                         testing::Values(ButtonCase{"LeftFromLastWraps", 1.0f, kLButton, 0.0f},
                                         ButtonCase{"LeftFromMiddle", 0.5f, kLButton, 1.0f},
                                         ButtonCase{"RightFromFirstWraps", 0.0f, kRButton, 1.0f},
                                         ButtonCase{"RightFromMiddle", 0.5f, kRButton, 0.0f}),
                         [](const testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

// Value k/2 selects frame k, and the frame fills the control out to both corners.
TEST_F(FrameFixture, ButtonShowsTheFrameOfItsValue) {
  auto* button = new COnOffButtonZu(CRect(10, 10, 26, 20), &listener, kTag, art.Get(kButtonStripId), 3);
  frame->addView(button);
  for (int k = 0; k < 3; ++k) {
    button->SetValueByTag(kTag, k / 2.0f);
    EXPECT_EQ(IndexAt(12, 12), k);
    EXPECT_EQ(IndexAt(25, 19), k);
  }
}

TEST_F(FrameFixture, ButtonOfOneFrameIgnoresClicks) {
  auto* button = new COnOffButtonZu(CRect(10, 10, 26, 20), &listener, kTag, art.Get(kButtonStripId), 1);
  frame->addView(button);
  Click(CPoint(15, 15));
  EXPECT_EQ(listener.notifications, 0);
  EXPECT_TRUE(editor.edits.empty());
}

// --- Radio buttons -------------------------------------------------------------------------------

struct RadioPointCase {
  const char* name;
  CPoint point;
  float sent;
};

class RadioColumn : public FrameFixture, public testing::WithParamInterface<RadioPointCase> {};

// The eight choices have values k/7, so y 25 is row 1 and gives 1/7.
TEST_P(RadioColumn, ChoiceFollowsTheCellUnderThePointer) {
  const RadioPointCase& c = GetParam();
  // One column of eight 10-pixel rows from (10, 10).
  auto* radio = new CRadioButtonZu(CRect(10, 10, 20, 90), &listener, kTag, 1, 8, true, nullptr);
  frame->addView(radio);
  radio->SetValueByTag(kTag, 0.5f);
  Click(c.point);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_NEAR(listener.reports[0].value, c.sent, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Radio, RadioColumn,
                         testing::Values(RadioPointCase{"FirstRow", CPoint(15, 12), 0.0f},
                                         // The cell boundary belongs to the cell above.
                                         RadioPointCase{"LastRowFirstPixelRow", CPoint(15, 80), 6.0f / 7.0f},
                                         RadioPointCase{"LastRowSecondPixelRow", CPoint(15, 81), 1.0f},
                                         RadioPointCase{"SecondRow", CPoint(15, 25), 1.0f / 7.0f}),
                         [](const testing::TestParamInfo<RadioPointCase>& info) { return info.param.name; });

// The press lands in row 0 and sends 0. The move to y 35 is row 2 and sends 2/7. The move outside
// the column sends nothing, so the choice stays 2/7.
TEST_F(FrameFixture, RadioDragFollowsThePointerAndKeepsTheChoiceOutside) {
  auto* radio = new CRadioButtonZu(CRect(10, 10, 20, 90), &listener, kTag, 1, 8, true, nullptr);
  frame->addView(radio);
  radio->SetValueByTag(kTag, 0.5f);
  platform.Press(CPoint(15, 15), kLButton).Move(CPoint(15, 35), 40).Move(CPoint(60, 75), 40).Release(40);
  platform.Dispatch(*frame);
  std::vector<float> sent;
  for (const Report& r : listener.reports) sent.push_back(r.value);
  EXPECT_EQ(sent, (std::vector<float>{0.0f, 2.0f / 7.0f}));
}

// Six choices at k/5 fill 2 columns by 3 rows. Row-major order places choice k at column k % 2,
// row k / 2, and column-major order at column k / 3, row k % 3. Another row of the same column
// must show the unselected colour.
TEST_F(FrameFixture, RadioGridDrawsTheSelectedCellFromTheLowerHalf) {
  for (bool rowMajor : {true, false}) {
    auto* radio = new CRadioButtonZu(CRect(10, 10, 34, 34), &listener, kTag, kGridColumns, kGridRows, rowMajor,
                                     art.Get(kRadioGridId));
    frame->addView(radio);
    for (int k = 0; k < 6; ++k) {
      radio->SetValueByTag(kTag, k / 5.0f);
      const int column = rowMajor ? k % 2 : k / 3;
      const int row = rowMajor ? k / 2 : k % 3;
      const CCoord x = 10 + column * kGridCellWidth + 5;
      const CCoord y = 10 + row * kGridCellHeight + 4;
      // The picture's cells are numbered row by row.
      EXPECT_EQ(IndexAt(x, y), row * 2 + column) << rowMajor << " " << k;
      const CCoord otherY = 10 + ((row + 1) % 3) * kGridCellHeight + 4;
      EXPECT_TRUE(guitest::SameColour(Pixel(x, otherY), kGridUnselected)) << rowMajor << " " << k;
    }
    frame->removeView(radio);
  }
}

// Rows of -1 selects strip mode, where the picture holds one whole frame per choice, spaced k/3
// apart in value.
TEST_F(FrameFixture, RadioStripDrawsOneWholePicturePerChoice) {
  auto* radio =
      new CRadioButtonZu(CRect(10, 10, 30, 20), &listener, kTag, kStripChoices, -1, true, art.Get(kRadioStripId));
  frame->addView(radio);
  EXPECT_TRUE(radio->IsStripMode());
  for (int k = 0; k < kStripChoices; ++k) {
    radio->SetValueByTag(kTag, k / 3.0f);
    EXPECT_EQ(IndexAt(11, 11), k);
    EXPECT_EQ(IndexAt(29, 19), k);
  }
}

// The cases are a single choice, a 4 by 4 grid in a 2-pixel square, and zero columns. A click
// sends 0 in each, and update draws each case before the control is removed.
TEST_F(FrameFixture, RadioGroupOfOneChoiceOrEmptyCellsSendsZero) {
  const struct {
    CRect size;
    int32_t columns;
    int32_t rows;
  } cases[] = {{CRect(10, 10, 20, 20), 1, 1}, {CRect(10, 10, 12, 12), 4, 4}, {CRect(10, 10, 20, 20), 0, 3}};
  for (const auto& c : cases) {
    auto* radio = new CRadioButtonZu(c.size, &listener, kTag, c.columns, c.rows, true, art.Get(kRadioGridId));
    frame->addView(radio);
    radio->SetValueByTag(kTag, 0.5f);
    listener.reports.clear();
    Click(CPoint(11, 11));
    ASSERT_EQ(listener.reports.size(), 1u) << c.columns;
    EXPECT_EQ(listener.reports[0].value, 0.0f);
    frame->update();
    frame->removeView(radio);
  }
}

// --- Touch area ------------------------------------------------------------------------------------

TEST_F(FrameFixture, TouchAreaSendsItsCommandOnceWithoutData) {
  // The engine takes the platform so that each command can carry the scripted time at which it was
  // sent.
  CommandEngine engine(&platform);
  frame->addView(new CTouchAreaZu(CRect(10, 10, 30, 30), &listener, kTag, &engine, 44, 3, 7, false));
  platform.Press(CPoint(15, 15), kLButton).Release(1000);
  platform.Dispatch(*frame);
  ASSERT_EQ(engine.commands.size(), 1u);
  EXPECT_EQ(engine.commands[0].code, 44);
  EXPECT_EQ(engine.commands[0].a, 3);
  EXPECT_EQ(engine.commands[0].b, 7);
  EXPECT_FALSE(engine.commands[0].withData);
  EXPECT_EQ(listener.notifications, 0);
}

// A press held for 1000 ms sends commands at about 0, 480 and 920 ms, so the second gap of about
// 440 ms is shorter than the first.
TEST_F(FrameFixture, TouchAreaRepeatsSoonerAndSoonerWhileHeld) {
  CommandEngine engine(&platform);
  frame->addView(new CTouchAreaZu(CRect(10, 10, 30, 30), &listener, kTag, &engine, 44, 0, 0, true));
  platform.Press(CPoint(15, 15), kLButton).Release(1000);
  platform.Dispatch(*frame);
  ASSERT_EQ(engine.commands.size(), 3u);
  EXPECT_EQ(engine.commands[0].timeMs, 0u);
  EXPECT_NEAR(engine.commands[1].timeMs, 480.0, 20.0);
  EXPECT_NEAR(engine.commands[2].timeMs, 920.0, 30.0);
}

TEST_F(FrameFixture, TouchAreaWithoutEngineDoesNothing) {
  frame->addView(new CTouchAreaZu(CRect(10, 10, 30, 30), &listener, kTag, nullptr, 44, 0, 0, true));
  platform.Press(CPoint(15, 15), kLButton).Release(100);
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.notifications, 0);
}

// --- File dialog button ------------------------------------------------------------------------------

class ScriptedChooser : public FileDialogBackend {
 public:
  // Records the patterns of every request. When no answer is queued or the next answer is empty,
  // it returns false, which the dialog treats as a cancel.
  bool Choose(const FileDialogRequest& request, std::string& chosen) override {
    patterns = request.patterns;
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.pop_front();
    return !chosen.empty();
  }
  std::deque<std::string> answers;
  std::vector<std::string> patterns;
};

class DialogEngine : public EditorEngine_i {
 public:
  FileDialogOwner_i* GetDialogOwner() override { return &owner; }
  FileDialogOwner_i owner;
};

// previous is initialised before button is created, so the chooser is installed before the button
// exists. The destructor body removes the button first and then restores the backend. Both steps
// run before the members, including settings, are destroyed.
struct DialogFixture : FrameFixture {
  disktest::TempDir dir;
  disktest::ScopedSettings settings;
  ScriptedChooser chooser;
  FileDialogBackend* previous = SetFileDialogBackend(&chooser);
  DialogEngine engine;
  CFileDialog3Zu* button = new CFileDialog3Zu(CRect(10, 10, 30, 30), &listener, kTag, &engine);
  DialogFixture() {
    button->SetTextValued(true);
    frame->addView(button);
  }
  ~DialogFixture() override {
    // The dialog writes its folder as it goes: while the settings are ours.
    frame->removeView(button);
    SetFileDialogBackend(previous);
  }
};

// The chosen path is sent as text. Patterns reach the chooser without their null terminator, and
// the empty second answer sends nothing.
TEST_F(DialogFixture, SendsTheChosenPathAsTextAndNothingWhenCancelled) {
  const char* types[] = {"*.wav", "*.aif", nullptr};
  button->SetPatterns(types);
  const std::string path = dir.Path() + "/Kick.wav";
  chooser.answers = {path, ""};
  Click(CPoint(15, 15));
  EXPECT_EQ(listener.texts, std::vector<std::string>{path});
  EXPECT_EQ(chooser.patterns, (std::vector<std::string>{"*.wav", "*.aif"}));
  Click(CPoint(15, 15));
  EXPECT_EQ(listener.texts.size(), 1u);
  // A dialog sends no begin or end edit.
  EXPECT_TRUE(editor.edits.empty());
}

// types is filled only after names is complete, so the c_str pointers stay valid. Of 20 patterns,
// only the first 16 reach the chooser, ending with "*.x15".
TEST_F(DialogFixture, KeepsAtMostSixteenPatterns) {
  std::vector<std::string> names;
  std::vector<const char*> types;
  for (int i = 0; i < 20; ++i) names.push_back("*.x" + std::to_string(i));
  for (const std::string& n : names) types.push_back(n.c_str());
  types.push_back(nullptr);
  button->SetPatterns(types.data());
  chooser.answers = {""};
  Click(CPoint(15, 15));
  ASSERT_EQ(chooser.patterns.size(), 16u);
  EXPECT_EQ(chooser.patterns.back(), "*.x15");
}

// --- Label -------------------------------------------------------------------------------------------

TEST_F(FrameFixture, LabelTakesNoClicksUntilEnabledThenToggles) {
  // A new label ignores clicks until mouse input is enabled. Once enabled, the value sent after
  // each click is pinned as 1, 0 and 1 for the values 1, 0 and 0 set beforehand.
  auto* label =
      new CLabelZu(CRect(10, 10, 90, 30), &listener, kTag, art.Get(kPageId), kNormalFont, kWhiteCColor, kCenterText);
  frame->addView(label);
  Click(CPoint(20, 20));
  EXPECT_EQ(listener.notifications, 0);
  label->setMouseEnabled(true);
  std::vector<float> sent;
  for (float engineValue : {1.0f, 0.0f, 0.0f}) {
    label->SetValueByTag(kTag, engineValue);
    Click(CPoint(20, 20));
    ASSERT_FALSE(listener.reports.empty());
    sent.push_back(listener.reports.back().value);
  }
  EXPECT_EQ(sent, (std::vector<float>{1.0f, 0.0f, 1.0f}));
}

// Text pixels are matched to the colour within a tolerance of 40 to allow for edge blending. The
// corners, away from the centred text, still show the page.
TEST_F(FrameFixture, LabelShowsItsTextInItsColourOverThePage) {
  const CColor colour{255, 255, 0, 255};
  auto* label =
      new CLabelZu(CRect(10, 10, 90, 30), &listener, kTag, art.Get(kPageId), kNormalFontBig, colour, kCenterText);
  frame->addView(label);
  label->SetDisplayText("HHHH");
  int textPixels = 0;
  for (CCoord y = 10; y < 30; ++y) {
    for (CCoord x = 10; x < 90; ++x) textPixels += guitest::SameColour(Pixel(x, y), colour, 40) ? 1 : 0;
  }
  EXPECT_GT(textPixels, 20);
  EXPECT_TRUE(guitest::SameColour(Pixel(11, 11), PagePixel(11, 11)));
  EXPECT_TRUE(guitest::SameColour(Pixel(88, 28), PagePixel(88, 28)));
}

}  // namespace

}  // namespace pads_buttons_test
