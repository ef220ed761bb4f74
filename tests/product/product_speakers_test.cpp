// Where a note is heard, output by output, for every speaker arrangement the
// host can give either built library: the note placed in one corner, the
// centre or the LFE by the seven 5.1 panners' host parameters, then the level
// read on every output. Also the arrangement and pin calls with missing host
// pointers, and two instances' arrangement records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"
#include "tests/tools/tools_support.h"

namespace product_test {
namespace {

// Host parameters of the seven 5.1 panners (two layers, two filter paths,
// three effect returns), each a run of seven indices.
constexpr VstInt32 kOverall = 523;
constexpr VstInt32 kLeftRight = 530;
constexpr VstInt32 kFrontRear = 537;
constexpr VstInt32 kCentre = 544;
constexpr VstInt32 kLfe = 551;
constexpr VstInt32 kPanners = 7;

struct Place {
  const char* name;
  float leftRight;  // 0 left .. 1 right
  float frontRear;  // 0 front .. 1 rear
  float overall;    // 0 is off: only the centre and LFE levels remain
  float centre;     // 0 is off, 1 is 0 dB
  float lfe;
};

constexpr Place kFrontLeft{"FrontLeft", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
constexpr Place kFrontRight{"FrontRight", 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
constexpr Place kRearLeft{"RearLeft", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
constexpr Place kRearRight{"RearRight", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
constexpr Place kCentreOnly{"Centre", 0.5f, 0.5f, 0.0f, 1.0f, 0.0f};
constexpr Place kLfeOnly{"Lfe", 0.5f, 0.5f, 0.0f, 0.0f, 1.0f};

struct Layout {
  const char* name;
  bool surround;
  VstInt32 offeredType;  // what the host asks for first
  VstInt32 offeredChannels;
  bool accepted;                                           // what the plug-in must answer
  VstInt32 connected;                                      // outputs the host connects
  bool nullUnconnected;                                    // the host hands null for unconnected outputs
  std::vector<std::pair<Place, std::vector<int>>> places;  // place -> outputs that carry it
};

const Layout kLayouts[] = {
    {"Surround51",
     true,
     kSpeakerArr51,
     6,
     true,
     6,
     false,
     {{kFrontLeft, {0}}, {kFrontRight, {1}}, {kCentreOnly, {2}}, {kLfeOnly, {3}}, {kRearLeft, {4}}, {kRearRight, {5}}}},
    // Five connected: the 5.1 layout cannot be served, so everything folds
    // into the front pair: rear into its side, centre and LFE into both.
    {"SurroundFiveConnected",
     true,
     kSpeakerArr51,
     6,
     true,
     5,
     false,
     {{kFrontLeft, {0}}, {kRearRight, {1}}, {kCentreOnly, {0, 1}}, {kLfeOnly, {0, 1}}}},
    {"SurroundOfferedStereo",
     true,
     kSpeakerArrStereo,
     2,
     false,
     2,
     true,
     {{kRearLeft, {0}}, {kFrontRight, {1}}, {kCentreOnly, {0, 1}}}},
    {"Stereo",
     false,
     kSpeakerArrStereo,
     2,
     true,
     2,
     false,
     {{kFrontLeft, {0}}, {kRearRight, {1}}, {kCentreOnly, {0, 1}}, {kLfeOnly, {0, 1}}}},
    {"StereoOffered51", false, kSpeakerArr51, 6, false, 2, false, {{kRearLeft, {0}}, {kFrontRight, {1}}}},
};

class SpeakerPlacementTest : public ProductFixture, public ::testing::WithParamInterface<Layout> {};

TEST_P(SpeakerPlacementTest, ANotePlacedInTheFieldIsHeardOnItsOutputsOnly) {
  const Layout& layout = GetParam();
  for (const auto& [place, loud] : layout.places) {
    SCOPED_TRACE(place.name);
    LibraryPlayer player(layout.surround ? SURROUND_PATH : STEREO_PATH, layout.connected);
    ASSERT_TRUE(player.Ok());
    VstSpeakerArrangement offer{};
    offer.type = layout.offeredType;
    offer.numChannels = layout.offeredChannels;
    VstSpeakerArrangement input{};
    input.type = kSpeakerArrEmpty;
    EXPECT_EQ(player.Plugin().Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &offer),
              layout.accepted ? 1 : 0);
    if (layout.nullUnconnected) player.PassNullFrom(layout.connected);
    for (VstInt32 i = 0; i < kPanners; ++i) {
      player.Plugin().SetParameter(kLeftRight + i, place.leftRight);
      player.Plugin().SetParameter(kFrontRear + i, place.frontRear);
      player.Plugin().SetParameter(kOverall + i, place.overall);
      player.Plugin().SetParameter(kCentre + i, place.centre);
      player.Plugin().SetParameter(kLfe + i, place.lfe);
    }
    player.NoteOn(57, 120);
    player.Render(0.3);
    ASSERT_EQ(player.Channels(), static_cast<size_t>(layout.surround ? 6 : 2));
    std::vector<double> level;
    for (size_t c = 0; c < player.Channels(); ++c) {
      ASSERT_TRUE(AllFinite(player.Channel(c))) << "output " << c;
      level.push_back(toolstest::Rms(player.Channel(c), 0, player.Channel(c).size()));
    }
    for (size_t c = 0; c < player.Channels(); ++c) {
      const bool expected = std::find(loud.begin(), loud.end(), static_cast<int>(c)) != loud.end();
      if (expected) {
        EXPECT_GT(level[c], 1e-3) << "output " << c << " should carry the note";
      } else {
        // The prefill alone: far below anything audible.
        EXPECT_LT(Peak(player.Channel(c)), 1e-5f) << "output " << c << " should be silent";
      }
    }
    // Folded centre and LFE reach both sides alike.
    if (loud.size() == 2) {
      EXPECT_NEAR(level[static_cast<size_t>(loud[0])] / level[static_cast<size_t>(loud[1])], 1.0, 0.01);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, SpeakerPlacementTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The parameter says which build: true for surround.
class SpeakerCallsTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const char* Path() { return GetParam() ? SURROUND_PATH : STEREO_PATH; }
};

TEST_P(SpeakerCallsTest, MissingHostPointersAreRefusedAndTheInstanceGoesOn) {
  LibraryPlayer player(Path());
  ASSERT_TRUE(player.Ok());
  vsthost::PluginInstance& p = player.Plugin();
  VstSpeakerArrangement* out = nullptr;
  VstSpeakerArrangement* in = nullptr;
  EXPECT_EQ(p.Dispatch(effGetSpeakerArrangement, 0, 0, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(p.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), nullptr), 0);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(p.Dispatch(effGetSpeakerArrangement, 0, 0, nullptr), 0);
  VstSpeakerArrangement offer{};
  offer.type = GetParam() ? kSpeakerArr51 : kSpeakerArrStereo;
  offer.numChannels = GetParam() ? 6 : 2;
  EXPECT_EQ(p.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&offer), nullptr), 0);
  // The input arrangement is not looked at: none at all is fine.
  EXPECT_EQ(p.Dispatch(effSetSpeakerArrangement, 0, 0, &offer), 1);
  for (VstInt32 opcode : {effGetOutputProperties, effGetInputProperties}) {
    for (VstInt32 index : {0, 1, 5, 6, -1})
      EXPECT_EQ(p.Dispatch(opcode, index, 0, nullptr), 0) << opcode << "/" << index;
  }
  // Still whole: it plays.
  player.NoteOn(69, 100);
  const std::vector<float> sound = player.Render(0.2);
  EXPECT_TRUE(AllFinite(sound));
  EXPECT_GT(toolstest::Rms(sound, 0, sound.size()), 1e-3);
}

TEST_P(SpeakerCallsTest, EachInstanceAnswersWithArrangementsNoOtherCanChange) {
  LibraryPlayer first(Path());
  LibraryPlayer second(Path());
  ASSERT_TRUE(first.Ok() && second.Ok());
  VstSpeakerArrangement* in[2] = {};
  VstSpeakerArrangement* out[2] = {};
  ASSERT_EQ(first.Plugin().Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in[0]), &out[0]), 1);
  ASSERT_EQ(second.Plugin().Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in[1]), &out[1]), 1);
  ASSERT_TRUE(in[0] && in[1] && out[0] && out[1]);
  const VstInt32 type = GetParam() ? kSpeakerArr51 : kSpeakerArrStereo;
  const VstInt32 channels = GetParam() ? 6 : 2;
  // A host that writes into the record it was handed (some reuse it for
  // their own offer) reaches no other instance's answer.
  for (VstSpeakerArrangement* record : {in[1], out[1]}) {
    record->type = kSpeakerArrEmpty;
    record->numChannels = 0;
    for (auto& speaker : record->speakers) speaker.type = kSpeakerUndefined;
  }
  EXPECT_EQ(in[0]->type, kSpeakerArrEmpty);
  EXPECT_EQ(in[0]->numChannels, 0);
  EXPECT_EQ(out[0]->type, type);
  ASSERT_EQ(out[0]->numChannels, channels);
  for (VstInt32 i = 0; i < channels; ++i) EXPECT_EQ(out[0]->speakers[i].type, kSpeakerL + i) << i;
  // Asked again, the second answers its own layout once more.
  ASSERT_EQ(second.Plugin().Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in[1]), &out[1]), 1);
  EXPECT_EQ(out[1]->type, type);
  EXPECT_EQ(out[1]->numChannels, channels);
  EXPECT_EQ(out[1]->speakers[channels - 1].type, kSpeakerL + channels - 1);
}

INSTANTIATE_TEST_SUITE_P(Builds, SpeakerCallsTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Surround" : "Stereo");
});

}  // namespace
}  // namespace product_test
