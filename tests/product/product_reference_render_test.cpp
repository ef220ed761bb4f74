// The sound stays what it was: the stereo build renders the program it
// starts with and a heavy one (a time sampler, a loop sampler, a wavetable
// and an oscillator layer, both filter paths with resonance and saturation,
// six distinct effects) and the result must match renders stored in
// reference/ to within -90 dB of difference relative to the stored level.
// Each block size has its own reference: a block's start is where the voice
// takes its per-block values, so blocks of 16, 64 and 256 differ slightly.
//
// An FM program (the factory bank's "24 FM Growl Bass", stored as the bank
// saves it) is judged as a listener hears it instead: its edges move where a
// rounding flips, so two renders part sample by sample while they sound
// alike. Its third-octave bands early and late in the hold and its level
// window by window must stay within kHeardLimitDb of the stored render.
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
#include "shell/PresetFile.h"
#include "tests/product/product_support.h"
#include "tests/product/sound_bands_support.h"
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
constexpr double kHeardLimitDb = 1.0;
// The level windows, and the stretches whose bands are compared: early in
// the hold, late in it (after the cutoff moved) and in the release.
constexpr int kLevelWindow = 1024;
constexpr int kBandStretches[][2] = {{1024, 4096}, {6144, 4096}, {kReleaseFrame, 4096}};
// Windows and bands this far below the loudest count as one floor, so the
// noise of a quiet one does not decide.
constexpr double kLevelFloorDb = -60.0;
constexpr double kBandFloorDb = -40.0;

// Interleaved stereo, 32-bit float in the machine's byte order.
fs::path ReferenceFile(const std::string& name) {
  return fs::path(__FILE__).parent_path() / "reference" / (name + ".f32");
}

// The program chunk of a preset file; empty when the file is not one.
std::string PresetChunk(const fs::path& file) {
  std::vector<uint8_t> chunk;
  const auto any = [](void*, int32_t) { return true; };
  if (presetfile::Read(file.c_str(), any, nullptr, chunk) != presetfile::Result::kOk) return {};
  return std::string(chunk.begin(), chunk.end());
}

// The sum of both channels of an interleaved stereo render.
std::vector<float> Mono(const std::vector<float>& stereo) {
  std::vector<float> mono(stereo.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i] + stereo[2 * i + 1];
  return mono;
}

// What a listener compares of two renders: the level of each window and the
// bands of each stretch, in decibels below the loudest, floored.
std::vector<double> Heard(const std::vector<float>& stereo) {
  const std::vector<float> mono = Mono(stereo);
  std::vector<double> heard;
  std::vector<double> levels;
  for (size_t from = 0; from + kLevelWindow <= mono.size(); from += kLevelWindow) {
    double sum = 0.0;
    for (size_t i = from; i < from + kLevelWindow; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    levels.push_back(10.0 * std::log10(std::max(sum / kLevelWindow, 1e-20)));
  }
  const double loudest = *std::max_element(levels.begin(), levels.end());
  for (double level : levels) heard.push_back(std::max(level - loudest, kLevelFloorDb));
  for (const auto& stretch : kBandStretches) {
    std::vector<double> bands =
        ThirdOctaveBandsDb(mono, kRate, static_cast<size_t>(stretch[0]), static_cast<size_t>(stretch[1]));
    const double top = *std::max_element(bands.begin(), bands.end());
    for (double band : bands) heard.push_back(std::max(band - top, kBandFloorDb));
  }
  heard.push_back(loudest);
  return heard;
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
  // With hostIdle the host makes an idle call before the first block and
  // after every block, so the plug-in's idle-side work (an effect's lines)
  // lands at a block the audio decides; without, no idle call comes, and a
  // render slower than the plug-in's wait for one (a loaded machine) lets
  // its own timer take that work at a moment the clock decides.
  std::vector<float> Render(vsthost::PluginInstance& plugin, VstInt32 block, bool hostIdle = false) {
    plugin.Resume();
    if (hostIdle) plugin.Dispatch(effIdle);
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
      if (hostIdle) plugin.Dispatch(effIdle);
      for (VstInt32 f = 0; f < block; ++f) {
        for (std::size_t c = 0; c < 2 && c < buffers.size(); ++c)
          sound.push_back(buffers[c][static_cast<std::size_t>(f)]);
      }
    }
    return sound;
  }

  // Writes the reference when asked to and answers nothing; otherwise
  // answers the stored render (fatal failure when it is missing or short).
  std::vector<float> Reference(const std::string& name, const std::vector<float>& sound) {
    const fs::path file = ReferenceFile(name);
    if (std::getenv("DRAVO_WRITE_REFERENCE") != nullptr) {
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(sound.data()),
                static_cast<std::streamsize>(sound.size() * sizeof(float)));
      EXPECT_TRUE(out.good());
      return {};
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    std::vector<float> reference(sound.size());
    in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * sizeof(float)));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(reference.size() * sizeof(float))) << file;
    for (float x : sound) {
      if (!std::isfinite(x)) {
        ADD_FAILURE() << name << ": a sample that is not finite";
        return {};
      }
    }
    return in.gcount() == static_cast<std::streamsize>(reference.size() * sizeof(float)) ? reference
                                                                                         : std::vector<float>();
  }

  // The render matches the stored one to within kLimitDb.
  void Check(const std::string& name, const std::vector<float>& sound) {
    const std::vector<float> reference = Reference(name, sound);
    if (reference.empty()) return;
    double level = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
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

  // The render sounds like the stored one: each level window and band
  // within kHeardLimitDb.
  void CheckHeard(const std::string& name, const std::vector<float>& sound) {
    const std::vector<float> reference = Reference(name, sound);
    if (reference.empty()) return;
    const std::vector<double> expected = Heard(reference);
    const std::vector<double> heard = Heard(sound);
    ASSERT_GT(expected.back(), 20.0 * std::log10(0.01)) << name << ": a silent reference would match anything";
    double worst = 0.0;
    for (size_t i = 0; i < heard.size(); ++i) {
      worst = std::max(worst, std::fabs(heard[i] - expected[i]));
      EXPECT_NEAR(heard[i], expected[i], kHeardLimitDb) << name << ": feature " << i;
    }
    RecordProperty(name + "_heard_difference_db", std::to_string(worst));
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

TEST_F(ReferenceRenderTest, AnFmProgramSoundsAsBefore) {
  const std::string chunk = PresetChunk(ReferenceFile("fm_growl_bass").replace_extension(".fxp"));
  ASSERT_FALSE(chunk.empty());
  for (VstInt32 block : {256, 64}) {
    SCOPED_TRACE(block);
    // On the thread the earlier renders drew their random numbers on: an
    // instance's own sequence must not care.
    auto plugin = Load(block);
    ASSERT_TRUE(plugin);
    ASSERT_GT(plugin->SetChunk(true, chunk), 0);
    const std::vector<float> sound = Render(*plugin, block, true);
    CheckHeard("fm_growl_bass_" + std::to_string(block), sound);
  }
}

}  // namespace
}  // namespace product_reference_render_test
}  // namespace product_test
