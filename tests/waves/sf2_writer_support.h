// A small SoundFont 2 writer for tests: one instrument whose zones carry the
// given generators, sample headers over one run of 16-bit points (a sine of
// 100 frames), written byte by byte so the tests need none of the readers
// they check.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sf2test {

// Little-endian: the low byte comes first, as RIFF and SoundFont fields are stored.
inline std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
inline std::string U16(uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}
// A RIFF chunk is id, body size, then body, plus one pad byte after an odd body that the size does
// not count.
inline std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + U32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

struct Gen {
  uint16_t op;
  uint16_t amount;
};
// Low byte lo, high byte hi: Range(36, 47) is 36 + 47 * 256 = 12068.
inline uint16_t Range(int lo, int hi) {
  return static_cast<uint16_t>(lo | (hi << 8));
}
// Goes through int16_t so a negative amount keeps its two's-complement bits, -1 giving 0xFFFF.
inline uint16_t Amount(int a) {
  return static_cast<uint16_t>(static_cast<int16_t>(a));
}

struct Sample {
  std::string name;
  uint32_t start, end, loopStart, loopEnd, rate;
  uint8_t pitch;
  int8_t correction;
};

// generatorsBeforeBags writes igen ahead of ibag and leaves imod out; form replaces the "sfbk"
// form type.
struct Sf2Layout {
  std::vector<std::vector<Gen>> zones;
  std::vector<Sample> samples;
  uint32_t points = 4000;
  bool generatorsBeforeBags = false;
  std::string form = "sfbk";
};

inline std::string Build(const Sf2Layout& s) {
  std::string smpl;
  for (uint32_t i = 0; i < s.points; ++i) {
    // A 100-frame sine: easy to see, not silent.
    const double v = std::sin(2.0 * M_PI * i / 100.0) * 12000.0;
    smpl += U16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  std::string ibag, igen, shdr;
  uint16_t g = 0;
  // Each zone's bag holds the index of its first generator; the closing bag holds the total, and
  // four zero bytes end igen.
  for (const auto& zone : s.zones) {
    ibag += U16(g) + U16(0);
    for (const Gen& gen : zone) {
      igen += U16(gen.op) + U16(gen.amount);
      ++g;
    }
  }
  ibag += U16(g) + U16(0);
  igen += U32(0);
  for (const Sample& x : s.samples) {
    std::string name = x.name;
    // Names are padded or cut to 20 bytes, making each shdr record 46 bytes.
    name.resize(20, '\0');
    shdr += name + U32(x.start) + U32(x.end) + U32(x.loopStart) + U32(x.loopEnd) + U32(x.rate) +
            static_cast<char>(x.pitch) + static_cast<char>(x.correction) + U16(0) + U16(1);
  }
  // The closing sample record: "EOS" padded to 20 bytes, then 26 zero bytes.
  shdr += std::string("EOS").append(17, '\0') + std::string(26, '\0');
  // The preset-level chunks are zero-filled at whole-record sizes: two 38-byte phdr, two 4-byte
  // pbag, one 10-byte pmod, two 4-byte pgen and two 22-byte inst records.
  std::string pdta = Chunk("phdr", std::string(76, '\0')) + Chunk("pbag", std::string(8, '\0')) +
                     Chunk("pmod", std::string(10, '\0')) + Chunk("pgen", std::string(8, '\0')) +
                     Chunk("inst", std::string(44, '\0'));
  if (s.generatorsBeforeBags)
    pdta += Chunk("igen", igen) + Chunk("ibag", ibag);
  else
    pdta += Chunk("ibag", ibag) + Chunk("imod", std::string(10, '\0')) + Chunk("igen", igen);
  pdta += Chunk("shdr", shdr);
  const std::string body = s.form + Chunk("LIST", "INFO" + Chunk("ifil", U32(0x00010002)) + Chunk("INAM", "Test\0")) +
                           Chunk("LIST", "sdta" + Chunk("smpl", smpl)) + Chunk("LIST", "pdta" + pdta);
  return "RIFF" + U32(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace sf2test
