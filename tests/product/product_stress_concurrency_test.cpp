// Both built libraries under the load a busy but ordinary host puts on them,
// all at once: an audio thread that plays notes and automates random
// parameters (setParameter, then processEvents and processReplacing, block
// after block); a GUI thread that loads the plug-in's own banks and programs,
// selects programs, saves the state now and then, opens the editor into a
// window of a private X server, idles and closes it, and reads parameter and
// program texts; and a worker thread that loads, selects and reads the same
// way. The
// plug-in's own idle timer drains its queue meanwhile (the host supplies no
// idle), and the editor's timer takes over whenever the GUI thread leaves it
// without idle calls for a while.
//
// Each thread follows a fixed script from a seed of its own and the control
// threads take a fixed number of steps; only the interleaving varies from
// run to run. The address sanitizer run shows any use of freed memory, the
// thread sanitizer run any unguarded access; the test itself checks that
// the audio stays finite and the instance still plays after the storm.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gui/XvfbHost.h"
#include "tests/product/product_support.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

constexpr double kRate = 48000.0;
constexpr VstInt32 kBlock = 256;
constexpr int kPrograms = 4;
// Steps of each control thread; the audio thread plays until both are done.
constexpr int kGuiSteps = 60;
constexpr int kWorkerSteps = 60;
// Parameters the audio thread moves before each block.
constexpr int kChangesPerBlock = 3;
// A guard for a machine far slower than any the counts were chosen on: the
// control threads stop early instead of holding CI for minutes.
constexpr auto kDeadline = std::chrono::seconds(60);

using Rng = std::mt19937;

int Pick(Rng& rng, int count) {
  return std::uniform_int_distribution<int>(0, count - 1)(rng);
}

float Unit(Rng& rng) {
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// What the plug-in saved before the storm: programs made of random values
// (each moves effect types, generator kinds and texts a program load then
// rebuilds) and the bank that holds them.
struct Saved {
  std::vector<std::string> programs;
  std::string bank;
};

Saved SaveMaterial(vsthost::PluginInstance& plugin, Rng& rng) {
  Saved saved;
  for (int k = 0; k < kPrograms; ++k) {
    for (VstInt32 i = 0; i < plugin.NumParams(); ++i) plugin.SetParameter(i, Unit(rng));
    saved.programs.push_back(plugin.GetChunk(true));
  }
  saved.bank = plugin.GetChunk(false);
  return saved;
}

// What the control threads did, so the test knows the storm really blew.
struct Tally {
  std::atomic<int> bankLoads{0};
  std::atomic<int> programLoads{0};
  std::atomic<int> editorOpens{0};
  std::atomic<int> textReads{0};
};

// The GUI thread is the host's main thread: it alone saves (a saved chunk
// is the plug-in's memory until the next getChunk, so a host saves from one
// thread) and it alone drives the editor (given a window to open it in).
struct Role {
  bool saves;
  void* parentWindow;
};

class ControlScript {
 public:
  ControlScript(vsthost::PluginInstance& plugin, const Saved& saved, Tally& tally, uint32_t seed, Role role)
      : plugin_(plugin), saved_(saved), tally_(tally), rng_(seed), role_(role) {}

  void Run(int steps, std::chrono::steady_clock::time_point deadline) {
    for (int step = 0; step < steps && std::chrono::steady_clock::now() < deadline; ++step) {
      Step();
      if (editorOpen_) {
        // Now and then the host keeps the editor waiting, so the editor's
        // own timer idles it while the next loads run.
        if (Pick(rng_, 4) != 0) plugin_.Dispatch(effEditIdle);
      }
    }
    if (editorOpen_) plugin_.Dispatch(effEditClose);
    editorOpen_ = false;
  }

 private:
  void Step() {
    switch (Pick(rng_, 6)) {
      case 0:
        EXPECT_GT(plugin_.SetChunk(false, saved_.bank), 0);
        tally_.bankLoads.fetch_add(1);
        return;
      case 1:
        EXPECT_GT(plugin_.SetChunk(true, saved_.programs[static_cast<size_t>(Pick(rng_, kPrograms))]), 0);
        tally_.programLoads.fetch_add(1);
        return;
      case 2:
        plugin_.Dispatch(effSetProgram, 0, Pick(rng_, kPrograms));
        return;
      case 3: {
        // A host saving the project in passing.
        const bool preset = Pick(rng_, 2) == 0;
        if (role_.saves) {
          EXPECT_FALSE(plugin_.GetChunk(preset).empty());
        }
        return;
      }
      case 4:
        ReadTexts();
        return;
      default:
        if (role_.parentWindow != nullptr) ToggleEditor();
        return;
    }
  }

  void ReadTexts() {
    for (int n = 0; n < 16; ++n) {
      const VstInt32 index = Pick(rng_, plugin_.NumParams());
      bool overrun = false;
      plugin_.Text(effGetParamDisplay, index, &overrun);
      EXPECT_FALSE(overrun) << index;
      plugin_.Text(effGetParamName, index, &overrun);
      EXPECT_FALSE(overrun) << index;
      const float value = plugin_.GetParameter(index);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << index << " " << value;
    }
    bool overrun = false;
    plugin_.Text(effGetProgramName, 0, &overrun);
    EXPECT_FALSE(overrun);
    tally_.textReads.fetch_add(1);
  }

  void ToggleEditor() {
    if (editorOpen_) {
      plugin_.Dispatch(effEditClose);
      editorOpen_ = false;
      return;
    }
    EXPECT_EQ(plugin_.Dispatch(effEditOpen, 0, 0, role_.parentWindow), 1);
    editorOpen_ = true;
    tally_.editorOpens.fetch_add(1);
  }

  vsthost::PluginInstance& plugin_;
  const Saved& saved_;
  Tally& tally_;
  Rng rng_;
  Role role_;
  bool editorOpen_ = false;
};

// Plays until told to stop: each block some random parameters move, a few
// keys go down on random channels and the oldest come up again.
class AudioScript {
 public:
  AudioScript(vsthost::PluginInstance& plugin, uint32_t seed)
      : plugin_(plugin),
        rng_(seed),
        buffers_(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(static_cast<size_t>(kBlock))) {
    for (auto& b : buffers_) outputs_.push_back(b.data());
  }

  void Run(const std::atomic<bool>& stop) {
    while (!stop.load()) Block();
    // Every key still down comes up, so the instance is left quiet.
    events_.Clear();
    for (const Held& held : held_) Midi(0x80 | held.channel, held.key, 0, 0);
    held_.clear();
    plugin_.SendEvents(events_.Events());
    plugin_.Process(nullptr, outputs_.data(), kBlock);
  }

  long Blocks() const { return blocks_; }
  long NonFinite() const { return nonFinite_; }

 private:
  struct Held {
    uint8_t channel;
    uint8_t key;
  };

  void Midi(int status, int data1, int data2, VstInt32 frame) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                              static_cast<uint8_t>(data2)};
    events_.AddMidi(frame, bytes, sizeof bytes);
  }

  void Block() {
    for (int n = 0; n < kChangesPerBlock; ++n) plugin_.SetParameter(Pick(rng_, plugin_.NumParams()), Unit(rng_));
    events_.Clear();
    if (held_.size() >= 8 || (!held_.empty() && Pick(rng_, 3) == 0)) {
      const Held oldest = held_.front();
      held_.erase(held_.begin());
      Midi(0x80 | oldest.channel, oldest.key, 0, Pick(rng_, kBlock));
    }
    if (Pick(rng_, 2) == 0) {
      const Held held{static_cast<uint8_t>(Pick(rng_, 16)), static_cast<uint8_t>(36 + Pick(rng_, 48))};
      Midi(0x90 | held.channel, held.key, 40 + Pick(rng_, 88), Pick(rng_, kBlock));
      held_.push_back(held);
    }
    plugin_.SendEvents(events_.Events());
    for (auto& b : buffers_) std::fill(b.begin(), b.end(), std::nanf(""));
    plugin_.Process(nullptr, outputs_.data(), kBlock);
    for (const auto& b : buffers_) {
      for (float x : b) {
        if (!std::isfinite(x)) ++nonFinite_;
      }
    }
    ++blocks_;
  }

  vsthost::PluginInstance& plugin_;
  Rng rng_;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> outputs_;
  vsthost::EventBlock events_{8};
  std::vector<Held> held_;
  long blocks_ = 0;
  long nonFinite_ = 0;
};

// The loudest sample of every output over a second of key 60 after the
// storm, from the instance in the state a bank load left it.
float PeakOfOneNote(vsthost::PluginInstance& plugin) {
  vsthost::EventBlock events(2);
  const uint8_t on[3] = {0x90, 60, 110};
  events.AddMidi(0, on, sizeof on);
  std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin.NumOutputs()),
                                          std::vector<float>(static_cast<size_t>(kBlock)));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  float peak = 0.0f;
  for (int block = 0; block < static_cast<int>(kRate) / kBlock; ++block) {
    plugin.SendEvents(events.Events());
    events.Clear();
    for (auto& b : buffers) std::fill(b.begin(), b.end(), std::nanf(""));
    plugin.Process(nullptr, outputs.data(), kBlock);
    for (const auto& b : buffers) {
      for (float x : b) peak = std::isfinite(x) ? std::max(peak, std::fabs(x)) : INFINITY;
    }
  }
  return peak;
}

class LibraryStress : public ProductFixture, public testing::WithParamInterface<const char*> {};

TEST_P(LibraryStress, AudioAutomationLoadsEditorAndReadsRaceWithoutHarm) {
  // Without a display the editor is left out; everything else still runs.
  xvfbhost::XvfbServer server;
  const bool haveDisplay = server.Start();
  std::unique_ptr<xvfbhost::HostWindow> window;
  if (haveDisplay) window = std::make_unique<xvfbhost::HostWindow>(800, 600);
  void* parent = window && window->ok() ? window->handle() : nullptr;

  std::string error;
  auto p = vsthost::PluginInstance::Load(GetParam(), error);
  ASSERT_TRUE(p) << error;
  p->Host().SetSupplyIdle(false);
  p->Open();
  p->SetSampleRate(kRate);
  p->SetBlockSize(kBlock);
  p->Resume();

  std::vector<float> pristineValues;
  for (VstInt32 i = 0; i < p->NumParams(); ++i) pristineValues.push_back(p->GetParameter(i));
  Rng materialRng(1);
  const std::string pristineBank = p->GetChunk(false);
  ASSERT_FALSE(pristineBank.empty());
  const Saved saved = SaveMaterial(*p, materialRng);
  ASSERT_FALSE(saved.bank.empty());
  for (const std::string& program : saved.programs) ASSERT_FALSE(program.empty());

  Tally tally;
  std::atomic<bool> stopAudio{false};
  AudioScript audio(*p, 2);
  std::thread audioThread([&] { audio.Run(stopAudio); });
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  ControlScript gui(*p, saved, tally, 3, Role{true, parent});
  ControlScript worker(*p, saved, tally, 4, Role{false, nullptr});
  std::thread guiThread([&] { gui.Run(kGuiSteps, deadline); });
  std::thread workerThread([&] { worker.Run(kWorkerSteps, deadline); });
  guiThread.join();
  workerThread.join();
  stopAudio.store(true);
  audioThread.join();

  EXPECT_EQ(audio.NonFinite(), 0);
  EXPECT_GT(audio.Blocks(), 0);
  EXPECT_GT(tally.bankLoads.load(), 0);
  EXPECT_GT(tally.programLoads.load(), 0);
  EXPECT_GT(tally.textReads.load(), 0);
  if (parent != nullptr) {
    EXPECT_GT(tally.editorOpens.load(), 0);
  }

  // The instance is whole: with the values and the bank it started with, it
  // plays (some values live outside the bank, in the settings).
  for (VstInt32 i = 0; i < p->NumParams(); ++i) p->SetParameter(i, pristineValues[static_cast<size_t>(i)]);
  EXPECT_GT(p->SetChunk(false, pristineBank), 0);
  EXPECT_GT(PeakOfOneNote(*p), 1e-3f);
  p.reset();
}

INSTANTIATE_TEST_SUITE_P(Builds, LibraryStress, testing::Values(SURROUND_PATH, STEREO_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Surround" : "Stereo");
                         });

}  // namespace
}  // namespace product_test
