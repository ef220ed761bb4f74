// The product editor's first page and lower areas off-screen: the controls
// of a sample of slots in their places, the pads and the position map bound
// to their parameters in axis order, the page links, and the reactions by
// which a changed value redraws more than its own control.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>
#include <typeinfo>

#include "controls/C51Map.h"
#include "controls/CFileDialog3Zu.h"
#include "controls/CKeyboard2.h"
#include "controls/CMIKnob.h"
#include "controls/CMenuWithSub.h"
#include "controls/COnOffButtonZu.h"
#include "controls/CPlusMinusDisplay.h"
#include "controls/CSliderZu.h"
#include "controls/CTouchAreaZu.h"
#include "controls/CXYZu.h"
#include "editor/CModulFrameZu.h"
#include "editor/Edit.h"
#include "platform/gui/CFrame.h"
#include "tests/product/editor/product_editor_support.h"

namespace product_pages_test {

using producteditortest::ControlOf;
using producteditortest::ExpectPlaced;
using producteditortest::Is;
using producteditortest::OpenEditor;
using producteditortest::Placed;
using producteditortest::PlacedName;

namespace {

// Places the layout fixes: effect columns 3 to 6, the preset row, the page
// links, the pads, the volume, the keyboard, the mixer and the map.
const Placed kPlaced[] = {
    {134, 87, Is<CMIKnob>, "small knob", CRect(503, 333, 568, 344)},
    {500, 1, Is<CMIKnob>, "knob", CRect(214, 229, 287, 265)},
    {503, 1, Is<CMIKnob>, "knob", CRect(472, 229, 545, 265)},
    {519, 1, Is<COnOffButtonZu>, "switch", CRect(226, 194, 276, 215)},
    {522, 1, Is<COnOffButtonZu>, "switch", CRect(484, 194, 534, 215)},
    {581, 1, Is<CMenuWithSub>, "menu", CRect(219, 217, 283, 228)},
    {584, 1, Is<CMenuWithSub>, "menu", CRect(477, 217, 541, 228)},
    {621, 1, Is<CTouchAreaZu>, "touch", CRect(21, 228, 59, 243)},
    {620, 1, Is<CFileDialog3Zu>, "file button", CRect(59, 228, 97, 243)},
    {622, 1, Is<CTouchAreaZu>, "touch", CRect(97, 228, 135, 243)},
    {619, 1, Is<CFileDialog3Zu>, "file button", CRect(135, 228, 173, 243)},
    {791, 1, Is<CTouchAreaZu>, "touch", CRect(161, 74, 190, 88)},
    {795, 1, Is<CTouchAreaZu>, "touch", CRect(363, 252, 395, 270)},
    {585, 1, Is<CXYZu>, "pad", CRect(46, 35, 86, 75)},
    {592, 1, Is<CXYZu>, "pad", CRect(266, 102, 306, 142)},
    {593, 1, Is<CXYZu>, "pad", CRect(511, 35, 551, 75)},
    {961, 1, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {484, 1, Is<CMIKnob>, "knob", CRect()},
    {504, 1, Is<COnOffButtonZu>, "switch", CRect()},
    {608, 9, Is<CKeyboard2>, "keyboard", CRect(58, 34, 706, 129)},
    {523, 8, Is<CSliderZu>, "slider", CRect(117, 19, 189, 31)},
    {557, 8, Is<CSliderZu>, "slider", CRect(433, 109, 505, 121)},
    {516, 8, Is<COnOffButtonZu>, "switch", CRect(97, 113, 111, 127)},
    {558, 8, Is<C51Map>, "position map", CRect(510, 21, 662, 128)},
    {578, 8, Is<C51Map>, "position map", CRect(510, 21, 662, 128)},
};

class MainPagePlaced : public OpenEditor, public testing::WithParamInterface<Placed> {};

TEST_P(MainPagePlaced, IsBuiltOnItsFrameAndBoundToItsSlot) {
  ASSERT_TRUE(Open());
  ExpectPlaced(*editor, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sample, MainPagePlaced, testing::ValuesIn(kPlaced), PlacedName);

TEST_F(OpenEditor, PadsAndThePositionMapEditTheirParametersInAxisOrder) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t first;
    std::vector<int32_t> tags;
  } cases[] = {
      {585, {585, 586}},
      {587, {587, 588}},
      {589, {589, 590}},
      {591, {591, 592}},
      {593, {593, 594}},
      {595, {595, 596}},
      // Per source: left-right, front-rear, visibility.
      {558, {558, 565, 572, 559, 566, 573, 560, 567, 574, 561, 568, 575, 562, 569, 576, 563, 570, 577, 564, 571, 578}},
  };
  for (const auto& c : cases) {
    auto* control = dynamic_cast<CControlZu*>(ControlOf(*editor, c.first));
    ASSERT_NE(control, nullptr) << c.first;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      EXPECT_EQ(control->GetTagAt(static_cast<int32_t>(i)), c.tags[i]) << c.first << " entry " << i;
      EXPECT_EQ(ControlOf(*editor, c.tags[i]), control) << c.tags[i];
    }
    EXPECT_EQ(editor->GetControlSlot(c.first)->kind, ControlKind::kMultiParameter) << c.first;
  }
}

TEST_F(OpenEditor, PageLinksSendThePageTheyLeadTo) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t slot;
    int32_t page;
  } cases[] = {{789, 6}, {790, 6}, {791, 1}, {792, 2}, {793, 3}, {794, 4}, {795, 4}};
  for (const auto& c : cases) {
    auto* area = dynamic_cast<CTouchAreaZu*>(ControlOf(*editor, c.slot));
    ASSERT_NE(area, nullptr) << c.slot;
    engine.commands.clear();
    area->Fire();
    EXPECT_EQ(engine.commands, (std::vector<std::array<int32_t, 3>>{{94, -1, c.page}})) << c.slot;
  }
}

// Switching pages and lower areas detaches and re-attaches the panels; the
// keyboard shows the engine's notes after each switch, on screen or not.
TEST_F(OpenEditor, TheKeyboardShowsTheEnginesNotesAfterEverySwitch) {
  ASSERT_TRUE(Open());
  auto* keyboard = dynamic_cast<CKeyboard2*>(ControlOf(*editor, 608));
  ASSERT_NE(keyboard, nullptr);
  const struct {
    int32_t parameter;
    int32_t value;
    const char* what;
  } switches[] = {{-1, 0, "as opened"},
                  {DravoEditor_c::kLowerArea, 1, "keys area"},
                  {DravoEditor_c::kLowerArea, 0, "parts area"},
                  {DravoEditor_c::kLowerArea, 1, "keys area again"},
                  {dravo_map::kEditPage, 3, "filter page"},
                  {dravo_map::kEditPage, 0, "main page"}};
  for (const auto& s : switches) {
    SCOPED_TRACE(s.what);
    if (s.parameter >= 0) {
      engine.ints[s.parameter] = s.value;
      editor->ApplyFrameSwitchRules(s.parameter);
    }
    EXPECT_FALSE(keyboard->GetKeyState(60) != 0);
    editor->ShowNoteEvent(true, NoteC_c(60, 100, 0));
    EXPECT_TRUE(keyboard->GetKeyState(60) != 0);
    editor->ShowNoteEvent(true, NoteC_c(60, 0, 0));
    EXPECT_FALSE(keyboard->GetKeyState(60) != 0);
  }
}

// --- Reactions -------------------------------------------------------------------------

void CleanAll(CViewContainer* frame) {
  for (int32_t i = 0; i < frame->getNbViews(); ++i) frame->getView(i)->setDirty(false);
}

std::vector<int32_t> DirtySlots(CViewContainer* frame) {
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < frame->getNbViews(); ++i) {
    auto* control = dynamic_cast<CControl*>(frame->getView(i));
    if (control != nullptr && control->isDirty()) slots.push_back(control->getTag());
  }
  return slots;
}

TEST_F(OpenEditor, AKnobRedrawsTheSwitchUnderItAndNothingElse) {
  ASSERT_TRUE(Open());
  Idle();
  const struct {
    int32_t knob;
    int32_t redrawn;
  } cases[] = {{484, 504}, {485, 505}, {486, 506}, {487, 507}, {488, 508},
               {490, 508}, {489, 509}, {491, 509}, {498, 517}, {499, 518}};
  CModulFrameZu* page = editor->GetSubFrame(1);
  for (const auto& c : cases) {
    CleanAll(page);
    editor->React(c.knob);
    EXPECT_EQ(DirtySlots(page), std::vector<int32_t>{c.redrawn}) << c.knob;
  }
  // A knob without a switch under it redraws nothing else.
  CleanAll(page);
  editor->React(500);
  EXPECT_TRUE(DirtySlots(page).empty());
}

TEST_F(OpenEditor, TypeAndSurroundChangesAskForAFullRefresh) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t slot;
    bool refresh;
  } cases[] = {{769, true}, {782, true}, {768, false}, {510, true},  {515, true}, {516, false},
               {523, true}, {578, true}, {579, false}, {484, false}, {134, false}};
  for (const auto& c : cases) {
    Idle();
    ASSERT_FALSE(editor->GetUpdateQueue().IsFullRefreshPending()) << c.slot;
    editor->React(c.slot);
    EXPECT_EQ(editor->GetUpdateQueue().IsFullRefreshPending(), c.refresh) << c.slot;
  }
}

// Each effect slot's type shows on the "fx" page (213 on) and on the main
// page (579 on). The engine reports only the index it changed, and a rack-X
// type may move another slot's: a type change through either index brings
// every type menu up to date.
TEST_F(OpenEditor, AnEffectTypeChangeUpdatesEveryTypeMenu) {
  constexpr int32_t kTypes = 12;
  for (int32_t k = 0; k < 6; ++k) {
    engine.maxima[213 + k] = kTypes - 1;
    engine.maxima[579 + k] = kTypes - 1;
  }
  ASSERT_TRUE(Open());
  Idle();
  auto shown = [&](int32_t slot) {
    auto* menu = dynamic_cast<CMenuWithSub*>(editor->GetControlSlot(slot)->special);
    return menu != nullptr ? menu->GetCurrentListIndex() : -1;
  };
  // The other page's index of the same type.
  auto twin = [](int32_t slot) { return slot < 579 ? slot + 366 : slot - 366; };
  // Slot 3 changed on the main page; the engine moved slot 4 with it.
  const struct {
    int32_t changed;
    int32_t moved;
  } cases[] = {{581, 216}, {215, 582}, {579, 214}, {213, 580}};
  int32_t type = 0;
  for (const auto& c : cases) {
    type = (type + 5) % kTypes;
    for (int32_t index : {c.changed, c.moved, twin(c.changed), twin(c.moved)}) {
      engine.values[index] = static_cast<float>(type) / (kTypes - 1);
    }
    editor->UpdateControl(c.changed, true);
    for (int32_t index : {c.changed, c.moved}) {
      EXPECT_EQ(shown(index), type) << c.changed << " " << index;
      EXPECT_EQ(shown(twin(index)), type) << c.changed << " " << index;
    }
  }
}

TEST_F(OpenEditor, ModulationDepthsFollowTheirRowsDestinations) {
  engine.ints[671] = 6;   // row 1: the pitch of generator 2
  engine.ints[670] = 33;  // row 0: the depth of row 1
  engine.ints[672] = 34;  // row 2: row 3's depth, which loops back to row 2
  engine.ints[673] = 34;
  ASSERT_TRUE(Open());
  EXPECT_EQ(editor->ModulationDepthRange(670, 1, 1), 48);
  EXPECT_EQ(editor->ModulationDepthRange(670, 0, 1), 48);
  EXPECT_EQ(editor->ModulationDepthRange(670, 2, 1), 0);
  EXPECT_EQ(editor->ModulationDepthRange(670, 4, 1), 0);
}

}  // namespace

}  // namespace product_pages_test
