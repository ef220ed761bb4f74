/*
 * Parses a SoundFont 2 byte image into a File. Parse checks the RIFF "sfbk" header, walks the
 * top-level chunks and hands each LIST body to ReadList. ReadList keeps a pointer to the first
 * "smpl" body of an "sdta" list. In a "pdta" list it applies "ibag", "igen" and "shdr" only in
 * that order, because ReadZones sizes the zone table that the other two fill. Every chunk end is
 * clamped to its list and the file, so an oversized declared length shortens the chunk instead of
 * reading past the data.
 */
#include "waves/Sf2Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sf2 {
namespace {

// Packs the four characters little-endian, so FourC("RIFF") equals U32 of the bytes
// 'R','I','F','F' as they lie in the file.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Plain byte swap, e.g. 0x11223344 becomes 0x44332211; Is uses it to accept ids stored big-endian.
uint32_t Reversed(uint32_t id) {
  return (id >> 24) | ((id >> 8) & 0xFF00u) | ((id << 8) & 0xFF0000u) | (id << 24);
}
// Chunk ids are accepted in either byte order.
bool Is(uint32_t id, const char (&name)[5]) {
  const uint32_t want = FourCC(name);
  return id == want || id == Reversed(want);
}

// The SoundFont ranges of the tuning amounts; clamping keeps the ratio finite
// and the root fold short.
constexpr int32_t kCoarseTuneLimit = 120;
constexpr int32_t kFineTuneLimit = 99;
constexpr int32_t kCorrectionLimit = 99;
// Ratios beyond +-11 octaves are no tuning a zone can mean.
constexpr double kMinRatio = 1.0 / 2048.0;
constexpr double kMaxRatio = 2048.0;

// Strides between records of the "ibag", "igen" and "shdr" chunks.
constexpr int32_t kBagBytes = 4;
constexpr int32_t kGeneratorBytes = 4;
constexpr int32_t kSampleHeaderBytes = 46;

void Retune(ImportZone& zone, double semitones) {
  // Multiplies the ratio by 2^(semitones/12); e.g. a +50 cent correction gives a factor of about
  // 1.0293, and +12 doubles it.
  zone.tuningRatio = std::clamp(zone.tuningRatio * std::pow(2.0, semitones / 12.0), kMinRatio, kMaxRatio);
}

// A timecent amount as milliseconds (float, as the envelope takes it).
float TimecentsToMs(int16_t a) {
  // 2^(a/1200) seconds in milliseconds: a = 0 gives 1000 ms, a = -1200 gives 500 ms.
  return static_cast<float>(std::pow(2.0, static_cast<double>(a) / 1200.0) * 1000.0);
}

// Where the walk is in "pdta": each chunk needs the one before it.
enum class Stage { kNone, kBags, kGenerators, kHeaders };

// Bag i owns the generators from its own index up to the next bag's index, so 5 bags give 4 zones.
// More than kMaxZones + 1 bags still give only kMaxZones zones.
void ReadZones(const uint8_t* p, size_t bytes, File& out) {
  const size_t bags = bytes / kBagBytes;
  // With fewer than two bags the table stays empty, and the later generator and header chunks then
  // have nothing to fill.
  if (bags < 2) return;
  // The last bag only closes the one before it.
  const size_t zones = std::min(bags - 1, static_cast<size_t>(kMaxZones));
  out.zones.resize(zones);
  for (size_t i = 0; i < zones; ++i) {
    ImportZone& z = out.zones[i];
    z.generatorStart = U16(p + i * kBagBytes);
    z.modulatorStart = U16(p + i * kBagBytes + 2);
    z.generatorEnd = U16(p + (i + 1) * kBagBytes);
    z.modulatorEnd = U16(p + (i + 1) * kBagBytes + 2);
  }
}

void ReadGenerators(const uint8_t* p, size_t bytes, File& out) {
  const size_t records = bytes / kGeneratorBytes;
  // The final record is never applied. A record goes only to the first zone whose range holds it,
  // and records outside every range are dropped.
  for (size_t i = 0; i + 1 < records; ++i) {
    for (ImportZone& z : out.zones) {
      if (i >= z.generatorStart && i < z.generatorEnd) {
        ApplyGenerator(U16(p + i * kGeneratorBytes), U16(p + i * kGeneratorBytes + 2), z);
        break;
      }
    }
  }
}

void ReadSampleHeaders(const uint8_t* p, size_t bytes, File& out) {
  const size_t records = bytes / kSampleHeaderBytes;
  for (size_t i = 0; i + 1 < records; ++i) {
    const uint8_t* h = p + i * kSampleHeaderBytes;
    // Every zone that names the sample receives it, not only the first.
    for (ImportZone& z : out.zones) {
      // Zones whose sampleId is still -1 (no generator 53) take no header.
      if (z.sampleId < 0 || static_cast<size_t>(z.sampleId) != i) continue;
      std::memcpy(z.sampleName, h, kNameSize);
      z.sampleName[kNameSize] = '\0';
      // Byte 40 is the original pitch and byte 41 the signed correction in cents. A root key set
      // by generator 58 is kept, which is why headers must come after generators.
      const uint8_t pitch = h[40];
      // 255 marks an unpitched sample; such and other out-of-range pitches play at key 60.
      if (z.rootKey == -1) z.rootKey = pitch <= 127 ? pitch : 60;
      // Read as a signed byte, then clamped to +-99 cents and applied as a fraction of a semitone;
      // e.g. 0xF6 is -10 cents, so -0.1 semitone.
      const int32_t correction = std::clamp<int32_t>(static_cast<int8_t>(h[41]), -kCorrectionLimit, kCorrectionLimit);
      Retune(z, correction / 100.0);
      z.sampleStart = U32(h + 20);
      z.sampleEnd = U32(h + 24);
      z.loopStart = U32(h + 28);
      z.loopEnd = U32(h + 32);
      const uint32_t rate = U32(h + 36);
      // A rate above INT32_MAX becomes -1 rather than wrapping negative.
      z.sampleRate = rate <= 0x7FFFFFFFu ? static_cast<int32_t>(rate) : -1;
    }
  }
}

// Sub-chunks of one list, each bounded by the list.
void ReadList(uint32_t type, const uint8_t* data, size_t from, size_t to, File& out) {
  // The stage is local to one list, so the ibag/igen/shdr order is enforced within each "pdta"
  // list separately.
  Stage stage = Stage::kNone;
  size_t q = from;
  while (q + 8 <= to) {
    const uint32_t id = U32(data + q);
    const uint64_t declared = U32(data + q + 4);
    const size_t body = q + 8;
    // Summed in 64 bits so a huge declared size cannot wrap; e.g. 0xFFFFFFFF is simply cut back to
    // the list end.
    const size_t end = static_cast<size_t>(std::min<uint64_t>(body + declared, to));
    const uint8_t* b = data + body;
    const size_t n = end - body;
    if (Is(type, "sdta")) {
      if (Is(id, "smpl") && out.samples == nullptr) {
        out.samples = b;
        // Two bytes per point; an odd trailing byte is left out.
        out.samplePoints = static_cast<uint32_t>(std::min<size_t>(n / 2, 0xFFFFFFFFu));
      }
    } else if (Is(type, "pdta")) {
      if (Is(id, "ibag") && stage == Stage::kNone) {
        ReadZones(b, n, out);
        stage = Stage::kBags;
      } else if (Is(id, "igen") && stage == Stage::kBags) {
        ReadGenerators(b, n, out);
        stage = Stage::kGenerators;
      } else if (Is(id, "shdr") && stage == Stage::kGenerators) {
        ReadSampleHeaders(b, n, out);
        stage = Stage::kHeaders;
      }
    }
    // Sizes are rounded up to even, as RIFF pads odd chunks.
    q = static_cast<size_t>(std::min<uint64_t>(body + declared + (declared & 1u), to));
  }
}

}  // namespace

void ApplyGenerator(uint16_t generator, uint16_t amount, ImportZone& z) {
  // The amount is read as signed for offsets and tuning, and as two bytes for ranges; e.g. 0x7F24
  // gives low 36 and high 127.
  const auto a = static_cast<int16_t>(amount);
  const int32_t low = amount & 0xFF;
  const int32_t high = amount >> 8;
  switch (generator) {
    case 0:
      z.startOffset += a;
      break;
    case 1:
      z.endOffset += a;
      break;
    case 2:
      z.loopStart += a;
      break;
    case 3:
      z.loopEnd += a;
      break;
    case 4:
      // Coarse address offsets count in units of 32768 points.
      z.startOffset += static_cast<int64_t>(a) * 32768;
      break;
    case 17:
      // Clamped to -500..500, then scaled to -1..1.
      z.pan = static_cast<float>(std::clamp<int32_t>(a, -500, 500)) * 0.002f;
      break;
    case 33:
      z.delayMs = TimecentsToMs(a);
      break;
    case 34:
      z.attackMs = TimecentsToMs(a);
      break;
    case 35:
      z.holdMs = TimecentsToMs(a);
      break;
    case 36:
      z.decayMs = TimecentsToMs(a);
      break;
    case 37:
      // The amount is an attenuation in centibels; e.g. 200 gives a linear sustain of 0.1.
      z.sustain = static_cast<float>(std::pow(10.0, -std::clamp<int32_t>(a, 0, 1000) / 200.0));
      break;
    case 38:
      z.releaseMs = TimecentsToMs(a);
      break;
    case 43:
      z.keyLow = low;
      z.keyHigh = high;
      break;
    case 44:
      z.velocityLow = low;
      z.velocityHigh = high;
      break;
    case 45:
      z.loopStart += static_cast<int64_t>(a) * 32768;
      break;
    // Attenuation in centibels; the SoundFont range is 0..1440.
    case 48:
      z.gain *= static_cast<float>(std::pow(10.0, -std::clamp<int32_t>(a, 0, 1440) / 200.0));
      break;
    case 50:
      z.loopEnd += static_cast<int64_t>(a) * 32768;
      break;
    case 51:
      Retune(z, std::clamp<int32_t>(a, -kCoarseTuneLimit, kCoarseTuneLimit));
      break;
    case 52:
      Retune(z, std::clamp<int32_t>(a, -kFineTuneLimit, kFineTuneLimit) / 100.0);
      break;
    case 53:
      // Taken unsigned, so a zone's id is 0..65535 once set.
      z.sampleId = amount;
      break;
    case 54:
      z.loopOn = (amount & 1) != 0;
      break;
    case 58:
      // -1 leaves the root key for the sample header to supply.
      if (a == -1) break;
      z.rootKey = a >= 0 && a <= 127 ? a : 60;
      break;
    default:
      break;
  }
}

// Moves whole semitones from the ratio into the key: a ratio above the half-semitone point lowers
// the root. E.g. t = 2.0 loops 12 times and returns rootKey - 12. t = 1.04 takes one step to about
// 0.982 and returns rootKey - 1.
int32_t FoldRoot(int32_t rootKey, double t) {
  // A NaN, infinite, zero or negative ratio counts as no tuning.
  if (!std::isfinite(t) || t <= 0.0) t = 1.0;
  t = std::clamp(t, kMinRatio, kMaxRatio);
  int32_t r = rootKey;
  // Halfway between 1 and one semitone up, and between 1 and one semitone down.
  while (t >= 1.0297315471796478) {
    t *= 0.9438743126816935;
    r -= 1;
  }
  while (!(t > 0.9719371563408468)) {
    t *= 1.0594630943592953;
    r += 1;
  }
  return r;
}

int32_t SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

ImportedEnvelope EnvelopeOf(const ImportZone& z) {
  ImportedEnvelope e;
  e.attackMs = SaturateToInt(static_cast<double>(z.attackMs));
  e.decayMs = SaturateToInt(static_cast<double>(z.decayMs));
  // Linear sustain 0..1 becomes 0..1000.
  e.sustain = SaturateToInt(static_cast<double>(z.sustain) * 1000.0);
  e.releaseMs = SaturateToInt(static_cast<double>(z.releaseMs));
  return e;
}

bool Parse(const uint8_t* data, size_t size, File& out) {
  // Cleared first, so every early return leaves out empty.
  out = File();
  if (data == nullptr || size < 12) return false;
  const uint32_t riff = U32(data);
  if (!Is(riff, "RIFF") || !Is(U32(data + 8), "sfbk")) return false;
  // The RIFF size covers the bytes after its 8-byte header; a larger claim is cut back to the
  // buffer size.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(8ull + U32(data + 4), size));
  size_t p = 12;
  while (p + 8 <= end) {
    const uint32_t id = U32(data + p);
    const uint64_t declared = U32(data + p + 4);
    const size_t body = p + 8;
    const size_t chunkEnd = static_cast<size_t>(std::min<uint64_t>(body + declared, end));
    // A LIST needs at least its 4-byte type before its sub-chunks are read.
    if (Is(id, "LIST") && chunkEnd >= body + 4) ReadList(U32(data + body), data, body + 4, chunkEnd, out);
    p = static_cast<size_t>(std::min<uint64_t>(body + declared + (declared & 1u), end));
  }
  return true;
}

}  // namespace sf2
