// View tree of the GUI layer: nested coordinates, mouse dispatch, deferred
// redraw of dirty views, reference counting, text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/platform/gui/gui_test_support.h"

namespace views_test {

using gui::PixelAt;
using guitest::SameColour;

namespace {

using guitest::RecordingListener;

// A view that fills itself and records what reached it.
class Probe : public CView {
 public:
  // deaths, when not null, is raised in the destructor, so tests can see when the framework
  // destroys a view.
  Probe(const CRect& size, CColor colour, int* deaths = nullptr) : CView(size), colour_(colour), deaths_(deaths) {}
  ~Probe() override {
    if (deaths_ != nullptr) ++*deaths_;
  }
  // Fills size_, which is in the parent's coordinates, then clears its dirty flag so that update
  // skips it until setDirty is called again.
  void draw(CDrawContext* context) override {
    ++draws;
    context->setFillColor(colour_);
    context->fillRect(size_);
    setDirty(false);
  }
  // Records the press point as the container passes it and, separately, the platform pointer read
  // through getMouseLocation, so a test can compare both.
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons) override {
    lastWhere = where;
    lastButtons = buttons;
    ++presses;
    getMouseLocation(context, pointerAtPress);
  }
  // Returns true so the wheel counts as handled; frame->onWheelEvent passes that result back.
  bool onWheel(CDrawContext*, const CPoint& /*where*/, float distance) override {
    wheel += distance;
    return true;
  }
  CColor colour_;
  int* deaths_;
  int draws = 0;
  int presses = 0;
  float wheel = 0.0f;
  int32_t lastButtons = 0;
  CPoint lastWhere{-1, -1};
  CPoint pointerAtPress{-1, -1};
};

// A 100x80 frame on the scripted platform; at() reads one pixel of its off-screen buffer.
struct FrameFixture : testing::Test {
  ScriptedPlatform platform;
  CFrame* frame = new CFrame(CRect(0, 0, 100, 80), &platform, nullptr);
  ~FrameFixture() override { frame->forget(); }
  CColor at(int x, int y) { return PixelAt(frame->getBuffer(), x, y); }
};

// The panel at (20, 10) puts the probe's (5, 5)-(15, 15) at (25, 15)-(35, 25) in the frame. The
// right and bottom edges are exclusive, so (34, 24) is the last red pixel and (35, 25) is panel
// blue.
TEST_F(FrameFixture, NestedViewsDrawAtTheirFramePosition) {
  frame->setBackgroundColor(kBlackCColor);
  auto* panel = new CViewContainer(CRect(20, 10, 80, 70), frame);
  panel->setBackgroundColor(kBlueCColor);
  auto* probe = new Probe(CRect(5, 5, 15, 15), kRedCColor);
  ASSERT_TRUE(panel->addView(probe));
  ASSERT_TRUE(frame->addView(panel));
  frame->update();
  EXPECT_TRUE(SameColour(at(25, 15), kRedCColor));   // (5, 5) inside the panel
  EXPECT_TRUE(SameColour(at(34, 24), kRedCColor));   // last pixel of the probe
  EXPECT_TRUE(SameColour(at(35, 25), kBlueCColor));  // panel background right after it
  EXPECT_TRUE(SameColour(at(19, 15), kBlackCColor));
  EXPECT_EQ(probe->getFrame(), frame);
  CPoint p(5, 5);
  probe->localToFrame(p);
  EXPECT_EQ(p, CPoint(25, 15));
}

// The press at (35, 25) is (15, 15) in the panel, inside both probes; the one added later gets it.
// (25, 15) becomes (5, 5), which only the lower probe holds. The wheel at (5, 5) lies outside the
// panel, and nothing handles it.
TEST_F(FrameFixture, PressGoesToTheTopmostViewInItsParentCoordinates) {
  auto* panel = new CViewContainer(CRect(20, 10, 80, 70), frame);
  auto* below = new Probe(CRect(0, 0, 30, 30), kRedCColor);
  auto* above = new Probe(CRect(10, 10, 40, 40), kGreenCColor);
  panel->addView(below);
  panel->addView(above);
  frame->addView(panel);
  // The platform pointer is set to the press point, so getMouseLocation inside the probe reads the
  // same place, translated to (15, 15).
  platform.SetPointer(CPoint(35, 25), kLButton);
  frame->onMouseDown(CPoint(35, 25), kLButton | kShift);
  EXPECT_EQ(above->presses, 1);
  EXPECT_EQ(below->presses, 0);
  EXPECT_EQ(above->lastWhere, CPoint(15, 15));
  EXPECT_EQ(above->lastButtons, kLButton | kShift);
  EXPECT_EQ(above->pointerAtPress, CPoint(15, 15));
  frame->onMouseDown(CPoint(25, 15), kLButton);  // only the lower view is there
  EXPECT_EQ(below->presses, 1);
  EXPECT_TRUE(frame->onWheelEvent(CPoint(40, 30), -1.0f));
  EXPECT_FLOAT_EQ(above->wheel, -1.0f);
  EXPECT_FALSE(frame->onWheelEvent(CPoint(5, 5), 1.0f));
  EXPECT_EQ(frame->getViewAt(CPoint(35, 25), true), above);
}

TEST_F(FrameFixture, CurrentViewFollowsThePointer) {
  auto* a = new Probe(CRect(0, 0, 50, 80), kRedCColor);
  auto* b = new Probe(CRect(50, 0, 100, 80), kBlueCColor);
  frame->addView(a);
  frame->addView(b);
  platform.SetPointer(CPoint(10, 10));
  EXPECT_EQ(frame->getCurrentView(), a);
  platform.SetPointer(CPoint(60, 10));
  EXPECT_EQ(frame->getCurrentView(), b);
  // With the third argument false, no view is expected to be current, although the point lies
  // inside b.
  platform.SetPointer(CPoint(60, 10), 0, false);
  EXPECT_EQ(frame->getCurrentView(), nullptr);
}

// The first update draws both probes. A second with nothing dirty draws nothing and presents
// nothing. After b->setDirty, only b is redrawn, and the presented area is exactly b's rect.
TEST_F(FrameFixture, UpdateRedrawsOnlyDirtyViewsAndShowsTheirArea) {
  auto* a = new Probe(CRect(0, 0, 10, 10), kRedCColor);
  auto* b = new Probe(CRect(50, 40, 60, 50), kBlueCColor);
  frame->addView(a);
  frame->addView(b);
  frame->update();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  const int presents = platform.PresentCount();
  frame->update();  // nothing dirty
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(platform.PresentCount(), presents);
  b->setDirty();
  frame->update();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 2);
  EXPECT_EQ(platform.LastPresented(), CRect(50, 40, 60, 50));
}

TEST_F(FrameFixture, TransparentViewGetsItsParentsBackgroundFirst) {
  frame->setBackgroundColor(kGreenCColor);
  // Draws only its top-left pixel.
  class Dot : public CView {
   public:
    using CView::CView;
    void draw(CDrawContext* context) override {
      context->drawPoint(CPoint(size_.left, size_.top), kRedCColor);
      setDirty(false);
    }
  };
  auto* dot = new Dot(CRect(10, 10, 20, 20));
  dot->setTransparency(true);
  frame->addView(dot);
  frame->update();
  // Paint over the area behind the framework's back, then redraw the dot only.
  CDrawContext context(nullptr, frame->getBuffer());
  context.setFillColor(kWhiteCColor);
  context.fillRect(CRect(10, 10, 20, 20));
  dot->setDirty();
  frame->update();
  // (10, 10) is the dot's own pixel. (15, 15) shows green, so the frame's background was repainted
  // over the white before the transparent dot drew.
  EXPECT_TRUE(SameColour(at(10, 10), kRedCColor));
  EXPECT_TRUE(SameColour(at(15, 15), kGreenCColor));
}

// A view already in a container cannot be added again. removeView(kept, false) detaches without
// destroying. The default removal destroys released (1), and removing the panel destroys its Probe
// child (2); the panel is no Probe and is not counted. forget destroys kept (3).
TEST_F(FrameFixture, RemovingViewsReleasesThemUnlessKept) {
  int deaths = 0;
  auto* kept = new Probe(CRect(0, 0, 5, 5), kRedCColor, &deaths);
  auto* released = new Probe(CRect(5, 5, 10, 10), kRedCColor, &deaths);
  auto* panel = new CViewContainer(CRect(0, 0, 50, 50), frame);
  panel->addView(new Probe(CRect(0, 0, 1, 1), kRedCColor, &deaths));
  frame->addView(kept);
  frame->addView(released);
  frame->addView(panel);
  EXPECT_FALSE(frame->addView(kept));  // already in a container
  EXPECT_TRUE(frame->removeView(kept, false));
  EXPECT_EQ(deaths, 0);
  EXPECT_FALSE(frame->isChild(kept));
  EXPECT_TRUE(frame->removeView(released));
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(frame->removeView(panel));  // takes its child along
  EXPECT_EQ(deaths, 2);
  kept->forget();
  EXPECT_EQ(deaths, 3);
}

// Only character and virt are set; the braces zero every other field.
VstKeyCode Key(int32_t character, unsigned char virt = 0) {
  VstKeyCode key{};
  key.character = character;
  key.virt = virt;
  return key;
}

// A press inside the field starts editing and takes focus. c, backspace and x leave "abx" with no
// report; Return commits, reports once, ends editing and clears focus. A key after that returns
// -1.
TEST_F(FrameFixture, TextFieldEditsAndCommitsOnReturn) {
  RecordingListener listener;
  auto* field = new CTextEdit(CRect(10, 10, 90, 30), &listener, 5, "ab");
  frame->addView(field);
  frame->onMouseDown(CPoint(20, 20), kLButton);
  ASSERT_TRUE(field->isEditing());
  EXPECT_EQ(frame->getFocusView(), field);
  VstKeyCode c = Key('c');
  VstKeyCode back = Key(0, VKEY_BACK);
  VstKeyCode x = Key('x');
  VstKeyCode enter = Key(0, VKEY_RETURN);
  EXPECT_EQ(frame->onKeyDownEvent(c), 1);
  EXPECT_EQ(frame->onKeyDownEvent(back), 1);
  EXPECT_EQ(frame->onKeyDownEvent(x), 1);
  EXPECT_EQ(listener.changes, 0);
  EXPECT_EQ(frame->onKeyDownEvent(enter), 1);
  EXPECT_STREQ(field->getText(), "abx");
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.last, field);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  EXPECT_EQ(frame->onKeyDownEvent(x), -1);
}

TEST_F(FrameFixture, TextFieldEscapeAndUnchangedTextSendNothing) {
  RecordingListener listener;
  auto* field = new CTextEdit(CRect(10, 10, 90, 30), &listener, 5, "keep");
  frame->addView(field);
  frame->onMouseDown(CPoint(20, 20), kLButton);
  VstKeyCode z = Key('z');
  VstKeyCode escape = Key(0, VKEY_ESCAPE);
  frame->onKeyDownEvent(z);
  frame->onKeyDownEvent(escape);
  EXPECT_STREQ(field->getText(), "keep");
  // Unchanged text and a press elsewhere end the edit without a report.
  frame->onMouseDown(CPoint(20, 20), kLButton);
  // The press inside starts a new edit, which ends with unchanged text on this press outside the
  // field.
  frame->onMouseDown(CPoint(5, 70), kLButton);
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(listener.changes, 0);
}

// A framed field's text keeps off the frame: no ink in the two columns
// inside each side's line, however the text is aligned or long; and off an
// inset the display was given.
TEST_F(FrameFixture, TextKeepsOffItsFrameAndItsInsets) {
  // Two alignments times a short and an overlong text give four fields, each drawn alone and then
  // removed.
  const CRect box(10, 10, 90, 30);
  for (const CHoriTxtAlign align : {kLeftText, kRightText}) {
    for (const char* text : {"Wide", "WWWWWWWWWWWWWWWWWWWWWWWW"}) {
      auto* field = new CTextEdit(box, nullptr, 5, text);
      field->setFont(kNormalFont);
      field->setFontColor(kWhiteCColor);
      field->setBackColor(kBlackCColor);
      field->setFrameColor(kRedCColor);
      field->setHoriAlign(align);
      frame->addView(field);
      frame->update();
      // right - 1 is the frame's own line, so these are the two columns inside each side's line;
      // rows top + 1 to bottom - 2 skip the top and bottom lines.
      for (const CCoord x : {box.left + 1, box.left + 2, box.right - 3, box.right - 2}) {
        for (CCoord y = box.top + 1; y < box.bottom - 1; ++y) {
          EXPECT_TRUE(SameColour(at(x, y), kBlackCColor)) << text << " align " << align << " at " << x << "," << y;
        }
      }
      frame->removeView(field);
    }
  }
  // An inset (a menu's arrow) is kept clear as well, framed or not.
  auto* menu = new CTextEdit(box, nullptr, 5, "WWWWWWWWWWWWWWWWWWWWWWWW");
  menu->setFont(kNormalFont);
  menu->setFontColor(kWhiteCColor);
  menu->setBackColor(kBlackCColor);
  menu->setStyle(kNoFrame);
  // The check below treats the second value as the width kept clear at the right: no ink at x >=
  // right - 12.
  menu->setTextInset(0, 12);
  frame->addView(menu);
  frame->update();
  bool inked = false;
  for (CCoord x = box.left; x < box.right; ++x) {
    for (CCoord y = box.top; y < box.bottom; ++y) {
      const bool ink = !SameColour(at(x, y), kBlackCColor);
      EXPECT_FALSE(ink && x >= box.right - 12) << x << "," << y;
      inked = inked || ink;
    }
  }
  // Some ink must exist, so a field that drew no text cannot pass the clear-inset check.
  EXPECT_TRUE(inked);
}

// 400 characters are cut to kTextSize - 1. Typing one more while full leaves the length unchanged.
TEST_F(FrameFixture, TextFieldKeepsItsLimit) {
  auto* field = new CTextEdit(CRect(10, 10, 90, 30), nullptr, 5, std::string(400, 'a').c_str());
  frame->addView(field);
  EXPECT_EQ(std::strlen(field->getText()), static_cast<size_t>(CTextEdit::kTextSize - 1));
  frame->onMouseDown(CPoint(20, 20), kLButton);
  VstKeyCode b = Key('b');
  frame->onKeyDownEvent(b);
  EXPECT_EQ(std::strlen(field->getText()), static_cast<size_t>(CTextEdit::kTextSize - 1));
}

// The script presses, releases after 50 ms, presses again 100 ms later and releases after 30.
// Dispatch is expected to leave the clock at 0. WaitDoubleClick moves it to the second press at
// 150; SleepMs(40) then reaches 190, past the release at 180, and no third press follows.
TEST(ScriptedPlatform, PollsAdvanceTimeAndDoubleClickLooksAhead) {
  ScriptedPlatform p;
  p.Press(CPoint(1, 1), kLButton).Release(50).Press(CPoint(1, 1), kLButton, 100).Release(30);
  CFrame* frame = new CFrame(CRect(0, 0, 10, 10), &p, nullptr);
  p.Dispatch(*frame);
  EXPECT_EQ(p.Now(), 0u);
  // The second press comes 150 ms after the first: within the double-click time.
  EXPECT_TRUE(p.WaitDoubleClick());
  EXPECT_EQ(p.Now(), 150u);
  EXPECT_EQ(p.GetMouseButtons() & kLButton, kLButton);
  p.SleepMs(40);
  EXPECT_EQ(p.GetMouseButtons(), 0);
  EXPECT_FALSE(p.WaitDoubleClick());
  EXPECT_TRUE(p.InputEnded());
  frame->forget();
}

}  // namespace

}  // namespace views_test
