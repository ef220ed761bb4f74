// Key and velocity zones of the instruments and the layer gain that
// cross-fades overlapping zones: inside an overlap with an unmuted
// neighbour the gain rises linearly from the zone's edge towards its middle;
// outside every overlap it is 1. A zone spanning the full range never fades
// its neighbours (it is a plain layer, not a split).
#include "shell/Synth.h"

namespace {

struct ZoneKind {
  int32_t low;      // setting of the zone's bottom
  int32_t high;     // setting of the zone's top
  int32_t fullLow;  // a zone of fullLow..fullHigh fades nobody
  int32_t fullHigh;
};

constexpr ZoneKind kKeyZone{SynGloIns_c::kNoteLo, SynGloIns_c::kNoteHi, 0, 127};
constexpr ZoneKind kVelocityZone{SynGloIns_c::kVeloLo, SynGloIns_c::kVeloHi, 1, 127};

// Top of the highest neighbouring zone overlapping [bound..] from below, or
// bound - 1; with fromAbove, the bottom of the lowest overlapping from above,
// or bound + 1.
int32_t FadeEdge(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound, const ZoneKind& kind,
                 bool fromAbove) {
  int32_t result = fromAbove ? bound + 1 : bound - 1;
  for (int32_t j = 0; j < instruments; ++j) {
    if (j == self || settings.GetInt(j, SynGloIns_c::kMute) != 0) continue;
    const int32_t low = settings.GetInt(j, kind.low);
    const int32_t high = settings.GetInt(j, kind.high);
    if (low == kind.fullLow && high == kind.fullHigh) continue;
    if (fromAbove) {
      if (high > bound && low <= bound && low < result) result = low;
    } else if (low < bound && high >= bound && high > result) {
      result = high;
    }
  }
  return result;
}

}  // namespace

int32_t Synth::GetKeyFadeLow(int32_t instrument, int32_t bound) {
  return FadeEdge(synGloIns_, config_.instruments, instrument, bound, kKeyZone, false);
}

int32_t Synth::GetKeyFadeHigh(int32_t instrument, int32_t bound) {
  return FadeEdge(synGloIns_, config_.instruments, instrument, bound, kKeyZone, true);
}

int32_t Synth::GetVelocityFadeLow(int32_t instrument, int32_t bound) {
  return FadeEdge(synGloIns_, config_.instruments, instrument, bound, kVelocityZone, false);
}

int32_t Synth::GetVelocityFadeHigh(int32_t instrument, int32_t bound) {
  return FadeEdge(synGloIns_, config_.instruments, instrument, bound, kVelocityZone, true);
}

float Synth::GetLayerGain(int32_t instrument, const NoteC_c& note) {
  if (config_.instruments <= 0) return 0.0f;
  const int32_t i = ClampInstrument(instrument);
  return ComputeZoneFade(i, note, synGloIns_.GetInt(i, SynGloIns_c::kNoteLo),
                         synGloIns_.GetInt(i, SynGloIns_c::kNoteHi), synGloIns_.GetInt(i, SynGloIns_c::kVeloLo),
                         synGloIns_.GetInt(i, SynGloIns_c::kVeloHi));
}

float Synth::ComputeZoneFade(int32_t instrument, const NoteC_c& note, int32_t keyLow, int32_t keyHigh,
                             int32_t velocityLow, int32_t velocityHigh) {
  const int32_t key = note.key;
  const int32_t velocity = note.velocity;
  if (key < keyLow || key > keyHigh || velocity < velocityLow || velocity > velocityHigh) return 0.0f;
  const int32_t a = GetKeyFadeLow(instrument, keyLow);
  const int32_t b = GetKeyFadeHigh(instrument, keyHigh);
  const int32_t c = GetVelocityFadeLow(instrument, velocityLow);
  const int32_t d = GetVelocityFadeHigh(instrument, velocityHigh);
  // Every denominator is at least 2 inside its branch: the edge lies inside the zone.
  float gain = 1.0f;
  if (key <= a) gain = static_cast<float>(key - keyLow + 1) / static_cast<float>(a - keyLow + 2);
  if (b <= key) gain *= static_cast<float>(keyHigh - key + 1) / static_cast<float>(keyHigh - b + 2);
  if (velocity <= c) gain *= static_cast<float>(velocity - velocityLow + 1) / static_cast<float>(c - velocityLow + 2);
  if (d <= velocity) gain *= static_cast<float>(velocityHigh - velocity + 1) / static_cast<float>(velocityHigh - d + 2);
  return gain;
}
