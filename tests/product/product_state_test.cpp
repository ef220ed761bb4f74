// The state chunk of both built libraries through the test host in separate
// processes: saved after a render, loaded into a fresh process and saved
// again, it gives the same bytes and the same audio. In one process, as a
// host saves, reloads and saves a project: a bank or program chunk set back
// into its instance or into a new one reads back byte for byte, after
// automation of effect parameters and effect type changes too, and the
// reloaded instance carries every value and sounds as the saved one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Render(const char* library, const std::string& args) {
  const std::string command = std::string("'") + VSTHOST_PATH + "' render '" + library + "' " + args + " 2>/dev/null";
  return std::system(command.c_str());
}

using ProductStateTest = ProductFixture;

TEST_F(ProductStateTest, ChunkSavedInOneProcessLoadsIntoAnotherAsTheSameStateAndSound) {
  for (const char* library : {SURROUND_PATH, STEREO_PATH}) {
    SCOPED_TRACE(library);
    for (const char* kind : {"--bank", "--preset"}) {
      SCOPED_TRACE(kind);
      const std::string a = root_ + "/a.chunk";
      const std::string b = root_ + "/b.chunk";
      std::remove(a.c_str());
      std::remove(b.c_str());
      ASSERT_EQ(Render(library, "-o '" + root_ + "/a.wav' --tail 0.2 " + kind + " --save-chunk '" + a + "'"), 0);
      ASSERT_EQ(Render(library, "-o '" + root_ + "/b.wav' --tail 0.2 " + kind + " --load-chunk '" + a +
                                    "' --save-chunk '" + b + "'"),
                0);
      const std::string first = ReadAll(a);
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(first, ReadAll(b));
      const std::string soundA = ReadAll(root_ + "/a.wav");
      ASSERT_FALSE(soundA.empty());
      EXPECT_EQ(soundA, ReadAll(root_ + "/b.wav"));
    }
  }
}

// The chorus's "Spread On/Off" is a value every program change sets on
// again, a load included: automation leaves it alone here (see below).
bool IsChorusSpread(const std::string& name) {
  return name.find("Chorus") == 0 && name.find("Spread On/Off") != std::string::npos;
}

// The host parameters of the effect slots and the effect modules of the
// three racks (types, switches, wet levels and every module's values).
bool IsEffectParameter(const std::string& name) {
  static const char* const kPrefixes[] = {"Effect", "Fx",    "St-Enhancer", "Gator",  "EQ",      "Reverb",  "Delay",
                                          "Chorus", "Crush", "Flanger",     "Phaser", "StDelay", "PingPong"};
  for (const char* prefix : kPrefixes) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The chosen host parameters, `passes` times over in a seeded order of
// values: a later pass changes the effect slots' types under values set for
// the types before.
void Automate(vsthost::PluginInstance& p, int passes, unsigned seed, bool everything) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int pass = 0; pass < passes; ++pass) {
    for (VstInt32 i = 0; i < p.NumParams(); ++i) {
      const float v = unit(rng);
      const std::string name = p.Text(effGetParamName, i);
      if (!IsChorusSpread(name) && (everything || IsEffectParameter(name))) p.SetParameter(i, v);
    }
  }
}

double RmsDb(const std::vector<float>& s) {
  double sum = 0.0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return 10.0 * std::log10(sum / static_cast<double>(s.size()) + 1e-20);
}

// A note as a listener hears it: the level of each output while it plays.
std::vector<double> NoteLevels(LibraryPlayer& player) {
  player.NoteOn(60, 100);
  player.Render(0.3);
  std::vector<double> levels;
  for (std::size_t c = 0; c < player.Channels(); ++c) levels.push_back(RmsDb(player.Channel(c)));
  player.NoteOff(60);
  player.Render(0.05);
  return levels;
}

struct RoundTripCase {
  const char* name;
  int passes;
  unsigned seed;
  bool everything;
};

// Effect automation keeps the note audible, so the reload's sound is compared
// on something; automation of every parameter may well silence it.
const RoundTripCase kRoundTrips[] = {{"fresh", 0, 0, false},
                                     {"effects automated", 1, 11, false},
                                     {"effect types changed", 2, 23, false},
                                     {"effect types changed again", 3, 47, false},
                                     {"every parameter automated", 2, 5, true}};

TEST_F(ProductStateTest, ChunksSetBackReadTheSameAndTheReloadSoundsTheSame) {
  for (const char* library : {STEREO_PATH, SURROUND_PATH}) {
    for (const RoundTripCase& c : kRoundTrips) {
      for (const bool preset : {false, true}) {
        SCOPED_TRACE(std::string(library) + " " + c.name + (preset ? " program" : " bank"));
        LibraryPlayer saved(library);
        ASSERT_TRUE(saved.Ok());
        vsthost::PluginInstance& p = saved.Plugin();
        Automate(p, c.passes, c.seed, c.everything);
        const std::string first = p.GetChunk(preset);
        ASSERT_FALSE(first.empty());

        LibraryPlayer reloaded(library);
        ASSERT_TRUE(reloaded.Ok());
        ASSERT_GT(reloaded.Plugin().SetChunk(preset, first), 0);
        EXPECT_EQ(reloaded.Plugin().GetChunk(preset), first);
        for (VstInt32 i = 0; i < p.NumParams(); ++i) {
          ASSERT_NEAR(reloaded.Plugin().GetParameter(i), p.GetParameter(i), 1e-6f)
              << "parameter " << i << " " << p.Text(effGetParamName, i);
        }
        const std::vector<double> before = NoteLevels(saved);
        const std::vector<double> after = NoteLevels(reloaded);
        ASSERT_EQ(before.size(), after.size());
        if (!c.everything) {
          EXPECT_GT(*std::max_element(before.begin(), before.end()), -40.0);
        }
        for (std::size_t ch = 0; ch < before.size(); ++ch) EXPECT_NEAR(after[ch], before[ch], 0.5) << "output " << ch;

        // Set back into the instance that saved it, after it played.
        ASSERT_GT(p.SetChunk(preset, first), 0);
        EXPECT_EQ(p.GetChunk(preset), first);
      }
    }
  }
}

// Every program change sets the chorus spread on again, whatever the program
// stored, so an automated "off" lasts until the next load: the first load
// turns it on, and from then on the state holds.
TEST_F(ProductStateTest, AChorusSpreadTurnedOffComesBackOnAtTheLoadAndThenHolds) {
  LibraryPlayer player(STEREO_PATH);
  ASSERT_TRUE(player.Ok());
  vsthost::PluginInstance& p = player.Plugin();
  VstInt32 spread = -1;
  for (VstInt32 i = 0; i < p.NumParams() && spread < 0; ++i) {
    if (IsChorusSpread(p.Text(effGetParamName, i))) spread = i;
  }
  ASSERT_GE(spread, 0);
  EXPECT_EQ(p.GetParameter(spread), 1.0f);
  p.SetParameter(spread, 0.0f);
  ASSERT_EQ(p.GetParameter(spread), 0.0f);
  const std::string off = p.GetChunk(false);
  ASSERT_GT(p.SetChunk(false, off), 0);
  EXPECT_EQ(p.GetParameter(spread), 1.0f);
  const std::string on = p.GetChunk(false);
  EXPECT_NE(on, off);
  ASSERT_GT(p.SetChunk(false, on), 0);
  EXPECT_EQ(p.GetChunk(false), on);
}

}  // namespace
}  // namespace product_test
