// render_moves <plugin.so> <outdir> [--block N]
//
// Renders every factory program through the paths a plain render leaves
// alone, one 32-bit float WAV per program and case, at 48 kHz:
//   auto    notes while parameters move, written before every block (and
//           the same value again every few blocks);
//   thread  the same writes made by a second thread while the audio thread
//           waits for them, block by block; it must give the bits of auto;
//   slots   effSetProgram to the next program and back during held notes,
//           made to take with idle calls, and one MIDI program change;
//   fxoff   the program's first effect that is on, switched off during a
//           note and on again in its tail (no file when none is on).
// Two builds' libraries rendered with it compare file by file: a cache
// that a write, a switch or a program change fails to refresh shows there.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "bench/product/BenchPrograms.h"
#include "platform/os/SettingsStore.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/Renderer.h"
#include "tools/vsthost/WavFile.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;
constexpr double kSeconds = 3.5;
// About how often a host idles, in audio time.
constexpr double kIdleSeconds = 0.05;

using bench::FactoryPrograms;
using bench::Program;

// Settings and user data in a folder of our own; the data folder is the
// build's, so that the program list that effSetProgram picks from is the
// factory bank's.
void UseOwnSettings() {
  const fs::path folder = bench::UseOwnSettings("render-moves-");
  fs::create_directories(folder / "data");
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  std::ofstream(folder / "user") << platform::FormatSettings({{"DravoData", FACTORY_BANK_DIR}});
}

struct Note {
  int64_t frame;
  uint8_t bytes[3];
};

int64_t At(double seconds) { return static_cast<int64_t>(seconds * kRate); }

// A held chord of 8 keys and a 10-note phrase moving over it, with releases
// and restrikes of a key still sounding; everything released by 2.5 s.
std::vector<Note> Score() {
  std::vector<Note> notes;
  const auto on = [&](double t, int key, int velocity) {
    notes.push_back({At(t), {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}});
  };
  const auto off = [&](double t, int key) { notes.push_back({At(t), {0x80, static_cast<uint8_t>(key), 64}}); };
  for (int key : {48, 52, 55, 59, 62, 65, 69, 72}) {
    on(0.0, key, 90);
    off(2.5, key);
  }
  const int phrase[] = {76, 79, 83, 79, 79, 84, 81, 77, 77, 74};
  for (int i = 0; i < 10; ++i) {
    const double t = 0.1 + 0.22 * i;
    on(t, phrase[i], 60 + 6 * (i % 5));
    // The repeated keys strike again before their release.
    if (i + 1 >= 10 || phrase[i + 1] != phrase[i]) off(t + 0.18, phrase[i]);
  }
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.frame < b.frame; });
  return notes;
}

// The first host parameter of the name; -1 when none has it.
VstInt32 Parameter(vsthost::PluginInstance& plugin, const std::string& name) {
  for (VstInt32 i = 0; i < plugin.NumParams(); ++i)
    if (plugin.Text(effGetParamName, i) == name) return i;
  return -1;
}

// The first effect of the program that is on ("Fx N OnOff"); -1 when none is.
int FirstEffectOn(vsthost::PluginInstance& plugin) {
  for (int n = 1; n <= 6; ++n) {
    const VstInt32 index = Parameter(plugin, "Fx " + std::to_string(n) + " OnOff");
    if (index >= 0 && plugin.GetParameter(index) >= 0.5f) return n;
  }
  return -1;
}

// Slow sweeps about the program's own values of a voice filter's cutoff and
// resonance, an LFO's rate, the wet level of the first effect that is on and
// the 5.1 pan of the voices' first filter path (the factory programs that
// place their voices in 5.1 place that path).
class Automation {
 public:
  explicit Automation(vsthost::PluginInstance& plugin) {
    const int effect = FirstEffectOn(plugin);
    const std::string names[] = {"Filter Cutoff", "Filter Resonance", "LFO 1 Frequency",
                                 "Fx " + std::to_string(effect < 0 ? 1 : effect) + " Wet", "51 LR Fil 1"};
    for (const std::string& name : names) {
      const VstInt32 index = Parameter(plugin, name);
      if (index >= 0) moves_.push_back({index, plugin.GetParameter(index)});
    }
  }
  // Every fifth block writes the values of the block before again.
  void Write(vsthost::PluginInstance& plugin, int64_t block, VstInt32 frames) const {
    const int64_t at = block % 5 == 4 ? block - 1 : block;
    const double t = static_cast<double>(at * frames) / kRate;
    for (std::size_t i = 0; i < moves_.size(); ++i) {
      const double period = 1.3 + 0.7 * static_cast<double>(i);
      const double v = moves_[i].base + 0.35 * std::sin(2.0 * std::numbers::pi * t / period);
      plugin.SetParameter(moves_[i].index, static_cast<float>(std::clamp(v, 0.0, 1.0)));
    }
  }

 private:
  struct Move {
    VstInt32 index;
    float base;
  };
  std::vector<Move> moves_;
};

class Render {
 public:
  Render(const char* library, const Program& program, VstInt32 block, std::string& error) : block_(block) {
    plugin_ = vsthost::PluginInstance::Load(library, error);
    if (!plugin_) return;
    vsthost::RenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = block;
    vsthost::PrepareInstance(*plugin_, settings);
    if (plugin_->SetChunk(true, program.chunk) <= 0) {
      error = "the program " + program.name + " does not load";
      plugin_.reset();
      return;
    }
    plugin_->Resume();
    outputs_.assign(static_cast<std::size_t>(plugin_->NumOutputs()), std::vector<float>(block));
    inputs_.assign(2, std::vector<float>(block));
    for (auto& o : outputs_) out_.push_back(o.data());
    for (auto& i : inputs_) in_.push_back(i.data());
  }
  ~Render() {
    if (plugin_) plugin_->Suspend();
  }
  bool Ok() const { return plugin_ != nullptr; }
  vsthost::PluginInstance& Plugin() { return *plugin_; }

  // `before` runs ahead of each block and may add to its events.
  using Hook = std::function<void(int64_t block, vsthost::EventBlock& events)>;
  std::vector<std::vector<float>> Run(const std::vector<Note>& notes, const Hook& before) {
    std::vector<std::vector<float>> all(outputs_.size());
    const int64_t total = At(kSeconds);
    vsthost::EventBlock events(64);
    std::size_t next = 0;
    int64_t nextIdle = At(kIdleSeconds);
    for (int64_t pos = 0, b = 0; pos < total; pos += block_, ++b) {
      const auto frames = static_cast<VstInt32>(std::min<int64_t>(block_, total - pos));
      events.Clear();
      if (before) before(b, events);
      while (next < notes.size() && notes[next].frame < pos + frames) {
        events.AddMidi(static_cast<VstInt32>(notes[next].frame - pos), notes[next].bytes, 3);
        ++next;
      }
      if (events.Count() > 0) plugin_->SendEvents(events.Events());
      for (auto& o : outputs_) std::fill(o.begin(), o.end(), 0.0f);
      plugin_->Process(in_.data(), out_.data(), frames);
      for (std::size_t c = 0; c < outputs_.size(); ++c)
        all[c].insert(all[c].end(), outputs_[c].begin(), outputs_[c].begin() + frames);
      if (pos + frames >= nextIdle) {
        plugin_->Dispatch(effIdle);
        nextIdle = pos + frames + At(kIdleSeconds);
      }
    }
    return all;
  }

  // effSetProgram with idle calls until the plug-in reports the program (it
  // turns a change away for a while after a chunk loaded); no block runs
  // meanwhile, so the switch lands at the same block every time.
  bool Switch(VstInt32 program) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      plugin_->Dispatch(effBeginSetProgram);
      plugin_->Dispatch(effSetProgram, 0, program);
      plugin_->Dispatch(effEndSetProgram);
      plugin_->Dispatch(effIdle);
      plugin_->Dispatch(effEditIdle);
      if (plugin_->Dispatch(effGetProgram) == program) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

 private:
  std::unique_ptr<vsthost::PluginInstance> plugin_;
  VstInt32 block_;
  std::vector<std::vector<float>> outputs_;
  std::vector<std::vector<float>> inputs_;
  std::vector<float*> out_;
  std::vector<float*> in_;
};

bool Save(const std::string& path, const std::vector<std::vector<float>>& channels) {
  vsthost::WavWriter wav;
  std::string error;
  std::vector<const float*> pointers;
  for (const auto& c : channels) pointers.push_back(c.data());
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  if (!wav.Open(path, channels.size(), static_cast<uint32_t>(kRate), frames, error) ||
      !wav.Write(pointers.data(), frames, error) || !wav.Close(error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_moves <plugin.so> <outdir> [--block N]\n");
    return 2;
  }
  // The factory bank's folder becomes the current one.
  const std::string path = fs::absolute(argv[1]).string();
  const char* library = path.c_str();
  const fs::path outdir = fs::absolute(argv[2]);
  VstInt32 block = 64;
  if (argc >= 5 && std::string(argv[3]) == "--block") block = std::clamp(std::atoi(argv[4]), 1, 4096);
  fs::create_directories(outdir);
  UseOwnSettings();
  const std::vector<Program> programs = FactoryPrograms();
  if (programs.empty()) {
    std::fprintf(stderr, "no factory programs in %s\n", FACTORY_BANK_DIR);
    return 1;
  }
  const std::string lib = fs::path(library).stem().string();
  const std::vector<Note> notes = Score();
  int failures = 0;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::string stem = (outdir / (lib + "-" + std::to_string(p) + "-" + std::to_string(block) + "-")).string();
    std::string error;
    std::vector<std::vector<float>> plain;
    {
      Render render(library, programs[p], block, error);
      if (!render.Ok()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      const Automation automation(render.Plugin());
      plain = render.Run(notes, [&](int64_t b, vsthost::EventBlock&) { automation.Write(render.Plugin(), b, block); });
      if (!Save(stem + "auto.wav", plain)) ++failures;
    }
    {
      Render render(library, programs[p], block, error);
      if (!render.Ok()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      // The writes of each block come from a second thread, handed over
      // block by block: the writer writes and signals, then the audio
      // thread goes on.
      const auto threaded = [&] {
        Automation automation(render.Plugin());
        std::binary_semaphore go(0);
        std::binary_semaphore done(0);
        int64_t current = 0;
        bool stop = false;
        std::thread writer([&] {
          for (;;) {
            go.acquire();
            if (stop) return;
            automation.Write(render.Plugin(), current, block);
            done.release();
          }
        });
        auto out = render.Run(notes, [&](int64_t b, vsthost::EventBlock&) {
          current = b;
          go.release();
          done.acquire();
        });
        stop = true;
        go.release();
        writer.join();
        return out;
      }();
      if (!Save(stem + "thread.wav", threaded)) ++failures;
      if (threaded != plain) {
        std::printf("MISMATCH %s program %zu (%s): writes from a second thread differ from the audio thread's\n",
                    lib.c_str(), p, programs[p].name.c_str());
        ++failures;
      }
    }
    {
      Render render(library, programs[p], block, error);
      if (!render.Ok()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      const auto other = static_cast<VstInt32>((p + 1) % programs.size());
      const auto self = static_cast<VstInt32>(p);
      const int64_t every = At(0.5) / block;
      bool switched = true;
      const auto out = render.Run(notes, [&](int64_t b, vsthost::EventBlock& events) {
        if (b > 0 && b % every == 0 && b / every <= 4) switched &= render.Switch(b / every % 2 == 1 ? other : self);
        if (b == 5 * every) {
          const uint8_t change[2] = {0xC0, static_cast<uint8_t>(other)};
          events.AddMidi(0, change, 2);
        }
        if (b == 5 * every + 1) {
          render.Plugin().Dispatch(effIdle);
          render.Plugin().Dispatch(effEditIdle);
        }
      });
      if (!switched) {
        std::printf("NOSWITCH %s program %zu (%s): a program switch did not take\n", lib.c_str(), p,
                    programs[p].name.c_str());
        ++failures;
      }
      if (!Save(stem + "slots.wav", out)) ++failures;
    }
    {
      Render render(library, programs[p], block, error);
      if (!render.Ok()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      const int n = FirstEffectOn(render.Plugin());
      if (n < 0) continue;
      const VstInt32 effect = Parameter(render.Plugin(), "Fx " + std::to_string(n) + " OnOff");
      std::vector<Note> held;
      for (int key : {48, 55, 64, 67}) {
        held.push_back({0, {0x90, static_cast<uint8_t>(key), 100}});
        held.push_back({At(1.0), {0x80, static_cast<uint8_t>(key), 64}});
      }
      std::stable_sort(held.begin(), held.end(), [](const Note& a, const Note& b) { return a.frame < b.frame; });
      const int64_t offAt = At(0.5) / block;
      const int64_t onAt = At(1.3) / block;
      const auto out = render.Run(held, [&](int64_t b, vsthost::EventBlock&) {
        if (b == offAt) render.Plugin().SetParameter(effect, 0.0f);
        if (b == onAt) render.Plugin().SetParameter(effect, 1.0f);
      });
      if (!Save(stem + "fxoff.wav", out)) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
