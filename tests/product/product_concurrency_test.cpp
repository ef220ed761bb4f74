// The built surround library in a host without idle calls (so its own idle
// timer runs): resume, suspend and rate changes from the host's main thread
// race a looping audio thread, then the instance is closed while the timer
// may be mid-tick. The thread sanitizer run reports any overlap.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

using ProductRaceTest = ProductFixture;

TEST_F(ProductRaceTest, LifeCycleRacesTheAudioThreadAndCloseStopsTheTimer) {
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    std::string error;
    auto p = vsthost::PluginInstance::Load(path, error);
    ASSERT_TRUE(p) << error;
    p->Host().SetSupplyIdle(false);
    p->Open();
    p->SetSampleRate(44100.0);
    p->SetBlockSize(128);
    p->Resume();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    vsthost::PluginInstance& plugin = *p;
    std::thread audio([&] {
      std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(128));
      std::vector<float*> outputs;
      for (auto& b : buffers) outputs.push_back(b.data());
      VstEvents events{};
      while (!stop.load()) {
        plugin.SendEvents(&events);
        plugin.Process(nullptr, outputs.data(), 128);
        blocks.fetch_add(1);
      }
    });
    while (blocks.load() < 10) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
      p->Dispatch(effMainsChanged, 0, 0);
      p->Dispatch(effSetSampleRate, 0, 0, nullptr, i % 2 == 0 ? 48000.0f : 44100.0f);
      p->Dispatch(effMainsChanged, 0, 1);
    }
    stop.store(true);
    audio.join();
    p.reset();  // suspend, close and delete while the idle timer runs
  }
}

}  // namespace
}  // namespace product_test
