// Note-offs through both built libraries as a host sends them: a key held on
// several MIDI channels at once ends on each channel by that channel's own
// note-off, however many keys and channels are involved, so the instrument
// falls silent once its release has run.
//
// The effect slots are switched off through their host parameters, so what
// rings after the note-offs is the voices alone, and the amp release is set
// to a known length and read back as the host shows it: the tail must still
// sound just after the note-offs (the notes were released, not cut) and be
// silent a little after the release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_notes_test {
namespace {

constexpr double kRate = LibraryPlayer::kRate;
// The plug-in's prefill is about -140 dBFS; a finished tail is below this.
constexpr float kSilence = 1e-5f;
// How long after the release the tail may take to fall below kSilence.
constexpr double kSettleSeconds = 0.3;

struct Held {
  int channel;
  int key;
};

struct NotesCase {
  const char* name;
  std::vector<Held> on;
  std::vector<Held> off;  // in this order
};

void PrintTo(const NotesCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Held> Reversed(std::vector<Held> v) {
  return {v.rbegin(), v.rend()};
}

// 64 notes, four keys on each of the 16 channels, every key on every channel:
// twice the voices there are, so notes take voices from each other too.
std::vector<Held> SixtyFourOverSixteenChannels() {
  std::vector<Held> notes;
  for (int channel = 0; channel < 16; ++channel)
    for (int key : {48, 55, 60, 64}) notes.push_back({channel, key});
  return notes;
}

std::vector<NotesCase> Cases() {
  const std::vector<Held> twoChannels = {{0, 60}, {1, 60}};
  const std::vector<Held> many = SixtyFourOverSixteenChannels();
  return {
      {"SameKeyOnTwoChannels", twoChannels, twoChannels},
      {"SameKeyOnTwoChannelsReleasedInReverse", twoChannels, Reversed(twoChannels)},
      {"SixtyFourNotesOverSixteenChannels", many, many},
      {"SixtyFourNotesReleasedInReverse", many, Reversed(many)},
  };
}

class NoteOffTest : public ProductFixture, public ::testing::WithParamInterface<std::tuple<bool, NotesCase>> {
 protected:
  static const char* Path() { return std::get<0>(GetParam()) ? SURROUND_PATH : STEREO_PATH; }
  static const NotesCase& Case() { return std::get<1>(GetParam()); }

  // Every effect slot off, the amp release near half a second; answers the
  // release as the host reads it, in seconds.
  static double PrepareVoicesOnly(vsthost::PluginInstance& plugin) {
    for (int slot = 1; slot <= 6; ++slot) {
      const VstInt32 op = FindParameter(plugin, "Effect " + std::to_string(slot) + " Operation");
      if (op >= 0) plugin.SetParameter(op, 0.0f);
    }
    const VstInt32 release = FindParameter(plugin, "Amp Release");
    if (release < 0) return -1.0;
    plugin.SetParameter(release, 0.3f);
    return std::atof(plugin.Text(effGetParamDisplay, release).c_str());
  }
};

TEST_P(NoteOffTest, EveryNoteEndsByItsOwnChannelsNoteOff) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  const double release = PrepareVoicesOnly(player.Plugin());
  // The tail checks below need a release that is heard, yet short.
  ASSERT_GT(release, 0.05);
  ASSERT_LT(release, 2.0);

  for (const Held& n : Case().on) player.Midi(static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(n.key), 100);
  const std::vector<float> held = player.Render(0.3);
  ASSERT_TRUE(AllFinite(held));
  ASSERT_GT(Peak(held, static_cast<size_t>(0.1 * kRate)), 0.01f);

  for (const Held& n : Case().off) player.Midi(static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(n.key), 0);
  const std::vector<float> tail = player.Render(release + kSettleSeconds + 1.0);
  ASSERT_TRUE(AllFinite(tail));
  // Released, not cut: the release is still heard just after the note-offs.
  const auto at = [](double seconds) { return static_cast<size_t>(seconds * kRate); };
  EXPECT_GT(Peak(std::vector<float>(tail.begin(), tail.begin() + at(release * 0.25)), 0), 1e-3f);
  // And once the release has run, nothing sounds any more.
  EXPECT_LT(Peak(tail, at(release + kSettleSeconds)), kSilence)
      << "release " << release << " s; still sounding after the note-offs of every channel";
}

INSTANTIATE_TEST_SUITE_P(Builds, NoteOffTest, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(Cases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Surround_" : "Stereo_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace product_notes_test
}  // namespace product_test
