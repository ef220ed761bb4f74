// Parameters changed from several threads while audio runs: values are never
// read half written, and two threads' changes of one instrument never run
// their side effects at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "shell/ControllerRouting.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

using ParameterThreadTest = MapFixture;

// Three threads race each other. The audio thread runs 300 blocks, each sending controller 20 with
// values alternating between 0 and 127. The automation thread flips kCutoff between 0 and 1. The
// reader counts as torn any kCutoff value, cutoff display text or kReso value outside the set the
// checks allow.
TEST_F(ParameterThreadTest, AutomationFromAnotherThreadWhileAudioRunsIsNeverTorn) {
  auto synth = MakeMap();
  FakeAssignments table;
  // The single slot routes controller 20, the controller Block sends, to kReso.
  table.slots = {{0, 20, 0, kReso}};
  synth->Parts().Controllers().SetAssignments(&table);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread audio([&] {
    for (int i = 0; i < 300; ++i) Block(*synth, 64, {{0xB0, 20, static_cast<uint8_t>(i % 2 == 0 ? 0 : 127)}});
    // Setting stop once the audio blocks are done ends both the automation and the reader loops.
    stop.store(true);
  });
  std::thread automation([&] {
    for (int i = 0; !stop.load(); ++i) synth->setParameter(kCutoff, i % 2 == 0 ? 0.0f : 1.0f);
  });
  std::thread reader([&] {
    while (!stop.load()) {
      const float value = synth->getParameter(kCutoff);
      // Besides the two written values, 0.5 and its display text "50" are also allowed.
      if (value != 0.0f && value != 1.0f && value != 0.5f) torn.fetch_add(1);
      char text[kTextScratchSize];
      synth->getParameterDisplay(kCutoff, text);
      if (std::strcmp(text, "0") != 0 && std::strcmp(text, "100") != 0 && std::strcmp(text, "50") != 0) {
        torn.fetch_add(1);
      }
      const float reso = synth->getParameter(kReso);
      if (reso != 0.0f && reso != 1.0f) torn.fetch_add(1);
    }
  });
  audio.join();
  automation.join();
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  // The controller's last value (127) stands, mirrored.
  Block(*synth, 64);
  EXPECT_FLOAT_EQ(synth->getParameter(kReso), 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kResoCopy), 1.0f);
}

// countOverlaps makes the synth count side-effect runs that overlap. The go flag holds all three
// threads back, then releases them at once: two call setParameter on different parameters and one
// automates kReso.
TEST_F(ParameterThreadTest, TwoThreadsChangesOfOneInstrumentNeverOverlap) {
  auto synth = MakeMap();
  synth->countOverlaps.store(true);
  std::atomic<bool> go{false};
  auto changer = [&](int32_t index) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) synth->setParameter(index, static_cast<float>(i % 100) / 100.0f);
  };
  std::thread a(changer, kCutoff);
  std::thread b(changer, kMode);
  std::thread c([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) synth->setParameterAutomated(kReso, static_cast<float>(i % 7) / 7.0f);
  });
  go.store(true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(synth->overlaps.load(), 0);
}

}  // namespace
}  // namespace map_test
