// The built surround library in a host without idle calls (so its own idle
// timer runs): resume, suspend and rate changes from the host's main thread
// race a looping audio thread, then the instance is closed while the timer
// may be mid-tick. And both libraries playing notes while the host's main
// thread moves the parameters that the voices' and the effects' blocks read
// through derived values, and a layer's routing. A held note while another
// thread writes values: the same ones (the render stays bit for bit the
// single-threaded one) or new ones (no block dips below the quieter
// setting). Suspend and resume on the
// host's main thread while another thread rewrites the gates' step patterns
// (texts, freed and replaced on every change) through their parameters. The
// thread sanitizer run reports any overlap, the address sanitizer run any
// text read after it was freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/product/product_support.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

using ProductRaceTest = ProductFixture;

// A built library loaded, opened and resumed as a host starts it (one that
// supplies no idle calls when hostIdle is false); null, with the test
// failed, when it does not load.
std::unique_ptr<vsthost::PluginInstance> Started(const char* path, double rate, VstInt32 block, bool hostIdle = true) {
  std::string error;
  auto p = vsthost::PluginInstance::Load(path, error);
  EXPECT_TRUE(p) << error;
  if (!p) return p;
  if (!hostIdle) p->Host().SetSupplyIdle(false);
  p->Open();
  p->SetSampleRate(rate);
  p->SetBlockSize(block);
  p->Resume();
  return p;
}

TEST_F(ProductRaceTest, LifeCycleRacesTheAudioThreadAndCloseStopsTheTimer) {
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    auto p = Started(path, 44100.0, 128, false);
    ASSERT_TRUE(p);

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

VstInt32 FindParameter(vsthost::PluginInstance& plugin, const std::string& name) {
  for (VstInt32 i = 0; i < plugin.NumParams(); ++i)
    if (plugin.Text(effGetParamName, i) == name) return i;
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}

TEST_F(ProductRaceTest, HostMovesDerivedSettingsAndRoutingWhileNotesPlay) {
  // Oscillator shape, spread and routing; saturation and filters; the delay
  // slots' time, feedback, filter and rate.
  const char* const kMoved[] = {"Osc 1 Wave",      "Osc 1 Symm",       "Osc 1 Spread",   "Osc 1 Routing",
                                "Saturation 1",    "Filter Cutoff",    "Filter Resonance", "Filter Type",
                                "Filter Track",    "Delay 1 Time",     "Delay 1 Feedback", "Delay 1 Filter",
                                "Delay 1 Rate",    "Delay 2 Filter"};
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    auto p = Started(path, 44100.0, 256);
    ASSERT_TRUE(p);
    std::vector<VstInt32> moved;
    for (const char* name : kMoved) moved.push_back(FindParameter(*p, name));
    ASSERT_TRUE(std::none_of(moved.begin(), moved.end(), [](VstInt32 i) { return i < 0; }));

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> notFinite{0};
    std::atomic<float> lastPeak{0.0f};
    vsthost::PluginInstance& plugin = *p;
    std::thread audio([&] {
      std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(256));
      std::vector<float*> outputs;
      for (auto& b : buffers) outputs.push_back(b.data());
      vsthost::EventBlock keys(8);
      for (uint8_t key : {48, 55, 60, 64}) {
        const uint8_t on[3] = {0x90, key, 100};
        keys.AddMidi(0, on, sizeof on);
      }
      plugin.SendEvents(keys.Events());
      while (!stop.load()) {
        plugin.Process(nullptr, outputs.data(), 256);
        float peak = 0.0f;
        for (const auto& b : buffers) {
          for (float v : b) {
            if (!std::isfinite(v)) notFinite.fetch_add(1);
            peak = std::max(peak, std::fabs(v));
          }
        }
        lastPeak.store(peak);
        blocks.fetch_add(1);
      }
    });
    while (blocks.load() < 4) std::this_thread::yield();
    const float values[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f};
    for (int change = 0; change < 1500; ++change) {
      const VstInt32 index = moved[static_cast<size_t>(change) % moved.size()];
      p->SetParameter(index, values[static_cast<size_t>(change / 7) % 5]);
      if (change % 30 == 0) {
        const long before = blocks.load();
        while (blocks.load() == before) std::this_thread::yield();
      }
    }
    // Settings under which the held notes are plainly heard.
    p->SetParameter(moved[3], 0.0f);  // routing: mixed
    p->SetParameter(moved[5], 1.0f);  // cutoff open
    const long after = blocks.load() + 3;
    while (blocks.load() < after) std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_EQ(notFinite.load(), 0) << path;
    EXPECT_GT(lastPeak.load(), 0.01f) << path << ": the held notes sound after the changes";
    p.reset();
  }
}

// A held note rendered block by block on an audio thread of its own while
// `write` runs on this thread until the render ends; every output's
// samples, in block order.
class HeldNote {
 public:
  static constexpr VstInt32 kBlock = 256;
  static constexpr int kBlocks = 320;

  explicit HeldNote(const char* path) : plugin_(Started(path, 48000.0, kBlock)) {}
  vsthost::PluginInstance* Plugin() { return plugin_.get(); }

  template <class Write>
  std::vector<float> Render(Write&& write) {
    std::vector<float> out;
    if (!plugin_) return out;
    std::atomic<int> blocks{0};
    std::atomic<bool> writing{false};
    vsthost::PluginInstance& plugin = *plugin_;
    // A thread of its own each time, as the single-threaded render's: the
    // random numbers are per thread.
    std::thread audio([&] {
      std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(kBlock));
      std::vector<float*> outputs;
      for (auto& b : buffers) outputs.push_back(b.data());
      vsthost::EventBlock keys(2);
      const uint8_t on[3] = {0x90, 60, 100};
      keys.AddMidi(0, on, sizeof on);
      plugin.SendEvents(keys.Events());
      for (int b = 0; b < kBlocks; ++b) {
        // The writer runs before the second block and through all the rest.
        while (b == 1 && !writing.load()) std::this_thread::yield();
        plugin.Process(nullptr, outputs.data(), kBlock);
        for (const auto& o : buffers) out.insert(out.end(), o.begin(), o.end());
        blocks.fetch_add(1);
      }
    });
    writing.store(true);
    for (int n = 0; blocks.load() < kBlocks; ++n) write(plugin, n);
    audio.join();
    return out;
  }

  // Root mean square of each block over every output.
  std::vector<double> BlockLevels(const std::vector<float>& rendered) const {
    std::vector<double> levels;
    const size_t block = static_cast<size_t>(kBlock) * static_cast<size_t>(plugin_->NumOutputs());
    for (size_t at = 0; at + block <= rendered.size(); at += block) {
      double sum = 0.0;
      for (size_t i = at; i < at + block; ++i) sum += static_cast<double>(rendered[i]) * rendered[i];
      levels.push_back(std::sqrt(sum / static_cast<double>(block)));
    }
    return levels;
  }

 private:
  std::unique_ptr<vsthost::PluginInstance> plugin_;
};

TEST_F(ProductRaceTest, ValuesWrittenAgainLeaveAHeldNoteBitForBit) {
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    SCOPED_TRACE(path);
    HeldNote alone(path);
    ASSERT_NE(alone.Plugin(), nullptr);
    const std::vector<float> expected = alone.Render([](vsthost::PluginInstance&, int) {});
    HeldNote raced(path);
    ASSERT_NE(raced.Plugin(), nullptr);
    std::vector<std::pair<VstInt32, float>> held;
    for (const char* name : {"Main Volume", "Filter Cutoff", "Gen 1 Volume"}) {
      const VstInt32 index = FindParameter(*raced.Plugin(), name);
      ASSERT_GE(index, 0);
      held.emplace_back(index, raced.Plugin()->GetParameter(index));
    }
    const std::vector<float> rendered = raced.Render([&held](vsthost::PluginInstance& plugin, int n) {
      const auto& [index, value] = held[static_cast<size_t>(n) % held.size()];
      plugin.SetParameter(index, value);
    });
    ASSERT_EQ(rendered.size(), expected.size());
    const double level = raced.BlockLevels(expected).back();
    EXPECT_GT(level, 0.01) << "the note is heard";
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += rendered[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "samples of " << expected.size();
  }
}

TEST_F(ProductRaceTest, AVolumeMovedWhileANoteIsHeldNeverDipsBelowTheQuieterSetting) {
  constexpr float kLoud = 0.8f;
  constexpr float kQuiet = 0.7f;
  // The note's attack is over by then.
  constexpr size_t kSettled = 40;
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    SCOPED_TRACE(path);
    double quietest = 1e9;
    for (float volume : {kLoud, kQuiet}) {
      HeldNote alone(path);
      ASSERT_NE(alone.Plugin(), nullptr);
      alone.Plugin()->SetParameter(FindParameter(*alone.Plugin(), "Main Volume"), volume);
      const std::vector<double> levels = alone.BlockLevels(alone.Render([](vsthost::PluginInstance&, int) {}));
      quietest = std::min(quietest, *std::min_element(levels.begin() + kSettled, levels.end()));
    }
    ASSERT_GT(quietest, 0.005) << "the note is heard at both settings";
    HeldNote raced(path);
    ASSERT_NE(raced.Plugin(), nullptr);
    const VstInt32 volume = FindParameter(*raced.Plugin(), "Main Volume");
    raced.Plugin()->SetParameter(volume, kLoud);
    // Runs of the same value with a move now and then, as automation plays.
    const std::vector<double> levels = raced.BlockLevels(raced.Render([volume](vsthost::PluginInstance& plugin, int n) {
      plugin.SetParameter(volume, (n / 16) % 2 == 0 ? kLoud : kQuiet);
    }));
    for (size_t b = kSettled; b < levels.size(); ++b) {
      EXPECT_GE(levels[b], quietest * 0.95) << "block " << b;
    }
  }
}

// A resume applies the program's settings, which read the gates' step
// patterns; a gate's pattern parameter set while its link is on rewrites the
// other pattern (the same steps, or inverted), so the texts are freed and
// replaced all the while.
TEST_F(ProductRaceTest, ResumeRacesTheGatesTextChanges) {
  constexpr int kCycles = 60;
  const float kLinks[] = {0.5f, 1.0f};  // "link", "xlink"
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    auto p = Started(path, 48000.0, 256, false);
    ASSERT_TRUE(p);
    std::vector<VstInt32> gates;
    std::vector<VstInt32> links;
    for (VstInt32 i = 0; i < p->NumParams(); ++i) {
      const std::string name = p->Text(effGetParamName, i);
      if (name.rfind("Gator ", 0) != 0) continue;
      (name.find(" Link") != std::string::npos ? links : gates).push_back(i);
    }
    ASSERT_EQ(links.size(), 3u);
    ASSERT_EQ(gates.size(), 12u);

    std::atomic<int> cycles{0};
    vsthost::PluginInstance& plugin = *p;
    std::thread main([&] {
      for (int c = 0; c < kCycles; ++c) {
        plugin.Dispatch(effMainsChanged, 0, 0);
        plugin.Dispatch(effMainsChanged, 0, 1);
        plugin.Dispatch(effIdle);
        cycles.fetch_add(1);
      }
    });
    for (int change = 0; cycles.load() < kCycles; ++change) {
      for (VstInt32 link : links) plugin.SetParameter(link, kLinks[change % 2]);
      for (VstInt32 gate : gates) plugin.SetParameter(gate, static_cast<float>(change % 5) * 0.25f);
    }
    main.join();
    // The patterns came through whole: sixteen steps each.
    for (VstInt32 gate : gates) {
      const std::string shown = p->Text(effGetParamDisplay, gate);
      const std::string name = p->Text(effGetParamName, gate);
      if (name.find("Left") == std::string::npos && name.find("Right") == std::string::npos) continue;
      EXPECT_EQ(shown.find_first_not_of("01"), std::string::npos) << name << ": " << shown;
      EXPECT_EQ(shown.size(), 16u) << name;
    }
    p.reset();
  }
}

}  // namespace
}  // namespace product_test
