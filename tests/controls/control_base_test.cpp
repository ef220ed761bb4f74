// The control base: entries, and gestures played from a script the way a
// user makes them, with the values the editor takes from them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/controls/controls_test_support.h"

using controlstest::FrameFixture;
using controlstest::Report;

namespace {

// The tag of the strip's only entry. RecordingEditor logs beginEdit as the tag itself and endEdit
// as -1 - tag, so a whole gesture shows as {kTag, -1 - kTag}.
constexpr int32_t kTag = 42;

// A horizontal strip: the value is the pointer's share of the width.
class Strip : public CControlZu {
 public:
  // Kind 4 is the kind the wheel cases call a slider: a wheel event steps it, while kinds 0 and 16
  // ignore the wheel.
  Strip(const CRect& size, CControlListenerZu* listener) : CControlZu(size, listener, kTag) { SetKind(4); }
  // The share is not clamped here. For example, x = 120 gives (120 - 100) / 100 = 0.2 and x = 400
  // gives 3.0; the clamping the drag tests see comes from the base. fines counts the calls made
  // with fine set.
  float ValueFromPoint(const CPoint& point, bool fine) override {
    fines += fine ? 1 : 0;
    return static_cast<float>(point.h - size_.left) / static_cast<float>(size_.width());
  }
  // The 0.25 written here is the only value the double-click test expects the listener to receive.
  void OnDoubleClick() override {
    ++doubleClicks;
    SetEditedValueByTag(kTag, 0.25f);
  }
  // Counts each press handed to the strip. With repeat press on, the count is compared with the
  // listener's notifications.
  bool OnPress(const CPoint&) override {
    ++presses;
    return true;
  }
  int fines = 0;
  int doubleClicks = 0;
  int presses = 0;
};

// The strip spans x 100..200 and y 40..60. The alt-repeat cases step up for presses above y = 50
// and down from y = 50 on.
struct GestureFixture : FrameFixture {
  // 100 pixels wide from x = 100; the middle is at y = 50.
  Strip* strip = new Strip(CRect(100, 40, 200, 60), &listener);
  GestureFixture() {
    frame->addView(strip);
    // The starting value 0.5 is the press value the drag test reads back. It is also why a press
    // at x = 150 changes nothing.
    strip->SetValueByTag(kTag, 0.5f);
  }
  std::vector<float> SentValues() const {
    std::vector<float> values;
    for (const Report& r : listener.reports) values.push_back(r.value);
    return values;
  }
};

// The press at x = 120 sends 0.2 and the move to x = 170 sends 0.7. The last move only changes y,
// so the value stays 0.7 and nothing new is sent. The editor sees exactly one beginEdit(kTag) and
// one endEdit, and the listener one left-button click.
TEST_F(GestureFixture, DragSendsEachNewValueOnceBetweenBeginAndEndEdit) {
  platform.Press(CPoint(120, 50), kLButton).Move(CPoint(170, 50), 40).Move(CPoint(170, 52), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(SentValues(), (std::vector<float>{0.2f, 0.7f}));
  EXPECT_FLOAT_EQ(listener.parameters[kTag], 0.7f);
  EXPECT_EQ(listener.clicks, std::vector<bool>{false});
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
  EXPECT_GT(editor.idles, 2);
  EXPECT_EQ(strip->fines, 0);
  EXPECT_FALSE(strip->IsTracking());
  EXPECT_EQ(strip->GetPressPoint(), CPoint(120, 50));
  EXPECT_FLOAT_EQ(strip->GetPressValue(), 0.5f);
}

// The press at x = 150 lands on the current 0.5. x = 400 gives 3.0, clamped to 1, and x = -50
// gives -1.5, clamped to 0. Shift makes the base pass fine = true.
TEST_F(GestureFixture, DragBeyondTheEndsIsClampedAndShiftDragsFinely) {
  platform.Press(CPoint(150, 50), kLButton | kShift).Move(CPoint(400, 50), 40).Move(CPoint(-50, 50), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(SentValues(), (std::vector<float>{1.0f, 0.0f}));
  EXPECT_GT(strip->fines, 0);
}

// x = 150 maps to 0.5, the value already held. The vertical move keeps it, so no report goes out
// and no entry is left marked as changed.
TEST_F(GestureFixture, DragThatDoesNotMoveTheValueSendsNothing) {
  platform.Press(CPoint(150, 50), kLButton).Move(CPoint(150, 55), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_TRUE(listener.reports.empty());
  int32_t tag = 0;
  float value = 0.0f;
  EXPECT_FALSE(strip->GetChangedEntry(&tag, &value));
}

// A right-button press still reports the value under the pointer: 0.3 for x = 130. The report
// carries the right flag, and the click list records true.
TEST_F(GestureFixture, RightButtonIsMarkedOnClickAndReports) {
  platform.Press(CPoint(130, 50), kRButton).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.clicks, std::vector<bool>{true});
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_TRUE(listener.reports[0].right);
  EXPECT_FLOAT_EQ(listener.reports[0].value, 0.3f);
}

// Control-click ignores the pointer and the current value: it sends the entry's default, marked
// isDefault. It is 0.5 before setDefaultValue and 0.3 after.
TEST_F(GestureFixture, ControlClickResetsToTheDefault) {
  strip->SetValueByTag(kTag, 0.8f);
  platform.Press(CPoint(190, 50), kLButton | kControl).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_FLOAT_EQ(listener.reports[0].value, 0.5f);  // never set: 0.5
  EXPECT_TRUE(listener.reports[0].isDefault);
  strip->setDefaultValue(0.3f);
  strip->SetValueByTag(kTag, 0.9f);
  platform.Press(CPoint(190, 50), kLButton | kControl).Release(40);
  platform.Dispatch(*frame);
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_FLOAT_EQ(listener.reports[1].value, 0.3f);
}

// pressY sets the direction, laterY is where the pointer goes 100 ms in, holdMs is the whole hold
// time and expectedSteps the reports it yields.
struct RepeatCase {
  const char* name;
  CCoord pressY;
  CCoord laterY;
  uint32_t holdMs;
  int expectedSteps;
};

class AltRepeat : public GestureFixture, public testing::WithParamInterface<RepeatCase> {};

// One step comes at the press and one every 200 ms after it: 150 ms gives 1, 500 ms gives 3 (0,
// 200, 400), 900 ms gives 5. The direction comes from the press point only, so moving from y 55 up
// to 41 still steps down. The waits add up to a multiple of 40 ms.
TEST_P(AltRepeat, StepsByThePressPointEveryTwoHundredMs) {
  const RepeatCase& c = GetParam();
  platform.Press(CPoint(150, c.pressY), kLButton | kAlt).Move(CPoint(150, c.laterY), 100).Release(c.holdMs - 100);
  platform.Dispatch(*frame);
  const int direction = c.pressY < 50 ? 1 : -1;
  ASSERT_EQ(static_cast<int>(listener.reports.size()), c.expectedSteps);
  for (const Report& r : listener.reports) EXPECT_EQ(r.step, direction);
  EXPECT_EQ(platform.SleptMs() % 40, 0u);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
}

INSTANTIATE_TEST_SUITE_P(Holds, AltRepeat,
                         testing::Values(RepeatCase{"UpperHalfShortHold", 45, 45, 150, 1},
                                         RepeatCase{"UpperHalfHalfSecond", 41, 41, 500, 3},
                                         RepeatCase{"LowerHalfMovingUp", 55, 41, 500, 3},
                                         RepeatCase{"MiddleRowCountsAsLower", 50, 50, 900, 5}),
                         [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

// The second press comes 100 ms after the first release, so the handler runs once and the drag
// never happens. The later single press, held 500 ms, does not raise the count.
TEST_F(GestureFixture, DoubleClickRunsItsHandlerInsteadOfADrag) {
  strip->EnableDoubleClick(true);
  platform.Press(CPoint(180, 50), kLButton).Release(60).Press(CPoint(180, 50), kLButton, 100).Release(60);
  platform.Dispatch(*frame);
  EXPECT_EQ(strip->doubleClicks, 1);
  EXPECT_EQ(SentValues(), std::vector<float>{0.25f});
  // A single press waits out the double-click time, then drags.
  platform.Press(CPoint(180, 50), kLButton, 10).Release(500);
  platform.Dispatch(*frame);
  EXPECT_EQ(strip->doubleClicks, 1);
}

// onIdle runs during the gesture's idle passes and tries a second press on the strip on the first
// pass only. Because that press gets a null context, the test only passes if the control refuses
// it. The gesture itself gives one click and x = 160's 0.6.
TEST_F(GestureFixture, PressArrivingDuringAGestureIsIgnored) {
  int nested = 0;
  editor.onIdle = [&] {
    if (nested++ > 0) return;
    CPoint where(150, 50);
    strip->mouse(nullptr, where, kLButton);  // would crash on the null context if it ran
  };
  platform.Press(CPoint(150, 50), kLButton).Move(CPoint(160, 50), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(listener.clicks.size(), 1u);
  EXPECT_EQ(SentValues(), std::vector<float>{0.6f});
}

struct WheelCase {
  const char* name;
  int32_t kind;
  float distance;
  int step;
};

class Wheel : public GestureFixture, public testing::WithParamInterface<WheelCase> {};

// onWheelEvent answers true for every kind, even one that ignores the wheel. A kind that steps
// sends one step of +1 or -1 by the sign alone: 3.0 and -0.5 each give one step. That step is
// wrapped in a beginEdit/endEdit pair.
TEST_P(Wheel, OneStepPerEventWhateverTheDistance) {
  const WheelCase& c = GetParam();
  strip->SetKind(c.kind);
  EXPECT_TRUE(frame->onWheelEvent(CPoint(150, 50), c.distance));
  if (c.step == 0) {
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_TRUE(editor.edits.empty());
    return;
  }
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].step, c.step);
  EXPECT_EQ(editor.edits, (std::vector<int32_t>{kTag, -1 - kTag}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Wheel,
                         testing::Values(WheelCase{"PlainIgnores", 0, 1.0f, 0},
                                         WheelCase{"Kind16Ignores", 16, -2.0f, 0}, WheelCase{"SliderUp", 4, 3.0f, 1},
                                         WheelCase{"SliderDown", 4, -0.5f, -1}),
                         [](const testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

// The press and the two moves 20 ms apart give at least three presses. Each one gives a listener
// notification, and a text-valued control sends the host no edit notices.
TEST_F(GestureFixture, TextValuedRepeatPressRepeatsWithoutEditNotices) {
  strip->SetTextValued(true);
  strip->SetRepeatPress(true);
  platform.Press(CPoint(150, 50), kLButton).Move(CPoint(151, 50), 20).Move(CPoint(152, 50), 20).Release(20);
  platform.Dispatch(*frame);
  EXPECT_GE(strip->presses, 3);
  EXPECT_EQ(listener.notifications, strip->presses);
  EXPECT_TRUE(editor.edits.empty());
}

// setValue keeps 1.7 unclamped, so the shown complement is 1 - 1.7 = -0.7. SetValueByTag clamps to
// 1 first, so it shows 0. A click at x = 120 reports 1 - 0.2 = 0.8.
TEST_F(GestureFixture, InvertedControlShowsAndReportsTheComplement) {
  strip->SetInverted(true);
  strip->setValue(1.7f);
  EXPECT_FLOAT_EQ(strip->GetShownValue(), -0.7f);  // not clamped
  strip->SetValueByTag(kTag, 1.7f);
  EXPECT_FLOAT_EQ(strip->GetShownValue(), 0.0f);
  platform.Press(CPoint(120, 50), kLButton).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(SentValues(), std::vector<float>{0.8f});
}

// Three entries, the first tagged 7. New entries have tag -1, SetTagAt past the table is ignored,
// and GetTagAt clamps to the last entry. SetValueByTag(9) sets only entry 1, but
// SetEditedValueByTag(9) marks both tagged entries, so GetChangedEntry answers twice.
// SetDefaultByTag clamps 1.5 to 1 and returns 1 here; for an unknown tag it returns 3, the table's
// size. getValue consumes entry 0's change mark.
TEST(ControlBase, EntriesByTag) {
  controlstest::TakingListener listener;
  auto* c = new CControlZu(CRect(0, 0, 10, 10), &listener, 7, 3);
  EXPECT_EQ(c->GetKind(), CControlZu::kKindMultiTag);
  EXPECT_EQ(c->GetTagAt(1), -1);
  c->SetTagAt(1, 9);
  c->SetTagAt(2, 9);
  c->SetTagAt(3, 11);             // beyond the table: nothing
  EXPECT_EQ(c->GetTagAt(99), 9);  // clamped to the last entry
  c->SetValueByTag(9, 0.4f);
  EXPECT_FLOAT_EQ(c->GetValueAt(1), 0.4f);
  EXPECT_FLOAT_EQ(c->GetValueAt(2), 0.0f);
  c->SetEditedValueByTag(9, 0.6f);
  int32_t tag = -1;
  float value = 0.0f;
  ASSERT_TRUE(c->GetChangedEntry(&tag, &value));
  EXPECT_EQ(tag, 9);
  EXPECT_FLOAT_EQ(value, 0.6f);
  ASSERT_TRUE(c->GetChangedEntry(&tag, &value));  // the second entry with that tag
  EXPECT_FALSE(c->GetChangedEntry(&tag, &value));
  EXPECT_EQ(c->SetDefaultByTag(9, 1.5f), 1);
  EXPECT_FLOAT_EQ(c->GetEntry(1)->defaultValue, 1.0f);
  EXPECT_EQ(c->SetDefaultByTag(77, 0.1f), 3);
  c->setDefaultValue(-1.0f);
  EXPECT_FLOAT_EQ(c->GetEntry(0)->defaultValue, 0.0f);
  EXPECT_FLOAT_EQ(c->getDefaultValue(), 0.0f);
  c->SetEditedValueByTag(7, 0.3f);
  EXPECT_FLOAT_EQ(c->getValue(), 0.3f);
  EXPECT_FALSE(c->GetChangedEntry(&tag, &value));  // getValue took it
  c->forget();
}

// Before any gesture the press value is -9.9 and the colour red. Setting the same text or colour
// again leaves the control clean, and a null text keeps the old one. With the knob mode locked,
// SetCircularMode is ignored. GetTextValue gives an empty string rather than null.
TEST(ControlBase, DisplayTextAndModeFlags) {
  auto* c = new CControlZu(CRect(0, 0, 10, 10), nullptr, 1);
  EXPECT_EQ(c->GetKind(), CControlZu::kKindPlain);
  EXPECT_FLOAT_EQ(c->GetPressValue(), -9.9f);
  EXPECT_EQ(c->GetColour(), (CColor{255, 0, 0, 255}));
  c->SetDisplayText("12 dB");
  EXPECT_STREQ(c->GetDisplayText(), "");  // neither text-valued nor keep-text
  c->SetKeepText(true);
  c->SetDisplayText("12 dB");
  EXPECT_STREQ(c->GetDisplayText(), "12 dB");
  c->setDirty(false);
  c->SetDisplayText("12 dB");
  EXPECT_FALSE(c->isDirty());
  c->SetDisplayText(nullptr);
  EXPECT_STREQ(c->GetDisplayText(), "12 dB");
  c->SetColour(CColor{255, 0, 0, 255});
  EXPECT_FALSE(c->isDirty());
  c->SetColour(CColor{255, 0, 1, 255});
  EXPECT_TRUE(c->isDirty());
  EXPECT_TRUE(c->IsCircular());
  c->LockKnobMode(true);
  c->SetCircularMode(false);
  EXPECT_TRUE(c->IsCircular());
  c->LockKnobMode(false);
  c->SetCircularMode(false);
  EXPECT_FALSE(c->IsCircular());
  const char* text = nullptr;
  c->GetTextValue(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  c->forget();
}

}  // namespace
