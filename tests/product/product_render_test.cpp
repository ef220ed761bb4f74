// Notes played through both built libraries the way a host plays them (MIDI
// through processEvents, audio through processReplacing): the pitch a
// listener hears, the level velocity gives, the silence after release, all
// 32 voices plus one, and extreme settings that must not blow up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"
#include "tests/tools/tools_support.h"

namespace product_test {
namespace product_render_test {
namespace {

constexpr double kRate = LibraryPlayer::kRate;
// The plug-in's prefill is about -140 dBFS; a finished tail is below this.
constexpr float kSilence = 1e-5f;

// The parameter says which build: true for surround.
class RenderTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const char* Path() { return GetParam() ? SURROUND_PATH : STEREO_PATH; }
};

TEST_P(RenderTest, ANoteSoundsAtThePitchOfItsKey) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  for (int key : {45, 57, 69, 76}) {
    player.NoteOn(key, 100);
    const std::vector<float> sound = player.Render(0.5);
    player.NoteOff(key);
    player.Render(2.0);
    ASSERT_TRUE(AllFinite(sound)) << key;
    const size_t settled = static_cast<size_t>(0.1 * kRate);
    ASSERT_GT(toolstest::Rms(sound, settled, 16384), 1e-3) << key;
    const double heard = toolstest::StrongestFrequency(sound, kRate, settled, 16384);
    EXPECT_NEAR(heard / KeyHz(key), 1.0, 0.01) << "key " << key << ": " << heard << " Hz";
  }
}

TEST_P(RenderTest, TheTailEndsInSilenceAfterRelease) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  player.NoteOn(60, 110);
  const std::vector<float> held = player.Render(0.3);
  ASSERT_GT(Peak(held), 0.01f);
  player.NoteOff(60);
  // The default program's delay slot rings on; within a few seconds the
  // whole chain has died out and stays so.
  const std::vector<float> after = player.Render(8.0);
  ASSERT_TRUE(AllFinite(after));
  EXPECT_LT(Peak(after, after.size() - static_cast<size_t>(kRate)), kSilence);
  const std::vector<float> later = player.Render(1.0);
  EXPECT_LT(Peak(later), kSilence);
}

TEST_P(RenderTest, HarderNotesAreLouder) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  double previous = 0.0;
  for (int velocity : {20, 60, 100, 127}) {
    player.NoteOn(64, velocity);
    const std::vector<float> sound = player.Render(0.4);
    player.NoteOff(64);
    player.Render(8.0);
    const double level = toolstest::Rms(sound, static_cast<size_t>(0.1 * kRate), static_cast<size_t>(0.3 * kRate));
    EXPECT_GT(level, previous * 1.1) << "velocity " << velocity;
    previous = level;
  }
}

// All 32 voices held, then one more note: the table gives the new note a
// stolen voice, so it is heard beside the others and nothing overflows.
TEST_P(RenderTest, A33rdNoteStealsAVoiceAndStaysFinite) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  for (int i = 0; i < 32; ++i) player.NoteOn(36 + i, 127);
  const std::vector<float> full = player.Render(0.3);
  ASSERT_TRUE(AllFinite(full));
  constexpr int kNewKey = 96;  // above every held key: its own spectral place
  player.NoteOn(kNewKey, 127);
  const std::vector<float> stolen = player.Render(0.5);
  ASSERT_TRUE(AllFinite(stolen));
  // Its pitch is heard: at least twice what the held keys' harmonics give there.
  const size_t settled = static_cast<size_t>(0.1 * kRate);
  EXPECT_GT(LevelAt(stolen, kRate, settled, 8192, KeyHz(kNewKey)),
            2.0 * LevelAt(full, kRate, settled, 8192, KeyHz(kNewKey)));
  for (int i = 0; i < 32; ++i) player.NoteOff(36 + i);
  player.NoteOff(kNewKey);
  const std::vector<float> after = player.Render(8.0);
  EXPECT_LT(Peak(after, after.size() - static_cast<size_t>(kRate)), kSilence);
}

// Every host parameter at either end, the wheels and controllers at theirs,
// notes at the key range's ends: whatever it sounds like, it stays finite.
TEST_P(RenderTest, ExtremeSettingsStayFinite) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  const VstInt32 params = player.Plugin().NumParams();
  for (float end : {1.0f, 0.0f}) {
    for (VstInt32 i = 0; i < params; ++i) player.Plugin().SetParameter(i, (i % 2 == 0) ? end : 1.0f - end);
    player.Midi(0xE0, 0x7F, 0x7F);  // pitch wheel up
    player.Midi(0xB0, 1, 127);      // modulation wheel
    player.Midi(0xB0, 7, 127);
    player.Midi(0xD0, 127, 0);
    for (int key : {0, 127, 60, 1, 126}) player.NoteOn(key, 127);
    std::vector<float> sound = player.Render(0.5);
    EXPECT_TRUE(AllFinite(sound)) << "end " << end;
    player.Midi(0xE0, 0, 0);  // pitch wheel down
    sound = player.Render(0.2);
    EXPECT_TRUE(AllFinite(sound)) << "end " << end;
    for (int key : {0, 127, 60, 1, 126}) player.NoteOff(key);
    sound = player.Render(0.3);
    EXPECT_TRUE(AllFinite(sound)) << "end " << end;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, RenderTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Surround" : "Stereo");
});

}  // namespace
}  // namespace product_render_test
}  // namespace product_test
