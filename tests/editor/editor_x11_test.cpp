// The editor in a real X server: a private Xvfb started by the test, a
// host-like parent window, the editor opened inside it, drawn, read back and
// closed, also a hundred times over. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <X11/keysym.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include "editor/CModulFrameZu.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/X11Dialogs.h"
#include "platform/gui/X11Platform.h"
#include "platform/os/FileDialogBackend.h"
#include "platform/os/MessageSink.h"
#include "tests/editor/editor_test_support.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/XvfbHost.h"
#include "tests/platform/gui/x11_user_support.h"

namespace {

constexpr int32_t kArtId = 128;  // drawn by make_test_art at build time
constexpr CColor kLeft{30, 120, 200, 255};
constexpr CColor kRight{220, 180, 40, 255};

using xvfbhost::HostWindow;
using xvfbhost::X11Fixture;

TEST_F(X11Fixture, EditorOpensDrawsAndClosesInsideAHostWindow) {
  HostWindow host;
  ASSERT_TRUE(host.ok());
  editortest::FakeEngine engine;
  editortest::TestEditor editor(&engine, -1, kArtId);
  ASSERT_TRUE(editor.IsConstructed());
  ERect* rect = nullptr;
  editor.getRect(&rect);
  EXPECT_EQ(rect->right, 120);
  EXPECT_EQ(rect->bottom, 80);
  ASSERT_TRUE(editor.open(host.handle()));
  editor.SetOpenFlag(true);
  ASSERT_NE(editor.getFrame(), nullptr);
  EXPECT_NE(editor.getFrame()->getPlatform()->GetSystemHandle(), nullptr);
  for (int i = 0; i < 5; ++i) editor.idle();
  EXPECT_TRUE(guitest::SameColour(host.Pixel(10, 40), kLeft)) << int(host.Pixel(10, 40).red);
  EXPECT_TRUE(guitest::SameColour(host.Pixel(110, 40), kRight));
  editor.close();
  EXPECT_EQ(editor.getFrame(), nullptr);
  EXPECT_FALSE(editor.isIdleTimerRunning());
}

TEST_F(X11Fixture, HundredOpenCloseCycles) {
  HostWindow host;
  ASSERT_TRUE(host.ok());
  editortest::FakeEngine engine;
  editortest::TestEditor editor(&engine, -1, kArtId);
  for (int cycle = 0; cycle < 100; ++cycle) {
    ASSERT_TRUE(editor.open(host.handle())) << cycle;
    editor.SetOpenFlag(true);
    auto* menu = new COptionMenu(CRect(0, 0, 40, 12), nullptr, 3);
    menu->addEntry("one");
    editor.GetMainContainer()->addView(menu);
    editor.ParameterChanged(cycle, false);
    editor.idle();
    editor.close();
  }
  editor.idle();
  EXPECT_FALSE(editor.isOpen());
}

TEST_F(X11Fixture, OpeningWithoutAParentWindowFails) {
  editortest::FakeEngine engine;
  editortest::TestEditor editor(&engine, -1, kArtId);
  EXPECT_FALSE(editor.open(nullptr));
  // A window id the server does not know.
  EXPECT_FALSE(editor.open(reinterpret_cast<void*>(0x3fffffff)));
  EXPECT_EQ(editor.getFrame(), nullptr);
}

// Watches the screen for a window of ours and types into it, as a user would.
class DialogUser {
 public:
  DialogUser() {
    display_ = XOpenDisplay(nullptr);
    if (display_ != nullptr) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    if (display_ != nullptr) XSync(display_, False);
  }
  ~DialogUser() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // Waits for a window with the title to be mapped.
  Window WaitFor(const char* title) {
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      char* name = nullptr;
      if (XFetchName(display_, event.xmap.window, &name) == 0 || name == nullptr) continue;
      const bool match = std::string(name) == title;
      XFree(name);
      if (match) return event.xmap.window;
    }
  }
  void Type(Window window, KeySym keysym) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display_;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.keycode = XKeysymToKeycode(display_, keysym);
    event.xkey.same_screen = True;
    XSendEvent(display_, window, True, KeyPressMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_ = nullptr;
};

TEST_F(X11Fixture, QuestionsAndFileChoicesOpenWindowsOfOurOwn) {
  DialogUser user;
  ASSERT_TRUE(user.ok());
  gui::InstallX11Dialogs();
  ASSERT_TRUE(gui::X11DialogsInstalled());
  auto answer = std::async(std::launch::async, [] {
    return platform::CurrentMessageSink()->AskYesNo("Replace the preset?", "Save Preset");
  });
  user.Type(user.WaitFor("Save Preset"), XK_y);
  EXPECT_TRUE(answer.get());

  disktest::TempDir dir;
  dir.Touch("a.mod");
  dir.Touch("b.txt");
  FileDialogRequest request;
  request.title = "Load Module";
  request.patterns = {"*.MOD"};
  request.startFolder = dir.Path();
  auto chosen = std::async(std::launch::async, [&] {
    std::string path;
    const bool ok = CurrentFileDialogBackend()->Choose(request, path);
    return ok ? path : std::string("cancelled");
  });
  const Window chooser = user.WaitFor("Load Module");
  user.Type(chooser, XK_Down);
  user.Type(chooser, XK_Down);
  user.Type(chooser, XK_Return);
  EXPECT_EQ(chosen.get(), dir.Path("a.mod"));
}

// A host window away from the screen's middle (800 x 600).
constexpr int kHostX = 100, kHostY = 120, kHostWidth = 660, kHostHeight = 440;

Window MakeHostWindow(Display* display) {
  return XCreateSimpleWindow(display, DefaultRootWindow(display), kHostX, kHostY, kHostWidth, kHostHeight, 0, 0, 0);
}

// A dialog over that host: centred across it, a third of the spare height
// below its top.
void ExpectOverHost(const x11user::ShownWindow& dialog) {
  EXPECT_EQ(dialog.x, kHostX + (kHostWidth - dialog.width) / 2);
  EXPECT_EQ(dialog.y, kHostY + (kHostHeight - dialog.height) / 3);
}

// A file dialog's owner names the window it belongs to (an editor's): the
// chooser opens over that window's top-level window and is kept above it.
TEST_F(X11Fixture, AFileChooserOpensOverItsOwnersWindow) {
  x11user::FakeInput user;
  if (!user.ok()) GTEST_SKIP() << "the X test extension's library is not installed";
  // The host, with a child window of its own as an editor's.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window host = MakeHostWindow(display);
  const Window editor = XCreateSimpleWindow(display, host, 10, 10, 200, 100, 0, 0, 0);
  XMapWindow(display, host);
  XMapWindow(display, editor);
  XSync(display, False);
  struct Owner : FileDialogOwner_i {
    Window window = 0;
    void* GetDialogParentWindow() override { return reinterpret_cast<void*>(window); }
  } owner;
  owner.window = editor;

  gui::InstallX11Dialogs();
  x11user::WindowWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  FileDialogRequest request;
  request.title = "Load Preset";
  request.patterns = {"*.fxp"};
  request.owner = &owner;
  auto chosen = std::async(std::launch::async, [&] {
    std::string path;
    return CurrentFileDialogBackend()->Choose(request, path) ? path : std::string("cancelled");
  });
  const x11user::ShownWindow chooser = watcher.WaitForTitled("Load Preset");
  ASSERT_TRUE(chooser.ok());
  ExpectOverHost(chooser);
  Window transientFor = 0;
  EXPECT_NE(XGetTransientForHint(display, chooser.window, &transientFor), 0);
  EXPECT_EQ(transientFor, host);
  // Drawn, it has the keyboard: Escape cancels.
  ASSERT_TRUE(x11user::WaitUntilDrawn(chooser, 2, 2, 0xECECEC));
  user.Key(XK_Escape);
  EXPECT_EQ(chosen.get(), "cancelled");
  XDestroyWindow(display, host);
  XCloseDisplay(display);
}

// A message box has no owner of its own: it opens over the editor window the
// asking thread opened, not in the screen's middle.
TEST_F(X11Fixture, AMessageBoxOpensOverTheEditorOfItsThread) {
  x11user::FakeInput user;
  if (!user.ok()) GTEST_SKIP() << "the X test extension's library is not installed";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window host = MakeHostWindow(display);
  XMapWindow(display, host);
  XSync(display, False);
  gui::InstallX11Dialogs();
  x11user::WindowWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  // The editor's thread: its frame's window, then the box.
  std::promise<void> asked;
  auto answered = std::async(std::launch::async, [&] {
    FramePlatform_i* frame =
        gui::CreateX11Platform(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), CRect(0, 0, 200, 100));
    asked.set_value();
    const bool yes = frame != nullptr && platform::CurrentMessageSink()->AskYesNo("Replace it?", "Replace");
    delete frame;
    return yes;
  });
  asked.get_future().wait();
  const x11user::ShownWindow box = watcher.WaitForTitled("Replace");
  ASSERT_TRUE(box.ok());
  ExpectOverHost(box);
  ASSERT_TRUE(x11user::WaitUntilDrawn(box, 2, 2, 0xECECEC));
  user.Key(XK_Return);
  EXPECT_TRUE(answered.get());
  XDestroyWindow(display, host);
  XCloseDisplay(display);
}

// Records what a menu reports.
struct MenuListener : CControlListener {
  std::atomic<int32_t> chosen{-1};
  void valueChanged(CDrawContext*, CControl* control) override {
    if (auto* menu = dynamic_cast<COptionMenu*>(control)) chosen.store(menu->getCurrent());
  }
};

// A tap on a popup entry (pressed and released between two of the popup's
// looks at the pointer, as a touchpad gives it) chooses it, and a tap made
// as soon as the popup shows is not lost either.
TEST_F(X11Fixture, ATapOnAPopupEntryChoosesIt) {
  x11user::FakeInput user;
  if (!user.ok()) GTEST_SKIP() << "the X test extension's library is not installed";
  HostWindow host;
  ASSERT_TRUE(host.ok());
  editortest::FakeEngine engine;
  editortest::TestEditor editor(&engine, -1, kArtId);
  ASSERT_TRUE(editor.open(host.handle()));
  editor.SetOpenFlag(true);
  MenuListener listener;
  auto* menu = new COptionMenu(CRect(10, 10, 90, 26), &listener, 3);
  for (const char* entry : {"one", "two", "three"}) menu->addEntry(entry);
  editor.GetMainContainer()->addView(menu);
  x11user::WindowWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  for (int32_t pick : {2, 0}) {
    listener.chosen.store(-1);
    EXPECT_TRUE(x11user::ByHand(
        [&] { editor.idle(); }, user,
        [&] {
          user.Click(50, 18);
          const x11user::ShownWindow popup = watcher.WaitForPopup();
          ASSERT_TRUE(popup.ok());
          const int row = (popup.height - 2) / 3;
          user.Click(popup.x + popup.width / 2, popup.y + 1 + row * pick + row / 2);
          watcher.WaitForGone(popup.window);
        },
        [&] { return listener.chosen.load() >= 0; }));
    EXPECT_EQ(listener.chosen.load(), pick);
  }
  editor.close();
}

}  // namespace
