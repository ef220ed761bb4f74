// The amplifier holds its busy flag while it processes: once Deactivate has
// returned on another thread, no block that starts afterwards writes output.
// The panner's notes start on the audio thread while another thread changes
// its settings: the change reads which set plays without a lock, and the
// notes started after it play the new setting.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/Amp.h"
#include "variators/Pan51.h"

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

TEST(PanConcurrencyTest, ChangesOnAnotherThreadMeetNoteStartsWithoutARace) {
  Rig rig;
  InBuffer2_c in, out;
  MakeBus(in, "PanBuf0", 2);
  MakeBus(out, "EffBufX", 6);
  Pan51_c pan;
  rig.Add(pan, &in, &out);
  // A note on the set, then one piece of it.
  const auto play = [&](int32_t set) {
    const std::vector<float> x(kPiece, 0.5f);
    pan.NoteOn(set, Note_c(60, 100), false, false);
    WriteBus(in, {x.data()}, kPiece);
    out.BeginBlock(kPiece);
    pan.Process(kPiece);
  };
  std::atomic<int32_t> notes{0};
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    // Both sets in turn, so each start moves the set the change reads.
    for (int32_t n = 0; !stop.load(); ++n) {
      play(n % 2);
      notes.fetch_add(1);
    }
  });
  for (int32_t change = 0; change < 4000; ++change) {
    pan.SetInt(change % 2, Pan51_c::kLeftRight, change % 2 == 0 ? -100 : 100);
    if (change % 100 == 0) {
      const int32_t target = notes.load() + 2;
      while (notes.load() < target) std::this_thread::yield();
    }
  }
  stop.store(true);
  audio.join();
  // Set 0 ends hard left: a note on it puts nothing on the right.
  play(0);
  EXPECT_GT(pan.GetGains().l, 0.1f);
  EXPECT_EQ(pan.GetGains().r, 0.0f);
}

}  // namespace
