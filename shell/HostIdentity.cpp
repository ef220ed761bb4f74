// Host detection and the vendor version. Hosts are recognised by the start
// of their product text; rows are tested in a fixed order and a later match
// overrides an earlier one (so "Chainer" wins over a "Muse Research" vendor).
#include "shell/HostIdentity.h"

#include <cstring>

#include "platform/vst/AudioEffectX.h"

namespace {

struct HostRow {
  const char* prefix;
  int32_t id;
  bool vendorText;  // matched against the vendor text instead of the product text
};

constexpr HostRow kHostRows[] = {
    {"Cubase", kHostCubase, false},
    {"Cubasis", kHostCubase, false},
    {"Nuendo", kHostCubase, false},
    {"ProTools", kHostProTools, false},
    {"Live", kHostLive, false},
    {"Fruity", kHostFruity, false},
    {"Orion", kHostOrion, false},
    {"Logic", kHostLogic, false},
    {"Making Waves", kHostMakingWaves, false},
    {"MultitrackStudio", kHostMultitrack, false},
    {"SingerSongWriter", kHostSingerSongWriter, false},
    {"Cakewalk", kHostCakewalk, false},
    {"Samplitude", kHostSamplitude, false},
    {"Tracktion", kHostTracktion, false},
    {"GarageBand", kHostGarageBand, false},
    {"Receptor", kHostReceptor, false},
    {"Muse Research", kHostReceptor, true},
    {"Chainer", kHostChainer, false},
    {"FX Teleport Server", kHostFxTeleport, false},
    {"Kore", kHostKore, false},
};

// This host reports its version only through its name.
constexpr const char* kSongWriterNine = "SingerSongWriter9";
constexpr int32_t kSongWriterNineVersion = 9;

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Four significant digits: "3.6.1b" reads 361 and scales to 3610.
constexpr int32_t kVersionScale = 1000;

}  // namespace

int32_t HostIdentity::Classify(const char* product, const char* vendor, int32_t* vendorVersion) {
  const char* productText = product != nullptr ? product : "";
  const char* vendorText = vendor != nullptr ? vendor : "";
  int32_t id = kHostUnknown;
  for (const HostRow& row : kHostRows) {
    if (!StartsWith(row.vendorText ? vendorText : productText, row.prefix)) continue;
    id = row.id;
    if (row.id == kHostSingerSongWriter && StartsWith(productText, kSongWriterNine) && vendorVersion != nullptr) {
      *vendorVersion = kSongWriterNineVersion;
    }
  }
  return id;
}

int32_t HostIdentity::VersionFromText(const char* text) {
  if (text == nullptr) return 0;
  int32_t value = 0;
  for (const char* c = text; *c != 0 && value < kVersionScale; ++c) {
    if (*c >= '0' && *c <= '9') value = value * 10 + (*c - '0');
  }
  // Without a non-zero digit the scaling below would never end.
  if (value == 0) return 0;
  while (value < kVersionScale) value *= 10;
  return value;
}

void HostIdentity::Detect(AudioEffectX& effect) {
  effect.getHostProductString(product_);
  effect.getHostVendorString(vendor_);
  vendorVersion_ = effect.getHostVendorVersion();
  id_ = Classify(product_, vendor_, &vendorVersion_);
}

bool HostIdentity::SendsStaleValuesBeforeFirstBlock() const {
  return id_ == kHostOrion || id_ == kHostSamplitude;
}

bool HostIdentity::RedrawsParametersOnlyWhenTold() const {
  return id_ == kHostLive;
}

bool HostIdentity::ChangesProgramRightAfterOpen() const {
  return id_ == kHostFruity;
}

bool HostIdentity::ReadsRightAfterQueuingChanges() const {
  return id_ == kHostKore;
}

bool HostIdentity::RefusesControllerFeedbackBurst() const {
  return id_ == kHostCakewalk;
}

bool HostIdentity::ReportsPinsUnreliably() const {
  return id_ == kHostCubase;
}

bool HostIdentity::PlacesPinsByArrangement() const {
  return id_ == kHostCubase;
}

bool HostIdentity::SkipsDisplayUpdateAfterLoad() const {
  return id_ == kHostCubase;
}

bool HostIdentity::PassesUnusableInputs() const {
  return id_ == kHostFxTeleport;
}

bool HostIdentity::NeedsWholeEditorRedraw() const {
  return id_ == kHostFruity;
}
