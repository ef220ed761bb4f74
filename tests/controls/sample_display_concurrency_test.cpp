// The display against sample loads on another thread: a busy sample is not
// read (background only, drawn again at the next pass), and data swapped
// while the display draws never reaches it half-made.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "controls/CSampleDisplayDv.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/sample_display_support.h"
#include "waves/WaveSample.h"

using controlstest::FrameFixture;
using namespace sampledisplaytest;

namespace {

struct ConcurrentDisplay : FrameFixture {
  WaveSample_c sample;
  std::atomic<WaveSample_c*> holder{&sample};
  Pictures pictures;
  CSampleDisplayDv_c* display = new CSampleDisplayDv_c(DisplayRect(), &listener, kFirstTag, pictures.background);
  ConcurrentDisplay() {
    display->SetSource(&holder, false, kNormal, kBeforeStart, kLoop);
    frame->addView(display);
  }
  // Odd columns reach up from the centre line to the previous column's top.
  CColor Above() { return gui::PixelAt(frame->getBuffer(), DisplayRect().left + 61, DisplayRect().top + 15); }
};

TEST_F(ConcurrentDisplay, BusySampleDrawsTheBackgroundAndStaysDirty) {
  FillSample(sample, 1000, 44100, [](int32_t k) { return k % 2 == 0 ? 0.9f : -0.9f; });
  std::promise<void> locked, release;
  std::thread loader([&] {
    sample.lock_.Enter();
    locked.set_value();
    release.get_future().wait();
    sample.lock_.Leave();
  });
  locked.get_future().wait();
  frame->update();
  EXPECT_TRUE(Same(Above(), kBackground));
  EXPECT_TRUE(display->isDirty());
  release.set_value();
  loader.join();
  frame->update();
  EXPECT_TRUE(Same(Above(), kNormal));
  EXPECT_FALSE(display->isDirty());
}

TEST_F(ConcurrentDisplay, SurvivesSamplesSwappedWhileItDraws) {
  constexpr int kSwaps = 300;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int n = 0; n < kSwaps; ++n) {
      // Loads replace the data under the sample's lock, as the stores do.
      const int32_t frames = 500 + 97 * (n % 40);
      float* fresh = WaveSample_c::AllocArray(frames);
      ASSERT_NE(fresh, nullptr);
      // Even loads swing fully, odd ones hold -0.9.
      for (int32_t k = 0; k < frames; ++k) fresh[k] = (n % 2 == 0 && k % 2 == 0) ? 0.9f : -0.9f;
      sample.lock_.Enter();
      float* old = sample.data1_;
      sample.data1_ = fresh;
      sample.frameCount_ = frames;
      sample.sampleRate_ = 44100;
      sample.channelCount_ = 1;
      sample.lock_.Leave();
      std::free(old);
    }
    done.store(true);
  });
  int draws = 0;
  while (!done.load() || draws < 50) {
    display->setDirty();
    frame->update();
    ++draws;
  }
  loader.join();
  display->setDirty();
  frame->update();
  // The last load (odd: all -0.9) is what shows: one pixel per column, far
  // below the centre line.
  const Extent extent = ColumnExtent(frame->getBuffer(), DisplayRect().left + 60, DisplayRect());
  EXPECT_EQ(extent.top, extent.bottom);
  EXPECT_GT(extent.top, DisplayRect().top + kDisplayHeight / 2 + 20);
}

}  // namespace
