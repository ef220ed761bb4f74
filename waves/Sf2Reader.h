// Sf2Reader: the SoundFont 2 file (RIFF form "sfbk") read into import zones,
// one per instrument bag, for InterSF2_c. Only what the zones need is used:
// the "smpl" data, "ibag", "igen" and "shdr"; presets, instrument headers,
// modulators and INFO are read past.
//
// The file is outside input. Every chunk is bounded by its list and the file;
// "igen" before "ibag" or "shdr" before "igen" is ignored (a zone table must
// exist before anything is applied to it); tuning amounts are clamped to the
// SoundFont ranges; sample addresses are checked against the sample data when
// the zones are built. Only the first kMaxZones bags are kept: a part has no
// more zones than that, and the envelope comes from the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/Inter.h"

namespace sf2 {

constexpr int32_t kMaxZones = 64;
constexpr int32_t kNameSize = 20;

struct ImportZone {
  uint16_t generatorStart = 0;
  uint16_t generatorEnd = 0;
  uint16_t modulatorStart = 0;
  uint16_t modulatorEnd = 0;
  int32_t sampleId = -1;
  char sampleName[kNameSize + 1] = {};  // always terminated
  int32_t rootKey = -1;
  double tuningRatio = 1.0;
  int32_t keyLow = 0;
  int32_t keyHigh = 127;
  int32_t velocityLow = 0;
  int32_t velocityHigh = 127;
  float gain = 1.0f;
  float pan = 0.0f;  // -1..1
  // Address offsets are gathered as the file gives them; the zone is built
  // from the sample header's addresses alone (see InterSF2.cpp).
  // Wide enough that any number of coarse offsets cannot overflow.
  int64_t startOffset = 0;
  int64_t endOffset = -1;
  int64_t sampleStart = -1;
  int64_t sampleEnd = -1;
  int64_t loopStart = -1;
  int64_t loopEnd = -1;
  int32_t sampleRate = -1;
  bool loopOn = false;
  float delayMs = 0.0f;
  float attackMs = 0.0f;
  float holdMs = 0.0f;
  float decayMs = 0.0f;
  float sustain = 1.0f;  // linear
  float releaseMs = 0.0f;
};

struct File {
  std::vector<ImportZone> zones;
  // 16-bit little-endian sample points inside the parsed bytes; the caller
  // keeps those alive while it uses this.
  const uint8_t* samples = nullptr;
  uint32_t samplePoints = 0;
};

// False (out empty) when the bytes are not a RIFF "sfbk" form. A damaged body
// ends the walk; what was read until then stays.
bool Parse(const uint8_t* data, size_t size, File& out);

// One generator record applied to a zone (SoundFont 2 generator numbers).
void ApplyGenerator(uint16_t generator, uint16_t amount, ImportZone& zone);

// The root key with the zone's tuning folded in to the nearest semitone.
int32_t FoldRoot(int32_t rootKey, double tuningRatio);

// The first zone's volume envelope as the owner receives it (saturated).
ImportedEnvelope EnvelopeOf(const ImportZone& zone);

// A time or level truncated to int32, saturating instead of overflowing.
int32_t SaturateToInt(double value);

}  // namespace sf2
