// Control slots and bindings: gestures on every kind of bound control reach
// the engine as the editor sends them (with the host's begin and end edit
// for host parameters only), engine values come back through the update
// queue, and the kinds of slots and Edits take their own ways.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "controls/CKnobZu.h"
#include "controls/CMIKnob.h"
#include "controls/CRadioButtonZu.h"
#include "controls/CMenuFileList.h"
#include "controls/CMenuWithSub.h"
#include "controls/CVarDisplay.h"
#include "controls/CXYZu.h"
#include "framework/FileList.h"
#include "platform/gui/CTextEdit.h"
#include "tests/editor/binding_test_support.h"
#include "tests/framework/disk_test_util.h"

namespace control_slots_test {

using namespace bindingtest;
using namespace controlart;

namespace {

// --- Gestures on each kind -----------------------------------------------------------------

struct GestureCase {
  const char* name;
  std::function<CControlZu*(BindingFixture&)> place;
  CPoint press;
  int32_t buttons;
  CPoint to;
  Log expected;
};

class BoundGesture : public BindingFixture, public testing::WithParamInterface<GestureCase> {};

// Each case places its control, clears the log, then presses, drags and releases; the log must
// match the case's list exactly, and afterwards the engine's busy count must be back at zero.
// Begin and end records appear only for host parameters, so the slot-700 case expects a click and
// an auto record alone.
TEST_P(BoundGesture, ReachesTheEngineBetweenBeginAndEndEdit) {
  const GestureCase& c = GetParam();
  CControlZu* control = c.place(*this);
  ASSERT_NE(control, nullptr);
  // This TakeLog discards whatever placing the control wrote, so the comparison below sees only
  // the gesture's records.
  TakeLog();
  platform->Press(c.press, c.buttons, 10).Move(c.to, 40).Release(40);
  Gesture();
  EXPECT_EQ(TakeLog(), c.expected);
  EXPECT_EQ(engine.busy, 0);
}

// Builds a 24 x 24 frame knob at (10, 10) with the page and knob-strip art, binds it to the slot
// on the page and returns it. Dragging it 60 pixels up from its centre, as in the FrameKnobLinear
// case, is expected to move it from 0 to 0.25.
CControlZu* PlaceKnob(BindingFixture& f, int32_t slot) {
  auto* knob = new CMIKnob(CRect(10, 10, 34, 34), f.editor.get(), slot, f.art.Get(kPageId), f.art.Get(kKnobStripId),
                           kKnobFrames, 300.0f, 0.0f);
  // The drags in these tests are vertical, and their expected values hold only when the knob is
  // linear.
  knob->SetCircularMode(false);
  f.editor->BindControl(knob, slot, f.page);
  return knob;
}

// AddSlider clamps the slot, so the bound control is looked up at the clamped slot. An unclamped
// lookup would miss for 5000 or -5. A 50-pixel drag up from (45, 50) is expected to give 0.3.
CControlZu* PlaceSlider(BindingFixture& f, int32_t slot) {
  f.editor->AddSlider(slot, 40, 10, 10, 80, 40, 13, 10, 74, f.art.Get(kSliderHandleId), f.art.Get(kPageId), f.page);
  return f.editor->GetControlSlot(f.editor->ClampSlot(slot))->bound;
}

// The last lambda turns each case's name into the test's name, so names must be unique and made of
// letters, digits and underscores. The right-button slider case differs from the plain one only by
// the extra delta record after the auto record.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BoundGesture,
    testing::Values(GestureCase{"FrameKnobLinear", [](BindingFixture& f) { return PlaceKnob(f, 5); }, CPoint(22, 22),
                                kLButton, CPoint(22, -38), Log{"click 5 0.0000", "begin 5", "auto 5 0.2500", "end 5"}},
                    GestureCase{"Slider", [](BindingFixture& f) { return PlaceSlider(f, 6); }, CPoint(45, 50), kLButton,
                                CPoint(45, 0), Log{"click 6 0.0000", "begin 6", "auto 6 0.3000", "end 6"}},
                    GestureCase{"SliderRightButtonSendsTheGroupDelta",
                                [](BindingFixture& f) { return PlaceSlider(f, 6); }, CPoint(45, 50), kRButton,
                                CPoint(45, 0),
                                Log{"rclick 6 0.0000", "begin 6", "auto 6 0.3000", "delta 6 0.3000", "end 6"}},
                    GestureCase{"OnOffButton",
                                [](BindingFixture& f) {
                                  // The range must be set before the button is added. The press
                                  // without a drag sends 0.5, the integer 1 in 0 .. 2, with no
                                  // click record.
                                  f.engine.RangeOf(7) = Range{0, 2, 0, 0.0f};
                                  f.editor->AddOnOffButton(f.page, 7, 60, 10, f.art.Get(kButtonStripId), false);
                                  // Slot 7 is inside the table, so no clamping is needed here,
                                  // unlike in PlaceSlider.
                                  return f.editor->GetControlSlot(7)->bound;
                                },
                                CPoint(65, 15), kLButton, CPoint(65, 15), Log{"begin 7", "auto 7 0.5000", "end 7"}},
                    GestureCase{"ValueDisplay",
                                [](BindingFixture& f) {
                                  // A 25-pixel drag up, from y 15 to y -10, is expected to send
                                  // 0.1.
                                  f.editor->AddValueDisplay(f.page, 8, 80, 10, 40, 12, kWhiteCColor);
                                  return f.editor->GetControlSlot(8)->bound;
                                },
                                CPoint(90, 15), kLButton, CPoint(90, -10),
                                Log{"click 8 0.0000", "begin 8", "auto 8 0.1000", "end 8"}},
                    GestureCase{"RadioButtonsThroughTheEdit",
                                [](BindingFixture& f) {
                                  // Six choices for the six integers 0 .. 5.
                                  f.engine.RangeOf(9) = {0, 5, 0, 0.0f};
                                  // The radio buttons bind to the slot's Edit rather than to the
                                  // slot itself. The press at (150, 20) is choice 3, so with six
                                  // choices over 0 .. 5 the expected value is 3 / 5 = 0.6.
                                  f.editor->AddRadioButtons(f.page, 9, 130, 10, 2, 3, f.art.Get(kRadioGridId), true);
                                  // The control is reached through GetEdit(9), because the slot's
                                  // bound entry is not the one that was set.
                                  return f.editor->GetEdit(9)->GetControl();
                                },
                                CPoint(150, 20), kLButton, CPoint(150, 20),
                                Log{"click 9 0.0000", "begin 9", "auto 9 0.6000", "end 9"}},
                    GestureCase{"DepthDisplayThroughTheEdit",
                                [](BindingFixture& f) {
                                  // The depth display also lives on an Edit. A 15-pixel drag up is
                                  // expected to send 0.05.
                                  f.editor->AddModDepthDisplay(f.page, 10, 160, 10, 40, 20);
                                  return f.editor->GetEdit(10)->GetControl();
                                },
                                CPoint(180, 20), kLButton, CPoint(180, 5),
                                Log{"click 10 0.0000", "begin 10", "auto 10 0.0500", "end 10"}},
                    GestureCase{"KnobBoundThroughTheEdit",
                                [](BindingFixture& f) {
                                  // The knob takes the Edit as its listener, so its gestures reach
                                  // the engine through the Edit.
                                  Edit* edit = f.editor->GetEdit(11);
                                  auto* knob = new CKnobZu(CRect(210, 10, 240, 40), edit, 11, f.art.Get(kPageId),
                                                           f.art.Get(kKnobHandleId), 300.0f, 0.0f);
                                  knob->SetCircularMode(false);
                                  // BindModDepthControl is given the editor and the engine as well
                                  // as the page. The 60-pixel drag matches the frame knob's and
                                  // gives the same 0.25.
                                  edit->BindModDepthControl(knob, 11, f.editor.get(), &f.engine, f.page);
                                  return edit->GetControl();
                                },
                                CPoint(225, 25), kLButton, CPoint(225, -35),
                                Log{"click 11 0.0000", "begin 11", "auto 11 0.2500", "end 11"}},
                    GestureCase{"EditorOnlyParameterGetsNoBeginOrEnd",
                                [](BindingFixture& f) { return PlaceSlider(f, 700); }, CPoint(45, 50), kLButton,
                                CPoint(45, 0), Log{"click 700 0.0000", "auto 700 0.3000"}}),
    [](const testing::TestParamInfo<GestureCase>& info) { return info.param.name; });

TEST_F(BindingFixture, ControlResetToTheDefaultSendsNoGroupRecord) {
  // The default must be in the engine before the slider is placed, because the slider takes it
  // when it is bound, as the next check shows.
  engine.defaults[6] = 0.25f;
  CControlZu* slider = PlaceSlider(*this, 6);
  EXPECT_FLOAT_EQ(slider->GetEntry(0)->defaultValue, 0.25f);
  TakeLog();
  // Control with the right button resets to the default. It sends 0.25 and a reset record, and no
  // group delta as a plain right drag does.
  platform->Press(CPoint(45, 50), kRButton | kControl).Release(20);
  Gesture();
  EXPECT_EQ(TakeLog(), (Log{"rclick 6 0.0000", "begin 6", "auto 6 0.2500", "reset 6", "end 6"}));
}

TEST_F(BindingFixture, AltClickOnAnEditKnobStepsInsteadOfSendingItsValue) {
  Edit* edit = editor->GetEdit(11);
  // No art is passed; only the log is compared.
  auto* knob = new CKnobZu(CRect(210, 10, 240, 40), edit, 11, nullptr, nullptr, 300.0f, 0.0f);
  edit->BindModDepthControl(knob, 11, editor.get(), &engine, page);
  TakeLog();
  // Alt with the left button gives a step+ record where a plain click would give an auto record
  // with the knob's value.
  platform->Press(CPoint(225, 15), kLButton | kAlt).Release(60);
  Gesture();
  EXPECT_EQ(TakeLog(), (Log{"click 11 0.0000", "begin 11", "step+ 11 0.0000", "end 11"}));
}

TEST_F(BindingFixture, WheelOverRadioButtonsStepsOneChoice) {
  editor->AddRadioButtons(page, 9, 130, 10, 2, 3, art.Get(kRadioGridId), true);
  TakeLog();
  // A wheel delta of -3 still moves one choice down. The true result shows the wheel event was
  // taken.
  EXPECT_TRUE(frame->onWheelEvent(CPoint(140, 20), -3.0f));
  EXPECT_EQ(TakeLog(), (Log{"begin 9", "step- 9 0.0000", "end 9"}));
}

TEST_F(BindingFixture, MultiParameterControlSendsEachMovedParameterInEntryOrder) {
  // The pad's own tag is 20, and binding it over the slots 20 and 21 gives it a second tag and
  // makes slot 21 point at the same control.
  auto* pad = new CXYZu(CRect(10, 100, 110, 180), editor.get(), 20, art.Get(kPageId), kWhiteCColor, kBlackCColor);
  const int32_t slots[] = {20, 21};
  editor->BindMultiParameterControl(pad, slots, 2, page);
  EXPECT_EQ(editor->GetControlSlot(21)->bound, pad);
  EXPECT_EQ(pad->GetTagAt(1), 21);
  TakeLog();
  platform->Press(CPoint(50, 140), kLButton).Move(CPoint(65, 125), 40).Release(40);
  Gesture();
  // Every begin comes before any auto record, and every end after them, each group in entry order.
  EXPECT_EQ(TakeLog(), (Log{"begin 20", "begin 21", "auto 20 0.1000", "auto 21 0.1000", "end 20", "end 21"}));
}

TEST_F(BindingFixture, ValuesFromControlsAreClampedToTheRange) {
  CControlZu* knob = PlaceKnob(*this, 5);
  TakeLog();
  for (float value : {1.5f, -0.5f}) {
    // Values outside 0 .. 1 are clamped when sent: 1.5 is sent as 1 and -0.5 as 0.
    knob->SetEditedValueByTag(5, value);
    editor->valueChanged(nullptr, knob);
  }
  EXPECT_EQ(TakeLog(), (Log{"auto 5 1.0000", "auto 5 0.0000"}));
}

TEST_F(BindingFixture, FlipControlsSendNoValue) {
  CControlZu* knob = PlaceKnob(*this, 5);
  // As a flip-frame control, the knob sends nothing even with an edited value of 0.9.
  knob->SetKind(ControlKind::kFlipFrameControl);
  knob->SetEditedValueByTag(5, 0.9f);
  TakeLog();
  editor->valueChanged(nullptr, knob);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(BindingFixture, TouchAreaSendsItsCommand) {
  // The touch area is in slot 50, with command 77 and arguments 1 and 2, over a 20 x 20 square at
  // (10, 150). The press at (15, 155) falls inside it.
  editor->AddTouchArea(page, 50, 77, 1, 2, 10, 150, 20, 20, false);
  TakeLog();
  platform->Press(CPoint(15, 155), kLButton).Release(20);
  Gesture();
  EXPECT_EQ(TakeLog(), (Log{"command 77 1 2"}));
}

// --- Engine to controls --------------------------------------------------------------------

// Six choices over a parameter of 0 .. 99 (as the page tabs over the page
// number): choice k is the integer k both ways, and integers past the last
// choice show the last one.
TEST_F(BindingFixture, RadioButtonsOverAWiderRangeTakeChoiceKAsTheKthInteger) {
  // With 0 .. 99, choice k sends k / 99. The press on choice 3 therefore sends 3 / 99, logged as
  // 0.0303.
  engine.RangeOf(9) = {0, 99, 0, 0.0f};
  editor->AddRadioButtons(page, 9, 130, 10, 2, 3, art.Get(kRadioGridId), true);
  auto* radio = dynamic_cast<CRadioButtonZu*>(editor->GetEdit(9)->GetControl());
  ASSERT_NE(radio, nullptr);
  // The 2 by 3 grid gives six choices whatever the range.
  ASSERT_EQ(radio->GetChoiceCount(), 6);
  TakeLog();
  // The press point of choice 3.
  platform->Press(CPoint(150, 20), kLButton, 10).Release(40);
  Gesture();
  EXPECT_EQ(TakeLog(), (Log{"click 9 0.0000", "begin 9", "auto 9 0.0303", "end 9"}));
  const struct {
    int32_t integer;
    int32_t choice;
  } cases[] = {{0, 0}, {1, 1}, {4, 4}, {5, 5}, {6, 5}, {99, 5}};
  for (const auto& c : cases) {
    // Each integer reaches the engine normalised over 0 .. 99, so for example 4 becomes 4 / 99.
    engine.values[9] = static_cast<float>(c.integer) / 99.0f;
    editor->ParameterChanged(9, false);
    // ParameterChanged only queues the slot; the shown value changes at this Idle.
    Idle();
    // Shown values are the choice over 5, the last choice's index. Integers 6 and 99 both show
    // choice 5.
    EXPECT_FLOAT_EQ(radio->GetShownValue(), static_cast<float>(c.choice) / 5.0f) << c.integer;
  }
}

TEST_F(BindingFixture, HostChangesReachBoundAndEditControlsAtTheNextIdle) {
  CControlZu* knob = PlaceKnob(*this, 5);
  editor->AddValueDisplay(page, 8, 80, 10, 40, 12, kWhiteCColor);
  auto* display = dynamic_cast<CVarDisplay*>(editor->GetControlSlot(8)->bound);
  engine.RangeOf(9) = {0, 5, 0, 0.0f};
  editor->AddRadioButtons(page, 9, 130, 10, 2, 3, art.Get(kRadioGridId), true);
  CControlZu* radio = editor->GetEdit(9)->GetControl();
  ASSERT_NE(display, nullptr);
  ASSERT_NE(radio, nullptr);
  engine.values[5] = 0.75f;
  engine.values[8] = 0.5f;
  engine.texts[8] = "12.5 dB";
  engine.values[9] = 0.4f;
  editor->ParameterChanged(5, false);
  editor->ParameterChanged(8, false);
  editor->ParameterChanged(9, false);
  // Before the idle the knob still shows its old 0, because ParameterChanged alone does not update
  // it.
  EXPECT_EQ(knob->GetShownValue(), 0.0f);
  Idle();
  EXPECT_FLOAT_EQ(knob->GetShownValue(), 0.75f);
  EXPECT_FLOAT_EQ(display->GetShownValue(), 0.5f);
  // The display takes its text from the engine's text for slot 8, not from the value.
  EXPECT_STREQ(display->GetDisplayText(), "12.5 dB");
  EXPECT_FLOAT_EQ(radio->GetShownValue(), 0.4f);
  // The picture follows: the frame knob shows frame 24 of 33.
  const CColor c = gui::PixelAt(frame->getBuffer(), 12, 12);
  EXPECT_EQ(IndexOfRed(c.red), 24);
}

TEST_F(BindingFixture, ASlotWhoseEditIsBoundIgnoresItsOwnControls) {
  editor->AddValueDisplay(page, 12, 80, 40, 40, 12, kWhiteCColor);
  CControlZu* display = editor->GetControlSlot(12)->bound;
  // Once the slot's Edit is bound, UpdateControl leaves the slot's own display at its old value,
  // so the engine's 0.9 is not shown.
  editor->InitEdit(12);
  engine.values[12] = 0.9f;
  editor->UpdateControl(12, false);
  EXPECT_EQ(display->GetShownValue(), 0.0f);
}

TEST_F(BindingFixture, SlotsBeyondTheTableAreClamped) {
  // A slot of -5 is clamped to 0 and 5000 to kSlots - 1; the control's tag carries the clamped
  // slot.
  CControlZu* low = PlaceKnob(*this, -5);
  CControlZu* high = PlaceSlider(*this, 5000);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(editor->GetControlSlot(0)->bound, low);
  EXPECT_EQ(high->getTag(), kSlots - 1);
}

// --- Edit defaults under the curve -------------------------------------------------------------

struct CurveCase {
  // The case's name, the parameter range (minimum, maximum, default, curve) and the default
  // position the knob must take.
  const char* name;
  Range range;
  float expected;
};

class EditDefault : public BindingFixture, public testing::WithParamInterface<CurveCase> {};

// The default's linear position in the range, t, is mapped through the curve c as log((e^c - 1) *
// t + 1) / c.
TEST_P(EditDefault, PlacesTheDefaultUnderTheCurve) {
  engine.RangeOf(11) = GetParam().range;
  Edit* edit = editor->GetEdit(11);
  auto* knob = new CKnobZu(CRect(210, 10, 240, 40), edit, 11, nullptr, nullptr, 300.0f, 0.0f);
  edit->BindModDepthControl(knob, 11, editor.get(), &engine, page);
  // The tolerance allows for float rounding of the expected value.
  EXPECT_NEAR(knob->GetEntry(0)->defaultValue, GetParam().expected, 1e-5);
}

// Default 30 in 0 .. 100 with a near-zero curve stays linear at 0.3. With curve 2 and t = 0.5,
// log(4.1945) / 2 gives about 0.7169. A range with no width takes t = 0.5, so under curve -1 the
// default is about 0.380.
INSTANTIATE_TEST_SUITE_P(
    Curves, EditDefault,
    testing::Values(CurveCase{"NearlyStraightIsLinear", Range{0, 100, 30, 0.005f}, 0.3f},
                    CurveCase{"CurveTwoInTheMiddle", Range{0, 100, 50, 2.0f},
                              static_cast<float>(std::log((std::exp(2.0) - 1.0) * 0.5 + 1.0) / 2.0)},
                    CurveCase{"NoRangeTakesTheMiddle", Range{5, 5, 5, 0.0f}, 0.5f},
                    CurveCase{"NoRangeUnderACurve", Range{5, 5, 5, -1.0f},
                              static_cast<float>(std::log((std::exp(-1.0) - 1.0) * 0.5 + 1.0) / -1.0)}),
    [](const testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

// --- Text fields ----------------------------------------------------------------------------------

struct BackCase {
  // The font colour given to the field and the back colour it must get.
  const char* name;
  CColor font;
  CColor back;
};

class TextFieldBack : public BindingFixture, public testing::WithParamInterface<BackCase> {};

TEST_P(TextFieldBack, IsDarkBehindABrightFont) {
  editor->AddTextEdit(page, 40, 10, 60, 80, 14, GetParam().font, kNormalFace, kLeftText, false, false);
  auto* field = dynamic_cast<CTextEdit*>(editor->GetControlSlot(40)->special);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getBackColor(), GetParam().back);
}

// The back is dark when the font's red, green and blue sum past 333. The sum 333 of 111 * 3 keeps
// the light back, and 334 gives the dark one.
INSTANTIATE_TEST_SUITE_P(Backs, TextFieldBack,
                         testing::Values(BackCase{"White", CColor{255, 255, 255, 255}, CColor{20, 20, 40, 255}},
                                         BackCase{"Black", CColor{0, 0, 0, 255}, CColor{240, 240, 255, 255}},
                                         BackCase{"Sum333", CColor{111, 111, 111, 255}, CColor{240, 240, 255, 255}},
                                         BackCase{"Sum334", CColor{112, 111, 111, 255}, CColor{20, 20, 40, 255}}),
                         [](const testing::TestParamInfo<BackCase>& info) { return info.param.name; });

TEST_F(BindingFixture, TextFieldsSendTextOrHandItToTheEditor) {
  engine.texts[40] = "Pad";
  // Slot 40 (false, true) sends its text to the engine. Slot 41 (true, false) hands it to the
  // editor. Slot 42 has width 0 and gets no field. Heights 10 and 12 give the very small and small
  // fonts.
  editor->AddTextEdit(page, 40, 10, 60, 80, 10, kWhiteCColor, kNormalFace, kLeftText, false, true);
  editor->AddTextEdit(page, 41, 10, 80, 80, 12, kWhiteCColor, kNormalFace, kLeftText, true, false);
  editor->AddTextEdit(page, 42, 10, 100, 0, 12, kWhiteCColor, kNormalFace, kLeftText, true, false);
  auto* field = dynamic_cast<CTextEdit*>(editor->GetControlSlot(40)->special);
  auto* free = dynamic_cast<CTextEdit*>(editor->GetControlSlot(41)->special);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(editor->GetControlSlot(42)->special, nullptr);
  EXPECT_STREQ(field->getText(), "Pad");
  EXPECT_EQ(field->getFont(), kNormalFontVerySmall);
  EXPECT_EQ(free->getFont(), kNormalFontSmall);
  TakeLog();
  field->setText("Lead");
  editor->valueChanged(nullptr, field);
  free->setText("My Name");
  editor->valueChanged(nullptr, free);
  // Only slot 40's text reaches the engine log; slot 41's appears in the editor's entered list as
  // slot and text.
  EXPECT_EQ(TakeLog(), (Log{"text 40 Lead"}));
  EXPECT_EQ(editor->entered, (std::vector<std::string>{"41 My Name"}));
}

// --- File-list menus ---------------------------------------------------------------------------------

struct FileListFixture : BindingFixture {
  // The temporary folder holds the preset files for the list built from it.
  disktest::TempDir dir;
  FileList_c list;
  // The engine is handed this one-entry array, which lives as long as the fixture.
  FileList_c* lists[1] = {&list};
  // Creates the files Preset0.fxp upward, builds the list over the fxp type (the type array ends
  // with nullptr), and only then hands the lists to the engine.
  void Fill(int files) {
    for (int i = 0; i < files; ++i) dir.Touch("Preset" + std::to_string(i) + ".fxp");
    const char* types[] = {"fxp", nullptr};
    list.Init(320, "empty", types, false);
    list.Build(dir.Path().c_str(), false);
    engine.fileLists = lists;
  }
  CMenuFileList* Menu(int32_t slot) {
    // "No Presets" is the text the menu shows when the folder is empty.
    editor->AddFileListMenu(page, slot, 0, 10, 60, 80, 14, false, false, "No Presets");
    return dynamic_cast<CMenuFileList*>(editor->GetControlSlot(slot)->special);
  }
};

// The engine's integer 3 selects and checks entry 3, and sending it puts the index over 127: 3 /
// 127.
TEST_F(FileListFixture, EntryIndexTravelsAsIndexOver127) {
  Fill(10);
  engine.ints[30] = 3;
  CMenuFileList* menu = Menu(30);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getNbEntries(), 10);
  EXPECT_EQ(menu->getCurrent(), 3);
  EXPECT_TRUE(menu->isCheckEntry(3));
  TakeLog();
  editor->valueChanged(nullptr, menu);
  EXPECT_EQ(TakeLog(), (Log{Entry("auto", 30, 3.0f / 127.0f)}));
}

TEST_F(FileListFixture, ASingleFileCanBeChosenTheEmptyTextCannot) {
  Fill(1);
  CMenuFileList* one = Menu(31);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->getNbEntries(), 1);
  TakeLog();
  editor->valueChanged(nullptr, one);
  // A single file at index 0 is sent as 0.
  EXPECT_EQ(TakeLog(), (Log{"auto 31 0.0000"}));
}

TEST_F(FileListFixture, AnEmptyFolderSendsNothing) {
  Fill(0);
  CMenuFileList* none = Menu(32);
  ASSERT_NE(none, nullptr);
  // With no files, the only entry is the empty text, and choosing it sends nothing.
  EXPECT_STREQ(none->getEntry(0), "No Presets");
  TakeLog();
  editor->valueChanged(nullptr, none);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FileListFixture, AnIndexOutOfRangeChecksNothing) {
  Fill(3);
  // An index of -2 checks no entry. Afterwards 7, past the three files, leaves the updated menu
  // with no entries.
  engine.ints[33] = -2;
  CMenuFileList* menu = Menu(33);
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < menu->getNbEntries(); ++i) EXPECT_FALSE(menu->isCheckEntry(i)) << i;
  engine.ints[33] = 7;
  editor->UpdateControl(33, false);
  EXPECT_EQ(menu->getNbEntries(), 0);
}

// --- Colours and knob mode ------------------------------------------------------------------------

TEST_F(BindingFixture, TextColourAndKnobModeReachEveryKindOfSlot) {
  CControlZu* knob = PlaceKnob(*this, 5);
  // Set circular first, so that applying the knob mode must visibly turn it off.
  knob->SetCircularMode(true);
  editor->AddModDepthDisplay(page, 10, 160, 10, 40, 20);
  editor->AddMenu(page, kWhiteCColor, 60, 10, 120, 60, 12, kLeftText, false, false, true, 0);
  auto* menu = dynamic_cast<CMenuWithSub*>(editor->GetControlSlot(60)->special);
  ASSERT_NE(menu, nullptr);
  const CColor colour{1, 2, 3, 255};
  // One call reaches the bound knob, the Edit's depth display and the menu's font colour.
  editor->SetTextColour(1, 2, 3, 255);
  EXPECT_EQ(knob->GetColour(), colour);
  EXPECT_EQ(editor->GetEdit(10)->GetControl()->GetColour(), colour);
  EXPECT_EQ(menu->getFontColor(), colour);
  editor->SetKnobModeParameter(657);
  // The value 0.5 of the knob-mode parameter selects linear mode, applied to bound and Edit
  // controls alike.
  engine.values[657] = 0.5f;  // linear
  editor->ApplyKnobMode();
  EXPECT_FALSE(knob->IsCircular());
  EXPECT_FALSE(editor->GetEdit(10)->GetControl()->IsCircular());
}

TEST_F(BindingFixture, ClosingForgetsTheControlsButKeepsTheBindings) {
  PlaceKnob(*this, 5);
  editor->AddModDepthDisplay(page, 10, 160, 10, 40, 20);
  // Closing clears each slot's control and each Edit's control, but the Edit keeps its parameter
  // and kind, so its binding still holds.
  editor->close();
  EXPECT_EQ(editor->GetControlSlot(5)->bound, nullptr);
  EXPECT_EQ(editor->GetEdit(10)->GetControl(), nullptr);
  EXPECT_EQ(editor->GetEdit(10)->GetParameter(), 10);
  EXPECT_EQ(editor->GetEdit(10)->GetKind(), ControlKind::kEditDepthDisplay);
}

}  // namespace

}  // namespace control_slots_test
