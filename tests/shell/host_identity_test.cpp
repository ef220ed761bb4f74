// Host classification from the host's own texts, the four-digit version
// read from a version text, and the habits each host is known for.
#include "shell/HostIdentity.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/vst/AudioEffectX.h"
#include "tests/shell/synth_support.h"

namespace {

struct HostCase {
  const char* product;
  const char* vendor;
  int32_t id;
  int32_t version;  // vendor version after classification (starts at 1000)
};

TEST(HostIdentityTable, ProductAndVendorTextsGiveTheirHostIds) {
  const HostCase cases[] = {
      {"Cubase SX", "", kHostCubase, 1000},
      {"Cubasis", "", kHostCubase, 1000},
      {"Nuendo 4", "", kHostCubase, 1000},
      {"ProTools", "", kHostProTools, 1000},
      {"Logic Pro", "", kHostLogic, 1000},
      {"Orion Platinum", "", kHostOrion, 1000},
      {"Live 8", "", kHostLive, 1000},
      {"Liveliness", "", kHostLive, 1000},  // only the first four characters count
      {"Fruity Loops", "", kHostFruity, 1000},
      {"Making Waves", "", kHostMakingWaves, 1000},
      {"MultitrackStudio", "", kHostMultitrack, 1000},
      {"SingerSongWriter", "", kHostSingerSongWriter, 1000},
      {"SingerSongWriter9 Pro", "", kHostSingerSongWriter, 9},
      {"Cakewalk", "", kHostCakewalk, 1000},
      {"Samplitude", "", kHostSamplitude, 1000},
      {"Tracktion", "", kHostTracktion, 1000},
      {"GarageBand", "", kHostGarageBand, 1000},
      {"Receptor", "", kHostReceptor, 1000},
      {"Some box", "Muse Research Inc", kHostReceptor, 1000},
      {"Chainer", "Muse Research", kHostChainer, 1000},
      {"FX Teleport Server", "Muse Research", kHostFxTeleport, 1000},
      {"Kore 2", "Muse Research", kHostKore, 1000},
      {"cubase", "", kHostUnknown, 1000},  // letter case matters
      {"vsthost", "Dravo Tools", kHostUnknown, 1000},
      {"", "", kHostUnknown, 1000},
  };
  for (const HostCase& c : cases) {
    int32_t version = 1000;
    EXPECT_EQ(HostIdentity::Classify(c.product, c.vendor, &version), c.id) << c.product << " / " << c.vendor;
    EXPECT_EQ(version, c.version) << c.product;
  }
  EXPECT_EQ(HostIdentity::Classify(nullptr, nullptr, nullptr), kHostUnknown);
}

TEST(HostIdentityVersion, VersionTextsGiveFourDigitVersions) {
  const std::pair<const char*, int32_t> cases[] = {
      {"3.6.1b", 3610},
      {"10", 1000},
      {"2", 2000},
      {"12345", 1234},
      {"0.0.5", 5000},
      {"v1", 1000},
      // Without a non-zero digit the text has no version (and must not hang).
      {"0.0", 0},
      {"beta", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& [text, version] : cases) {
    EXPECT_EQ(HostIdentity::VersionFromText(text), version) << (text != nullptr ? text : "(null)");
  }
}

// An effect that only asks its host who it is.
class Asker : public AudioEffectX {
 public:
  Asker() : AudioEffectX(&synth_test::HostCallback, 0, 0) {}
  void processReplacing(float**, float**, VstInt32) override {}
};

HostIdentity Detected(const char* product) {
  synth_test::FakeHost named;
  named.product = product;
  synth_test::InstallHost(&named);
  Asker asker;
  HostIdentity host;
  host.Detect(asker);
  synth_test::InstallHost(nullptr);
  return host;
}

// Each host's habits, one letter per question of HostIdentity (in the order
// of the columns below); '.' where the host does not have it.
TEST(HostIdentityHabits, EachHostHasOnlyItsOwnHabits) {
  struct Case {
    int32_t id;
    const char* product;
    const char* habits;
  };
  // Columns: stale values before the first block, parameters redrawn only
  // when told, program change right after open, reads right after queuing,
  // refuses the feedback burst, unreliable pins, pins by arrangement, no
  // display update after a load, unusable inputs, whole editor redraw.
  const Case cases[] = {
      {kHostCubase, "Cubase SX", ".....UAS.."},
      {kHostProTools, "ProTools", ".........."},
      {kHostLogic, "Logic Pro", ".........."},
      {kHostOrion, "Orion Platinum", "S........."},
      {kHostLive, "Live 8", ".L........"},
      {kHostFruity, "Fruity Loops", "..P......W"},
      {kHostMakingWaves, "Making Waves", ".........."},
      {kHostMultitrack, "MultitrackStudio", ".........."},
      {kHostSingerSongWriter, "SingerSongWriter", ".........."},
      {kHostCakewalk, "Cakewalk", "....F....."},
      {kHostSamplitude, "Samplitude", "S........."},
      {kHostTracktion, "Tracktion", ".........."},
      {kHostGarageBand, "GarageBand", ".........."},
      {kHostReceptor, "Receptor", ".........."},
      {kHostChainer, "Chainer", ".........."},
      {kHostFxTeleport, "FX Teleport Server", "........X."},
      {kHostKore, "Kore 2", "...R......"},
      {kHostUnknown, "vsthost", ".........."},
  };
  for (const Case& c : cases) {
    const HostIdentity host = Detected(c.product);
    ASSERT_EQ(host.Id(), c.id) << c.product;
    const bool asked[] = {host.SendsStaleValuesBeforeFirstBlock(), host.RedrawsParametersOnlyWhenTold(),
                          host.ChangesProgramRightAfterOpen(),     host.ReadsRightAfterQueuingChanges(),
                          host.RefusesControllerFeedbackBurst(),   host.ReportsPinsUnreliably(),
                          host.PlacesPinsByArrangement(),          host.SkipsDisplayUpdateAfterLoad(),
                          host.PassesUnusableInputs(),             host.NeedsWholeEditorRedraw()};
    for (size_t q = 0; q < std::size(asked); ++q) EXPECT_EQ(asked[q], c.habits[q] != '.') << c.product << " question " << q;
  }
}

}  // namespace
