// The activation handshake between a module's owner and the audio thread: a
// module's buffers are allocated before it becomes active and freed only once
// the renderer has left it, so a renderer running flat out never touches freed
// or missing memory (ThreadSanitizer and AddressSanitizer watch the buffer).
// And the coefficients a module derives from its parameters: another thread's
// change reaches the audio thread as a request, so every block runs on one
// whole set that nothing rewrites under it.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "framework/Part.h"
#include "tests/framework/block_race.h"

namespace {

// A module with a delay-line-like buffer, as delays and reverbs have.
class BufferedPart : public Part_c {
 public:
  static constexpr int32_t kFrames = 256;

  void Activate() override {
    buffer_ = AllocBuffer(kFrames);
    Part_c::Activate();
  }
  void Deactivate() override {
    Part_c::Deactivate();
    std::free(buffer_);
    buffer_ = nullptr;
  }
  ~BufferedPart() override { std::free(buffer_); }

  // One audio block; false when the part was switched out.
  bool Render() {
    if (!TryEnterProcessing()) return false;
    float* b = buffer_;
    for (int32_t i = 0; i < kFrames; ++i) b[i] += 1.0f;
    LeaveProcessing();
    return true;
  }

 private:
  float* buffer_ = nullptr;
};

// A module whose block reads sixteen coefficients that all follow one
// parameter: coefficient i is level x (i + 1). A set taken partly from one
// level and partly from another breaks that rule.
class CoefficientPart : public Part_c {
 public:
  static constexpr int32_t kLevel = 1;
  static constexpr int32_t kCoefficients = 16;

  CoefficientPart() {
    SetupParameters(nullptr, 1);
    StartNote(0, Note_c(60, 100), false);
  }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, 2)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[kLevel].DefineNumeric("Level", "", 0.0f, 0, 100, 0, 10, 0);
    paraSet_->CopyFirstSetToAll();
  }
  // A change as the shell's value core makes it.
  void Change(int32_t level) {
    SetInt(0, kLevel, level);
    Recalculate(1, 0, kLevel);
  }
  // One block: the set taken at its start, read frame by frame; false when
  // the set broke the rule or moved during the block.
  bool Block(int32_t* level) {
    ApplyRecalculateRequest();
    const std::array<float, kCoefficients> start = coefficients_;
    float sum = 0.0f;
    for (int32_t frame = 0; frame < 256; ++frame) sum += coefficients_[static_cast<size_t>(frame % kCoefficients)];
    bool whole = sum == 16.0f * (1.0f + 2.0f + 3.0f + 4.0f + 5.0f + 6.0f + 7.0f + 8.0f + 9.0f + 10.0f + 11.0f +
                                 12.0f + 13.0f + 14.0f + 15.0f + 16.0f) * start[0];
    for (int32_t i = 0; i < kCoefficients; ++i) {
      whole = whole && start[static_cast<size_t>(i)] == start[0] * static_cast<float>(i + 1) &&
              coefficients_[static_cast<size_t>(i)] == start[static_cast<size_t>(i)];
    }
    *level = static_cast<int32_t>(start[0]);
    return whole;
  }

 protected:
  void DeriveFromParameters() override {
    const float level = currentParameters_[kLevel].GetReal();
    for (int32_t i = 0; i < kCoefficients; ++i) coefficients_[static_cast<size_t>(i)] = level * static_cast<float>(i + 1);
  }

 private:
  std::array<float, kCoefficients> coefficients_{};
};

}  // namespace

TEST(PartConcurrency, EveryBlockRunsOnOneWholeSetWhileAnotherThreadChangesIt) {
  CoefficientPart part;
  part.Change(10);
  std::atomic<long> broken{0};
  std::atomic<int32_t> lastLevel{-1};
  race_test::BlockRace race([&] {
    int32_t level = -1;
    if (!part.Block(&level) || (level != 10 && level != 90)) broken.fetch_add(1);
    lastLevel.store(level);
  });
  for (int32_t change = 0; change < 20000; ++change) {
    part.Change(change % 2 == 0 ? 90 : 10);
    // Every hundredth change waits for a block, so the two really overlap.
    if (change % 100 == 0) race.WaitBlocks(1);
  }
  part.Change(90);
  // The blocks after the last change run on it.
  EXPECT_GT(race.Stop(), 200);
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(lastLevel.load(), 90);
}

TEST(PartConcurrency, DeactivateWaitsForTheRendererBeforeBuffersGo) {
  BufferedPart part;
  part.Deactivate();  // starts without a buffer
  std::atomic<bool> running{true};
  std::atomic<long> rendered{0};
  std::thread audio([&] {
    while (running.load()) {
      if (part.Render()) rendered.fetch_add(1);
    }
  });
  for (int cycle = 0; cycle < 100; ++cycle) {
    part.Activate();
    // Let the renderer into this active window so the two really overlap.
    const long before = rendered.load();
    while (rendered.load() == before) std::this_thread::yield();
    part.Deactivate();
  }
  running = false;
  audio.join();
  EXPECT_FALSE(part.IsBusy());
  EXPECT_GE(rendered.load(), 100);
}

TEST(PartConcurrency, DeactivateDoesNotReturnWhileABlockIsRunning) {
  BufferedPart part;
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  std::thread audio([&] {
    const bool in = part.TryEnterProcessing();
    EXPECT_TRUE(in);
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    left = true;
    if (in) part.LeaveProcessing();
  });
  while (!entered.load()) std::this_thread::yield();
  part.Deactivate();
  EXPECT_TRUE(left.load());
  audio.join();
  EXPECT_FALSE(part.TryEnterProcessing());
}

// A value written on one thread while the audio thread reads it: the reader
// sees the old value or the new one, never a passing one (the minimum, a
// gain of 0) on the way, whether the writer repeats the value it holds or
// moves it.
TEST(PartConcurrency, AReaderSeesOnlyTheOldOrTheNewValueOfAChangingParameter) {
  ParamDescriptor d;
  Parameter_c volume;
  volume.SetDescriptor(&d);
  volume.DefineDecibel("Volume", -60, 12, -30, true);
  constexpr float kLow = 0.6f;
  constexpr float kHigh = 0.9f;
  volume.SetNormalised(kLow);
  const int32_t low = volume.GetInt();
  volume.SetNormalised(kHigh);
  const int32_t high = volume.GetInt();
  ASSERT_NE(low, high);
  std::atomic<long> passing{0};
  race_test::BlockRace race([&] {
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t v = volume.GetInt();
      if ((v != low && v != high) || !(volume.GetGain() > 0.0f)) passing.fetch_add(1);
    }
  });
  for (int32_t change = 0; change < 20000; ++change) {
    // Runs of the same value, as a host's automation repeats it, then a move.
    volume.SetNormalised(change % 8 < 4 ? kLow : kHigh);
    if (change % 100 == 0) race.WaitBlocks(1);
  }
  EXPECT_GT(race.Stop(), 100);
  EXPECT_EQ(passing.load(), 0);
}
