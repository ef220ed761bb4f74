// Value decoding shared by the WAV, AIFF and raw float readers. Integer codes
// are scaled so that both full-scale codes land on exactly -1.0 and 1.0
// (negative values divided by 2^(bits-1), positive ones by 2^(bits-1) - 1).
#include "waves/SampleFileDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace samplefile {

void DecodedSample::Reset() {
  *this = DecodedSample();
}

bool MemorySource::Read(uint64_t offset, void* dest, size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  if (count > 0) std::memcpy(dest, data_ + offset, count);
  return true;
}

bool DecodePcm16(const uint8_t* bytes, int32_t count, DecodedSample& out) {
  out.Reset();
  if (bytes == nullptr || count <= 0 || count > detail::kMaxFrames) return false;
  if (detail::AllocateChannels(out, 1, count) != 0) {
    out.Reset();
    return false;
  }
  detail::Encoding e;
  MemorySource source(bytes, static_cast<size_t>(count) * 2);
  if (!detail::DecodeInterleaved(source, 0, e, 1, count, out)) {
    out.Reset();
    return false;
  }
  out.frames = count;
  out.channels = 1;
  out.bitsPerSample = 16;
  out.dataBytes = count > INT32_MAX / 2 ? INT32_MAX : count * 2;
  return true;
}

namespace detail {

bool ReadId(ByteSource& s, uint64_t offset, char id[4]) {
  return s.Read(offset, id, 4);
}

bool SameId(const char id[4], const char* text) {
  return std::memcmp(id, text, 4) == 0;
}

bool ReadU8(ByteSource& s, const ChunkView& c, uint64_t offset, uint8_t& v) {
  return c.Has(offset, 1) && s.Read(c.begin + offset, &v, 1);
}

bool ReadU16(ByteSource& s, const ChunkView& c, uint64_t offset, bool bigEndian, uint16_t& v) {
  uint8_t b[2];
  if (!c.Has(offset, 2) || !s.Read(c.begin + offset, b, 2)) return false;
  v = bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
  return true;
}

bool ReadU32(ByteSource& s, const ChunkView& c, uint64_t offset, bool bigEndian, uint32_t& v) {
  uint8_t b[4];
  if (!c.Has(offset, 4) || !s.Read(c.begin + offset, b, 4)) return false;
  if (bigEndian) std::reverse(b, b + 4);
  v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
      static_cast<uint32_t>(b[3]) << 24;
  return true;
}

int32_t AllocateChannels(DecodedSample& out, int channels, int32_t frames) {
  for (int ch = 0; ch < channels; ++ch) {
    try {
      out.channel[ch].assign(static_cast<size_t>(frames), 0.0f);
    } catch (const std::bad_alloc&) {
      return ch == 0 ? kNoMemory1 : kNoMemory2;
    }
  }
  return 0;
}

namespace {

// The value's bytes as an unsigned number, most significant first when the
// file is big-endian.
inline uint64_t Gather(const uint8_t* p, int bytes, bool bigEndian) {
  uint64_t v = 0;
  if (bigEndian) {
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  } else {
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  }
  return v;
}

// Values that are not finite, or that no float can hold, load as 0.
inline float Finite(double x) {
  return std::isfinite(x) && std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(x) : 0.0f;
}

inline float DecodeValue(const uint8_t* p, const Encoding& e) {
  const uint64_t v = Gather(p, e.bytes, e.bigEndian);
  if (e.isFloat) {
    if (e.bytes == 4) {
      const auto bits = static_cast<uint32_t>(v);
      float f;
      std::memcpy(&f, &bits, 4);
      return Finite(static_cast<double>(f));
    }
    double d;
    std::memcpy(&d, &v, 8);
    return Finite(d);
  }
  if (e.bytes == 1 && !e.signed8) {
    // Offset 127, not 128: the stored files were made this way.
    return static_cast<float>((static_cast<double>(v) - 127.0) * 0.0078125);
  }
  const int bits = e.bytes * 8;
  const uint64_t half = uint64_t{1} << (bits - 1);  // m + 1
  if (v >= half) {
    // Negative: v - 2^bits, divided by 2^(bits-1).
    const double neg = static_cast<double>(v) - 2.0 * static_cast<double>(half);
    return static_cast<float>(neg / static_cast<double>(half));
  }
  return static_cast<float>(static_cast<double>(v) / static_cast<double>(half - 1));
}

// File data per block read: small enough for the stack of any host thread,
// large enough that reads cost little next to decoding.
constexpr size_t kBlockBytes = 16384;

}  // namespace

bool DecodeInterleaved(ByteSource& s, uint64_t offset, const Encoding& e, int channels, int32_t frames,
                       DecodedSample& out) {
  const size_t frameBytes = static_cast<size_t>(e.bytes) * static_cast<size_t>(channels);
  const size_t blockFrames = kBlockBytes / frameBytes;
  uint8_t buffer[kBlockBytes];
  float* dest[2] = {out.channel[0].data(), channels > 1 ? out.channel[1].data() : nullptr};
  size_t done = 0;
  const auto total = static_cast<size_t>(frames);
  while (done < total) {
    const size_t n = std::min(blockFrames, total - done);
    if (!s.Read(offset + done * frameBytes, buffer, n * frameBytes)) return false;
    const uint8_t* p = buffer;
    for (size_t i = 0; i < n; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        dest[ch][done + i] = DecodeValue(p, e);
        p += e.bytes;
      }
    }
    done += n;
  }
  return true;
}

bool DecodePlanarFloat(ByteSource& s, uint64_t offset, int ch, int32_t frames, DecodedSample& out) {
  Encoding e;
  e.bytes = 4;
  e.isFloat = true;
  uint8_t buffer[kBlockBytes];
  constexpr size_t blockFrames = kBlockBytes / 4;
  float* dest = out.channel[ch].data();
  size_t done = 0;
  const auto total = static_cast<size_t>(frames);
  while (done < total) {
    const size_t n = std::min(blockFrames, total - done);
    if (!s.Read(offset + done * 4, buffer, n * 4)) return false;
    for (size_t i = 0; i < n; ++i) dest[done + i] = DecodeValue(buffer + i * 4, e);
    done += n;
  }
  return true;
}

}  // namespace detail
}  // namespace samplefile
