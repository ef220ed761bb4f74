// The built surround library in a host window of a private X server, with a
// person at the server (x11_user_support.h): the fixture of the editor's
// session tests. It points the settings store and the user's data folder at
// temporary folders, loads and opens the plug-in, and knows the pages by
// their pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/XvfbHost.h"
#include "tests/platform/gui/gui_test_support.h"
#include "tests/platform/gui/x11_user_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace x11user {

constexpr int kWidth = 762;
constexpr int kPageTop = 37;
constexpr int kPageHeight = 290;
constexpr int kPages = 7;
constexpr int kHeight = 477;

// Idles the editor as a host does until done() holds; false when it does not
// within the guard's time (a fault, not a measure).
inline bool IdleUntil(vsthost::PluginInstance& plugin, const std::function<bool()>& done) {
  return x11user::IdleUntil([&] { plugin.Dispatch(effEditIdle); }, done);
}

// What a person does while the host's thread goes on idling the editor.
inline bool ByHand(
    vsthost::PluginInstance& plugin, FakeInput& user, const std::function<void()>& steps,
    const std::function<bool()>& done = [] { return true; }) {
  return x11user::ByHand([&] { plugin.Dispatch(effEditIdle); }, user, steps, done);
}

// Writes a picture of the editor's window (as the README shows one) as a PNG
// named `name`, to $DRAVO_SCREENSHOT_DIR or the working folder, and checks
// that it reads back whole.
inline void WriteEditorPicture(const std::vector<uint32_t>& pixels, const char* name) {
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  const char* dir = std::getenv("DRAVO_SCREENSHOT_DIR");
  const std::string path = std::string(dir != nullptr && dir[0] != 0 ? dir : SCREENSHOT_DIR) + "/" + name;
  EXPECT_TRUE(WritePng(path, pixels, kWidth, kHeight));
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), kWidth);
  EXPECT_EQ(cairo_image_surface_get_height(back), kHeight);
  cairo_surface_destroy(back);
}

inline uint32_t Rgb(const CColor& c) {
  return (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

class EditorSessionFixture : public xvfbhost::X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    setenv("DRAVO_SETTINGS_FILE", (settings_.Path() + "/user").c_str(), 1);
    setenv("DRAVO_SETTINGS_MACHINE_FILE", (settings_.Path() + "/machine").c_str(), 1);
    // The user's data folder (where banks are looked for) is the test's own.
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    for (int p = 0; p < kPages; ++p) {
      CBitmap picture(200 + p);
      ASSERT_TRUE(picture.isLoaded()) << 200 + p;
      std::vector<uint32_t> pixels;
      for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) pixels.push_back(Rgb(gui::PixelAt(picture.getSurface(), x, y)));
      }
      pages_.push_back(std::move(pixels));
    }
    user_ = std::make_unique<FakeInput>();
    if (!user_->ok()) GTEST_SKIP() << "the X test extension's library is not installed";
    host_ = std::make_unique<xvfbhost::HostWindow>(800, 600);
    ASSERT_TRUE(host_->ok());
    screen_ = std::make_unique<Screen>(reinterpret_cast<Window>(host_->handle()));
    std::string error;
    plugin_ = vsthost::PluginInstance::Load(LibraryPath(), error);
    ASSERT_TRUE(plugin_) << error;
    plugin_->Open();
  }

  // The built library the session loads.
  virtual const char* LibraryPath() const { return SURROUND_PATH; }

  // The page whose picture matches more of the shown page area than any
  // other's does (-1 while none matches a tenth of it). Panels and controls
  // cover much of some pages; what shows between them is the page's own.
  int ShownPage(Screen& screen) {
    const std::vector<uint32_t> shown = screen.Grab(0, kPageTop, kWidth, kPageHeight);
    if (shown.size() != pages_[0].size()) return -1;
    std::vector<size_t> same(kPages, 0);
    for (int p = 0; p < kPages; ++p) {
      const std::vector<uint32_t>& picture = pages_[static_cast<size_t>(p)];
      for (size_t i = 0; i < shown.size(); ++i) same[static_cast<size_t>(p)] += shown[i] == picture[i] ? 1 : 0;
    }
    int best = -1;
    size_t bestCount = shown.size() / 10;
    bool tie = false;
    for (int p = 0; p < kPages; ++p) {
      const size_t count = same[static_cast<size_t>(p)];
      if (count > bestCount) {
        best = p;
        bestCount = count;
        tie = false;
      } else if (best >= 0 && count == bestCount) {
        tie = true;
      }
    }
    return tie ? -1 : best;
  }

  // A click of the first button where a person would point.
  void Click(int x, int y) { user_->Click(x, y); }
  void ClickTab(int page) { Click(kWidth * (2 * page + 1) / (2 * kPages), 18); }

  disktest::TempDir settings_;
  disktest::TempDir data_;
  std::vector<std::vector<uint32_t>> pages_;
  // Torn down from the plug-in up.
  std::unique_ptr<FakeInput> user_;
  std::unique_ptr<xvfbhost::HostWindow> host_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<vsthost::PluginInstance> plugin_;
};

}  // namespace x11user
