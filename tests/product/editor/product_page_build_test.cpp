// The product editor's page build: every frame-switch rule the pages
// register shows what its value chooses, every numbered sub-frame lies in
// its parent and place once its selectors choose it, and a sample of controls on every
// page and panel with their kind, frame, place and, for keys, the command
// they send. Then the reactions of a changed value, one table row each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "controls/CDrawbarZu.h"
#include "controls/CFileDialog3Zu.h"
#include "controls/CLabelZu.h"
#include "controls/CMIKnob.h"
#include "controls/CMenuWithSub.h"
#include "controls/CModDepthDisp.h"
#include "controls/COnOffButtonZu.h"
#include "controls/CPlusMinusDisplay.h"
#include "controls/CRadioButtonZu.h"
#include "controls/CSampleDisplayDv.h"
#include "controls/CScrollbarZu.h"
#include "controls/CStepSeqZu.h"
#include "controls/CTouchAreaZu.h"
#include "controls/CVarDisplay.h"
#include "controls/CXYZu.h"
#include "editor/CModulFrameZu.h"
#include "editor/Edit.h"
#include "tests/product/editor/product_editor_support.h"

using producteditortest::ControlOf;
using producteditortest::ExpectPlaced;
using producteditortest::Is;
using producteditortest::OpenEditor;
using producteditortest::Placed;

namespace {

// --- Frame-switch rules ---------------------------------------------------------------

// A rule as the editor registered it: its parameter, the frame that shows
// one of its frames, and the frames by value.
struct RuleRow {
  // The selector parameter whose integer value picks a frame; reveal writes list positions into
  // it, and the tests set it through engine.ints.
  int32_t parameter;
  // Sub-frame id whose children the rule swaps; the tests look it up with GetSubFrame and check
  // isChild of each listed frame against it.
  int32_t group;
  // Frame ids in value order: entry k is the frame shown for value k.
  std::vector<int32_t> frames;
};

// Copies every registered rule into plain rows so the tests can search the frame lists with
// std::find; rules are read by index up to GetRuleCount.
std::vector<RuleRow> RulesOf(const DravoEditor_c& editor) {
  std::vector<RuleRow> rules;
  for (int32_t i = 0; i < editor.GetRuleCount(); ++i) {
    const FrameSwitchRule& rule = editor.GetRule(i);
    RuleRow row{rule.GetParameter(), rule.GetGroupFrame(), {}};
    // The frame list is a fixed array of kFrames entries, and the first entry that is not positive
    // ends it. So ids of 0 or below never appear in a row, and a full array gives kFrames frames.
    for (int32_t k = 0; k < FrameSwitchRule::kFrames && rule.GetFrameList()[k] > 0; ++k) {
      row.frames.push_back(rule.GetFrameList()[k]);
    }
    rules.push_back(row);
  }
  return rules;
}

// Whatever rules the pages register, each does what it says: every value of
// its parameter shows that value's frame in its group frame and no other of
// its list, and a value past the list shows the last one.
TEST_F(OpenEditor, EveryFrameSwitchRuleShowsTheFrameItsValueChoosesAndOnlyThat) {
  // Opening must succeed before there are rules to read; Idle then runs the first pass, so every
  // rule starts from what its initial value shows.
  ASSERT_TRUE(Open());
  Idle();
  const std::vector<RuleRow> rules = RulesOf(*editor);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(rules.empty());
  // A rule acts on a shown frame: its group frame is chosen first, through
  // the rule that lists it (and so on up to the window).
  std::function<void(int32_t)> reveal = [&](int32_t frame) {
    // Takes the first rule that lists the frame. A frame no rule lists, such as the window, ends
    // the recursion without changing any value.
    for (const RuleRow& rule : rules) {
      const auto at = std::find(rule.frames.begin(), rule.frames.end(), frame);
      if (at == rule.frames.end()) continue;
      // Parents come first: the group frame must be shown before this rule's value has anything to
      // attach its frame to.
      reveal(rule.group);
      // The frame's position in the list is the value that chooses it; a frame third in its list
      // gets value 2.
      engine.ints[rule.parameter] = static_cast<int32_t>(at - rule.frames.begin());
      editor->ParameterChanged(rule.parameter, false);
      // Each level gets its own Idle, so the parent's panels are attached before the child's rule
      // is applied.
      Idle();
      return;
    }
  };
  for (const RuleRow& rule : rules) {
    SCOPED_TRACE("rule of " + std::to_string(rule.parameter));
    // Makes the rule's group frame visible by walking up through every rule that lists it.
    reveal(rule.group);
    ASSERT_FALSE(rule.frames.empty());
    CModulFrameZu* group = editor->GetSubFrame(rule.group);
    ASSERT_NE(group, nullptr);
    const auto count = static_cast<int32_t>(rule.frames.size());
    // Runs one past the end of the list: with three frames the values are 0, 1, 2 and 3, so the
    // clamping case is checked too.
    for (int32_t value = 0; value <= count; ++value) {
      engine.ints[rule.parameter] = value;
      editor->ParameterChanged(rule.parameter, false);
      Idle();
      // A value past the list chooses the last frame: for three frames, value 3 gives chosen 2,
      // just as value 2 does.
      const int32_t chosen = std::min(value, count - 1);
      for (int32_t k = 0; k < count; ++k) {
        // Checks both directions at once: the chosen frame must be a child of the group, and every
        // other listed frame must not be.
        EXPECT_EQ(group->isChild(editor->GetSubFrame(rule.frames[static_cast<size_t>(k)])), k == chosen)
            << "value " << value << ", frame " << rule.frames[static_cast<size_t>(k)];
      }
    }
    // Puts the parameter back to 0 so its group shows the first frame again. Later reveal calls
    // set only the selectors they need, so this keeps this rule's test value out of the rules
    // checked after it.
    engine.ints[rule.parameter] = 0;
    editor->ParameterChanged(rule.parameter, false);
    Idle();
  }
}

// --- Sub-frames in their parents -------------------------------------------------------

struct Shown {
  // Row label, shown through SCOPED_TRACE.
  const char* name;
  std::map<int32_t, int32_t> values;  // selector values that choose it
  // Id of the frame expected to be shown, looked up with GetSubFrame.
  int32_t subFrame;
  // Frame id that must be the shown frame's parent view once the selectors apply.
  int32_t parent;
  // Expected top-left corner, compared with the left and top of the frame's getViewSize.
  CPoint place;
};

// Rows run in order on one editor, so a selector a row does not list keeps whatever value an
// earlier row left. Two rows expect clamping: page value 9 still shows frame 7, and generator 3's
// value 3 keeps frame 24 shown.
const Shown kShown[] = {
    {"MainPage", {{603, 0}}, 1, 87, {0, 37}},
    {"Gen01Page", {{603, 1}}, 2, 87, {0, 37}},
    {"Gen23Page", {{603, 2}}, 3, 87, {0, 37}},
    {"FilterPage", {{603, 3}}, 4, 87, {0, 37}},
    {"FxPage", {{603, 4}}, 5, 87, {0, 37}},
    {"ModulationPage", {{603, 5}}, 6, 87, {0, 37}},
    {"SetupPage", {{603, 6}}, 7, 87, {0, 37}},
    {"PageValuePastTheListShowsSetup", {{603, 9}}, 7, 87, {0, 37}},
    {"PartsArea", {{604, 0}}, 8, 87, {0, 348}},
    {"KeysArea", {{604, 1}}, 9, 87, {0, 348}},
    {"Filter1Classic", {{603, 3}, {783, 0}}, 10, 4, {276, 11}},
    {"Filter2Classic", {{603, 3}, {784, 0}}, 11, 4, {276, 149}},
    {"Filter1Morph", {{603, 3}, {783, 1}}, 12, 4, {276, 11}},
    {"Filter2Morph", {{603, 3}, {784, 1}}, 13, 4, {276, 149}},
    {"Gen1Oscillator", {{603, 1}, {769, 0}}, 14, 2, {126, 0}},
    {"Gen2Oscillator", {{603, 1}, {770, 0}}, 15, 2, {126, 145}},
    {"Gen3Oscillator", {{603, 2}, {777, 0}}, 16, 3, {126, 0}},
    {"Gen4Oscillator", {{603, 2}, {778, 0}}, 17, 3, {126, 145}},
    {"Gen1TimeSampler", {{603, 1}, {769, 1}}, 18, 2, {126, 0}},
    {"Gen4TimeSampler", {{603, 2}, {778, 1}}, 21, 3, {126, 145}},
    {"Gen2Wavetable", {{603, 1}, {770, 2}}, 23, 2, {126, 145}},
    {"Gen3Wavetable", {{603, 2}, {777, 2}}, 24, 3, {126, 0}},
    // Generators 3 and 4 have no loop sampler: the last panel stands.
    {"Gen3HasNoLoopSampler", {{603, 2}, {777, 3}}, 24, 3, {126, 0}},
    {"Gen1LoopSampler", {{603, 1}, {769, 3}}, 26, 2, {126, 0}},
    {"Gen2LoopSampler", {{603, 1}, {770, 3}}, 27, 2, {126, 145}},
    {"Fx1Delay", {{603, 4}, {213, 0}}, 28, 5, {20, 31}},
    {"Fx1Chorus", {{603, 4}, {213, 3}}, 37, 5, {20, 31}},
    {"Fx2Chorus", {{603, 4}, {214, 3}}, 38, 5, {20, 149}},
    {"Fx2Crusher", {{603, 4}, {214, 11}}, 62, 5, {20, 149}},
    {"Lfo1", {{603, 5}, {606, 0}}, 64, 6, {388, 41}},
    {"Lfo4", {{603, 5}, {606, 3}}, 67, 6, {388, 41}},
    {"Filter1Drawbars", {{603, 3}, {796, 0}}, 68, 4, {497, 12}},
    {"Filter2Drawbars", {{603, 3}, {797, 0}}, 69, 4, {497, 150}},
    {"Filter1Enhanced", {{603, 3}, {796, 1}}, 70, 4, {497, 12}},
    {"Filter2Enhanced", {{603, 3}, {797, 1}}, 71, 4, {497, 150}},
    {"Envelope1", {{603, 5}, {605, 0}}, 72, 6, {116, 11}},
    {"AmpEnvelope", {{603, 5}, {605, 4}}, 76, 6, {116, 11}},
    {"Envelope1Drawbars", {{603, 5}, {605, 0}, {798, 0}}, 77, 72, {42, 1}},
    {"Envelope3Drawbars", {{603, 5}, {605, 2}, {800, 0}}, 79, 74, {42, 1}},
    {"Envelope1Enhanced", {{603, 5}, {605, 0}, {798, 1}}, 82, 72, {42, 1}},
    {"AmpEnvelopeEnhanced", {{603, 5}, {605, 4}, {802, 1}}, 86, 76, {42, 1}},
};

// One editor for the whole table: each row sets every selector it needs.
TEST_F(OpenEditor, EverySubFrameLiesInItsParentAtItsPlaceAndAloneInItsGroup) {
  ASSERT_TRUE(Open());
  Idle();
  for (const Shown& s : kShown) {
    SCOPED_TRACE(s.name);
    // All of a row's selectors are set and announced before a single Idle, so the check sees their
    // combined effect rather than an intermediate page.
    for (const auto& [parameter, value] : s.values) {
      engine.ints[parameter] = value;
      editor->ParameterChanged(parameter, false);
    }
    Idle();
    CModulFrameZu* frame = editor->GetSubFrame(s.subFrame);
    ASSERT_NE(frame, nullptr);
    // ASSERT rather than EXPECT: the place and sibling checks below use this parent and mean
    // something only when it is the right one.
    ASSERT_EQ(frame->getParentView(), editor->GetSubFrame(s.parent));
    // Only the corner is compared; a row carries no size.
    EXPECT_EQ(CPoint(frame->getViewSize().left, frame->getViewSize().top), s.place);
    // The others of its rule's list are detached.
    for (const RuleRow& row : RulesOf(*editor)) {
      if (std::find(row.frames.begin(), row.frames.end(), s.subFrame) == row.frames.end()) continue;
      for (int32_t other : row.frames) {
        if (other == s.subFrame) continue;
        EXPECT_FALSE(editor->GetSubFrame(s.parent)->isChild(editor->GetSubFrame(other))) << other;
      }
    }
  }
}

// --- Controls on every page ------------------------------------------------------------

CRect At(CCoord x, CCoord y, CCoord w, CCoord h) {
  // Converts origin and size to corner form: At(90, 7, 35, 17) is the rectangle from (90, 7) to
  // (125, 24).
  return CRect(x, y, x + w, y + h);
}

// Each row gives a slot, the sub-frame it is built on, a type check, a kind name for traces and a
// rectangle. Rows with a default CRect still go through the containment check in the test below.
const Placed kPlaced[] = {
    // Generator pages: switches, levels and routing.
    {0, 2, Is<COnOffButtonZu>, "switch", At(90, 7, 35, 17)},
    {1, 2, Is<COnOffButtonZu>, "switch", At(90, 265, 35, 17)},
    {2, 3, Is<COnOffButtonZu>, "switch", At(90, 7, 35, 17)},
    {3, 3, Is<COnOffButtonZu>, "switch", At(90, 265, 35, 17)},
    {4, 2, Is<CMIKnob>, "knob", CRect()},
    {11, 3, Is<CMIKnob>, "knob", CRect()},
    {108, 2, Is<CRadioButtonZu>, "radio", At(82, 86, 30, 54)},
    {109, 3, Is<CRadioButtonZu>, "radio", At(82, 86, 30, 54)},
    // Every panel's own type menu.
    {769, 14, Is<CMenuWithSub>, "menu", At(9, 10, 120, 19)},
    {770, 15, Is<CMenuWithSub>, "menu", At(9, 116, 120, 19)},
    {771, 18, Is<CMenuWithSub>, "menu", At(9, 10, 120, 19)},
    {776, 27, Is<CMenuWithSub>, "menu", At(9, 116, 120, 19)},
    {777, 16, Is<CMenuWithSub>, "menu", At(9, 10, 120, 19)},
    {781, 24, Is<CMenuWithSub>, "menu", At(9, 10, 120, 19)},
    {782, 25, Is<CMenuWithSub>, "menu", At(9, 120, 120, 19)},
    // Oscillator panels.
    {12, 14, Is<CMIKnob>, "knob", CRect()},
    {17, 15, Is<CMIKnob>, "knob", CRect()},
    {39, 17, Is<CMIKnob>, "knob", CRect()},
    {22, 16, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {32, 14, Is<COnOffButtonZu>, "switch", CRect()},
    {43, 17, Is<COnOffButtonZu>, "switch", CRect()},
    // Time-sampler panels.
    {44, 18, Is<CMIKnob>, "knob", CRect()},
    {77, 19, Is<CMIKnob>, "knob", CRect()},
    {706, 18, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {51, 21, Is<COnOffButtonZu>, "switch", CRect()},
    {702, 18, Is<CLabelZu>, "label", CRect()},
    {726, 18, Is<CVarDisplay>, "value display", CRect()},
    {714, 18, Is<CFileDialog3Zu>, "file button", CRect()},
    {623, 18, Is<CFileDialog3Zu>, "file button", CRect()},
    {722, 18, Is<CTouchAreaZu>, "touch", CRect()},
    // Wavetable panels.
    {96, 22, Is<CMIKnob>, "knob", CRect()},
    {103, 25, Is<CMIKnob>, "knob", CRect()},
    {734, 22, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {738, 22, Is<CLabelZu>, "label", CRect()},
    {762, 22, Is<CVarDisplay>, "value display", CRect()},
    {746, 22, Is<CFileDialog3Zu>, "file button", CRect()},
    {630, 25, Is<CFileDialog3Zu>, "file button", CRect()},
    // Loop samplers: display, scroll bar, zone rows and selectors.
    {815, 26, Is<CSampleDisplayDv_c>, "sample display", CRect(303, 24, 619, 116)},
    {951, 26, Is<CSampleDisplayDv_c>, "sample display", CRect(303, 24, 619, 116)},
    {816, 27, Is<CSampleDisplayDv_c>, "sample display", CRect(303, 18, 619, 110)},
    {945, 26, Is<CScrollbarZu>, "scroll bar", At(302, 120, 254, 7)},
    {948, 27, Is<CScrollbarZu>, "scroll bar", At(302, 114, 254, 7)},
    {841, 26, Is<CLabelZu>, "zone label", CRect()},
    {896, 27, Is<CLabelZu>, "zone label", CRect()},
    {881, 26, Is<CVarDisplay>, "zone volume", CRect()},
    {937, 26, Is<CRadioButtonZu>, "radio", CRect()},
    {940, 27, Is<CRadioButtonZu>, "radio", CRect()},
    {827, 26, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {944, 27, Is<CPlusMinusDisplay>, "plus/minus", CRect()},
    {807, 26, Is<CFileDialog3Zu>, "file button", CRect()},
    {840, 27, Is<COnOffButtonZu>, "switch", CRect()},
    {825, 26, Is<CVarDisplay>, "value display", CRect()},
    // Filter page and its panels.
    {112, 4, Is<COnOffButtonZu>, "switch", CRect()},
    {111, 4, Is<CMIKnob>, "knob", CRect()},
    {597, 4, Is<CXYZu>, "pad", At(67, 45, 60, 60)},
    {600, 4, Is<CXYZu>, "pad", At(67, 183, 60, 60)},
    {114, 4, Is<CMIKnob>, "knob", CRect()},
    {123, 4, Is<CRadioButtonZu>, "radio", CRect()},
    {641, 4, Is<CMenuWithSub>, "menu", CRect()},
    {118, 10, Is<CRadioButtonZu>, "radio", CRect()},
    {119, 11, Is<CRadioButtonZu>, "radio", CRect()},
    {126, 12, Is<CMIKnob>, "endless knob", At(10, 10, 107, 107)},
    {129, 13, Is<CRadioButtonZu>, "radio", CRect()},
    {141, 68, Is<CDrawbarZu>, "drawbar", CRect()},
    {151, 69, Is<CDrawbarZu>, "drawbar", CRect()},
    {152, 69, Is<CRadioButtonZu>, "radio", CRect()},
    // Effects page.
    {213, 5, Is<CMenuWithSub>, "menu", At(111, 12, 126, 12)},
    {218, 5, Is<CMenuWithSub>, "menu", At(594, 264, 126, 12)},
    {219, 5, Is<COnOffButtonZu>, "switch", At(59, 7, 35, 17)},
    {224, 5, Is<COnOffButtonZu>, "switch", At(542, 265, 35, 17)},
    {492, 5, Is<CDrawbarZu>, "drawbar", CRect(246, 45, 256, 118)},
    {495, 5, Is<CDrawbarZu>, "drawbar", CRect(489, 163, 499, 236)},
    {497, 5, Is<CDrawbarZu>, "drawbar", CRect(731, 163, 741, 236)},
    // Modulation page: selectors, LFOs, envelopes, step sequencer, matrix.
    {606, 6, Is<CRadioButtonZu>, "radio", CRect()},
    {605, 6, Is<CRadioButtonZu>, "radio", CRect()},
    {642, 6, Is<CMenuWithSub>, "menu", CRect()},
    {639, 6, Is<CMenuWithSub>, "menu", CRect()},
    {617, 6, Is<COnOffButtonZu>, "switch", CRect()},
    {964, 6, Is<CMIKnob>, "knob", CRect()},
    {193, 64, Is<CMIKnob>, "knob", CRect()},
    {188, 67, Is<CMIKnob>, "knob", CRect()},
    {190, 65, Is<CRadioButtonZu>, "radio", CRect()},
    {208, 67, Is<CMenuWithSub>, "menu", CRect()},
    {212, 67, Is<COnOffButtonZu>, "switch", CRect()},
    {153, 77, Is<CDrawbarZu>, "drawbar", CRect()},
    {171, 80, Is<CDrawbarZu>, "drawbar", CRect()},
    {139, 81, Is<CDrawbarZu>, "drawbar", CRect()},
    {648, 6, Is<CStepSeqZu>, "step grid", CRect(67, 151, 291, 255)},
    {647, 6, Is<CMenuWithSub>, "menu", CRect()},
    {653, 6, Is<CRadioButtonZu>, "radio", CRect()},
    {656, 6, Is<COnOffButtonZu>, "switch", CRect()},
    {651, 6, Is<CMIKnob>, "knob", CRect()},
    {660, 6, Is<CMenuWithSub>, "menu", At(466, 150, 100, 10)},
    {669, 6, Is<CMenuWithSub>, "menu", At(466, 249, 100, 10)},
    {680, 6, Is<CModDepthDisp>, "depth display", At(582, 149, 40, 11)},
    {689, 6, Is<CModDepthDisp>, "depth display", At(582, 248, 40, 11)},
    {670, 6, Is<CMenuWithSub>, "menu", At(638, 150, 100, 10)},
    {679, 6, Is<CMenuWithSub>, "menu", At(638, 249, 100, 10)},
};

TEST_F(OpenEditor, PageControlsAreBuiltOnTheirFramesInsideThemAndBoundToTheirSlots) {
  ASSERT_TRUE(Open());
  // One editor, opened once, serves every row. No values change between rows, so each control is
  // checked where it was built.
  for (const Placed& p : kPlaced) {
    SCOPED_TRACE("slot " + std::to_string(p.slot) + ", " + p.kind);
    ExpectPlaced(*editor, p);
    // Every control of our own layout lies inside its frame.
    CView* control = ControlOf(*editor, p.slot);
    ASSERT_NE(control, nullptr);
    // The frame's size, not its position, bounds the control, because the control's rectangle is
    // compared from 0. A switch at At(90, 265, 35, 17) needs a frame at least 125 wide and 282
    // high.
    const CRect frame = editor->GetSubFrame(p.subFrame)->getViewSize();
    const CRect r = control->getViewSize();
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= frame.width() && r.bottom <= frame.height())
        << r.left << "," << r.top << "," << r.right << "," << r.bottom << " in " << frame.width() << " x "
        << frame.height();
  }
}

TEST_F(OpenEditor, PadsMenusAndDepthDisplaysTakeTheirSlotKinds) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t slot;
    int32_t kind;
  } cases[] = {{597, ControlKind::kMultiParameter}, {599, ControlKind::kMultiParameter}, {769, ControlKind::kMenu},
               {213, ControlKind::kMenu},           {660, ControlKind::kMenu},           {679, ControlKind::kMenu},
               {680, ControlKind::kDepthDisplay},   {689, ControlKind::kDepthDisplay},   {815, ControlKind::kPlain}};
  // The slot record's kind field tells how the slot is driven. The loop sampler's display at 815
  // is plain even though, below, it edits six parameters.
  for (const auto& c : cases) EXPECT_EQ(editor->GetControlSlot(c.slot)->kind, c.kind) << c.slot;
  // The pads and the loop samplers' display and scroll bar edit their
  // parameters in the given order.
  const struct {
    int32_t first;
    std::vector<int32_t> tags;
  } multi[] = {{597, {597, 598}},
               {599, {599, 600}},
               {815, {815, 817, 819, 835, 949, 951}},
               {816, {816, 818, 820, 836, 950, 952}},
               {945, {945, 947}},
               {946, {946, 948}}};
  // Entry i of each control's tag list must be the i-th parameter: a pad gives its two parameters
  // in order, and every control's list starts with its own slot.
  for (const auto& m : multi) {
    // dynamic_cast yields null for a control that is not a CControlZu, and the assertion then
    // reports it by slot.
    auto* control = dynamic_cast<CControlZu*>(ControlOf(*editor, m.first));
    ASSERT_NE(control, nullptr) << m.first;
    for (size_t i = 0; i < m.tags.size(); ++i) {
      EXPECT_EQ(control->GetTagAt(static_cast<int32_t>(i)), m.tags[i]) << m.first << " entry " << i;
    }
  }
}

TEST_F(OpenEditor, PanelKeysSendTheirCommands) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t slot;
    std::array<int32_t, 3> command;
  } cases[] = {
      // Time samplers: previous, next, unload of generator g.
      {710, {3, 0, 0}},
      {719, {2, 1, 0}},
      {725, {4, 3, 0}},
      // Wavetables: previous, next, sine of generator g (second value).
      {742, {42, -1, 0}},
      {753, {41, -1, 3}},
      {756, {43, -1, 2}},
      // Loop samplers' shown zone.
      {805, {3, 10, 0}},
      {810, {2, 11, 0}},
      {812, {4, 11, 0}},
      // Filter type keys: classic to morphing, and back.
      {785, {92, 0, 1}},
      {786, {93, 0, 1}},
      {787, {92, 0, 0}},
      {788, {93, 0, 0}},
  };
  for (const auto& c : cases) {
    auto* area = dynamic_cast<CTouchAreaZu*>(ControlOf(*editor, c.slot));
    ASSERT_NE(area, nullptr) << c.slot;
    // Clearing first means only the command this key sends is counted; the expectation requires
    // exactly one three-number command.
    engine.commands.clear();
    // Fires the key directly, without any mouse event.
    area->Fire();
    EXPECT_EQ(engine.commands, (std::vector<std::array<int32_t, 3>>{c.command})) << c.slot;
  }
}

// --- Reactions --------------------------------------------------------------------------

struct Reaction {
  const char* name;
  std::map<int32_t, int32_t> values;
  // The parameter passed to React after the row's values are written.
  int32_t changed;
  // Whether React must leave a full refresh pending in the update queue; this is read before any
  // Idle.
  bool fullRefresh;
  // Entry j is effect slot j's panel, and its id is 30 + 3 × type, so 48 stands for type 6.
  std::vector<int32_t> attachedToFx;       // rack-X panels on the effects page
  // In these rows each display slot is its destination slot plus 10, such as 680 for 670.
  std::map<int32_t, int32_t> depthRanges;  // depth-display slot: range
};

// Worked cases: 99 at 218 is held to type 11, the last of twelve, so slot 3's panel is 30 + 33 =
// 63; -4 at 217 holds slot 2 at type 0, panel 30. Rows with no values react to the unchanged start
// state.
const Reaction kReactions[] = {
    // Effect slot 3 turns from delay to reverb while slot 4 held reverb.
    {"SharedTypesTradePlaces", {{215, 6}, {216, 0}}, 215, true, {48, 30, 36, 39}, {}},
    {"SharedTypeHeldToTheList", {{218, 99}}, 218, true, {30, 33, 36, 63}, {}},
    {"NegativeSharedTypeHeldToTheList", {{215, 5}, {217, -4}}, 217, true, {45, 33, 30, 39}, {}},
    {"GeneratorTypeRefreshesAll", {{773, 2}}, 773, true, {30, 33, 36, 39}, {}},
    {"PitchDestinationShowsSemitones", {{670, 6}}, 670, false, {30, 33, 36, 39}, {{680, 48}}},
    {"MainPitchDestination", {{675, 31}}, 675, false, {30, 33, 36, 39}, {{685, 48}}},
    {"DepthOfAPitchRow", {{671, 34}, {672, 11}}, 671, false, {30, 33, 36, 39}, {{681, 48}, {682, 48}}},
    {"DepthChainLoopsBack", {{670, 33}, {671, 32}}, 670, false, {30, 33, 36, 39}, {{680, 0}, {681, 0}}},
    {"DestinationPastTheList", {{679, 400}}, 679, false, {30, 33, 36, 39}, {{689, 0}}},
    {"NegativeDestination", {{679, -7}}, 679, false, {30, 33, 36, 39}, {{689, 0}}},
    {"SurroundSwitch", {{510, 1}}, 510, true, {30, 33, 36, 39}, {}},
    {"SeventhSurroundSwitchAlone", {{516, 1}}, 516, false, {30, 33, 36, 39}, {}},
    {"SeventhSourcesMapSlot", {}, 578, true, {30, 33, 36, 39}, {}},
    {"DetuneRedrawsOnlyItsSwitch", {}, 484, false, {30, 33, 36, 39}, {}},
};

TEST_F(OpenEditor, ReactionsShowThePanelsAndDisplaysOfTheNewValue) {
  ASSERT_TRUE(Open());
  // Sub-frame 5 is the effects page; kShown places the effect panels under it.
  CModulFrameZu* fx = editor->GetSubFrame(5);
  for (const Reaction& r : kReactions) {
    SCOPED_TRACE(r.name);
    // Each row starts from the shared slots on delay, stereo delay, ping
    // pong and chorus and every row's destination 0.
    for (int32_t j = 0; j < 4; ++j) engine.ints[215 + j] = j;
    for (int32_t i = 0; i < 10; ++i) engine.ints[670 + i] = 0;
    // React applies the reset values directly, without going through ParameterChanged or the
    // other-thread queue.
    editor->React(215);
    editor->React(670);
    Idle();
    // A refresh still pending from the reset would make the row's fullRefresh check meaningless.
    ASSERT_FALSE(editor->GetUpdateQueue().IsFullRefreshPending());
    // Values are written straight to the engine with no notice; only the React call below tells
    // the editor.
    for (const auto& [parameter, value] : r.values) engine.ints[parameter] = value;
    editor->React(r.changed);
    // Checked before any Idle. The queue was just asserted clear, so a pending refresh here can
    // only come from this React.
    EXPECT_EQ(editor->GetUpdateQueue().IsFullRefreshPending(), r.fullRefresh);
    for (int32_t j = 0; j < 4; ++j) {
      EXPECT_TRUE(fx->isChild(editor->GetSubFrame(r.attachedToFx[j]))) << r.attachedToFx[j];
      // The shown type is recovered from the panel id: (48 - 30) / 3 = 6.
      EXPECT_EQ(editor->GetShownEffectType(j), (r.attachedToFx[j] - 30) / 3) << j;
    }
    // All twelve type panels are checked, so a panel left attached from the start state also fails
    // the row.
    for (int32_t e = 0; e < 12; ++e) {
      const int32_t panel = 30 + 3 * e;
      const bool expected = std::find(r.attachedToFx.begin(), r.attachedToFx.end(), panel) != r.attachedToFx.end();
      EXPECT_EQ(fx->isChild(editor->GetSubFrame(panel)), expected) << panel;
    }
    for (const auto& [slot, range] : r.depthRanges) {
      auto* display = dynamic_cast<CModDepthDisp*>(ControlOf(*editor, slot));
      ASSERT_NE(display, nullptr) << slot;
      // GetScale is the range the display shows: 48 for a pitch destination, and 0 where the depth
      // chain loops back or the destination lies outside the list.
      EXPECT_EQ(display->GetScale(), range) << slot;
    }
  }
}

// A notice from the host's or the audio thread only queues: panels move on
// the GUI thread's idle pass, never on the thread that changed the value.
TEST_F(OpenEditor, ReactionsOfANoticeFromAnotherThreadWaitForTheIdlePass) {
  // Set before Open so the editor is built with slot types 0 to 3 and panel 30 on the effects
  // page.
  for (int32_t j = 0; j < 4; ++j) engine.ints[215 + j] = j;
  ASSERT_TRUE(Open());
  Idle();
  engine.ints[215] = 7;
  // The notice comes from a thread other than the test's, with true as ParameterChanged's second
  // argument. join makes the call finish before anything is checked.
  std::thread other([&] { editor->ParameterChanged(215, true); });
  other.join();
  // Nothing has moved yet: the shown type is still 0 and panel 30 is still attached.
  EXPECT_EQ(editor->GetShownEffectType(0), 0);
  EXPECT_TRUE(editor->GetSubFrame(5)->isChild(editor->GetSubFrame(30)));
  // The idle pass runs the queued reaction on the test's own thread.
  Idle();
  EXPECT_EQ(editor->GetShownEffectType(0), 7);
  // Type 7's panel is 30 + 3 × 7 = 51, and it replaces panel 30.
  EXPECT_TRUE(editor->GetSubFrame(5)->isChild(editor->GetSubFrame(30 + 3 * 7)));
  EXPECT_FALSE(editor->GetSubFrame(5)->isChild(editor->GetSubFrame(30)));
}

}  // namespace
