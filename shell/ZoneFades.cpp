// The fade edges walk every other unmuted instrument; the gain multiplies
// the four edge ramps the note falls on.
#include "shell/ZoneFades.h"

#include <algorithm>

#include "framework/Note.h"
#include "shell/SynGloIns.h"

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

namespace ZoneFades {

int32_t KeyFadeLow(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound) {
  return FadeEdge(settings, instruments, self, bound, kKeyZone, false);
}

int32_t KeyFadeHigh(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound) {
  return FadeEdge(settings, instruments, self, bound, kKeyZone, true);
}

int32_t VelocityFadeLow(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound) {
  return FadeEdge(settings, instruments, self, bound, kVelocityZone, false);
}

int32_t VelocityFadeHigh(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound) {
  return FadeEdge(settings, instruments, self, bound, kVelocityZone, true);
}

float LayerGain(SynGloIns_c& settings, int32_t instruments, int32_t instrument, const NoteC_c& note) {
  if (instruments <= 0) return 0.0f;
  const int32_t i = std::clamp(instrument, 0, instruments - 1);
  return ZoneFade(settings, instruments, i, note, settings.GetInt(i, SynGloIns_c::kNoteLo),
                  settings.GetInt(i, SynGloIns_c::kNoteHi), settings.GetInt(i, SynGloIns_c::kVeloLo),
                  settings.GetInt(i, SynGloIns_c::kVeloHi));
}

float ZoneFade(SynGloIns_c& settings, int32_t instruments, int32_t self, const NoteC_c& note, int32_t keyLow,
               int32_t keyHigh, int32_t velocityLow, int32_t velocityHigh) {
  const int32_t key = note.key;
  const int32_t velocity = note.velocity;
  if (key < keyLow || key > keyHigh || velocity < velocityLow || velocity > velocityHigh) return 0.0f;
  const int32_t a = KeyFadeLow(settings, instruments, self, keyLow);
  const int32_t b = KeyFadeHigh(settings, instruments, self, keyHigh);
  const int32_t c = VelocityFadeLow(settings, instruments, self, velocityLow);
  const int32_t d = VelocityFadeHigh(settings, instruments, self, velocityHigh);
  // Every denominator is at least 2 inside its branch: the edge lies inside the zone.
  float gain = 1.0f;
  if (key <= a) gain = static_cast<float>(key - keyLow + 1) / static_cast<float>(a - keyLow + 2);
  if (b <= key) gain *= static_cast<float>(keyHigh - key + 1) / static_cast<float>(keyHigh - b + 2);
  if (velocity <= c) gain *= static_cast<float>(velocity - velocityLow + 1) / static_cast<float>(c - velocityLow + 2);
  if (d <= velocity) gain *= static_cast<float>(velocityHigh - velocity + 1) / static_cast<float>(velocityHigh - d + 2);
  return gain;
}

}  // namespace ZoneFades
