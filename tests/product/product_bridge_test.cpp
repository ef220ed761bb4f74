// From the shell to the voices through the real instrument, heard as a host
// hears it: the level the default velocity curve gives, the pitch-bend range
// with its linked down range and RPN 0, a 19-tone tuning table, and where
// inside a 256-frame block a controller change starts to sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "product/Dravo.h"
#include "shell/LifeCycleState.h"
#include "shell/SynthParts.h"
#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"
#include "tests/tools/tools_support.h"

namespace product_test {
namespace {

constexpr double kRate = LibraryPlayer::kRate;
constexpr VstInt32 kBlock = LibraryPlayer::kBlock;
// "Saturation 1" and "Saturation 2": at 0 the voice's saturation is linear,
// so the level it hands on is proportional to what the voice asks for.
constexpr VstInt32 kSaturation[] = {110, 111};

// The parameter says which build: true for surround.
class BridgeTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const char* Path() { return GetParam() ? SURROUND_PATH : STEREO_PATH; }
};

// The velocity value a voice starts with, -1..1, under the curve setting
// "VelCurve" at its default of 5 on 0..9.
double CurvedVelocity(int velocity) {
  const double t = 5.0 / 9.0;
  return (t * std::exp((velocity - 127) * 0.05) + (1.0 - t) * velocity / 127.0) * 2.0 - 1.0;
}

TEST_P(BridgeTest, LevelFollowsTheDefaultVelocityCurve) {
  constexpr int kKey = 69;
  // "Vel->Vol" defaults to 66 %: the main level is 1 + 0.66 x velocity value.
  const auto gain = [](int velocity) { return 1.0 + 0.66 * CurvedVelocity(velocity); };
  double loudest = 0.0;
  for (int velocity : {127, 100, 64, 20, 1}) {
    LibraryPlayer player(Path());
    ASSERT_TRUE(player.Ok());
    for (VstInt32 index : kSaturation) player.Plugin().SetParameter(index, 0.0f);
    player.NoteOn(kKey, velocity);
    const std::vector<float> sound = player.Render(0.4);
    ASSERT_TRUE(AllFinite(sound));
    // The fundamental's level: velocity also opens the filters a little,
    // which moves the upper partials, not the fundamental.
    const double level = LevelAt(sound, kRate, static_cast<size_t>(0.15 * kRate), 8192, KeyHz(kKey));
    if (velocity == 127) {
      loudest = level;
      ASSERT_GT(loudest, 1e-4);
      continue;
    }
    EXPECT_NEAR(level / loudest, gain(velocity) / gain(127), 0.03 * gain(velocity) / gain(127))
        << "velocity " << velocity;
  }
}

struct BendCase {
  const char* name;
  int range;  // set by RPN 0 before the note; -1 keeps the default
  int wheel;  // 14-bit pitch wheel
  double semitones;
};

// The default up range is 2 semitones and the down range "link": it takes
// the up range, also when RPN 0 sets that.
const BendCase kBends[] = {
    {"DefaultUp", -1, 16383, 2.0},    {"DefaultDownIsLinked", -1, 0, -2.0}, {"Rpn7Up", 7, 16383, 7.0},
    {"Rpn7DownIsLinked", 7, 0, -7.0}, {"Rpn12Down", 12, 0, -12.0},          {"Rpn0HoldsPitch", 0, 16383, 0.0},
    {"CentreWheel", 5, 8192, 0.0},
};

TEST_P(BridgeTest, PitchBendMovesByTheRangeOfTheInstrument) {
  constexpr int kKey = 69;
  for (const BendCase& c : kBends) {
    SCOPED_TRACE(c.name);
    LibraryPlayer player(Path());
    ASSERT_TRUE(player.Ok());
    if (c.range >= 0) {
      player.Midi(0xB0, 101, 0);
      player.Midi(0xB0, 100, 0);
      player.Midi(0xB0, 6, static_cast<uint8_t>(c.range));
      player.Render(0.01);
    }
    player.Wheel(c.wheel);
    player.NoteOn(kKey, 110);
    const std::vector<float> sound = player.Render(0.7);
    ASSERT_TRUE(AllFinite(sound));
    const size_t settled = static_cast<size_t>(0.3 * kRate);
    ASSERT_GT(toolstest::Rms(sound, settled, 16384), 1e-3);
    const double heard = toolstest::StrongestFrequency(sound, kRate, settled, 16384);
    const double cents = 1200.0 * std::log2(heard / KeyHz(kKey));
    EXPECT_NEAR(cents, 100.0 * c.semitones, 6.0) << heard << " Hz";
  }
}

// A controller change inside a block, against the same performance without
// it: both run on fresh threads, so the instruments' random numbers match.
struct StepCase {
  const char* name;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  VstInt32 frame;
  bool pitch;  // heard as a pitch change (else as a level change)
};

// The volume acts from the 8-frame control step at its frame. The wheel is
// smoothed: the piece after it walks the first segments towards it, and the
// voices read where the smoothing stands when their next piece starts; the
// oscillator then takes the new pitch with its next cycle.
const StepCase kSteps[] = {
    {"VolumeAtFrame0", 0xB0, 7, 20, 0, false},     {"VolumeAtFrame100", 0xB0, 7, 20, 100, false},
    {"VolumeAtFrame255", 0xB0, 7, 20, 255, false}, {"WheelAtFrame0", 0xE0, 127, 127, 0, true},
    {"WheelAtFrame64", 0xE0, 127, 127, 64, true},  {"WheelAtFrame200", 0xE0, 127, 127, 200, true},
};

constexpr int kEventBlock = 40;  // the note has settled by then (0.21 s)
constexpr int kKey = 64;
constexpr size_t kControlStep = 8;

std::vector<float> Perform(const char* path, const StepCase* step) {
  std::vector<float> sound;
  std::thread([&] {
    LibraryPlayer player(path);
    if (!player.Ok()) return;
    player.NoteOn(kKey, 100);
    sound = player.Render(kEventBlock * kBlock / kRate);
    if (step != nullptr) player.Midi(step->status, step->data1, step->data2, step->frame);
    const std::vector<float> rest = player.Render(0.8);
    sound.insert(sound.end(), rest.begin(), rest.end());
  }).join();
  return sound;
}

TEST_P(BridgeTest, AControllerInsideABlockActsFromItsFrame) {
  const std::vector<float> plain = Perform(Path(), nullptr);
  ASSERT_FALSE(plain.empty());
  ASSERT_TRUE(AllFinite(plain));
  const double peak = Peak(plain);
  ASSERT_GT(peak, 1e-2);
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    const std::vector<float> changed = Perform(Path(), &c);
    ASSERT_EQ(changed.size(), plain.size());
    ASSERT_TRUE(AllFinite(changed));
    const size_t at = static_cast<size_t>(kEventBlock * kBlock + c.frame);
    size_t first = changed.size();
    for (size_t i = 0; i < changed.size(); ++i) {
      if (std::fabs(changed[i] - plain[i]) > 1e-4 * peak) {
        first = i;
        break;
      }
    }
    // Nothing before its frame, and it is heard soon after.
    EXPECT_GE(first, at);
    const size_t nextPiece = static_cast<size_t>((kEventBlock + 1) * kBlock);
    const auto period = static_cast<size_t>(std::ceil(kRate / KeyHz(kKey)));
    EXPECT_LE(first, c.pitch ? nextPiece + period + kControlStep : at + 2 * kControlStep);
    const size_t later = at + static_cast<size_t>(0.4 * kRate);
    if (c.pitch) {
      const double before = toolstest::StrongestFrequency(plain, kRate, later, 16384);
      const double after = toolstest::StrongestFrequency(changed, kRate, later, 16384);
      EXPECT_NEAR(1200.0 * std::log2(after / before), 200.0, 6.0);
    } else {
      // Volume 20 of 127 is about -16 dB; the effect slot's echoes of what
      // came before the change still ring a little.
      const double ratio = toolstest::Rms(changed, later, 8192) / toolstest::Rms(plain, later, 8192);
      EXPECT_NEAR(ratio, 20.0 / 127.0, 0.05);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, BridgeTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Surround" : "Stereo");
});

// A tuning table reaches the voices only through the shell's tuning part
// (the editor's "Load Microtuning Definition"); the host has no way to it
// but a bank, so the product object runs in process here, through its own
// MIDI and audio entry points.
class TuningBridgeTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    dravo_ = std::make_unique<Dravo_c>(&HostCallback);
    dravo_->setSampleRate(static_cast<float>(kRate));
    dravo_->setBlockSize(kBlock);
    dravo_->open();
    ASSERT_TRUE(dravo_->Parts().Life().IsOpened());
    dravo_->resume();
    buffers_.assign(6, std::vector<float>(kBlock));
  }
  void TearDown() override {
    dravo_.reset();
    ProductFixture::TearDown();
  }
  void Midi(uint8_t status, uint8_t data1, uint8_t data2) {
    OneMidiEvent message(status, data1, data2);
    dravo_->processEvents(message.Events());
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> mono;
    std::vector<float*> outputs;
    for (auto& b : buffers_) outputs.push_back(b.data());
    const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
    for (int i = 0; i < blocks; ++i) {
      for (auto& b : buffers_) std::fill(b.begin(), b.end(), std::nanf(""));
      dravo_->processReplacing(nullptr, outputs.data(), kBlock);
      for (VstInt32 f = 0; f < kBlock; ++f) {
        float sum = 0.0f;
        for (const auto& b : buffers_) sum += b[static_cast<size_t>(f)];
        mono.push_back(sum);
      }
    }
    return mono;
  }
  // The pitch of a key held 0.5 s, with the wheel where it is.
  double Play(int key) {
    Midi(0x90, static_cast<uint8_t>(key), 110);
    const std::vector<float> sound = Render(0.65);
    Midi(0x80, static_cast<uint8_t>(key), 0);
    Render(0.05);
    EXPECT_TRUE(AllFinite(sound));
    return toolstest::StrongestFrequency(sound, kRate, static_cast<size_t>(0.3 * kRate), 16384);
  }

  std::unique_ptr<Dravo_c> dravo_;
  std::vector<std::vector<float>> buffers_;
};

// Map index of the tuning part's "Load Command ".
constexpr int32_t kTuningLoadCommand = 701;

TEST_F(TuningBridgeTest, NineteenToneTableStepsEachKeyByANineteenthOfAnOctave) {
  // Key 69 keeps 440 Hz; every key is 1200/19 cents from the next.
  const std::string path = root_ + "/nineteen.tun";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "; 19-tone equal temperament\n[Exact Tuning]\n");
  for (int n = 0; n < 128; ++n) std::fprintf(file, "note %d = %.4f\n", n, 6900.0 + (n - 69) * 1200.0 / 19.0);
  std::fclose(file);
  dravo_->SetParameterFromText(kTuningLoadCommand, path.c_str());

  for (int key : {69, 70, 76, 88, 50}) {
    const double heard = Play(key);
    const double cents = 1200.0 * std::log2(heard / 440.0);
    EXPECT_NEAR(cents, (key - 69) * 1200.0 / 19.0, 6.0) << "key " << key << ": " << heard << " Hz";
  }
  // The bend range counts table steps: 2 up is two nineteenths.
  Midi(0xE0, 0x7F, 0x7F);
  const double bent = Play(69);
  EXPECT_NEAR(1200.0 * std::log2(bent / 440.0), 2.0 * 1200.0 / 19.0, 6.0) << bent << " Hz";
}

}  // namespace
}  // namespace product_test
