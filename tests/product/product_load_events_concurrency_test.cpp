// MIDI that arrives while a load holds the instrument, through the built
// libraries as a host drives them: the host's audio thread sends its events
// and renders blocks while the host's main thread loads a preset chunk, a
// bank or a program. A load drops what comes meanwhile, but not what the
// player released nor the program asked for last: after the load no pedal
// holds a note past its note-off, and the instrument is on the last program
// asked for. Where in the load an event lands is left to the threads; every
// round must end right wherever it landed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "product/Dravo.h"
#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_load_events_concurrency_test {
namespace {

namespace fs = std::filesystem;

// The bank a fresh instance starts from.
constexpr const char* kBankPath = "Velmot 3 Banks/Ambient Sounds";
// A parameter each preset of the bank sets to a value of its own, so its
// display tells which one is loaded.
constexpr const char* kMarker = "Osc 1 Wave";
constexpr float kMarkerValues[] = {0.1f, 0.3f, 0.7f};
constexpr int kPresets = 3;
// Quieter than this a listener takes for silence.
constexpr float kSilence = 1e-4f;
// Blocks of the library player: 256 frames at 48 kHz, 5.3 ms.
constexpr double kBlockMs = 1000.0 * LibraryPlayer::kBlock / LibraryPlayer::kRate;

// Host index of the parameter of that name, -1 when there is none.
template <class NameOf>
VstInt32 FindIndex(VstInt32 count, const std::string& name, NameOf nameOf) {
  for (VstInt32 i = 0; i < count; ++i)
    if (nameOf(i) == name) return i;
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}

// The host's audio thread for one stretch: it renders blocks and sends each
// event of its schedule (block index, bytes, frame) at that block, then goes
// on rendering until asked to stop once everything is sent.
class HostAudioThread {
 public:
  struct Event {
    int block;
    uint8_t bytes[3];
    VstInt32 frame;
  };
  HostAudioThread(vsthost::PluginInstance& plugin, std::vector<Event> schedule)
      : plugin_(plugin),
        schedule_(std::move(schedule)),
        buffers_(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(LibraryPlayer::kBlock)) {
    for (auto& b : buffers_) outputs_.push_back(b.data());
    thread_ = std::thread([this] { Run(); });
  }
  ~HostAudioThread() { Finish(); }
  bool AllSent() const { return allSent_.load(); }
  // Returns once every event is sent and the thread has ended.
  void Finish() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    size_t next = 0;
    for (int block = 0; next < schedule_.size() || !stop_.load(); ++block) {
      std::vector<VstMidiEvent> midi;
      for (; next < schedule_.size() && schedule_[next].block <= block; ++next) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = schedule_[next].frame;
        for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(schedule_[next].bytes[b]);
        midi.push_back(e);
      }
      if (!midi.empty()) {
        std::vector<char> list(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = static_cast<VstInt32>(midi.size());
        for (size_t i = 0; i < midi.size(); ++i) events->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        plugin_.SendEvents(events);
      }
      if (next == schedule_.size()) allSent_.store(true);
      plugin_.Process(nullptr, outputs_.data(), LibraryPlayer::kBlock);
    }
    allSent_.store(true);
  }

  vsthost::PluginInstance& plugin_;
  std::vector<Event> schedule_;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> outputs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> allSent_{false};
  std::thread thread_;
};

// A bank of presets in the data folder the libraries start from, each with
// its own voice count, every effect slot off and a short amp release, so a
// released note falls silent soon and nothing rings after it.
class LoadEventsTest : public ProductFixture, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    const std::string folder = root_ + "/data/Quarnel/Velmot3/" + kBankPath;
    fs::create_directories(folder);
    auto maker = OpenDravo(48000.0f, LibraryPlayer::kBlock);
    const auto nameOf = [&](VstInt32 i) {
      char name[64] = {};
      maker->getParameterName(i, name);
      return std::string(name);
    };
    const VstInt32 count = maker->getAeffect()->numParams;
    for (int slot = 1; slot <= 6; ++slot) {
      const VstInt32 op = FindIndex(count, "Effect " + std::to_string(slot) + " Operation", nameOf);
      if (op >= 0) maker->setParameter(op, 0.0f);
    }
    const VstInt32 release = FindIndex(count, "Amp Release", nameOf);
    ASSERT_GE(release, 0);
    maker->setParameter(release, 0.15f);
    char shown[64] = {};
    maker->getParameterDisplay(release, shown);
    release_ = std::atof(shown);
    const VstInt32 marker = FindIndex(count, kMarker, nameOf);
    ASSERT_GE(marker, 0);
    for (int k = 0; k < kPresets; ++k) {
      maker->setParameter(marker, kMarkerValues[k]);
      maker->getParameterDisplay(marker, shown);
      markers_[k] = shown;
      maker->SavePresetFile(0, (folder + "/Preset " + std::to_string(k) + ".fxp").c_str());
    }
  }
  void TearDown() override {
    if (oldDataHome_) {
      setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    ProductFixture::TearDown();
  }
  // The marker as the library shows it.
  static std::string MarkerShown(vsthost::PluginInstance& plugin) {
    const VstInt32 marker =
        FindIndex(plugin.NumParams(), kMarker, [&](VstInt32 i) { return plugin.Text(effGetParamName, i); });
    return plugin.Text(effGetParamDisplay, marker);
  }

  double release_ = 0.0;
  std::string markers_[kPresets];
  std::optional<std::string> oldDataHome_;
};

// Program changes 2 to 19 ms apart, the later ones arriving while the
// earlier ones load (the host's idle loads them on the main thread, which
// idles all along): the last one asked for is the program in place.
TEST_P(LoadEventsTest, TheLastProgramChangeAskedForIsTheProgramInPlace) {
  struct Case {
    std::vector<int> programs;
    int gapFrames;  // between one change and the next
  };
  const Case cases[] = {{{1, 2}, 96},           {{2, 1}, 288},        {{1, 2}, 480},       {{2, 0}, 672},
                        {{0, 1}, 912},          {{1, 2, 0, 1, 2}, 384}, {{2, 1, 0, 2, 1}, 384}};
  LibraryPlayer player(GetParam());
  ASSERT_TRUE(player.Ok());
  vsthost::PluginInstance& plugin = player.Plugin();
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << "changes " << c.gapFrames * 1000.0 / LibraryPlayer::kRate
                                      << " ms apart, round " << round << ", last " << c.programs.back());
      std::vector<HostAudioThread::Event> schedule;
      // Each round starts somewhere else in a block.
      VstInt32 at = round * 80;
      for (int program : c.programs) {
        schedule.push_back({at / LibraryPlayer::kBlock, {0xC0, static_cast<uint8_t>(program), 0},
                            at % LibraryPlayer::kBlock});
        at += c.gapFrames;
      }
      {
        HostAudioThread audio(plugin, schedule);
        while (!audio.AllSent()) plugin.Dispatch(effIdle);
        audio.Finish();
      }
      // What the last blocks posted, loaded by the next idle calls.
      for (int i = 0; i < 3; ++i) {
        player.Render(kBlockMs / 1000.0);
        plugin.Dispatch(effIdle);
      }
      EXPECT_EQ(plugin.Dispatch(effGetProgram), c.programs.back());
      EXPECT_EQ(MarkerShown(plugin), markers_[c.programs.back()]);
    }
  }
}

// The pedal held through a note-off, then a load on the main thread while the
// audio thread sends the pedal's release or an all-notes-off: a note played
// after the load ends with its note-off, within the release time.
TEST_P(LoadEventsTest, AReleaseSentDuringALoadLeavesNoNoteRinging) {
  enum class Load { kPreset, kBank, kProgram };
  struct Case {
    const char* name;
    Load load;
    uint8_t controller;
    uint8_t value;
  };
  const Case cases[] = {{"preset, pedal up", Load::kPreset, 64, 0},
                        {"bank, pedal up", Load::kBank, 64, 0},
                        {"program, pedal up", Load::kProgram, 64, 0},
                        {"preset, all notes off", Load::kPreset, 123, 0},
                        {"program, all notes off", Load::kProgram, 123, 0}};
  LibraryPlayer player(GetParam());
  ASSERT_TRUE(player.Ok());
  vsthost::PluginInstance& plugin = player.Plugin();
  ASSERT_GT(release_, 0.01);
  ASSERT_LT(release_, 0.5);
  const std::string preset = plugin.GetChunk(true);
  const std::string bank = plugin.GetChunk(false);
  constexpr double kSettle = 0.1;
  int program = 0;
  for (const Case& c : cases) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
      player.Midi(0xB0, 64, 127);
      player.NoteOn(60, 100);
      player.Render(0.02);
      player.NoteOff(60);
      player.Render(0.02);
      {
        // The release goes out a few blocks into the load, a different
        // number each round.
        HostAudioThread audio(plugin, {{round % 3, {0xB0, c.controller, c.value}, 0}});
        switch (c.load) {
          case Load::kPreset:
            ASSERT_GT(plugin.SetChunk(true, preset), 0);
            break;
          case Load::kBank:
            ASSERT_GT(plugin.SetChunk(false, bank), 0);
            break;
          case Load::kProgram:
            program = (program + 1) % kPresets;
            plugin.Dispatch(effSetProgram, 0, program);
            plugin.Dispatch(effIdle);
            break;
        }
        audio.Finish();
      }
      player.Render(0.02);
      player.NoteOn(62, 100);
      const std::vector<float> held = player.Render(0.05);
      ASSERT_GT(Peak(held, held.size() / 2), 0.001f) << "the note after the load sounds";
      player.NoteOff(62);
      const std::vector<float> tail = player.Render(release_ + kSettle + 0.05);
      ASSERT_TRUE(AllFinite(tail));
      EXPECT_LT(Peak(tail, static_cast<size_t>((release_ + kSettle) * LibraryPlayer::kRate)), kSilence)
          << "the note still rings " << release_ + kSettle << " s after its note-off";
      // The pedal the next round presses is its own.
      player.Midi(0xB0, 64, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, LoadEventsTest, testing::Values(SURROUND_PATH, STEREO_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Surround" : "Stereo");
                         });

}  // namespace
}  // namespace product_load_events_concurrency_test
}  // namespace product_test
