/*
 * Builds WAV and AIFF files byte by byte in memory, moves them to and from disk, and runs the sox
 * command. The Put helpers append four-character ids and 16- or 32-bit values in either byte
 * order, and the body builders use them to lay out each chunk's contents. Chunk wraps a body with
 * its id, size and pad byte, and Riff or Form wraps those chunks in the container header.
 * WriteFile and ReadFile handle the disk, while HaveSox and RunSox go through std::system.
 */
#include "tests/waves/samplefile_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sftest {

// Copies exactly four bytes and adds no terminator, so id must hold at least four characters.
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}
// Only the low 16 bits of v are kept: 0x12345 writes 0x45, 0x23.
void PutLe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(Bytes& b, uint32_t v) {
  PutLe16(b, v);
  PutLe16(b, v >> 16);
}
void PutBe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void PutBe32(Bytes& b, uint32_t v) {
  PutBe16(b, v >> 16);
  PutBe16(b, v);
}
void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

// The size field counts the body without its pad, so a 5-byte body yields 4 + 4 + 5 + 1 = 14
// bytes.
Bytes Chunk(const char* id, const Bytes& body, bool bigEndian) {
  Bytes b;
  PutId(b, id);
  const auto size = static_cast<uint32_t>(body.size());
  if (bigEndian)
    PutBe32(b, size);
  else
    PutLe32(b, size);
  Append(b, body);
  if (size & 1u) b.push_back(0);
  return b;
}

// The RIFF size covers "WAVE" plus every chunk, which is the file length minus 8.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutId(body, "WAVE");
  for (const Bytes& c : chunks) Append(body, c);
  Bytes b;
  PutId(b, "RIFF");
  PutLe32(b, static_cast<uint32_t>(body.size()));
  Append(b, body);
  return b;
}

// Byte rate and block align are derived from the other fields: 44100 Hz, 2 channels and 16 bits
// give 176400 and 4.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  PutLe16(b, tag);
  PutLe16(b, channels);
  PutLe32(b, rate);
  PutLe32(b, rate * channels * bits / 8);
  PutLe16(b, channels * bits / 8);
  PutLe16(b, bits);
  return b;
}

// The 28 zero bytes stand for the seven 32-bit fields that precede the loop count. Each loop then
// takes 24 bytes, and loop i gets start + i and end + i so that several loops differ.
Bytes SmplBody(uint32_t loops, uint32_t start, uint32_t end) {
  Bytes b(28, 0);
  PutLe32(b, loops);
  PutLe32(b, 0);  // sampler data
  for (uint32_t i = 0; i < loops; ++i) {
    PutLe32(b, i);  // id
    PutLe32(b, 0);  // type
    PutLe32(b, start + i);
    PutLe32(b, end + i);
    PutLe32(b, 0);
    PutLe32(b, 0);
  }
  return b;
}

// Each cue point takes 24 bytes: id, position, chunk id "data", two zero starts, and the offset
// again as the sample offset.
Bytes CueBody(const std::vector<std::pair<uint32_t, uint32_t>>& idAndOffset) {
  Bytes b;
  PutLe32(b, static_cast<uint32_t>(idAndOffset.size()));
  for (const auto& [id, offset] : idAndOffset) {
    PutLe32(b, id);
    PutLe32(b, offset);  // position
    PutId(b, "data");
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe32(b, offset);
  }
  return b;
}

// Holds one segment: the cue id, its length and a repeat count of 1.
Bytes PlayListBody(uint32_t cueId, uint32_t length) {
  Bytes b;
  PutLe32(b, 1);
  PutLe32(b, cueId);
  PutLe32(b, length);
  PutLe32(b, 1);
  return b;
}

Bytes Pcm16(const std::vector<int16_t>& values) {
  Bytes b;
  for (int16_t v : values) PutLe16(b, static_cast<uint16_t>(v));
  return b;
}

// Like Riff, except the size is big-endian and the form type is given by the caller.
Bytes Form(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body;
  PutId(body, type);
  for (const Bytes& c : chunks) Append(body, c);
  Bytes b;
  PutId(b, "FORM");
  PutBe32(b, static_cast<uint32_t>(body.size()));
  Append(b, body);
  return b;
}

// Writes a 10-byte extended float: a 16-bit exponent, then a 64-bit mantissa whose top bit is
// explicit. For 44100 (0xAC44), shift is 16, so the exponent is 16398 and the mantissa is
// 0xAC440000 followed by zeros. A rate of 0 gives ten zero bytes.
Bytes Extended80(uint32_t rate) {
  // Normalise the mantissa so its top bit is set; exponent bias 16383.
  int shift = 0;
  while (rate != 0 && !(rate & 0x80000000u)) {
    rate <<= 1;
    ++shift;
  }
  Bytes b;
  PutBe16(b, rate == 0 ? 0 : static_cast<uint32_t>(16383 + 31 - shift));
  PutBe32(b, rate);
  PutBe32(b, 0);
  return b;
}

// With a compression id, the body grows from 18 to 24 bytes: the 4-byte type plus an empty Pascal
// name and its pad.
Bytes CommBody(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate, const char* compression) {
  Bytes b;
  PutBe16(b, channels);
  PutBe32(b, frames);
  PutBe16(b, bits);
  Append(b, Extended80(rate));
  if (compression != nullptr) {
    PutId(b, compression);
    b.push_back(0);  // empty name
    b.push_back(0);  // its pad
  }
  return b;
}

// The offset bytes are filled with 0xEE ahead of the data, so a reader that ignores the offset
// reads them as samples.
Bytes SsndBody(const Bytes& data, uint32_t offset) {
  Bytes b;
  PutBe32(b, offset);
  PutBe32(b, 0);
  b.insert(b.end(), offset, 0xEE);
  Append(b, data);
  return b;
}

// Yields 20 bytes. Only the sustain loop's play mode and its begin and end marker ids are set.
Bytes InstBody(int16_t mode, int16_t beginId, int16_t endId) {
  Bytes b(8, 0);  // notes, velocities, gain
  PutBe16(b, static_cast<uint16_t>(mode));
  PutBe16(b, static_cast<uint16_t>(beginId));
  PutBe16(b, static_cast<uint16_t>(endId));
  b.insert(b.end(), 6, 0);  // release loop
  return b;
}

Bytes MarkBody(const std::vector<std::pair<int16_t, uint32_t>>& idAndPosition) {
  Bytes b;
  PutBe16(b, static_cast<uint32_t>(idAndPosition.size()));
  for (const auto& [id, position] : idAndPosition) {
    PutBe16(b, static_cast<uint16_t>(id));
    PutBe32(b, position);
    // Name "mk": count byte plus two letters is odd, so one pad byte.
    b.push_back(2);
    b.push_back('m');
    b.push_back('k');
    b.push_back(0);
  }
  return b;
}

// Returns true only when the file opened and the write left the stream good.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty Bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HaveSox() {
  return std::system("sox --version >/dev/null 2>&1") == 0;
}

// The arguments pass through the shell unquoted. Only stderr is discarded.
bool RunSox(const std::string& arguments) {
  const std::string command = "sox " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace sftest
