// Any bytes as a SoundFont: the reader's promises (at most 64 zones, names
// terminated, sample data inside the input, a root fold that ends, finite
// envelope values), then the whole import into a multisample part.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "waves/InterSF2.h"
#include "waves/Sf2Reader.h"
#include "waves/WaveRAM2.h"

namespace {

class Owner : public ImportOwner_i {
 public:
  void ApplyImportedEnvelope(int32_t, const ImportedEnvelope* e) override {
    if (e == nullptr || e->attackMs < 0 || e->decayMs < 0 || e->releaseMs < 0 || e->sustain < 0 || e->sustain > 1000)
      std::abort();
  }
};

WaveRAM2_c& Part() {
  static WaveRAM2_c* part = [] {
    auto* p = new WaveRAM2_c();
    ParaSet_c* shared = nullptr;
    p->SetupParameters(&shared, 1);
    return p;
  }();
  return *part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sf2::File file;
  if (!sf2::Parse(data, size, file)) {
    if (!file.zones.empty() || file.samples != nullptr) std::abort();
    return 0;
  }
  if (file.zones.size() > static_cast<size_t>(sf2::kMaxZones)) std::abort();
  if (file.samples != nullptr &&
      (file.samples < data || file.samples + static_cast<size_t>(file.samplePoints) * 2 > data + size))
    std::abort();
  for (const sf2::ImportZone& z : file.zones) {
    if (std::memchr(z.sampleName, 0, sizeof z.sampleName) == nullptr) std::abort();
    if (!std::isfinite(z.tuningRatio) || !std::isfinite(z.gain) || !std::isfinite(z.pan)) std::abort();
    const int32_t root = sf2::FoldRoot(z.rootKey, z.tuningRatio);
    if (root < z.rootKey - 200 || root > z.rootKey + 200) std::abort();
  }
  Owner owner;
  WaveRAM2_c& part = Part();
  part.ClearZones(0);
  InterSF2_c importer(&owner, &part, 0);
  importer.ImportBytes(data, size);
  return 0;
}
