// 32 voices sustaining at 48 kHz, through the built library's VST entry
// points: (a) the program an instance starts with, in blocks of 16, 64 and
// 256 (the argument), (b) the heaviest one a host can set up (all four
// layers, both filter paths, six distinct effects in every rack's six
// slots) in blocks of 256. The figures are ns_per_frame and
// ns_per_voice_frame; level is the last block's RMS, so a silent (and so
// cheap) render shows as such.
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/Renderer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kVoices = 32;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Sets every host parameter named `name` to value.
void SetNamed(vsthost::PluginInstance& plugin, const std::string& name, float value) {
  for (VstInt32 i = 0; i < plugin.NumParams(); ++i) {
    if (plugin.Text(effGetParamName, i) == name) plugin.SetParameter(i, value);
  }
}

// Effect slots 1..6 of every rack get six different types: the first six
// the type list shows.
void SixDistinctEffects(vsthost::PluginInstance& plugin) {
  std::vector<std::string> seen;
  float value = 0.0f;
  for (int slot = 1; slot <= 6; ++slot) {
    const std::string name = "Effect " + std::to_string(slot) + " Type";
    for (VstInt32 i = 0; i < plugin.NumParams(); ++i) {
      if (plugin.Text(effGetParamName, i) != name) continue;
      for (; value <= 1.0f; value += 1.0f / 11.0f) {
        plugin.SetParameter(i, value);
        const std::string shown = Lower(plugin.Text(effGetParamDisplay, i));
        if (std::find(seen.begin(), seen.end(), shown) == seen.end()) {
          seen.push_back(shown);
          break;
        }
      }
      break;
    }
    SetNamed(plugin, name, value);
    SetNamed(plugin, "Effect " + std::to_string(slot) + " Operation", 1.0f);
  }
}

void MakeHeaviest(vsthost::PluginInstance& plugin) {
  for (int layer = 1; layer <= 4; ++layer) SetNamed(plugin, "Osc " + std::to_string(layer) + " Operation", 1.0f);
  SetNamed(plugin, "Filter 0 On/Off", 1.0f);
  SetNamed(plugin, "Filter 1 On/Off", 1.0f);
  SixDistinctEffects(plugin);
}

// Instances keep their settings in a folder of the benchmark's own.
std::filesystem::path gSettings;

void RemoveSettings() {
  std::error_code ignored;
  std::filesystem::remove_all(gSettings, ignored);
}

void UseOwnSettings() {
  if (!gSettings.empty()) return;
  gSettings = std::filesystem::temp_directory_path() / ("bench-product-" + std::to_string(getpid()));
  std::filesystem::create_directories(gSettings);
  setenv("DRAVO_SETTINGS_FILE", (gSettings / "user").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (gSettings / "machine").c_str(), 1);
  std::atexit(RemoveSettings);
}

void Sustain(benchmark::State& state, const char* library, bool heaviest) {
  UseOwnSettings();
  const auto block = static_cast<VstInt32>(state.range(0));
  std::string error;
  auto plugin = vsthost::PluginInstance::Load(library, error);
  if (!plugin) {
    state.SkipWithError(error.c_str());
    return;
  }
  vsthost::RenderSettings settings;
  settings.sampleRate = kRate;
  settings.blockSize = block;
  vsthost::PrepareInstance(*plugin, settings);
  if (heaviest) MakeHeaviest(*plugin);
  plugin->Resume();

  std::vector<std::vector<float>> outputs(static_cast<std::size_t>(plugin->NumOutputs()), std::vector<float>(block));
  std::vector<std::vector<float>> inputs(2, std::vector<float>(block));
  std::vector<float*> out, in;
  for (auto& o : outputs) out.push_back(o.data());
  for (auto& i : inputs) in.push_back(i.data());
  vsthost::EventBlock events(kVoices);
  for (int v = 0; v < kVoices; ++v) {
    // Two octaves and more, spread so that no two voices share a key; all
    // start on the first frame, so every later piece is a whole block.
    const uint8_t on[3] = {0x90, static_cast<uint8_t>(36 + v * 2), 100};
    events.AddMidi(0, on, 3);
  }
  plugin->SendEvents(events.Events());
  // Past every attack: half a second.
  for (int b = 0; b < static_cast<int>(kRate / 2) / block; ++b) plugin->Process(in.data(), out.data(), block);

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    plugin->Process(in.data(), out.data(), block);
    benchmark::DoNotOptimize(outputs[0].data());
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["ns_per_frame"] = elapsed.count() / (static_cast<double>(state.iterations()) * block);
  state.counters["ns_per_voice_frame"] = state.counters["ns_per_frame"] / kVoices;
  double sum = 0;
  for (const auto& o : outputs) {
    for (float v : o) sum += static_cast<double>(v) * v;
  }
  state.counters["level"] = std::sqrt(sum / static_cast<double>(outputs.size() * block));
  plugin->Suspend();
}

BENCHMARK_CAPTURE(Sustain, default_surround, SURROUND_PATH, false)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sustain, heaviest_surround, SURROUND_PATH, true)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sustain, default_stereo, STEREO_PATH, false)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sustain, heaviest_stereo, STEREO_PATH, true)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
