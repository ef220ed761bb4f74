// The editor base: construction from its bitmaps, open and close, the idle
// pass with its update queue, hover reports, keys, knob mode, frame flips and
// note displays, all without a display.
#include <gtest/gtest.h>

#include "editor/CModulFrameZu.h"
#include "editor/EditorBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/Clock.h"
#include "tests/editor/editor_test_support.h"

using namespace editortest;

namespace {

// Members are built in the order they are declared and destroyed in reverse. The pictures and
// engine therefore exist before the editor is made from the engine, and the editor goes first at
// teardown.
struct EditorFixture : testing::Test {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  std::unique_ptr<TestEditor> editor = std::make_unique<TestEditor>(&engine);
};

// The default background picture is 40 x 30. getRect reports that size before open, and the frame
// takes the same size once it opens. The text colour starts as opaque white.
TEST_F(EditorFixture, TakesItsSizeFromTheBackground) {
  ASSERT_TRUE(editor->IsConstructed());
  ERect* rect = nullptr;
  ASSERT_TRUE(editor->getRect(&rect));
  EXPECT_EQ(rect->right, 40);
  EXPECT_EQ(rect->bottom, 30);
  EXPECT_EQ(editor->GetTextColour(), (CColor{255, 255, 255, 255}));
  ASSERT_TRUE(editor->OpenWithPage(factory));
  CFrame* frame = editor->getFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 40, 30));
  ASSERT_NE(editor->GetMainContainer(), nullptr);
  EXPECT_STREQ(editor->GetMainContainer()->GetName(), "MainEditFrame");
  EXPECT_TRUE(frame->isChild(editor->GetMainContainer()));
  // No back frame id was given, so no back container is made.
  EXPECT_EQ(editor->GetBackContainer(), nullptr);
  editor->idle();
  // After one idle the middle pixel of the frame buffer holds the background colour, and the
  // engine's busy count is back at 0.
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(frame->getBuffer(), 20, 15), kBackgroundColour));
  EXPECT_EQ(engine.busy.load(), 0);
}

TEST(EditorBitmaps, MissingBackgroundLeavesAnEditorThatDoesNotOpen) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  // In case -1 there is no back frame and the background id is the missing one. In case kMissingId
  // the background is present but the back frame is missing. Either missing picture fails
  // construction, and opening never reaches the factory.
  for (int32_t back : {-1, kMissingId}) {
    TestEditor editor(&engine, back, back == -1 ? kMissingId : kBackgroundId);
    EXPECT_FALSE(editor.IsConstructed()) << back;
    EXPECT_FALSE(editor.OpenWithPage(factory)) << back;
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(factory.made, 0);
  }
  // A picture that was not found does not stay in the cache.
  EXPECT_FALSE(EditorBitmapCache::IsCached(kMissingId));
}

TEST(EditorBitmaps, IdsOutsideTheTableGiveNull) {
  EditorResources pictures;
  FakeEngine engine;
  TestEditor editor(&engine);
  // Ids -1, 601 and 100000 all fall outside the table and give null rather than a picture.
  for (int32_t id : {-1, 601, 100000}) EXPECT_EQ(editor.GetBitmap(id), nullptr) << id;
}

TEST(EditorBitmaps, DecodedAtTheFirstOpenAndSharedUntilTheLastEditorGoes) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  const int32_t before = EditorBitmapCache::LiveCount();
  const int64_t decodes = EditorBitmapCache::DecodeCount();
  auto first = std::make_unique<TestEditor>(&engine);
  auto second = std::make_unique<TestEditor>(&engine, kBackFrameId);
  // LiveCount counts constructed editors, so it rises by one for each.
  EXPECT_EQ(EditorBitmapCache::LiveCount(), before + 2);
  // Construction knows the sizes and decodes nothing.
  ASSERT_TRUE(first->IsConstructed());
  ASSERT_TRUE(second->IsConstructed());
  EXPECT_EQ(first->GetEditorWidth(), 40);
  EXPECT_EQ(EditorBitmapCache::DecodeCount(), decodes);
  EXPECT_EQ(first->GetBackgroundBitmap(), nullptr);
  // Nor does it make the control table (about a megabyte) before it opens.
  EXPECT_EQ(first->GetControlSlot(0), nullptr);
  ASSERT_TRUE(first->OpenWithPage(factory));
  ASSERT_NE(first->GetControlSlot(0), nullptr);
  EXPECT_EQ(first->GetSlotParameter(5), 5);
  // The first open decodes the background, one picture.
  EXPECT_EQ(EditorBitmapCache::DecodeCount(), decodes + 1);
  ASSERT_TRUE(second->OpenWithPage(factory));
  // Only the back frame was new to the cache.
  EXPECT_EQ(EditorBitmapCache::DecodeCount(), decodes + 2);
  ASSERT_NE(first->GetBackgroundBitmap(), nullptr);
  EXPECT_EQ(first->GetBackgroundBitmap(), second->GetBackgroundBitmap());
  // Closing keeps the pictures for the next open.
  first->close();
  ASSERT_TRUE(first->OpenWithPage(factory));
  EXPECT_EQ(EditorBitmapCache::DecodeCount(), decodes + 2);
  first.reset();
  EXPECT_TRUE(EditorBitmapCache::IsCached(kBackgroundId));
  second.reset();
  EXPECT_EQ(EditorBitmapCache::LiveCount(), before);
  // Editors still alive from elsewhere in the process would keep the cache filled, so the cache is
  // only checked empty when none were alive at the start.
  if (before == 0) {
    EXPECT_FALSE(EditorBitmapCache::IsCached(kBackgroundId));
  }
}

// These resources are registered in place of the usual pictures, so the editor finds only the
// cut-short background. Removing the last 20 bytes leaves the header whole.
TEST(EditorBitmaps, ABackgroundThatCannotBeDecodedKeepsTheEditorClosed) {
  // The header is whole, the picture data is not: the size is known at
  // construction, the damage shows at the first open.
  guitest::TestResources damaged;
  std::vector<unsigned char> png = guitest::SolidPng(40, 30, kBackgroundColour);
  png.resize(png.size() - 20);
  damaged.Add(kBackgroundId, png);
  damaged.Register();
  FakeEngine engine;
  ScriptedFactory factory;
  TestEditor editor(&engine);
  ASSERT_TRUE(editor.IsConstructed());
  EXPECT_EQ(editor.GetEditorWidth(), 40);
  EXPECT_FALSE(editor.OpenWithPage(factory));
  EXPECT_EQ(editor.getFrame(), nullptr);
  EXPECT_EQ(factory.made, 0);
  // A picture that failed to decode is not left in the cache.
  EXPECT_FALSE(EditorBitmapCache::IsCached(kBackgroundId));
}

// With a null engine, open fails, idle does nothing and a key is not taken.
TEST_F(EditorFixture, WithoutAnEngineItDoesNotOpen) {
  TestEditor orphan(nullptr);
  EXPECT_FALSE(orphan.OpenWithPage(factory));
  orphan.idle();  // nothing happens
  VstKeyCode key{};
  EXPECT_FALSE(orphan.onKeyDown(key));
}

// Requests that are not immediate wait for idle. Idle redraws the 64 queued ids newest first, 163
// down to 100, and drains the engine once. The queue is then empty, so the next idle redraws
// nothing.
TEST_F(EditorFixture, IdleRedrawsQueuedParametersNewestFirst) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  for (int32_t i = 0; i < 64; ++i) editor->ParameterChanged(100 + i, false);
  EXPECT_TRUE(editor->updates.empty());
  editor->idle();
  ASSERT_EQ(editor->updates.size(), 64u);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(editor->updates[i], 163 - i);
  EXPECT_EQ(editor->fullUpdates, 0);
  EXPECT_EQ(engine.idleDrains, 1);
  editor->updates.clear();
  editor->idle();
  EXPECT_TRUE(editor->updates.empty());
}

// Queue 9, 4, 9: the repeated 9 keeps its first place, so newest first gives 4 then 9, each once.
TEST_F(EditorFixture, AParameterChangedTwiceIsRedrawnOnce) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  editor->ParameterChanged(9, false);
  editor->ParameterChanged(4, false);
  editor->ParameterChanged(9, false);
  editor->idle();
  EXPECT_EQ(editor->updates, (std::vector<int32_t>{4, 9}));
}

// After 64 ids are queued, one more request replaces all single redraws with one full redraw, even
// for an id already queued (3). RequestFullRefresh asks for the same thing directly.
TEST_F(EditorFixture, The65thRequestRedrawsEverything) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  for (int32_t i = 0; i < 64; ++i) editor->ParameterChanged(i, false);
  editor->ParameterChanged(3, false);
  editor->idle();
  EXPECT_EQ(editor->fullUpdates, 1);
  EXPECT_TRUE(editor->updates.empty());
  editor->RequestFullRefresh();
  editor->idle();
  EXPECT_EQ(editor->fullUpdates, 2);
}

TEST_F(EditorFixture, ImmediateRedrawsOnTheGuiThreadAndAgainAtIdle) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  {
    // For its lifetime the scope marks this thread as the editor's GUI thread, so an immediate
    // request redraws at once.
    EditorCallScope hostThread(editor.get());
    editor->ParameterChanged(7, true);
  }
  EXPECT_EQ(editor->updates, std::vector<int32_t>{7});
  // Another thread asking for immediate only queues.
  std::thread other([&] { editor->ParameterChanged(8, true); });
  other.join();
  EXPECT_EQ(editor->updates, std::vector<int32_t>{7});
  editor->idle();
  // Idle redraws the queue newest first: 8 from the other thread, then 7, which the immediate
  // redraw also queued. With the immediate 7 this gives {7, 8, 7}.
  EXPECT_EQ(editor->updates, (std::vector<int32_t>{7, 8, 7}));
}

// Parameter 10's dependents 11 and 12 are queued after it, so newest first they come out as 12,
// 11, 10.
TEST_F(EditorFixture, DependentsAreQueuedWithTheirParameter) {
  editor->dependents[10] = {11, 12};
  ASSERT_TRUE(editor->OpenWithPage(factory));
  editor->ParameterChanged(10, false);
  editor->idle();
  EXPECT_EQ(editor->updates, (std::vector<int32_t>{12, 11, 10}));
}

// Four notices are all dropped: one before open, one after open() but before the pages exist (the
// open flag is still false), a full refresh and a negative id. Setting the flag afterwards does
// not bring them back.
TEST_F(EditorFixture, NoticesWhileClosedAreDropped) {
  editor->ParameterChanged(5, false);  // before open
  editor->setPlatformFactory(&factory);
  ASSERT_TRUE(editor->open(reinterpret_cast<void*>(1)));
  editor->ParameterChanged(6, false);  // pages not built yet
  editor->RequestFullRefresh();
  editor->ParameterChanged(-3, false);
  editor->SetOpenFlag(true);
  editor->idle();
  EXPECT_TRUE(editor->updates.empty());
  EXPECT_EQ(editor->fullUpdates, 0);
}

// A control that records the hover calls and can claim a drag in progress.
class HoverProbe : public CControlZu {
 public:
  HoverProbe(const CRect& size, int32_t tag) : CControlZu(size, nullptr, tag) {}
  void OnMouseOver() override { ++overs; }
  void OnMouseExit() override { ++exits; }
  // Returning `dragging` lets a test make the editor believe the pointer is dragging this control.
  bool IsTracking() const override { return dragging; }
  int overs = 0;
  int exits = 0;
  bool dragging = false;
};

// With the pointer resting on a, OnMouseOver runs at every idle. The 26th idle reports tag 601 to
// the engine and the 27th reports it again, so after 27 idles a has counted 27 overs. Moving onto
// b gives a one exit and b its first hover.
TEST_F(EditorFixture, Resting26IdlesOnAControlTellsTheEngine) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  auto* a = new HoverProbe(CRect(0, 0, 20, 30), 601);
  auto* b = new HoverProbe(CRect(20, 0, 40, 30), 602);
  editor->GetMainContainer()->addView(a);
  editor->GetMainContainer()->addView(b);
  factory.latest->SetPointer(CPoint(5, 5));
  for (int i = 0; i < 25; ++i) editor->idle();
  EXPECT_TRUE(engine.touched.empty());
  editor->idle();
  EXPECT_EQ(engine.touched, std::vector<int32_t>{601});
  editor->idle();
  EXPECT_EQ(engine.touched, (std::vector<int32_t>{601, 601}));
  EXPECT_EQ(a->overs, 27);
  factory.latest->SetPointer(CPoint(25, 5));
  editor->idle();
  EXPECT_EQ(a->exits, 1);
  EXPECT_EQ(editor->GetHoverCount(), 1);
  EXPECT_EQ(editor->GetLastHovered(), b);
  // A drag pauses the reports.
  b->dragging = true;
  editor->SetLastSending(b);
  for (int i = 0; i < 40; ++i) editor->idle();
  EXPECT_EQ(b->overs, 1);
  EXPECT_EQ(engine.touched.size(), 2u);
  // Leaving every control ends the hover.
  b->dragging = false;
  // The third argument puts the pointer outside every control, so b gets its exit and nothing is
  // hovered any more.
  factory.latest->SetPointer(CPoint(5, 5), 0, false);
  editor->idle();
  EXPECT_EQ(b->exits, 1);
  EXPECT_EQ(editor->GetLastHovered(), nullptr);
}

TEST_F(EditorFixture, AControlWithoutHoverIsNotReported) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  auto* a = new HoverProbe(CRect(0, 0, 40, 30), 601);
  // The hover flag is set at construction and nothing clears it: a view that
  // is not a control stands in for "no report".
  auto* plain = new CView(CRect(0, 0, 40, 30));
  // The plain view is added after a with the same rectangle, so it lies on top and is the one
  // under the pointer.
  editor->GetMainContainer()->addView(a);
  editor->GetMainContainer()->addView(plain);
  factory.latest->SetPointer(CPoint(5, 5));
  for (int i = 0; i < 30; ++i) editor->idle();
  EXPECT_TRUE(engine.touched.empty());
  EXPECT_EQ(a->overs, 0);
}

TEST_F(EditorFixture, KeysGoToTheEngineFirst) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  auto* field = new CTextEdit(CRect(0, 0, 40, 30), nullptr, 9, "");
  editor->GetMainContainer()->addView(field);
  // The click at (5, 5) gives the text field the keyboard focus.
  factory.latest->SetPointer(CPoint(5, 5), kLButton);
  editor->getFrame()->onMouseDown(CPoint(5, 5), kLButton);
  VstKeyCode key{};
  key.character = 'q';
  key.virt = 0;
  key.modifier = MODIFIER_SHIFT;
  engine.consumeKeys = true;
  // When the engine takes the key, onKeyDown still answers true but the field stays empty. When it
  // does not, the field gets 'q'. Each key event reaches the engine as a command: a down has code
  // 5, the character in a and modifier times 256 in b; an up has code 6.
  EXPECT_TRUE(editor->onKeyDown(key));
  EXPECT_STREQ(field->getText(), "");
  engine.consumeKeys = false;
  EXPECT_TRUE(editor->onKeyDown(key));
  EXPECT_STREQ(field->getText(), "q");
  EXPECT_FALSE(editor->onKeyUp(key));
  ASSERT_EQ(engine.commands.size(), 3u);
  EXPECT_EQ(engine.commands[0].code, 5);
  EXPECT_EQ(engine.commands[0].a, 'q');
  EXPECT_EQ(engine.commands[0].b, 256 * MODIFIER_SHIFT);
  EXPECT_EQ(engine.commands[2].code, 6);
}

// The knob mode the host sets, paired with the 0 or 1 the editor is expected to store.
struct KnobCase {
  int32_t mode;
  int32_t stored;
};

class KnobMode : public EditorFixture, public testing::WithParamInterface<KnobCase> {};

// Modes 1 and below, including -5, store 0 and make the knobs circular. Modes 2 and above store 1
// and make them linear. The parameter's value is set to match beforehand, so applying the mode
// reads it back, and the knob-mode parameter is redrawn once.
TEST_P(KnobMode, HostModeIsStoredAsCircularOrLinear) {
  editor->SetKnobModeParameter(kKnobModeParameter);
  ASSERT_TRUE(editor->OpenWithPage(factory));
  engine.values[kKnobModeParameter].store(GetParam().stored == 1 ? 1.0f : 0.0f);
  EXPECT_TRUE(editor->setKnobMode(GetParam().mode));
  ASSERT_EQ(engine.stored.size(), 1u);
  EXPECT_EQ(engine.stored[0].first, kKnobModeParameter);
  EXPECT_EQ(engine.stored[0].second, GetParam().stored);
  ASSERT_FALSE(editor->circularModes.empty());
  EXPECT_EQ(editor->circularModes.back(), GetParam().stored == 0);
  EXPECT_EQ(editor->updates, std::vector<int32_t>{kKnobModeParameter});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KnobMode, testing::Values(KnobCase{-5, 0}, KnobCase{0, 0}, KnobCase{1, 0}, KnobCase{2, 1}, KnobCase{7, 1}),
    [](const testing::TestParamInfo<KnobCase>& info) { return "Mode" + std::to_string(info.index); });

// When the engine is not ready, setKnobMode still answers true but stores nothing. ApplyKnobMode
// reads the value: 0.5 gives linear and 0.49 gives circular, so 0.5 itself counts as linear.
TEST_F(EditorFixture, KnobModeNeedsAReadyEngineAndHalfIsLinear) {
  editor->SetKnobModeParameter(kKnobModeParameter);
  ASSERT_TRUE(editor->OpenWithPage(factory));
  engine.ready = false;
  EXPECT_TRUE(editor->setKnobMode(2));
  EXPECT_TRUE(engine.stored.empty());
  for (float value : {0.5f, 0.49f}) {
    engine.values[kKnobModeParameter].store(value);
    editor->ApplyKnobMode();
    EXPECT_EQ(editor->circularModes.back(), value < 0.5f) << value;
  }
  // A change of the knob-mode parameter from another thread is applied by the next idle.
  const size_t before = editor->circularModes.size();
  std::thread other([&] { editor->ParameterChanged(kKnobModeParameter, false); });
  other.join();
  // A change from another thread is only queued; the count of applied modes rises at the next
  // idle.
  EXPECT_EQ(editor->circularModes.size(), before);
  editor->idle();
  EXPECT_EQ(editor->circularModes.size(), before + 1);
}

// With no back frame, a flip changes nothing even on the GUI thread.
TEST_F(EditorFixture, FlipWithoutABackFrameDoesNothing) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  EditorCallScope hostThread(editor.get());
  editor->FlipFrame(0);
  EXPECT_FALSE(editor->IsBackFrameShown());
  EXPECT_TRUE(editor->getFrame()->isChild(editor->GetMainContainer()));
}

TEST(EditorFlip, ExchangesThePanelsAndTheSize) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  TestEditor editor(&engine, kBackFrameId);
  ASSERT_TRUE(editor.OpenWithPage(factory));
  ASSERT_NE(editor.GetBackContainer(), nullptr);
  EXPECT_STREQ(editor.GetBackContainer()->GetName(), "MainBackFrame");
  EXPECT_FALSE(editor.getFrame()->isChild(editor.GetBackContainer()));
  // The back frame is 60 x 20. Once it is shown, getRect and the frame's size follow it, and its
  // picture fills the buffer.
  editor.FlipFrame(0);  // from another thread than the GUI's: waits for idle
  EXPECT_FALSE(editor.IsBackFrameShown());
  editor.idle();
  EXPECT_TRUE(editor.IsBackFrameShown());
  ERect* rect = nullptr;
  editor.getRect(&rect);
  EXPECT_EQ(rect->right, 60);
  EXPECT_EQ(rect->bottom, 20);
  EXPECT_EQ(editor.getFrame()->getViewSize(), CRect(0, 0, 60, 20));
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(editor.getFrame()->getBuffer(), 50, 10), kBackFrameColour));
  {
    // On the GUI thread the flip back happens at once and restores the 40 x 30 main container.
    EditorCallScope hostThread(&editor);
    editor.FlipFrame(0);
  }
  EXPECT_FALSE(editor.IsBackFrameShown());
  EXPECT_TRUE(editor.getFrame()->isChild(editor.GetMainContainer()));
  EXPECT_EQ(editor.getFrame()->getViewSize(), CRect(0, 0, 40, 30));
  editor.close();
}

// A view that records each key and clear sent to it as a note display, and answers its tag.
class KeyboardProbe : public CView, public NoteDisplay_i {
 public:
  KeyboardProbe(int32_t tag) : CView(CRect(0, 0, 10, 10)), tag_(tag) {}
  void SetKey(int32_t key, int32_t velocity) override { keys.push_back({key, velocity}); }
  void ClearKeys() override { ++clears; }
  int32_t GetNoteDisplayTag() const override { return tag_; }
  std::vector<std::pair<int32_t, int32_t>> keys;
  int clears = 0;

 private:
  int32_t tag_;
};

TEST(EditorNotes, NotesGoToTheInstrumentsDisplayUnlessTheBackFrameIsShown) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  TestEditor editor(&engine, kBackFrameId);
  ASSERT_TRUE(editor.OpenWithPage(factory));
  auto* first = new KeyboardProbe(700);
  auto* second = new KeyboardProbe(701);
  editor.GetMainContainer()->addView(first);
  editor.GetMainContainer()->addView(second);
  editor.AttachNoteDisplay(0, first);
  editor.AttachNoteDisplay(1, second);
  // A note's channel picks a display by the index it was attached with. Channel 5 has no display,
  // so that note goes nowhere.
  editor.ShowNoteEvent(false, NoteC_c(60, 100, 1));  // channel 1: the second display
  editor.ShowNoteEvent(false, NoteC_c(61, 100, 5));  // no display there
  EXPECT_TRUE(first->keys.empty());
  ASSERT_EQ(second->keys.size(), 1u);
  EXPECT_EQ(second->keys[0], (std::pair<int32_t, int32_t>{60, 100}));
  // The true flag sends the note to every attached display, so each gets one more key.
  editor.ShowNoteEvent(true, NoteC_c(62, 0, 0));
  EXPECT_EQ(first->keys.size(), 1u);
  EXPECT_EQ(second->keys.size(), 2u);
  editor.ClearNoteDisplays();
  EXPECT_EQ(first->clears, 1);
  editor.idle();
  // Clearing marks the displays for a redraw, which idle performs by their tags 700 and 701.
  EXPECT_EQ(editor.updates, (std::vector<int32_t>{700, 701}));
  editor.FlipFrame(0);
  editor.idle();
  ASSERT_TRUE(editor.IsBackFrameShown());
  // While the back frame is shown, notes reach no display.
  editor.ShowNoteEvent(true, NoteC_c(64, 90, 0));
  EXPECT_EQ(first->keys.size(), 1u);
  EXPECT_EQ(first->clears, 1);
  editor.close();
  editor.ShowNoteEvent(true, NoteC_c(65, 90, 0));  // closed: nothing, and no display is left
}

// Close destroys the views it holds, including ones added after open, and counts one reset. A
// later open builds the pages again through the factory, a second page in all, and the queue works
// as before.
TEST_F(EditorFixture, CloseReleasesEveryViewAndTheEditorOpensAgain) {
  int deaths = 0;
  class Counted : public CView {
   public:
    Counted(int* deaths) : CView(CRect(0, 0, 5, 5)), deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    int* deaths_;
  };
  ASSERT_TRUE(editor->OpenWithPage(factory));
  editor->GetMainContainer()->addView(new Counted(&deaths));
  editor->close();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_FALSE(editor->IsEditorOpen());
  EXPECT_FALSE(editor->isOpen());
  EXPECT_EQ(editor->resets, 1);
  ASSERT_TRUE(editor->OpenWithPage(factory));
  EXPECT_EQ(factory.made, 2);
  editor->ParameterChanged(3, false);
  editor->idle();
  EXPECT_EQ(editor->updates, std::vector<int32_t>{3});
  editor->close();
  editor->close();  // a second close does nothing more
  EXPECT_EQ(editor->resets, 2);
}

TEST_F(EditorFixture, TextColourReachesTheSlotsWhileOpen) {
  // Before open the colour only needs to be kept; it reaches no slot.
  editor->SetTextColour(1, 2, 3, 4);
  EXPECT_TRUE(editor->colours.empty());
  ASSERT_TRUE(editor->OpenWithPage(factory));
  editor->SetTextColour(10, 20, 30, 255);
  ASSERT_EQ(editor->colours.size(), 1u);
  EXPECT_EQ(editor->colours[0], (CColor{10, 20, 30, 255}));
  // ApplyTextColour from another thread waits for the next idle, which applies the colour set
  // while open.
  std::thread other([&] { editor->ApplyTextColour(2); });
  other.join();
  EXPECT_EQ(editor->colours.size(), 1u);
  editor->idle();
  EXPECT_EQ(editor->colours.size(), 2u);
  EXPECT_EQ(editor->colours[1], (CColor{10, 20, 30, 255}));
}

// The time that the editor's clock reads while FakeNow is installed.
uint32_t gFakeNow = 0;
uint32_t FakeNow() {
  return gFakeNow;
}

// The timer runs idle only after kHostIdleTimeoutMs with no idle from the host: at 1 ms short it
// does nothing, at exactly the timeout it drains. Its own idle does not reset the wait, so every
// following tick drains too, until a host idle resets it. The clock is restored at the end for the
// tests that follow.
TEST_F(EditorFixture, TimerRunsIdleOnlyWhenTheHostGivesNone) {
  platform::ClockSource previous = platform::SetClockSource(&FakeNow);
  gFakeNow = 1000;
  ASSERT_TRUE(editor->OpenWithPage(factory));
  editor->idle();  // the host idles at 1000
  const int drains = engine.idleDrains;
  gFakeNow = 1000 + AEffGUIEditor::kHostIdleTimeoutMs - 1;
  editor->timerTick();
  EXPECT_EQ(engine.idleDrains, drains);
  gFakeNow = 1000 + AEffGUIEditor::kHostIdleTimeoutMs;
  editor->timerTick();
  EXPECT_EQ(engine.idleDrains, drains + 1);
  editor->timerTick();  // the timer's own idle does not count as the host's
  EXPECT_EQ(engine.idleDrains, drains + 2);
  editor->idle();
  editor->timerTick();
  EXPECT_EQ(engine.idleDrains, drains + 3);
  platform::SetClockSource(previous);
}

// The engine's relay forwards notices to the editor while it exists. Destroying the editor
// detaches it, so later notices through the relay have no target.
TEST_F(EditorFixture, DetachedEditorGetsNoNotices) {
  ASSERT_TRUE(editor->OpenWithPage(factory));
  engine.relay.ParameterChanged(4, false);
  editor->idle();
  EXPECT_EQ(editor->updates, std::vector<int32_t>{4});
  editor.reset();
  EXPECT_EQ(engine.relay.Target(), nullptr);
  engine.relay.ParameterChanged(5, false);
  engine.relay.ShowNoteEvent(true, NoteC_c(60, 1, 0));
}

}  // namespace
