// The host callback is called from several plug-in threads at once:
// automation from an editor thread while the audio thread asks for the time.
#include "tools/vsthost/HostState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vsthost;

TEST(HostCallbackThreads, AutomationFromManyThreadsIsNeverLost) {
  HostState host;
  AEffect effect{};
  effect.user = &host;
  host.SetSampleRate(44100.0);
  constexpr int kThreads = 4;
  constexpr int kCalls = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&effect, t] {
      for (int i = 0; i < kCalls; ++i) {
        HostCallback(&effect, audioMasterBeginEdit, t, 0, nullptr, 0);
        HostCallback(&effect, audioMasterAutomate, t, 0, nullptr, static_cast<float>(i) / kCalls);
        HostCallback(&effect, audioMasterEndEdit, t, 0, nullptr, 0);
      }
    });
  }
  // The audio thread moves the transport and reads its own time info.
  std::thread audio([&effect, &host] {
    for (int i = 0; i < kCalls; ++i) {
      host.AdvanceTransport(64);
      const auto* info =
          reinterpret_cast<const VstTimeInfo*>(HostCallback(&effect, audioMasterGetTime, 0, 0, nullptr, 0));
      ASSERT_NE(info, nullptr);
      ASSERT_DOUBLE_EQ(info->samplePos, 64.0 * (i + 1));
    }
  });
  for (auto& t : threads) t.join();
  audio.join();
  EXPECT_EQ(host.AutomationCount(), static_cast<std::size_t>(kThreads * kCalls));
  EXPECT_EQ(host.BeginEditCount(), static_cast<std::size_t>(kThreads * kCalls));
  EXPECT_EQ(host.EndEditCount(), static_cast<std::size_t>(kThreads * kCalls));
  const auto records = host.Automation();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kCalls));
  // Each thread's values arrive in its own order.
  std::vector<float> last(kThreads, -1.0f);
  for (const auto& r : records) {
    ASSERT_GE(r.index, 0);
    ASSERT_LT(r.index, kThreads);
    EXPECT_GT(r.value, last[static_cast<std::size_t>(r.index)]);
    last[static_cast<std::size_t>(r.index)] = r.value;
  }
}
