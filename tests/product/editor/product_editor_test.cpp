// The product editor off-screen: its size and colours, the controls its
// factories and effect panels make and the slots they are bound to, the
// page rules, the shared effect panels, and close and reopen.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "controls/CDrawbarZu.h"
#include "controls/CLabelZu.h"
#include "controls/CMIKnob.h"
#include "controls/CMenuWithSub.h"
#include "controls/COnOffBar.h"
#include "controls/COnOffButtonZu.h"
#include "controls/CPlusMinusDisplay.h"
#include "controls/CRadioButtonZu.h"
#include "controls/CTouchAreaZu.h"
#include "editor/CModulFrameZu.h"
#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/product/editor/product_editor_support.h"

namespace product_editor_test {

using producteditortest::ControlOf;
using producteditortest::OpenEditor;

namespace {

// The kinds of control the sample below expects; KindName and IsKind both take them, and KindName
// reads its name table by each enumerator's integer value.
enum class Kind { kKnob, kDrawbar, kRadio, kButton, kBar, kMenu, kTouch, kLabel };

// The names are indexed by the enumerator's integer value, so the table must list them in the
// enum's order. A new Kind without a name at the same position would read past the end of the
// array.
const char* KindName(Kind k) {
  static const char* const kNames[] = {"knob", "drawbar", "radio", "button", "bar", "menu", "touch", "label"};
  return kNames[static_cast<int>(k)];
}

// Each case tests with dynamic_cast, so an object of a class derived from the named one also
// counts as that kind.
bool IsKind(const CView* view, Kind kind) {
  switch (kind) {
    case Kind::kKnob:
      return dynamic_cast<const CMIKnob*>(view) != nullptr;
    case Kind::kDrawbar:
      return dynamic_cast<const CDrawbarZu*>(view) != nullptr;
    case Kind::kRadio:
      return dynamic_cast<const CRadioButtonZu*>(view) != nullptr;
    case Kind::kButton:
      return dynamic_cast<const COnOffButtonZu*>(view) != nullptr;
    case Kind::kBar:
      return dynamic_cast<const COnOffBar*>(view) != nullptr;
    case Kind::kMenu:
      return dynamic_cast<const CMenuWithSub*>(view) != nullptr;
    case Kind::kTouch:
      return dynamic_cast<const CTouchAreaZu*>(view) != nullptr;
    case Kind::kLabel:
      return dynamic_cast<const CLabelZu*>(view) != nullptr;
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // still warn when a new Kind has no case.
  return false;
}

// One sampled control: the slot it is bound to, the sub-frame expected as its parent, its expected
// class as a Kind, and its rectangle relative to that parent. The test compares the rectangle even
// when it is empty.
struct Placed {
  int32_t slot;
  int32_t subFrame;  // 87: the main frame
  Kind kind;
  CRect rect;
};

// Google Test finds this through argument-dependent lookup, so a failing parameter is reported by
// its slot number rather than as raw bytes.
void PrintTo(const Placed& p, std::ostream* os) {
  *os << "slot " << p.slot;
}

// A sample over every builder: rack 0, 1 and X, each row kind and extra.
const Placed kPlaced[] = {
    {603, 87, Kind::kRadio, CRect(0, 0, 762, 37)},       {604, 87, Kind::kRadio, CRect(613, 327, 705, 351)},
    {789, 87, Kind::kTouch, CRect(75, 327, 225, 349)},   {141, 68, Kind::kDrawbar, CRect(8, 26, 27, 112)},
    {145, 68, Kind::kDrawbar, CRect(148, 26, 167, 112)}, {146, 68, Kind::kRadio, CRect(171, 58, 197, 88)},
    {152, 69, Kind::kRadio, CRect(171, 58, 197, 88)},    {225, 28, Kind::kKnob, CRect(70, 10, 135, 21)},
    {226, 29, Kind::kKnob, CRect(70, 10, 135, 21)},      {227, 30, Kind::kKnob, CRect(70, 10, 135, 21)},
    {239, 30, Kind::kKnob, CRect(70, 62, 135, 73)},      {240, 28, Kind::kMenu, CRect(177, 10, 217, 22)},
    {245, 30, Kind::kMenu, CRect(177, 49, 217, 61)},     {360, 31, Kind::kButton, CRect(70, 74, 84, 88)},
    {390, 34, Kind::kKnob, CRect(70, 88, 135, 99)},      {282, 40, Kind::kButton, CRect(177, 36, 209, 48)},
    {297, 43, Kind::kMenu, CRect(181, 23, 213, 35)},     {333, 46, Kind::kButton, CRect(175, 49, 189, 63)},
    {477, 49, Kind::kKnob, CRect(70, 75, 135, 86)},      {462, 49, Kind::kButton, CRect(70, 35, 84, 49)},
    {420, 52, Kind::kBar, CRect(25, 23, 201, 34)},       {425, 54, Kind::kBar, CRect(25, 36, 201, 47)},
    {429, 52, Kind::kMenu, CRect(74, 49, 106, 61)},      {396, 55, Kind::kKnob, CRect(70, 23, 135, 34)},
    {408, 58, Kind::kKnob, CRect(70, 62, 135, 73)},      {440, 63, Kind::kMenu, CRect(181, 49, 213, 61)},
    {455, 63, Kind::kButton, CRect(70, 74, 84, 88)},
};

// The fixture gives each sample a fresh engine, a scripted factory and an unopened editor whose
// gate texts are already set, plus the Placed under test.
class PlacedControl : public OpenEditor, public testing::WithParamInterface<Placed> {};

TEST_P(PlacedControl, IsBuiltOnItsFrameAndBoundToItsSlot) {
  const Placed& p = GetParam();
  ASSERT_TRUE(Open());
  // ControlOf tries the slot's Edit control first, then the slot's special view, then its bound
  // control, so menus and bars are found as well as knobs.
  CView* control = ControlOf(*editor, p.slot);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(IsKind(control, p.kind)) << "not a " << KindName(p.kind) << ": " << typeid(*control).name();
  EXPECT_EQ(control->getParentView(), editor->GetSubFrame(p.subFrame));
  EXPECT_EQ(control->getViewSize(), p.rect);
  // For every sampled slot, the editor's parameter for that slot is expected to be the slot number
  // itself.
  EXPECT_EQ(editor->GetSlotParameter(p.slot), p.slot);
  // Only controls derived from CControlZu are expected to carry the slot as their tag; other kinds
  // skip this check.
  if (auto* zu = dynamic_cast<CControlZu*>(control)) {
    EXPECT_EQ(zu->getTag(), p.slot);
  }
}

// Test names are built as "slot" plus the number, so every slot in kPlaced must be unique; Google
// Test rejects two parameters with the same name.
INSTANTIATE_TEST_SUITE_P(Sample, PlacedControl, testing::ValuesIn(kPlaced),
                         [](const testing::TestParamInfo<Placed>& info) {
                           return "slot" + std::to_string(info.param.slot);
                         });

// The captions of a panel, top to bottom.
std::vector<std::string> Captions(CModulFrameZu* panel) {
  std::vector<std::string> captions;
  for (int32_t i = 0; i < panel->getNbViews(); ++i) {
    auto* label = dynamic_cast<CLabelZu*>(panel->getView(i));
    // A caption is recognised only by its left edge at 12 and a zero tag. Labels elsewhere, or
    // with a tag, are left out, and the list keeps the panel's child order.
    if (label != nullptr && label->getViewSize().left == 12 && label->getTag() == 0) {
      captions.emplace_back(label->GetDisplayText());
    }
  }
  return captions;
}

TEST_F(OpenEditor, PanelsCarryTheirCaptionsInRowOrder) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t subFrame;
    std::vector<std::string> captions;
  } cases[] = {
      {28, {"Time", "Feedback", "Filter", "Mod Rate", "Mod Depth"}},
      {33, {"Time Left", "Time Right", "Feedback", "Highpass", "Lowpass", "Link L+R"}},
      {36, {"Time Cen", "Time Left", "Time Right", "Feedback", "Bal Cen/LR", "Pan Left", "Pan Right"}},
      {39, {"Time", "Rate", "Time Spr", "Rate Spr", "Dry", "Stereo"}},
      {52, {"Smooth", "L", "R", "Link L+R", "Sync"}},
      {57, {"Room", "Width"}},
      {60, {"Freq 1", "Gain 1", "Q 1", "Freq 2", "Gain 2", "Q 2"}},
      {61, {"Bits", "Cutoff", "Resonance", "Divider", "Fil Post Div", "Smoother"}},
  };
  for (const auto& c : cases) {
    CModulFrameZu* panel = editor->GetSubFrame(c.subFrame);
    // The sub-frame number is streamed into each failure, so a mismatch names the panel it belongs
    // to.
    ASSERT_NE(panel, nullptr) << c.subFrame;
    EXPECT_EQ(Captions(panel), c.captions) << c.subFrame;
  }
  // The EQ's fourth row stays empty.
  CModulFrameZu* eq = editor->GetSubFrame(58);
  // No child of sub-frame 58 may start at y 49, the top of the row that must stay empty.
  for (int32_t i = 0; i < eq->getNbViews(); ++i) EXPECT_NE(eq->getView(i)->getViewSize().top, 49);
}

TEST_F(OpenEditor, KnobRowsShowTheirValueBesideTheKnob) {
  // The text is set before Open because the value label takes its text when it is built.
  engine.texts[228] = "37 %";
  ASSERT_TRUE(Open());
  CLabelZu* label = editor->GetEdit(228)->GetValueLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getViewSize(), CRect(137, 24, 177, 34));  // centred at (157, 23 + 6)
  EXPECT_STREQ(label->GetDisplayText(), "37 %");
}

TEST_F(OpenEditor, GatePatternsShowTheirFirstSixteenCells) {
  // This text is nineteen cells long; only the first sixteen may be drawn.
  engine.texts[420] = "0110011001100110111";
  engine.ints[603] = 4;  // the effects page
  engine.ints[213] = 8;  // effect slot 1 holds the gate
  ASSERT_TRUE(Open());
  Idle();
  // The gate panel is only on the effects page once Idle has applied the page rule for parameter
  // 603.
  ASSERT_TRUE(editor->GetSubFrame(5)->isChild(editor->GetSubFrame(52)));
  // The bar lies at (25, 23) of the panel at (20, 31) of the page at (0, 37).
  const CCoord left = 45, top = 91;
  const std::string cells = "0110011001100110";
  cairo_surface_t* picture = editor->getFrame()->getBuffer();
  for (int k = 0; k < 16; ++k) {
    // Cells are 11 pixels apart, and each is sampled 5 pixels in and 5 down. For example, cell 1
    // is read at x 45 + 11 + 5 = 61. A red channel above 200 counts as a set cell.
    const CColor c = gui::PixelAt(picture, left + 11 * k + 5, top + 5);
    EXPECT_EQ(c.red > 200, cells[k] == '1') << "cell " << k << " red " << int(c.red);
  }
  // Nothing of the bar past its sixteenth cell.
  const CColor after = gui::PixelAt(picture, left + 11 * 16 + 5, top + 5);
  EXPECT_LT(after.red, 200);
}

TEST(ProductEditor, TakesItsSizeFromTheWindowPictureAndItsKnobModeFromTheSettingsAndPicturesAtOpen) {
  producteditortest::ProductEngine engine;
  DravoEditor_c editor(&engine);
  ERect* rect = nullptr;
  // The size is read before any open, from the window picture alone.
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right - rect->left, 762);
  EXPECT_EQ(rect->bottom - rect->top, 477);
  EXPECT_EQ(editor.GetKnobModeParameter(), 657);
  EXPECT_EQ(editor.GetTextColour(), (CColor{210, 210, 210, 255}));
  EXPECT_EQ(editor.GetTrackLabelColour(), (CColor{106, 95, 35, 255}));
  // The knob mode is accepted, but nothing is stored through the engine, so the stored list must
  // stay empty.
  EXPECT_TRUE(editor.setKnobMode(2));
  EXPECT_TRUE(engine.stored.empty());
  // The pictures wait for the first open.
  for (int32_t id : dravoart::kIds) EXPECT_EQ(editor.GetArt(id), nullptr) << id;
  producteditortest::ScriptedFactory factory;
  editor.setPlatformFactory(&factory);
  // The handle 1 is never used as a real window; the scripted factory makes the platform.
  ASSERT_TRUE(editor.open(reinterpret_cast<void*>(1)));
  for (int32_t id : dravoart::kIds) EXPECT_NE(editor.GetArt(id), nullptr) << id;
  editor.close();
}

TEST(ProductEditor, DoesNotOpenForAnEngineThatIsNotReady) {
  producteditortest::ProductEngine engine;
  engine.ready = false;
  producteditortest::ScriptedFactory factory;
  DravoEditor_c editor(&engine);
  editor.setPlatformFactory(&factory);
  // Open must fail before any frame exists and before the factory is asked, so latest stays null.
  EXPECT_FALSE(editor.open(reinterpret_cast<void*>(1)));
  EXPECT_EQ(editor.getFrame(), nullptr);
  EXPECT_EQ(factory.latest, nullptr);
}

TEST_F(OpenEditor, KnobsAreCentredOnTheirPointWithOptionalValueLabels) {
  ASSERT_TRUE(Open());
  CModulFrameZu* page = editor->GetSubFrame(1);
  // This builds knob style 0 on page 1 for slot 480, centred on (100, 50), with the value label
  // offset by -25.
  editor->AddKnob(0, page, 480, 100, 50, -25, DravoEditor_c::kTextColour);
  auto* knob = dynamic_cast<CMIKnob*>(editor->GetEdit(480)->GetControl());
  ASSERT_NE(knob, nullptr);
  // The knob is 33 by 33 around its point: (84 + 117) / 2 = 100.5 and (34 + 67) / 2 = 50.5.
  EXPECT_EQ(knob->getViewSize(), CRect(84, 34, 117, 67));
  EXPECT_EQ(knob->GetFrameCount(), 71);
  const CRect label = editor->GetEdit(480)->GetValueLabel()->getViewSize();
  // The label's centre lies at y 25, which is 50 - 25, the offset passed above.
  EXPECT_EQ((label.top + label.bottom) / 2, 25);
  EXPECT_EQ((label.left + label.right) / 2, 100);
  // Style 6 with a zero offset: the knob is expected to be endless, 107 pixels square around (200,
  // 100), and this call makes no value label.
  editor->AddKnob(6, page, 481, 200, 100, 0, DravoEditor_c::kTextColour);
  auto* endless = dynamic_cast<CMIKnob*>(editor->GetEdit(481)->GetControl());
  ASSERT_NE(endless, nullptr);
  EXPECT_TRUE(endless->IsEndless());
  EXPECT_EQ(endless->getViewSize(), CRect(147, 47, 254, 154));
  EXPECT_EQ(editor->GetEdit(481)->GetValueLabel(), nullptr);
}

TEST_F(OpenEditor, PlusMinusDisplaysSplitIntoTextAndStepZones) {
  ASSERT_TRUE(Open());
  CModulFrameZu* page = editor->GetSubFrame(1);
  // Slot 961 is built narrow and slot 614 wide, both at (10, 20) on page 1.
  for (const bool wide : {false, true}) {
    const int32_t slot = wide ? 614 : 961;
    editor->AddPlusMinusDisplay(page, slot, 10, 20, wide);
    auto* display = dynamic_cast<CPlusMinusDisplay*>(editor->GetControlSlot(slot)->bound);
    ASSERT_NE(display, nullptr);
    // The narrow text is 26 wide, so its parts are text 10..36, plus 36..51, minus 51..66, and the
    // whole display is 10..66. All parts are 15 high, from 20 to 35.
    const CCoord text = wide ? 41 : 26;
    EXPECT_EQ(display->getViewSize(), CRect(10, 20, 10 + text + 30, 35));
    EXPECT_EQ(display->GetTextRect(), CRect(10, 20, 10 + text, 35));
    EXPECT_EQ(display->GetPlusZone(), CRect(10 + text, 20, 10 + text + 15, 35));
    EXPECT_EQ(display->GetMinusZone(), CRect(10 + text + 15, 20, 10 + text + 30, 35));
  }
}

TEST_F(OpenEditor, FactoriesMakeNothingOnAMissingFrame) {
  ASSERT_TRUE(Open());
  const int32_t slots[] = {480, 481, 135, 140, 482, 483, 484};
  std::vector<CView*> before;
  // The controls each slot shows are recorded first, so the test can prove that no factory
  // replaced or added one.
  for (int32_t slot : slots) before.push_back(ControlOf(*editor, slot));
  editor->AddKnob(0, nullptr, 480, 100, 50, 10, DravoEditor_c::kTextColour);
  editor->AddSmallKnob(nullptr, 481, 0, 0);
  editor->AddDrawbars(nullptr, 135);
  // This call gets a real frame but a null last argument, and it must still make nothing.
  editor->AddOnOffBar(editor->GetSubFrame(1), 482, 10, nullptr);
  editor->AddParameterLabel(nullptr, 483, 0, 0, 10, 10);
  editor->AddLabelledSwitch(nullptr, 484, 0, "x");
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ControlOf(*editor, slots[i]), before[i]) << slots[i];
}

// --- Pages and shared panels ------------------------------------------------------

TEST_F(OpenEditor, PageAndAreaRulesShowTheChosenSubFrames) {
  ASSERT_TRUE(Open());
  // Nineteen page and area rules are expected to be registered after open.
  EXPECT_EQ(editor->GetRuleCount(), 19);
  const struct {
    int32_t page;
    int32_t area;
    int32_t shownPage;
    int32_t shownArea;
  } cases[] = {{0, 0, 1, 8}, {4, 1, 5, 9}, {6, 0, 7, 8}, {9, 1, 7, 9}};
  for (const auto& c : cases) {
    engine.ints[603] = c.page;
    engine.ints[604] = c.area;
    // Both changes are announced before Idle, because the rules are applied on the idle pass.
    editor->ParameterChanged(603, false);
    editor->ParameterChanged(604, false);
    Idle();
    CModulFrameZu* main = editor->GetMainContainer();
    // Exactly one of the page sub-frames 1 to 7 may sit on the main container.
    for (int32_t page = 1; page <= 7; ++page) {
      EXPECT_EQ(main->isChild(editor->GetSubFrame(page)), page == c.shownPage) << c.page << " page " << page;
    }
    EXPECT_TRUE(main->isChild(editor->GetSubFrame(c.shownArea))) << c.area;
    EXPECT_FALSE(main->isChild(editor->GetSubFrame(c.shownArea == 8 ? 9 : 8))) << c.area;
  }
}

TEST_F(OpenEditor, FlipFrameShowsTheSetupPage) {
  ASSERT_TRUE(Open());
  editor->FlipFrame(0);
  // FlipFrame only stores 603 = 7 through the engine. The page changes only when that value is
  // announced back and an idle pass runs, as the next lines do.
  ASSERT_FALSE(engine.stored.empty());
  EXPECT_EQ(engine.stored.back(), (std::pair<int32_t, int32_t>{603, 7}));
  editor->ParameterChanged(603, false);
  Idle();
  EXPECT_TRUE(editor->GetMainContainer()->isChild(editor->GetSubFrame(7)));
}

// The types held by effect slots 3 to 6 (parameters 215 to 218) at open and after the change. A
// shown type of -1 means that place holds no panel.
struct Placement {
  const char* name;
  int32_t before[4];
  int32_t after[4];
  int32_t shown[4];  // the types in the four places afterwards
};

class SharedPanels : public OpenEditor, public testing::WithParamInterface<Placement> {};

TEST_P(SharedPanels, FollowTheTypesOfEffectSlotsThreeToSix) {
  const Placement& p = GetParam();
  // The first types are written before Open, so the first placement is built from them.
  for (int32_t j = 0; j < 4; ++j) engine.ints[215 + j] = p.before[j];
  ASSERT_TRUE(Open());
  for (int32_t j = 0; j < 4; ++j) engine.ints[215 + j] = p.after[j];
  // Only parameter 215 is announced, yet all four places are expected to follow the new types
  // after Idle.
  editor->ParameterChanged(215, false);
  Idle();
  // The four places are two columns, at x 265 and 505, and two rows, at y 31 and 149. Each panel
  // is 221 by 110.
  const CPoint places[] = {{265, 31}, {265, 149}, {505, 31}, {505, 149}};
  CModulFrameZu* fx = editor->GetSubFrame(5);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(editor->GetShownEffectType(j), p.shown[j]) << j;
    if (p.shown[j] < 0) continue;
    // The rack-X panel of type t is sub-frame 30 + 3t; for example, type 11 is sub-frame 63.
    CModulFrameZu* panel = editor->GetSubFrame(30 + 3 * p.shown[j]);
    EXPECT_TRUE(fx->isChild(panel)) << j;
    EXPECT_EQ(panel->getViewSize(), CRect(places[j].h, places[j].v, places[j].h + 221, places[j].v + 110)) << j;
  }
  // Only the shown types' rack-X panels lie on the page.
  for (int32_t e = 0; e < 12; ++e) {
    bool expected = false;
    for (int32_t t : p.shown) expected = expected || t == e;
    EXPECT_EQ(fx->isChild(editor->GetSubFrame(30 + 3 * e)), expected) << e;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, SharedPanels,
    testing::Values(Placement{"FirstPlacement", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
                    // Slot 3 turns from delay to reverb while slot 4 held reverb, which
                    // the engine then turned into delay: both panels move.
                    Placement{"TypesTradePlaces", {0, 6, 2, 3}, {6, 0, 2, 3}, {6, 0, 2, 3}},
                    Placement{"OneTypeChanges", {0, 1, 2, 3}, {0, 1, 11, 3}, {0, 1, 11, 3}},
                    // Types the engine has not yet made distinct: one panel, one place.
                    Placement{"SameTypeTwiceIsPlacedOnce", {0, 1, 2, 3}, {4, 4, 2, 3}, {4, -1, 2, 3}},
                    Placement{"TypeOutsideTheListIsHeldToIt", {0, 1, 2, 3}, {0, 1, 2, 40}, {0, 1, 2, 11}}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// --- Page backgrounds ------------------------------------------------------------------

// Every page shows its own picture wherever none of its panels or controls
// lies over it, and the lower area its own below.
TEST_F(OpenEditor, EveryPageAndLowerAreaDrawsItsPicture) {
  ASSERT_TRUE(Open());
  const struct {
    int32_t selector;
    int32_t value;
    int32_t subFrame;
    int32_t picture;
  } cases[] = {
      {603, 0, 1, 200}, {603, 1, 2, 201}, {603, 2, 3, 202}, {603, 3, 4, 203}, {603, 4, 5, 204},
      {603, 5, 6, 205}, {603, 6, 7, 206}, {604, 0, 8, 240}, {604, 1, 9, 241},
  };
  for (const auto& c : cases) {
    engine.ints[c.selector] = c.value;
    editor->ParameterChanged(c.selector, false);
    Idle();
    CModulFrameZu* frame = editor->GetSubFrame(c.subFrame);
    ASSERT_TRUE(editor->GetMainContainer()->isChild(frame)) << c.picture;
    CBitmap* picture = editor->GetArt(c.picture);
    ASSERT_NE(picture, nullptr);
    cairo_surface_t* shown = editor->getFrame()->getBuffer();
    const CRect place = frame->getViewSize();
    int32_t compared = 0, differing = 0;
    // Every third pixel in each direction is sampled, in frame-local coordinates, which is the
    // same space as the children's rectangles and the picture.
    for (CCoord y = 0; y < place.height(); y += 3) {
      for (CCoord x = 0; x < place.width(); x += 3) {
        bool covered = false;
        for (int32_t i = 0; i < frame->getNbViews() && !covered; ++i) {
          covered = frame->getView(i)->getViewSize().pointInside(CPoint(x, y));
        }
        // Points under any child are skipped, since panels and controls draw over the background
        // there.
        if (covered) continue;
        ++compared;
        const CColor a = gui::PixelAt(shown, place.left + x, place.top + y);
        const CColor b = gui::PixelAt(picture->getSurface(), x, y);
        // Only the red, green and blue channels are compared; alpha is ignored.
        if (a.red != b.red || a.green != b.green || a.blue != b.blue) ++differing;
      }
    }
    // At least 1000 uncovered samples are required, so a frame covered almost entirely cannot pass
    // by comparing nothing.
    EXPECT_GT(compared, 1000) << c.picture;
    EXPECT_EQ(differing, 0) << c.picture;
  }
}

// --- Close and reopen ------------------------------------------------------------------

struct Signature {
  std::string kind;
  CRect rect;
  const CView* parent;
};

// Each file button's chooser opens beside the file it is about: the path its
// row's name entry stores; an export keeps its own remembered folder.
TEST_F(OpenEditor, FileButtonsNameTheFileTheyWorkOn) {
  ASSERT_TRUE(Open());
  using namespace dravo_map;
  const struct {
    int32_t button;
    int32_t pathEntry;  // -1: the button names no file
  } cases[] = {
      {kTimeSampleLoad, kTimeSampleName},         {kTimeSampleLoad + 3, kTimeSampleName + 3},
      {kWavetableLoad + 1, kWavetableShownName + 1}, {kLoopLoad + 1, kLoopName + 1},
      {kTuningLoad, kTuningFile},                 {kStartupPresetSet, kStartupPreset},
      {kTimeSampleExport, -1},                    {kWavetableExport + 2, -1},
  };
  for (const auto& c : cases) {
    engine.paths.clear();
    // Each case stores a path derived from its own entry number, so a button reading the wrong
    // entry returns a different path.
    if (c.pathEntry >= 0) engine.paths[c.pathEntry] = "/music/" + std::to_string(c.pathEntry) + ".wav";
    // Buttons without an entry, the exports here, are expected to return an empty path.
    const std::string expected = c.pathEntry >= 0 ? engine.paths[c.pathEntry] : "";
    EXPECT_EQ(editor->FileWorkPath(c.button), expected) << c.button;
  }
  // Without a bank the preset buttons name nothing.
  engine.paths.clear();
  // With the paths cleared, both preset buttons must return an empty path.
  EXPECT_EQ(editor->FileWorkPath(kPresetLoadPath), "");
  EXPECT_EQ(editor->FileWorkPath(kStartupPresetSet), "");
}

TEST_F(OpenEditor, ReopeningBuildsTheSameViewsAndBindings) {
  const int32_t slots[] = {141, 225, 227, 240, 282, 333, 420, 429, 603, 604};
  // For each slot this records the control's class name and rectangle. A missing control fails the
  // check and is left out, so the two lists can still be compared.
  auto take = [&] {
    std::vector<std::pair<std::string, CRect>> s;
    for (int32_t slot : slots) {
      CView* c = ControlOf(*editor, slot);
      EXPECT_NE(c, nullptr) << slot;
      if (c != nullptr) s.push_back({typeid(*c).name(), c->getViewSize()});
    }
    return s;
  };
  ASSERT_TRUE(Open());
  Idle();
  const auto first = take();
  const int32_t rules = editor->GetRuleCount();
  editor->close();
  // Close must drop the frame and the sub-frames, so that reopening builds everything again.
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_EQ(editor->GetSubFrame(28), nullptr);
  ASSERT_TRUE(Open());
  Idle();
  EXPECT_EQ(take(), first);
  // The rule count must match the first open, so reopening does not add the rules a second time.
  EXPECT_EQ(editor->GetRuleCount(), rules);
  editor->close();
}

}  // namespace

}  // namespace product_editor_test
