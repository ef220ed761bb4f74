// The product's editor as a host meets it: both built libraries report an
// editor of the window's size, and one opens inside a host window of a
// private X server, draws its first page, and closes, twenty times over,
// while another thread renders audio all along.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "product/editor/DravoArt.h"
#include "editor/EditorBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/platform/gui/XvfbHost.h"
#include "tests/platform/gui/gui_test_support.h"
#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

constexpr VstInt16 kWidth = 762;
constexpr VstInt16 kHeight = 477;

std::unique_ptr<vsthost::PluginInstance> Load(const char* path) {
  std::string error;
  auto p = vsthost::PluginInstance::Load(path, error);
  EXPECT_TRUE(p) << error;
  return p;
}

class ProductEditorLibrary : public ProductFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ProductEditorLibrary, ReportsAnEditorOfTheWindowSize) {
  auto p = Load(GetParam());
  ASSERT_TRUE(p);
  EXPECT_NE(p->Flags() & effFlagsHasEditor, 0);
  ERect* rect = nullptr;
  ASSERT_EQ(p->Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->right, kWidth);
  EXPECT_EQ(rect->bottom, kHeight);
}

INSTANTIATE_TEST_SUITE_P(Builds, ProductEditorLibrary, testing::Values(SURROUND_PATH, STEREO_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Surround" : "Stereo");
                         });

// Renders blocks on a thread of its own until stopped, counting them.
class AudioThread {
 public:
  AudioThread(vsthost::PluginInstance& plugin, VstInt32 frames)
      : buffers_(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(static_cast<size_t>(frames))) {
    for (auto& b : buffers_) outputs_.push_back(b.data());
    thread_ = std::thread([this, &plugin, frames] {
      while (!stop_.load()) {
        plugin.Process(nullptr, outputs_.data(), frames);
        blocks_.fetch_add(1);
      }
    });
  }
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  // Returns once the thread has finished `count` more blocks.
  void AwaitBlocks(int64_t count) {
    const int64_t target = blocks_.load() + count;
    while (blocks_.load() < target) std::this_thread::yield();
  }

 private:
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> outputs_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> blocks_{0};
  std::thread thread_;
};

class ProductEditorX11 : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    if (!server_.Start()) GTEST_SKIP() << "Xvfb is not installed";
  }
  xvfbhost::XvfbServer server_;
};

TEST_F(ProductEditorX11, OpensDrawsAndClosesTwentyTimesWhileAudioRuns) {
  // Points of the first page (at y 37) and of the lower area below it (at
  // y 348, at its edges, where neither lower area puts a control), where no
  // control lies over the picture.
  struct Probe {
    int x;
    int y;
    int32_t picture;
    int top;
  };
  const Probe probes[] = {{300, 210, 200, 37}, {5, 300, 200, 37}, {5, 458, 240, 348}, {755, 458, 240, 348}};
  std::vector<CColor> expected;
  for (const Probe& probe : probes) {
    CBitmap picture(probe.picture);
    ASSERT_TRUE(picture.isLoaded()) << probe.picture;
    expected.push_back(gui::PixelAt(picture.getSurface(), probe.x, probe.y - probe.top));
  }

  xvfbhost::HostWindow host(800, 600);
  ASSERT_TRUE(host.ok());
  auto p = Load(SURROUND_PATH);
  ASSERT_TRUE(p);
  p->Open();
  p->SetSampleRate(48000.0);
  p->SetBlockSize(256);
  p->Resume();
  {
    AudioThread audio(*p, 256);
    for (int cycle = 0; cycle < 20; ++cycle) {
      ASSERT_EQ(p->Dispatch(effEditOpen, 0, 0, host.handle()), 1) << cycle;
      audio.AwaitBlocks(2);
      // The page is painted on the server's expose, which a loaded server
      // may deliver a few idle calls late: idle until every probe shows its
      // picture, within a bound a page that is never painted cannot pass.
      auto painted = [&] {
        for (size_t k = 0; k < expected.size(); ++k) {
          if (!guitest::SameColour(host.Pixel(probes[k].x, probes[k].y), expected[k], 2)) return false;
        }
        return true;
      };
      for (int i = 0; i < 200 && (i < 3 || !painted()); ++i) p->Dispatch(effEditIdle);
      for (size_t k = 0; k < expected.size(); ++k) {
        const CColor shown = host.Pixel(probes[k].x, probes[k].y);
        EXPECT_TRUE(guitest::SameColour(shown, expected[k], 2))
            << "cycle " << cycle << " probe " << k << ": " << int(shown.red) << "," << int(shown.green) << ","
            << int(shown.blue) << " for " << int(expected[k].red) << "," << int(expected[k].green) << ","
            << int(expected[k].blue);
      }
      p->Dispatch(effEditClose);
      // Closed: the parent shows its own black again.
      EXPECT_TRUE(guitest::SameColour(host.Pixel(probes[0].x, probes[0].y), CColor{0, 0, 0, 255})) << cycle;
    }
  }
  p->Suspend();
}

// Instances made in this process: the first editor that opens decodes each
// picture once, and another instance's editor shows the same pictures
// without decoding any again.
TEST_F(ProductEditorX11, TheFirstEditorToOpenDecodesThePicturesForAll) {
  ASSERT_FALSE(EditorBitmapCache::IsCached(dravoart::kWindow));
  const int64_t before = EditorBitmapCache::DecodeCount();
  auto first = OpenDravo(48000.0f, 256);
  auto second = OpenDravo(48000.0f, 256);
  first->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
  std::vector<float> left(256);
  std::vector<float> right(256);
  float* outputs[6] = {left.data(), right.data(), left.data(), right.data(), left.data(), right.data()};
  first->processReplacing(nullptr, outputs, 256);
  EXPECT_EQ(EditorBitmapCache::DecodeCount(), before) << "creating, opening and playing";

  // A point of the first page where no control lies over its picture.
  CBitmap page(200);
  ASSERT_TRUE(page.isLoaded());
  const CColor expected = gui::PixelAt(page.getSurface(), 300, 210 - 37);
  std::set<int32_t> pictures(std::begin(dravoart::kIds), std::end(dravoart::kIds));
  pictures.insert(dravoart::kWindow);
  xvfbhost::HostWindow host(800, 600);
  ASSERT_TRUE(host.ok());
  for (Dravo_c* instance : {first.get(), second.get(), first.get()}) {
    ASSERT_EQ(instance->dispatcher(effEditOpen, 0, 0, host.handle(), 0.0f), 1);
    // Idle until the page shows (a loaded server may expose it late), within a bound.
    for (int i = 0; i < 200 && (i < 3 || !guitest::SameColour(host.Pixel(300, 210), expected, 2)); ++i) {
      instance->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    }
    EXPECT_EQ(EditorBitmapCache::DecodeCount() - before, static_cast<int64_t>(pictures.size()));
    EXPECT_TRUE(guitest::SameColour(host.Pixel(300, 210), expected, 2));
    instance->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
  }
  for (int32_t id : pictures) EXPECT_TRUE(EditorBitmapCache::IsCached(id)) << id;
  first->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace product_test
