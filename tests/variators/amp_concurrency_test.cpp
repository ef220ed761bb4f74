// The amplifier holds its busy flag while it processes: once Deactivate has
// returned on another thread, no block that starts afterwards writes output.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/Amp.h"

namespace {

using namespace vartest;

TEST(AmpConcurrencyTest, NoBlockWritesAfterDeactivateReturns) {
  Rig rig;
  InBuffer2_c in, out;
  MakeBus(in, "PanBuf0", 2);
  MakeBus(out, "FilBuf0", 2);
  Amp_c amp;
  rig.Add(amp, &in, &out);
  float gains[kStreamValues];
  for (float& g : gains) g = 1.0f;
  amp.SetStreams(gains, nullptr);
  amp.NoteOn(0, Note_c(60, 100), false, false);

  std::atomic<int32_t> blocks{0};
  std::atomic<bool> deactivated{false};
  std::atomic<bool> stop{false};
  std::atomic<int32_t> lateWrites{0};
  std::atomic<int32_t> blocksAfter{0};
  std::thread audio([&] {
    std::vector<float> x(kPiece, 0.5f);
    while (!stop.load()) {
      const bool after = deactivated.load();
      WriteBus(in, {x.data()}, kPiece);
      out.BeginBlock(kPiece);
      amp.Process(kPiece);
      if (after) {
        if (out.GetWriteState() != InBuffer2_c::kNotWritten) lateWrites.fetch_add(1);
        blocksAfter.fetch_add(1);
      }
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 20) std::this_thread::yield();
  // Busy may rise again at once for the instant a block takes to see the amp
  // inactive: what matters is that no block writes.
  amp.Deactivate();
  deactivated.store(true);
  while (blocksAfter.load() < 20) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_EQ(lateWrites.load(), 0);
}

}  // namespace
