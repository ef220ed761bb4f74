// This build's host and plug-ins against those of a build of the other word
// size (x86-64 and i386 come from one tree): the same phrase gives the same
// sound, and a chunk saved by one word size loads in the other and gives the
// same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/tools_support.h"
#include "tools/vsthost/PluginInstance.h"
#include "tools/vsthost/Renderer.h"
#include "tools/vsthost/WavFile.h"

namespace {

using toolstest::RunProgram;

constexpr int kOwnBits = static_cast<int>(sizeof(void*) * 8);
constexpr int kOtherBits = kOwnBits == 32 ? 64 : 32;

// -100 dB below full scale: far below hearing, far above the last-bit
// differences that the two word sizes' maths libraries may round to.
constexpr double kSameSound = 1e-5;

struct Library {
  const char* name;
  const char* own;    // built here
  const char* other;  // built with the other word size
  bool sounds;        // the instrument is silent until it has voices
};

const Library kLibraries[] = {
    {"TestPlug", TESTPLUG_PATH, PEER_TESTPLUG_PATH, true},
    {"Surround", SURROUND_PATH, PEER_SURROUND_PATH, false},
    {"Stereo", STEREO_PATH, PEER_STEREO_PATH, false},
};

// Test output names the library rather than dumping the record's bytes.
void PrintTo(const Library& library, std::ostream* out) {
  *out << library.name;
}

TEST(OtherWordSizeBuild, HostAndLibrariesAreOfTheOtherWordSize) {
  // Otherwise every comparison below would compare a build with itself.
  EXPECT_EQ(toolstest::ElfWordBits(VSTHOST_PATH), kOwnBits);
  EXPECT_EQ(toolstest::ElfWordBits(PEER_VSTHOST_PATH), kOtherBits);
  for (const Library& library : kLibraries) {
    EXPECT_EQ(toolstest::ElfWordBits(library.own), kOwnBits) << library.own;
    EXPECT_EQ(toolstest::ElfWordBits(library.other), kOtherBits) << library.other;
  }
}

class OtherWordSize : public ::testing::TestWithParam<Library> {
 protected:
  void SetUp() override {
    // The instrument keeps its settings here, not in the user's folders; the
    // hosts started below inherit the variables.
    setenv("DRAVO_SETTINGS_FILE", dir_.File("user/settings").c_str(), 1);
    setenv("DRAVO_SETTINGS_MACHINE_FILE", dir_.File("machine/settings").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DRAVO_SETTINGS_FILE");
    unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
  }

  static std::unique_ptr<vsthost::PluginInstance> Open(const char* path) {
    std::string error;
    auto plugin = vsthost::PluginInstance::Load(path, error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) vsthost::PrepareInstance(*plugin, vsthost::RenderSettings{});
    return plugin;
  }

  // Every parameter set to a value of its own away from the ends, in this
  // process; values holds what the plug-in then reports, and the chunk of
  // that state is written to path.
  std::string SaveDistinctState(bool preset, const std::string& path, std::vector<float>& values) {
    auto plugin = Open(GetParam().own);
    if (!plugin) return {};
    values.clear();
    for (VstInt32 i = 0; i < plugin->NumParams(); ++i) {
      plugin->SetParameter(i, 0.05f + 0.9f * static_cast<float>((i * 7919 + 331) % 1000) / 1000.0f);
    }
    // A plug-in's own rules may change a state as it loads (values its
    // programs always set, linked values copied): the state carried across
    // is the one a load here has settled.
    plugin->SetChunk(preset, plugin->GetChunk(preset));
    // Read back only once all are set: indices that share one parameter
    // (mirrors, links, groups) hold the value the last of them was given.
    for (VstInt32 i = 0; i < plugin->NumParams(); ++i) values.push_back(plugin->GetParameter(i));
    const std::string chunk = plugin->GetChunk(preset);
    std::ofstream(path, std::ios::binary).write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return chunk;
  }

  // A render of the built-in phrase by a host of one word size; extra holds
  // further options (a chunk to load or save).
  vsthost::WavData Render(const char* host, const char* library, const std::string& name,
                          const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {host, "render", library, "-o", dir_.File(name), "--tail", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = RunProgram(args);
    EXPECT_EQ(run.exitCode, 0) << host << ": " << run.err;
    vsthost::WavData wav;
    std::string error;
    if (run.exitCode == 0) {
      EXPECT_TRUE(vsthost::ReadWav(dir_.File(name), wav, error)) << error;
    }
    return wav;
  }

  toolstest::TempDir dir_;
};

double LargestDifference(const vsthost::WavData& a, const vsthost::WavData& b) {
  double largest = 0.0;
  for (std::size_t c = 0; c < a.channels.size() && c < b.channels.size(); ++c) {
    for (std::size_t i = 0; i < a.channels[c].size() && i < b.channels[c].size(); ++i) {
      largest = std::max(largest, std::fabs(static_cast<double>(a.channels[c][i]) - b.channels[c][i]));
    }
  }
  return largest;
}

void ExpectSameSound(const vsthost::WavData& own, const vsthost::WavData& other) {
  ASSERT_FALSE(own.channels.empty());
  ASSERT_EQ(own.channels.size(), other.channels.size());
  EXPECT_EQ(own.sampleRate, other.sampleRate);
  for (std::size_t c = 0; c < own.channels.size(); ++c) {
    ASSERT_EQ(own.channels[c].size(), other.channels[c].size()) << "channel " << c;
  }
  EXPECT_LE(LargestDifference(own, other), kSameSound);
}

TEST_P(OtherWordSize, ThePhraseSoundsTheSameInTheDefaultAndInALoadedState) {
  const Library& library = GetParam();
  const vsthost::WavData own = Render(VSTHOST_PATH, library.own, "own.wav");
  const vsthost::WavData other = Render(PEER_VSTHOST_PATH, library.other, "other.wav");
  ExpectSameSound(own, other);
  if (library.sounds) {
    ASSERT_FALSE(own.channels.empty());
    EXPECT_GT(toolstest::Rms(own.channels[0], 0, own.channels[0].size()), 0.01);
  }

  std::vector<float> values;
  const std::string chunkFile = dir_.File("state.chunk");
  ASSERT_FALSE(SaveDistinctState(false, chunkFile, values).empty());
  const vsthost::WavData ownLoaded = Render(VSTHOST_PATH, library.own, "own-loaded.wav", {"--load-chunk", chunkFile});
  const vsthost::WavData otherLoaded =
      Render(PEER_VSTHOST_PATH, library.other, "other-loaded.wav", {"--load-chunk", chunkFile});
  ExpectSameSound(ownLoaded, otherLoaded);
  if (library.sounds) {
    // The loaded state is heard, so the second comparison covers it.
    EXPECT_GT(LargestDifference(own, ownLoaded), 0.01);
  }
}

TEST_P(OtherWordSize, AChunkCrossesToTheOtherWordSizeAndBack) {
  const Library& library = GetParam();
  for (const bool preset : {false, true}) {
    SCOPED_TRACE(preset ? "program chunk" : "bank chunk");
    const std::string ours = dir_.File("ours.chunk");
    const std::string theirs = dir_.File("theirs.chunk");
    std::vector<float> values;
    const std::string chunk = SaveDistinctState(preset, ours, values);
    ASSERT_FALSE(chunk.empty());
    {
      auto fresh = Open(library.own);
      ASSERT_TRUE(fresh);
      ASSERT_NE(fresh->GetChunk(preset), chunk) << "the state to carry across is the default one";
    }

    // The other word size loads it and saves it again: its save is made from
    // its own state, so the same bytes mean it holds the same state.
    std::remove(theirs.c_str());
    Render(PEER_VSTHOST_PATH, library.other, "carry.wav",
           {preset ? "--preset" : "--bank", "--load-chunk", ours, "--save-chunk", theirs});
    ASSERT_EQ(toolstest::ReadText(theirs), chunk);

    // And its chunk loads here into the same parameter values.
    auto back = Open(library.own);
    ASSERT_TRUE(back);
    back->SetChunk(preset, toolstest::ReadText(theirs));
    ASSERT_EQ(back->NumParams(), static_cast<VstInt32>(values.size()));
    for (VstInt32 i = 0; i < back->NumParams(); ++i) {
      ASSERT_EQ(back->GetParameter(i), values[static_cast<std::size_t>(i)]) << "parameter " << i;
    }
    EXPECT_EQ(back->GetChunk(preset), chunk);
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, OtherWordSize, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<Library>& info) { return std::string(info.param.name); });

}  // namespace
