// Zone selection at note start (audio thread): key and velocity ranges,
// Alterne groups and the velocity crossfade. Reads parameters, try-locks
// the chosen zones and allocates nothing.
#include <algorithm>
#include <cmath>

#include "framework/SafeDivide.h"
#include "waves/WaveRAM2.h"

namespace {
// Frequency of key 0 in equal temperament (A4 = 440 Hz).
constexpr double kKeyZeroHz = 8.175798915643707;
constexpr float kMinFadedGain = -0.00001f;
constexpr float kMaxFadedGain = 4.0f;

}  // namespace

int32_t WaveRAM2_c::CountAlternates(int32_t leader) {
  int32_t n = 1;
  while (leader + n < kZoneCount && GetBool(0, ZoneParam(leader + n, kAlterne))) ++n;
  return n;
}

int32_t WaveRAM2_c::PickAlternate(int32_t leader, int32_t count) {
  const int32_t last = lastPicked_[leader];
  int32_t pick = leader;
  switch (GetInt(0, kAltMode)) {
    case kRandom:
      pick = leader + OsLib_c::Random() % count;
      break;
    case kRandomPlus:
      pick = leader + OsLib_c::Random() % count;
      // A group of one has nothing else to choose.
      while (count > 1 && pick == last) pick = leader + OsLib_c::Random() % count;
      break;
    default:
      pick = last + 1;
      if (pick < leader || pick >= leader + count) pick = leader;
      break;
  }
  lastPicked_[leader] = static_cast<uint8_t>(pick);
  return pick;
}

void WaveRAM2_c::SelectZones(int32_t, const Note_c& note, SampleSelection& selection, ZoneGains& gains) {
  selection.cells[0] = nullptr;
  if (!paraSet_ || !paraSet_->IsDefined()) return;
  const int32_t key = note.key;
  const int32_t velocity = note.velocity;
  const float outputRate = GetSampleRate();
  int32_t velocityLow[kMaxSelected] = {};
  int32_t velocityHigh[kMaxSelected] = {};
  int32_t count = 0;
  // The ranges straight from set 0's array: through the part's calls each
  // of the four or five fields of every zone cost a call and its range
  // checks, at every note.
  const Parameter_c* const p = GetSetParameters(0);
  if (p == nullptr || paraSet_->GetCount() < ZoneParam(kZoneCount, 0)) return;
  const auto field = [p](int32_t zone, int32_t f) -> const Parameter_c& { return p[ZoneParam(zone, f)]; };

  for (int32_t b = 0; b < kZoneCount && count < kMaxSelected;) {
    const int32_t lo = field(b, kZoneLo).GetInt();
    const int32_t hi = field(b, kZoneHi).GetInt();
    const int32_t vlo = field(b, kVeloLo).GetInt();
    const int32_t vhi = field(b, kVeloHi).GetInt();
    const int32_t members = (b + 1 < kZoneCount && field(b + 1, kAlterne).IsOn()) ? CountAlternates(b) : 1;
    const int32_t leader = b;
    b += members;
    if (key < lo || key > hi || velocity < vlo || velocity > vhi) continue;
    // The group's ranges are the leader's; the member plays its own sample.
    const int32_t m = members > 1 ? PickAlternate(leader, members) : leader;
    WaveSample_c& zone = zones_[m];
    // A zone that never held a sample is passed by without its lock (most
    // of the 64 match every key and velocity); one being loaded or edited
    // is skipped, as the sampler would skip it.
    if (!zone.MayHoldData() || !zone.lock_.TryEnter()) continue;
    if (zone.HasData()) {
      const double frequency = std::pow(2.0, ZoneInt(m, kRoot) / 12.0) * kKeyZeroHz;
      zone.rootFrequency_ = static_cast<float>(frequency);
      zone.rootPeriod_ = SafeDivide(static_cast<float>(zone.sampleRate_), zone.rootFrequency_);
      zone.delayFrames_ = static_cast<int32_t>(GetReal(0, ZoneParam(m, kDelay)) * 0.001f * outputRate);
      selection.cells[count] = &zone;
      gains.gain[count] = GetGain(0, ZoneParam(m, kVolume));
      velocityLow[count] = vlo;
      velocityHigh[count] = vhi;
      ++count;
    }
    zone.lock_.Leave();
  }
  selection.cells[count] = nullptr;
  gains.gain[count] = 0.0f;
  if (count < 2) return;

  // Overlapping velocity layers: the upper fades in, the lower out.
  int32_t c = 1;
  int32_t d = 127;
  for (int32_t i = 0; i < count; ++i) {
    if (velocityLow[i] > c) c = velocityLow[i];
    if (velocityHigh[i] < d) d = velocityHigh[i];
  }
  const float fade = c < d ? static_cast<float>(velocity - c + 1) / static_cast<float>(d - c + 2) : 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (velocityLow[i] == c && velocityHigh[i] > d)
      gains.gain[i] = std::clamp(gains.gain[i] * fade, kMinFadedGain, kMaxFadedGain);
    else if (velocityHigh[i] == d && velocityLow[i] < c)
      gains.gain[i] = std::clamp(gains.gain[i] * (1.0f - fade), kMinFadedGain, kMaxFadedGain);
  }
}
