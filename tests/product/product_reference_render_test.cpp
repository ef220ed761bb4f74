// The sound stays what it was: the stereo build renders the program it
// starts with and a heavy one (a time sampler, a loop sampler, a wavetable
// and an oscillator layer, both filter paths with resonance and saturation,
// six distinct effects) and the result must match renders stored in
// reference/ to within -90 dB of difference relative to the stored level.
// Each block size has its own reference: a block's start is where the voice
// takes its per-block values, so blocks of 16, 64 and 256 differ slightly.
//
// The stored renders were made before the voice and filter were rearranged
// for speed; rewrite them (DRAVO_WRITE_REFERENCE=1) only for a change that is
// meant to be heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "tests/product/product_support.h"
#include "tests/waves/waveram_test_support.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace product_reference_render_test {
namespace {

namespace fs = std::filesystem;
namespace glo = dravo_glo;

constexpr double kRate = 48000.0;
// Held 0.21 s, then released; 0.34 s in all. Events fall on block
// boundaries at every block size.
constexpr int kFrames = 16384;
constexpr int kReleaseFrame = 10240;
constexpr int kCutoffFrame = 5120;
constexpr double kLimitDb = -90.0;

// Interleaved stereo, 32-bit float in the machine's byte order.
fs::path ReferenceFile(const std::string& name) {
  return fs::path(__FILE__).parent_path() / "reference" / (name + ".f32");
}

// Every host parameter whose name is `name`.
void SetNamed(vsthost::PluginInstance& plugin, const std::string& name, float value) {
  for (VstInt32 i = 0; i < plugin.NumParams(); ++i) {
    if (plugin.Text(effGetParamName, i) == name) plugin.SetParameter(i, value);
  }
}

// Sets effect slots 1..6 (in every rack that has them) to six different
// types, the first six the type list shows; false when it shows fewer.
bool SixDistinctEffects(vsthost::PluginInstance& plugin) {
  std::vector<std::string> seen;
  float value = 0.0f;
  for (int slot = 1; slot <= 6; ++slot) {
    const std::string name = "Effect " + std::to_string(slot) + " Type";
    VstInt32 first = -1;
    for (VstInt32 i = 0; i < plugin.NumParams() && first < 0; ++i) {
      if (plugin.Text(effGetParamName, i) == name) first = i;
    }
    if (first < 0) return false;
    for (; value <= 1.0f; value += 1.0f / 11.0f) {
      plugin.SetParameter(first, value);
      const std::string shown = plugin.Text(effGetParamDisplay, first);
      if (std::find(seen.begin(), seen.end(), shown) == seen.end()) {
        seen.push_back(shown);
        break;
      }
    }
    if (value > 1.0f) return false;
    SetNamed(plugin, name, value);
    SetNamed(plugin, "Effect " + std::to_string(slot) + " Operation", 1.0f);
  }
  return true;
}

std::vector<float> Tone(int frames, double period) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = 6.283185307179586 * i / period;
    v[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(t) + 0.2 * std::sin(3.0 * t));
  }
  return v;
}

class ReferenceRenderTest : public ProductFixture {
 protected:
  // The heavy program's layers and samples, made in process and handed to
  // the library as a program chunk, the way a host restores a preset.
  std::string HeavyProgramChunk() {
    auto maker = OpenDravo(44100.0f, 256);
    const std::string wav = root_ + "/tone.wav";
    EXPECT_TRUE(wavetest::WriteWav16(wav, {Tone(24000, 97.0)}, 44100));
    maker->GetGlobals().SetInt(0, glo::kLayerType[0], glo::kTimeSampler);
    maker->GetGlobals().SetInt(0, glo::kLayerType[1], glo::kLoopSampler);
    maker->GetGlobals().SetInt(0, glo::kLayerType[2], glo::kWavetable);
    maker->GetGlobals().SetInt(0, glo::kLayerType[3], glo::kOscillator);
    maker->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, wav.c_str());
    maker->GetWavetableStore(2).SetText(0, WaveTable_c::kFilename, wav.c_str());
    void* data = nullptr;
    const VstInt32 bytes = maker->getChunk(&data, true);
    EXPECT_GT(bytes, 0);
    return bytes > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes)) : std::string();
  }

  std::unique_ptr<vsthost::PluginInstance> Load(VstInt32 block) {
    std::string error;
    auto plugin = vsthost::PluginInstance::Load(STEREO_PATH, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return plugin;
    plugin->Open();
    plugin->SetSampleRate(kRate);
    plugin->SetBlockSize(block);
    return plugin;
  }

  void MakeHeavy(vsthost::PluginInstance& plugin) {
    const std::string chunk = HeavyProgramChunk();
    ASSERT_GT(plugin.SetChunk(true, chunk), 0);
    for (int layer = 1; layer <= 4; ++layer) SetNamed(plugin, "Osc " + std::to_string(layer) + " Operation", 1.0f);
    SetNamed(plugin, "Filter 0 On/Off", 1.0f);
    SetNamed(plugin, "Filter 1 On/Off", 1.0f);
    SetNamed(plugin, "Filter Resonance", 0.6f);
    SetNamed(plugin, "Filter Cutoff", 0.5f);
    SetNamed(plugin, "Filter 1 Resonance", 0.5f);
    SetNamed(plugin, "Filter 2 Resonance", 0.7f);
    SetNamed(plugin, "Saturation 1", 0.4f);
    SetNamed(plugin, "Saturation 2", 0.8f);
    ASSERT_TRUE(SixDistinctEffects(plugin));
  }

  // A chord struck at frame 0 and released at kReleaseFrame; the first
  // filter's cutoff moves at the middle of the hold. Interleaved stereo.
  std::vector<float> Render(vsthost::PluginInstance& plugin, VstInt32 block) {
    plugin.Resume();
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(plugin.NumOutputs()),
                                            std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    std::vector<float> sound;
    vsthost::EventBlock events(8);
    const int keys[] = {43, 55, 62, 67, 71};
    for (int start = 0; start < kFrames; start += block) {
      events.Clear();
      for (int key : keys) {
        if (start == 0) {
          const uint8_t on[3] = {0x90, static_cast<uint8_t>(key), 100};
          events.AddMidi(0, on, 3);
        }
        if (start <= kReleaseFrame && kReleaseFrame < start + block) {
          const uint8_t off[3] = {0x80, static_cast<uint8_t>(key), 0};
          events.AddMidi(kReleaseFrame - start, off, 3);
        }
      }
      if (events.Count() > 0) plugin.SendEvents(events.Events());
      if (start == kCutoffFrame) SetNamed(plugin, "Filter 1 Cutoff", 0.55f);
      for (auto& b : buffers) std::fill(b.begin(), b.end(), std::nanf(""));
      plugin.Process(nullptr, outputs.data(), block);
      for (VstInt32 f = 0; f < block; ++f) {
        for (std::size_t c = 0; c < 2 && c < buffers.size(); ++c)
          sound.push_back(buffers[c][static_cast<std::size_t>(f)]);
      }
    }
    return sound;
  }

  // Writes the reference when asked to; otherwise compares with it.
  void Check(const std::string& name, const std::vector<float>& sound) {
    const fs::path file = ReferenceFile(name);
    if (std::getenv("DRAVO_WRITE_REFERENCE") != nullptr) {
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(sound.data()),
                static_cast<std::streamsize>(sound.size() * sizeof(float)));
      ASSERT_TRUE(out.good());
      return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    std::vector<float> reference(sound.size());
    in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * sizeof(float)));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(reference.size() * sizeof(float))) << file;
    double level = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
      ASSERT_TRUE(std::isfinite(sound[i])) << "sample " << i;
      level += static_cast<double>(reference[i]) * reference[i];
      const double d = static_cast<double>(sound[i]) - reference[i];
      difference += d * d;
    }
    // A silent reference would make any match trivial.
    ASSERT_GT(std::sqrt(level / static_cast<double>(sound.size())), 0.01) << name;
    const double db = 10.0 * std::log10(std::max(difference, 1e-30) / level);
    RecordProperty(name + "_difference_db", std::to_string(db));
    EXPECT_LT(db, kLimitDb) << name;
  }
};

TEST_F(ReferenceRenderTest, TheStartingProgramSoundsAsBefore) {
  for (VstInt32 block : {256, 64, 16}) {
    SCOPED_TRACE(block);
    auto plugin = Load(block);
    ASSERT_TRUE(plugin);
    const std::vector<float> sound = Render(*plugin, block);
    Check("default_" + std::to_string(block), sound);
  }
}

TEST_F(ReferenceRenderTest, AHeavyProgramSoundsAsBefore) {
  for (VstInt32 block : {256, 64, 16}) {
    SCOPED_TRACE(block);
    auto plugin = Load(block);
    ASSERT_TRUE(plugin);
    MakeHeavy(*plugin);
    const std::vector<float> sound = Render(*plugin, block);
    Check("heavy_" + std::to_string(block), sound);
  }
}

}  // namespace
}  // namespace product_reference_render_test
}  // namespace product_test
