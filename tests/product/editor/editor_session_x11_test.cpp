// A user's session with the built instrument's editor, in a host window of
// a private X server: open it, click every page tab, drag a control on each
// page, turn an effect slot's type with the wheel and back, close; twenty
// times. The pointer and buttons are the server's own (its test extension
// moves and presses them), so every gesture takes the way a person's does:
// X events into the editor's window, the control's drag loop reading the
// pointer, begin, automate and end to the host.
//
// The host thread (this one) only calls the editor's idle; a user thread
// moves the pointer and waits for what the host hears before its next step,
// so nothing is ordered by sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "tests/product/editor/editor_session_support.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/XvfbHost.h"
#include "tests/platform/gui/gui_test_support.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace {

using x11user::ByHand;
using x11user::FakeInput;
using x11user::IdleUntil;
using x11user::kHeight;
using x11user::kPages;
using x11user::kPageTop;
using x11user::kWidth;
using x11user::Screen;

constexpr int kCycles = 20;

// A control to drag on a page: its host parameter, its centre in the
// window, and whether it is a bar dragged along as a slider is.
struct Gesture {
  int page;
  int32_t parameter;
  int x;
  int y;
  bool slider = false;
};

// One per page; the volume in the strip below the pages stands for the setup
// page, whose own settings are no host parameters.
constexpr Gesture kGestures[kPages] = {
    {0, 480, 426, kPageTop + 46},         // glide time
    {1, 4, 27, kPageTop + 48},            // generator 1 volume
    {2, 6, 27, kPageTop + 48},            // generator 3 volume
    {3, 110, 35, kPageTop + 70},          // filter 1 saturation
    {4, 492, 251, kPageTop + 80},         // effect slot 1 wet drawbar
    {5, 193, 388 + 100, kPageTop + 107},  // LFO 1 frequency
    {6, 134, 535, 338, true},             // main volume
};
constexpr int32_t kEffect1Type = 213;
constexpr int kEffect1MenuX = 111 + 63;
constexpr int kEffect1MenuY = kPageTop + 12 + 6;
// Effect slot 1's panel on the effects page.
constexpr int kPanelX = 20, kPanelY = kPageTop + 31, kPanelW = 221, kPanelH = 110;

using EditorSession = x11user::EditorSessionFixture;

TEST_F(EditorSession, EveryPageShowsEveryGestureAutomatesAndEffectPanelsFollowTheirTypeTwentyTimes) {
  FakeInput& user = *user_;
  xvfbhost::HostWindow& host = *host_;
  Screen& screen = *screen_;
  auto& plugin = plugin_;
  plugin->SetSampleRate(48000.0);
  plugin->SetBlockSize(256);
  plugin->Resume();
  vsthost::HostState& heard = plugin->Host();

  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_EQ(plugin->Dispatch(effEditOpen, 0, 0, host.handle()), 1);
    for (int p = 0; p < kPages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      // The tab of page p.
      ClickTab(p);
      ASSERT_TRUE(IdleUntil(*plugin, [&] { return ShownPage(screen) == p; })) << "shows " << ShownPage(screen);

      // A drag on the page's control: press, wait for begin, move, wait for
      // automation, release, wait for end.
      const Gesture& g = kGestures[p];
      heard.ClearRecords();
      const size_t begins = heard.BeginEditCount(), ends = heard.EndEditCount();
      const float valueBefore = plugin->GetParameter(g.parameter);
      const int direction = valueBefore < 0.5f ? 1 : -1;
      auto controlPixels = [&] { return screen.Grab(g.x - 16, g.y - 16, 32, 32); };
      const std::vector<uint32_t> atStart = controlPixels();
      std::atomic<bool> released{false};
      std::thread hand([&] {
        user.MoveTo(g.x, g.y);
        user.Button(1, true);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto waitFor = [&](const std::function<bool()>& heardIt) {
          while (!heardIt() && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
        };
        waitFor([&] { return heard.BeginEditCount() > begins; });
        // Away from the end the value is nearer to (up raises it), and
        // across: a change in either knob mode. A bar is dragged along
        // alone (rightwards raises it).
        for (int step = 1; step <= 6; ++step) {
          if (g.slider) {
            user.MoveTo(g.x + direction * 6 * step, g.y);
          } else {
            user.MoveTo(g.x - 12 + 6 * step, g.y - direction * 7 * step);
          }
        }
        waitFor([&] { return !heard.Automation().empty(); });
        user.Button(1, false);
        released.store(true);
      });
      const bool ended = IdleUntil(*plugin, [&] { return released.load() && heard.EndEditCount() > ends; });
      hand.join();
      ASSERT_TRUE(ended);
      EXPECT_EQ(heard.BeginEditCount(), begins + 1);
      EXPECT_EQ(heard.EndEditCount(), ends + 1);
      const auto automation = heard.Automation();
      ASSERT_FALSE(automation.empty());
      for (const auto& record : automation) {
        EXPECT_EQ(record.index, g.parameter);
        EXPECT_GE(record.value, 0.0f);
        EXPECT_LE(record.value, 1.0f);
      }
      EXPECT_NEAR(plugin->GetParameter(g.parameter), automation.back().value, 0.011f);
      // The host sets the value back: the control shows it again after the
      // editor's idle pass.
      ASSERT_TRUE(controlPixels() != atStart);
      plugin->SetParameter(g.parameter, valueBefore);
      ASSERT_TRUE(IdleUntil(*plugin, [&] { return controlPixels() == atStart; }));
    }

    // On the effects page, the wheel over effect slot 1's type menu turns it
    // to the next type and back; its panel follows each time.
    ClickTab(4);
    ASSERT_TRUE(IdleUntil(*plugin, [&] { return ShownPage(screen) == 4; }));
    const float typeBefore = plugin->GetParameter(kEffect1Type);
    const std::vector<uint32_t> panelBefore = screen.Grab(kPanelX, kPanelY, kPanelW, kPanelH);
    user.MoveTo(kEffect1MenuX, kEffect1MenuY);
    for (unsigned int wheel : {4u, 5u}) {
      heard.ClearRecords();
      const size_t ends = heard.EndEditCount();
      user.Button(wheel, true);
      user.Button(wheel, false);
      ASSERT_TRUE(IdleUntil(*plugin, [&] { return heard.EndEditCount() > ends; }));
      const auto automation = heard.Automation();
      ASSERT_FALSE(automation.empty());
      EXPECT_EQ(automation.back().index, kEffect1Type);
      EXPECT_NEAR(plugin->GetParameter(kEffect1Type), automation.back().value, 0.011f);
      if (wheel == 4u) {
        EXPECT_GT(plugin->GetParameter(kEffect1Type), typeBefore);
        // Another type's panel: its captions differ from the first one's.
        ASSERT_TRUE(IdleUntil(*plugin, [&] { return screen.Grab(kPanelX, kPanelY, kPanelW, kPanelH) != panelBefore; }));
      } else {
        EXPECT_NEAR(plugin->GetParameter(kEffect1Type), typeBefore, 1e-6f);
        ASSERT_TRUE(IdleUntil(*plugin, [&] { return screen.Grab(kPanelX, kPanelY, kPanelW, kPanelH) == panelBefore; }));
      }
    }
    plugin->Dispatch(effEditClose);
  }
  plugin->Suspend();
}

// A host's audio thread: one block after another, each with the MIDI
// message handed over since the last one (three bytes in one word, 0 for
// none).
class AudioThread {
 public:
  explicit AudioThread(vsthost::PluginInstance& plugin) : plugin_(plugin) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  void Send(uint8_t status, uint8_t key, uint8_t velocity) {
    pending_.store(static_cast<uint32_t>(status) << 16 | static_cast<uint32_t>(key) << 8 | velocity);
  }

 private:
  void Run() {
    constexpr VstInt32 kFrames = 256;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin_.NumOutputs()),
                                            std::vector<float>(static_cast<size_t>(kFrames)));
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    while (!stop_.load()) {
      vsthost::EventBlock events(1);
      if (const uint32_t m = pending_.exchange(0); m != 0) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(m >> 16), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m)};
        events.AddMidi(0, bytes, 3);
      }
      plugin_.SendEvents(events.Events());
      plugin_.Process(nullptr, outputs.data(), kFrames);
      std::this_thread::yield();
    }
  }

  vsthost::PluginInstance& plugin_;
  std::atomic<uint32_t> pending_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The keys area shows what sounds: after page and area switches, a note from
// MIDI and one played by a click on a key each mark a key on the keyboard,
// and the note's end clears it again.
TEST_F(EditorSession, TheKeyboardShowsMidiNotesAndClickedKeysAfterSwitches) {
  auto& plugin = plugin_;
  plugin->SetSampleRate(48000.0);
  plugin->SetBlockSize(256);
  plugin->Resume();
  ASSERT_EQ(plugin->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
  for (const int page : {1, 3, 0}) {
    ClickTab(page);
    ASSERT_TRUE(IdleUntil(*plugin, [&] { return ShownPage(*screen_) == page; })) << page;
  }
  // The parts area, then the keys area, by their selectors.
  for (const int x : {613 + 23, 613 + 69}) {
    const std::vector<uint32_t> before = screen_->Grab(0, 348, kWidth, 129);
    Click(x, 327 + 12);
    ASSERT_TRUE(IdleUntil(*plugin, [&] { return screen_->Grab(0, 348, kWidth, 129) != before; })) << x;
  }
  // The keyboard's rectangle in the keys area.
  constexpr int kKeysX = 58, kKeysY = 348 + 34, kKeysW = 648, kKeysH = 95;
  auto keys = [&] { return screen_->Grab(kKeysX, kKeysY, kKeysW, kKeysH); };
  for (int i = 0; i < 3; ++i) plugin->Dispatch(effEditIdle);
  const std::vector<uint32_t> silent = keys();
  {
    AudioThread audio(*plugin);
    audio.Send(0x90, 60, 100);
    EXPECT_TRUE(IdleUntil(*plugin, [&] { return keys() != silent; })) << "a MIDI note shows no key";
    audio.Send(0x80, 60, 0);
    EXPECT_TRUE(IdleUntil(*plugin, [&] { return keys() == silent; })) << "the note's end leaves its key marked";

    // A white key, held until the keyboard shows it, then let go.
    std::atomic<bool> shown{false};
    const bool released = ByHand(*plugin, *user_, [&] {
      Screen eye(reinterpret_cast<Window>(host_->handle()));
      user_->MoveTo(kKeysX + 300, kKeysY + 80);
      user_->Button(1, true);
      const auto guard = std::chrono::steady_clock::now() + x11user::kGuard;
      while (!shown.load() && std::chrono::steady_clock::now() < guard) {
        shown.store(eye.Grab(kKeysX, kKeysY, kKeysW, kKeysH) != silent);
      }
      user_->Button(1, false);
    }, [&] { return keys() == silent; });
    EXPECT_TRUE(shown.load()) << "a clicked key shows no note";
    EXPECT_TRUE(released) << "the let-go key stays marked";
  }
  plugin->Dispatch(effEditClose);
  plugin->Suspend();
}

// The picture the README shows: the main page and the keys area as the
// server draws them, written as a PNG (to $DRAVO_SCREENSHOT_DIR, or the
// build's screenshots folder) and read back.
TEST_F(EditorSession, WritesAPictureOfTheMainPage) {
  xvfbhost::HostWindow& host = *host_;
  Screen& screen = *screen_;
  auto& plugin = plugin_;
  ASSERT_EQ(plugin->Dispatch(effEditOpen, 0, 0, host.handle()), 1);
  // The main page and the keys area, by their selectors.
  ClickTab(0);
  ASSERT_TRUE(IdleUntil(*plugin, [&] { return ShownPage(screen) == 0; }));
  // The 5.1 mixer first, then the keys: each click changes the area.
  for (const int x : {613 + 23, 613 + 69}) {
    const std::vector<uint32_t> before = screen.Grab(0, 348, kWidth, 129);
    Click(x, 327 + 12);
    ASSERT_TRUE(IdleUntil(*plugin, [&] { return screen.Grab(0, 348, kWidth, 129) != before; })) << x;
  }
  for (int i = 0; i < 3; ++i) plugin->Dispatch(effEditIdle);
  const std::vector<uint32_t> pixels = screen.Grab(0, 0, kWidth, kHeight);
  plugin->Dispatch(effEditClose);
  x11user::WriteEditorPicture(pixels, "editor-main-page.png");
}

}  // namespace
