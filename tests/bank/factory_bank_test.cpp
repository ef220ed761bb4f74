// The factory bank as a new user gets it: scripts/install --user puts the
// libraries and the banks into a temporary home and data folder and
// "DravoData" into a temporary settings file; the installed libraries are
// then loaded as a host loads them. Every program has the name of its
// preset, a fresh instance starts with the first, and each program plays
// the chord a user tries first audibly, unclipped and under -1 dBFS in the
// stereo build, and sounds different from every other. Program changes
// from the host and from MIDI load the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tools/vsthost/WavFile.h"
#include "tests/product/sound_bands_support.h"

namespace {

namespace fs = std::filesystem;
using product_test::LibraryPlayer;

constexpr const char* kBank = "Velmot 3 Banks/Ambient Sounds";
const std::vector<int> kChord = {60, 64, 67, 72};
constexpr int kVelocity = 100;
constexpr double kHold = 2.0;
constexpr double kTail = 2.0;
// -1 dBFS: the ceiling every factory sound keeps in the stereo build.
constexpr float kCeiling = 0.891f;
// Quieter than this a listener would take the sound for silence.
constexpr float kAudible = 0.01f;
// Two sounds differ when some band or moment of them differs by more; two
// renders of one sound stay closer. The factory programs lie 18 dB or more
// apart.
constexpr double kDifferentDb = 3.0;
constexpr int kProgramNameChars = 24;

// What a listener notices of a rendered chord: how loud it is moment by
// moment (sixteen windows over the render) and where its energy lies early
// and late in the hold (third-octave bands), in decibels. Levels far below
// the loudest count as one floor, so the noise of a quiet band does not
// make two renders of one sound differ.
struct Fingerprint {
  std::vector<double> features;
  double Distance(const Fingerprint& other) const {
    double d = 0.0;
    for (size_t i = 0; i < features.size(); ++i) d = std::max(d, std::fabs(features[i] - other.features[i]));
    return d;
  }
};

constexpr double kLevelFloorDb = -60.0;
constexpr double kBandFloorDb = -40.0;

// Third-octave bands over a stretch relative to the loudest band.
std::vector<double> Bands(const std::vector<float>& s, double fromSeconds, double seconds) {
  const auto from = static_cast<size_t>(fromSeconds * LibraryPlayer::kRate);
  const auto length = static_cast<size_t>(seconds * LibraryPlayer::kRate);
  std::vector<double> bands = product_test::ThirdOctaveBandsDb(s, LibraryPlayer::kRate, from, length);
  const double loudest = *std::max_element(bands.begin(), bands.end());
  for (double& b : bands) b = std::max(b - loudest, kBandFloorDb);
  return bands;
}

Fingerprint Listen(const std::vector<float>& mono) {
  Fingerprint f;
  constexpr size_t kWindows = 16;
  const size_t window = mono.size() / kWindows;
  for (size_t w = 0; w < kWindows; ++w) {
    double sum = 0.0;
    for (size_t i = w * window; i < (w + 1) * window; ++i) sum += double{mono[i]} * mono[i];
    const double rms = std::sqrt(sum / static_cast<double>(window));
    f.features.push_back(std::max(20.0 * std::log10(std::max(rms, 1e-12)), kLevelFloorDb));
  }
  for (double start : {0.15, 1.2}) {
    const std::vector<double> bands = Bands(mono, start, 0.6);
    f.features.insert(f.features.end(), bands.begin(), bands.end());
  }
  return f;
}

class InstalledBank : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/dravo_bank_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ + "/home";
    fs::create_directories(home_);
    const std::string command = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + home_ + "' DRAVO_SETTINGS_FILE='" +
                                root_ + "/settings' '" + SOURCE_DIR + "/scripts/install' --user --from '" + BUILD_DIR +
                                "' >'" + root_ + "/install.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::copy_file(root_ + "/settings", root_ + "/settings.installed");
    // The data folder the product would guess is elsewhere and empty: the
    // bank is found through the installed settings value.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "DRAVO_SETTINGS_FILE", "DRAVO_SETTINGS_MACHINE_FILE"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    }
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/elsewhere").c_str(), 1);
    setenv("DRAVO_SETTINGS_FILE", (root_ + "/settings").c_str(), 1);
    setenv("DRAVO_SETTINGS_MACHINE_FILE", (root_ + "/machine").c_str(), 1);
  }
  static void TearDownTestSuite() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    saved_.clear();
    if (!root_.empty()) fs::remove_all(root_);
  }
  // Every test starts from the settings the install left (the instrument
  // remembers the preset used last).
  void SetUp() override {
    fs::copy_file(root_ + "/settings.installed", root_ + "/settings", fs::copy_options::overwrite_existing);
  }

  static std::string Library(const char* build) { return home_ + "/.lxvst/Velmot3-" + build + ".so"; }
  // The installed presets by name, in the order a listing sorts them.
  static std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home_ + "/.local/share/Quarnel/Velmot3/" + kBank)) {
      if (e.path().extension() == ".fxp") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      std::string x = a, y = b;
      for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : y) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return x < y;
    });
    return names;
  }
  // Lets the instance do what a host's idle call lets it do (a program
  // change is loaded there).
  static void Idle(LibraryPlayer& player) { player.Plugin().Dispatch(effIdle); }
  // Both ways of choosing a program render the same stretch before the
  // chord, so free-running phases stand where they stood in the other.
  static void SelectProgram(LibraryPlayer& player, int program) {
    player.Plugin().Dispatch(effSetProgram, 0, program);
    player.Render(0.01);
    Idle(player);
  }
  static void MidiProgram(LibraryPlayer& player, int program) {
    player.Midi(0xC0, static_cast<uint8_t>(program), 0);
    player.Render(0.01);
    Idle(player);
  }
  struct Played {
    std::vector<float> mono;  // the sum of the outputs
    float peak = 0.0f;        // the largest sample of any output
  };
  // The chord held, then released.
  static Played PlayChord(LibraryPlayer& player) {
    Played played;
    const auto take = [&](double seconds) {
      const std::vector<float> mono = player.Render(seconds);
      played.mono.insert(played.mono.end(), mono.begin(), mono.end());
      for (size_t c = 0; c < player.Channels(); ++c) {
        played.peak = std::max(played.peak, product_test::Peak(player.Channel(c)));
      }
    };
    for (int key : kChord) player.NoteOn(key, kVelocity);
    take(kHold);
    for (int key : kChord) player.NoteOff(key);
    take(kTail);
    return played;
  }

  static std::string root_;
  static std::string home_;
  static std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string InstalledBank::root_;
std::string InstalledBank::home_;
std::vector<std::pair<std::string, std::optional<std::string>>> InstalledBank::saved_;

TEST_F(InstalledBank, ProgramsAreTheBanksPresetsByName) {
  const std::vector<std::string> presets = PresetNames();
  ASSERT_GE(presets.size(), 32u);
  for (const char* build : {"Stereo", "Surround"}) {
    SCOPED_TRACE(build);
    LibraryPlayer player(Library(build).c_str());
    ASSERT_TRUE(player.Ok());
    ASSERT_EQ(player.Plugin().NumPrograms(), 128);
    for (size_t i = 0; i < presets.size(); ++i) {
      EXPECT_EQ(player.Plugin().Text(effGetProgramNameIndexed, static_cast<VstInt32>(i)),
                presets[i].substr(0, kProgramNameChars))
          << i;
    }
  }
}

// Each program through the stereo build, chosen as a host chooses it:
// audible, unclipped, under the ceiling, and unlike every other program. A
// fresh instance plays the first program before anything is chosen.
TEST_F(InstalledBank, EveryProgramSoundsItsOwnWayUnderTheCeiling) {
  const size_t count = PresetNames().size();
  std::vector<Fingerprint> heard;
  std::optional<Fingerprint> fresh;
  {
    LibraryPlayer player(Library("Stereo").c_str());
    ASSERT_TRUE(player.Ok());
    fresh = Listen(PlayChord(player).mono);
  }
  for (size_t program = 0; program < count; ++program) {
    SCOPED_TRACE(program);
    LibraryPlayer player(Library("Stereo").c_str());
    ASSERT_TRUE(player.Ok());
    SelectProgram(player, static_cast<int>(program));
    const Played played = PlayChord(player);
    ASSERT_TRUE(product_test::AllFinite(played.mono));
    EXPECT_GT(played.peak, kAudible);
    EXPECT_LT(played.peak, kCeiling) << 20.0 * std::log10(played.peak) << " dBFS";
    heard.push_back(Listen(played.mono));
    // The measured levels, for whoever reads the log.
    std::printf("program %2zu peak %6.1f dBFS\n", program, 20.0 * std::log10(std::max(played.peak, 1e-9f)));
  }
  EXPECT_LT(fresh->Distance(heard[0]), kDifferentDb) << "a fresh instance starts with the first program";
  double closest = 1e9;
  for (size_t a = 0; a < heard.size(); ++a) {
    for (size_t b = a + 1; b < heard.size(); ++b) {
      EXPECT_GT(heard[a].Distance(heard[b]), kDifferentDb) << "programs " << a << " and " << b << " sound alike";
      closest = std::min(closest, heard[a].Distance(heard[b]));
    }
  }
  std::printf("the two most alike programs differ by %.1f dB\n", closest);
}

// The programs that draw random numbers (free-running detuned copies, a
// sample-and-hold LFO, a random order) render the same samples every time on
// one build: two instances made and played one after the other on this
// thread, the second after another instance played its notes here, so
// neither the clock nor what others drew on the thread may move a render.
TEST_F(InstalledBank, ProgramsThatDrawRandomNumbersRenderTheSameEveryTime) {
  for (int program : {1, 8, 19, 28, 29}) {
    SCOPED_TRACE(program);
    std::vector<float> renders[2];
    for (std::vector<float>& render : renders) {
      LibraryPlayer player(Library("Stereo").c_str());
      ASSERT_TRUE(player.Ok());
      SelectProgram(player, program);
      if (&render == &renders[1]) {
        LibraryPlayer neighbour(Library("Stereo").c_str());
        ASSERT_TRUE(neighbour.Ok());
        SelectProgram(neighbour, program);
        for (int key : kChord) neighbour.NoteOn(key, kVelocity);
        neighbour.Render(0.05);
      }
      for (int key : kChord) player.NoteOn(key, kVelocity);
      render = player.Render(0.5);
      for (int key : kChord) player.NoteOff(key);
      const std::vector<float> tail = player.Render(0.2);
      render.insert(render.end(), tail.begin(), tail.end());
    }
    ASSERT_GT(product_test::Peak(renders[0]), kAudible);
    ASSERT_EQ(renders[0].size(), renders[1].size());
    const auto parted = std::mismatch(renders[0].begin(), renders[0].end(), renders[1].begin());
    EXPECT_TRUE(parted.first == renders[0].end())
        << "the renders part at frame " << (parted.first - renders[0].begin());
  }
}

// A MIDI program change loads the program the host's program change loads,
// and that is not the sound the instance started with.
TEST_F(InstalledBank, MidiProgramChangesLoadWhatHostProgramChangesLoad) {
  const int last = static_cast<int>(PresetNames().size()) - 1;
  for (int program : {3, 17, last}) {
    SCOPED_TRACE(program);
    LibraryPlayer byHost(Library("Stereo").c_str());
    LibraryPlayer byMidi(Library("Stereo").c_str());
    LibraryPlayer untouched(Library("Stereo").c_str());
    ASSERT_TRUE(byHost.Ok() && byMidi.Ok() && untouched.Ok());
    SelectProgram(byHost, program);
    MidiProgram(byMidi, program);
    const Fingerprint host = Listen(PlayChord(byHost).mono);
    const Fingerprint midi = Listen(PlayChord(byMidi).mono);
    const Fingerprint first = Listen(PlayChord(untouched).mono);
    EXPECT_LT(host.Distance(midi), kDifferentDb);
    EXPECT_GT(host.Distance(first), kDifferentDb);
  }
}

// What the test host renders: the built-in phrase through the library, its
// outputs summed. Empty when the render failed.
std::vector<float> HostRender(const std::string& library, const std::string& env,
                              const std::vector<std::string>& options, const std::string& wav) {
  std::string command = env + " '" + BUILD_DIR + "/tools/vsthost/vsthost' render '" + library +
                        "' -o '" + wav + "' --rate " + std::to_string(static_cast<int>(LibraryPlayer::kRate));
  for (const std::string& o : options) command += " " + o;
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  vsthost::WavData data;
  std::string error;
  if (!vsthost::ReadWav(wav, data, error) || data.channels.empty()) return {};
  std::vector<float> mono(data.channels[0].size(), 0.0f);
  for (const auto& channel : data.channels) {
    for (size_t i = 0; i < mono.size() && i < channel.size(); ++i) mono[i] += channel[i];
  }
  return mono;
}

double LevelDb(const std::vector<float>& s, double fromSeconds, double seconds) {
  const auto from = static_cast<size_t>(fromSeconds * LibraryPlayer::kRate);
  const auto to = std::min(s.size(), from + static_cast<size_t>(seconds * LibraryPlayer::kRate));
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
  return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<size_t>(to - from, 1)), 1e-24));
}

// vsthost render --program N plays program N from its first frame: the
// same level in the first 50 ms and the same sound as an instance that
// starts with that preset (a bank of it alone), and not the first program.
TEST_F(InstalledBank, HostRendersTheProgramAskedForFromTheFirstFrame) {
  const std::vector<std::string> presets = PresetNames();
  constexpr size_t kProgram = 13;  // a struck tine: loud at once, unlike the slow first pad
  ASSERT_GT(presets.size(), kProgram);
  const std::string installed = home_ + "/.local/share/Quarnel/Velmot3/" + kBank;
  const std::string alone = root_ + "/alone";
  fs::create_directories(alone + "/" + kBank);
  for (const auto& e : fs::directory_iterator(installed)) {
    if (e.path().extension() != ".fxp" || e.path().stem() == presets[kProgram])
      fs::copy_file(e.path(), alone + "/" + kBank + "/" + e.path().filename().string());
  }
  std::ofstream(root_ + "/alone-settings") << "DravoData=" << alone << "\n";

  const std::vector<float> first = HostRender(Library("Stereo"), "", {}, root_ + "/first.wav");
  const std::vector<float> asked =
      HostRender(Library("Stereo"), "", {"--program", std::to_string(kProgram)}, root_ + "/asked.wav");
  const std::vector<float> own =
      HostRender(Library("Stereo"), "DRAVO_SETTINGS_FILE='" + root_ + "/alone-settings'", {}, root_ + "/own.wav");
  ASSERT_FALSE(asked.empty());
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(first.empty());
  const double askedDb = LevelDb(asked, 0.0, 0.05);
  const double ownDb = LevelDb(own, 0.0, 0.05);
  EXPECT_NEAR(askedDb, ownDb, 1.5);
  EXPECT_GT(std::fabs(LevelDb(first, 0.0, 0.05) - ownDb), 6.0) << "the first program must sound unlike it";
  EXPECT_LT(Listen(asked).Distance(Listen(own)), kDifferentDb);
  EXPECT_GT(Listen(first).Distance(Listen(own)), kDifferentDb);
}

}  // namespace
