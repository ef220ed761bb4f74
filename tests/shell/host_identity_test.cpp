// Host classification from the host's own texts, and the four-digit version
// read from a version text.
#include "shell/HostIdentity.h"

#include <gtest/gtest.h>

#include <utility>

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

}  // namespace
