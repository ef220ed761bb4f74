// The activation handshake between a module's owner and the audio thread: a
// module's buffers are allocated before it becomes active and freed only once
// the renderer has left it, so a renderer running flat out never touches freed
// or missing memory (ThreadSanitizer and AddressSanitizer watch the buffer).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "framework/Part.h"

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

}  // namespace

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
