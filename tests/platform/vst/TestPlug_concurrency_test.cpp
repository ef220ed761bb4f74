// Parameters set from another thread while the audio thread renders, as
// hosts do with automation from their GUI or sequencer threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/platform/vst/testplug_support.h"

using namespace vsttest;

// One thread changes parameters by value and by text and reads their display, while this thread
// renders blocks with MIDI; every block is checked for denormals and non-finite samples.
TEST(TestPlugConcurrency, ParametersChangeWhileAudioRuns) {
  gHostVersion = 2400;
  PluginLibrary library;
  ASSERT_TRUE(library.loaded()) << library.error();
  Plugin p(library);
  ASSERT_NE(p.effect, nullptr);
  p.start(48000.0f, 128);

  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread automation([&] {
    unsigned step = 0;
    while (!stop.load()) {
      const int index = static_cast<int>(step % 4);
      // step % 101 / 100 walks values 0.00 to 1.00 in steps of 0.01.
      const float value = static_cast<float>(step % 101) / 100.0f;
      p.setParameter(index, value);
      (void)p.getParameter(index);
      char text[64];
      p.dispatch(effGetParamDisplay, index, 0, text);
      p.setText(index, step % 2 ? "12.5" : "-3");
      ++step;
      changes.fetch_add(1);
    }
  });

  std::vector<float> l;
  std::vector<float> r;
  bool clean = true;
  // At least 400 blocks and until the other thread has made 100 changes; the cap at block 100001
  // keeps a stalled thread from hanging the test.
  for (int block = 0; block < 400 || changes.load() < 100; ++block) {
    if (block % 20 == 0) {
      p.sendMidi({{block % 128, 0x90, static_cast<unsigned char>(48 + block % 24), 100},
                  {(block + 64) % 128, 0x80, static_cast<unsigned char>(48 + (block + 12) % 24), 0}});
    }
    p.render(128, l, r);
    clean = clean && !hasDenormalOrNonFinite(l) && !hasDenormalOrNonFinite(r);
    if (block > 100000) {
      break;
    }
  }
  // Set before join, or the automation loop would never end.
  stop = true;
  automation.join();
  EXPECT_TRUE(clean);
  EXPECT_GE(changes.load(), 100);
  // After text such as "12.5" and "-3" from the other thread, every parameter must still be within
  // 0 to 1.
  for (int i = 0; i < 4; ++i) {
    const float v = p.getParameter(i);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
  }
}
