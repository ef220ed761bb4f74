// Notes played through both built libraries the way a host plays them (MIDI
// through processEvents, audio through processReplacing): the pitch a
// listener hears, the level velocity gives, the silence after release, all
// 32 voices plus one, and extreme settings that must not blow up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/product/product_support.h"
#include "tests/tools/tools_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

constexpr double kRate = 48000.0;
constexpr VstInt32 kBlock = 256;
// The plug-in's prefill is about -140 dBFS; a finished tail is below this.
constexpr float kSilence = 1e-5f;

double KeyHz(int key) {
  return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// One loaded library, opened and resumed at 48 kHz, that collects what it
// renders per output.
class Player {
 public:
  explicit Player(const char* path) {
    std::string error;
    plugin_ = vsthost::PluginInstance::Load(path, error);
    EXPECT_TRUE(plugin_) << error;
    if (!plugin_) return;
    plugin_->Open();
    plugin_->SetSampleRate(kRate);
    plugin_->SetBlockSize(kBlock);
    plugin_->Resume();
    buffers_.assign(static_cast<size_t>(plugin_->NumOutputs()), std::vector<float>(kBlock));
  }
  bool Ok() const { return plugin_ != nullptr; }
  vsthost::PluginInstance& Plugin() { return *plugin_; }

  void Midi(uint8_t status, uint8_t data1, uint8_t data2) {
    OneMidiEvent message(status, data1, data2);
    plugin_->SendEvents(message.Events());
  }
  void NoteOn(int key, int velocity) { Midi(0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)); }
  void NoteOff(int key) { Midi(0x80, static_cast<uint8_t>(key), 0); }

  // Renders whole blocks for at least `seconds`; answers the mono sum of the
  // outputs and keeps each output's samples in Channel().
  std::vector<float> Render(double seconds) {
    const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
    std::vector<float> mono;
    channels_.assign(buffers_.size(), {});
    std::vector<float*> outputs;
    for (auto& b : buffers_) outputs.push_back(b.data());
    for (int i = 0; i < blocks; ++i) {
      for (auto& b : buffers_) std::fill(b.begin(), b.end(), std::nanf(""));
      plugin_->Process(nullptr, outputs.data(), kBlock);
      for (VstInt32 f = 0; f < kBlock; ++f) {
        float sum = 0.0f;
        for (size_t c = 0; c < buffers_.size(); ++c) {
          sum += buffers_[c][static_cast<size_t>(f)];
          channels_[c].push_back(buffers_[c][static_cast<size_t>(f)]);
        }
        mono.push_back(sum);
      }
    }
    return mono;
  }
  const std::vector<float>& Channel(size_t c) const { return channels_[c]; }

 private:
  std::unique_ptr<vsthost::PluginInstance> plugin_;
  std::vector<std::vector<float>> buffers_;
  std::vector<std::vector<float>> channels_;
};

bool AllFinite(const std::vector<float>& s) {
  for (float v : s) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

float Peak(const std::vector<float>& s, size_t from = 0) {
  float peak = 0.0f;
  for (size_t i = from; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// The parameter says which build: true for surround.
class RenderTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const char* Path() { return GetParam() ? SURROUND_PATH : STEREO_PATH; }
};

TEST_P(RenderTest, ANoteSoundsAtThePitchOfItsKey) {
  Player player(Path());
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
  Player player(Path());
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
  Player player(Path());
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
  Player player(Path());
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
  Player player(Path());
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
}  // namespace product_test
