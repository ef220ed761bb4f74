// Engine notices from an audio-like and a host-like thread while the GUI
// thread idles, closes and opens the editor: nothing is lost, nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/CModulFrameZu.h"
#include "tests/editor/editor_test_support.h"

using namespace editortest;

namespace {

class NoteCounter : public CView, public NoteDisplay_i {
 public:
  NoteCounter() : CView(CRect(0, 0, 4, 4)) {}
  void SetKey(int32_t /*key*/, int32_t /*velocity*/) override { keys.fetch_add(1); }
  void ClearKeys() override { clears.fetch_add(1); }
  int32_t GetNoteDisplayTag() const override { return 900; }
  std::atomic<int32_t> keys{0};
  std::atomic<int32_t> clears{0};
};

TEST(EditorConcurrency, ParameterChangesFromOtherThreadsAllReachTheControls) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  auto editor = std::make_unique<TestEditor>(&engine);
  ASSERT_TRUE(editor->OpenWithPage(factory));
  auto* keyboard = new NoteCounter();
  editor->GetMainContainer()->addView(keyboard);
  editor->AttachNoteDisplay(0, keyboard);

  constexpr int kRounds = 3000;
  std::atomic<int> done{0};
  // The audio thread automates slots 0..199, the host thread 200..399; each
  // write is a new value, then the notice.
  auto writer = [&](int32_t first, bool notes) {
    for (int i = 1; i <= kRounds; ++i) {
      const int32_t slot = first + (i * 7) % 200;
      engine.values[slot].store(static_cast<float>(i));
      engine.relay.ParameterChanged(slot, false);
      if (notes && i % 16 == 0) engine.relay.ShowNoteEvent(false, NoteC_c(60, i % 2 ? 100 : 0, 0));
    }
    done.fetch_add(1);
  };
  std::thread audio(writer, 0, true);
  std::thread host(writer, 200, false);
  int passes = 0;
  while (done.load() < 2) {
    editor->idle();
    if (++passes % 300 == 0) {
      // Close and open again while the writers run; a new page asks for a
      // full refresh, as the product editor's does.
      editor->close();
      ASSERT_TRUE(editor->OpenWithPage(factory));
      keyboard = new NoteCounter();
      editor->GetMainContainer()->addView(keyboard);
      editor->AttachNoteDisplay(0, keyboard);
      editor->RequestFullRefresh();
    }
  }
  audio.join();
  host.join();
  // One more pass shows every value the writers left.
  editor->idle();
  for (int32_t slot = 0; slot < 400; ++slot) {
    EXPECT_EQ(editor->shown[slot].load(), engine.values[slot].load()) << slot;
  }
  editor.reset();
  engine.relay.ParameterChanged(1, false);
}

TEST(EditorConcurrency, NoticesDuringDeletionNeverReachAFreedEditor) {
  EditorResources pictures;
  FakeEngine engine;
  ScriptedFactory factory;
  for (int round = 0; round < 20; ++round) {
    auto editor = std::make_unique<TestEditor>(&engine);
    ASSERT_TRUE(editor->OpenWithPage(factory));
    std::atomic<bool> go{true};
    std::thread audio([&] {
      int i = 0;
      while (go.load()) {
        engine.relay.ParameterChanged(i++ % 900, false);
        engine.relay.ShowNoteEvent(true, NoteC_c(60, 1, 0));
        engine.relay.ClearNoteDisplays();
      }
    });
    for (int i = 0; i < 20; ++i) editor->idle();
    editor.reset();  // detaches first, waits for notices in flight
    go.store(false);
    audio.join();
  }
}

}  // namespace
