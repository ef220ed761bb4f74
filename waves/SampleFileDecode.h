// Shared pieces of the sample file readers: bounded field access inside one
// chunk, and the decoding of interleaved or planar sample data into the
// record's channels in blocks (no allocation per value).
#pragma once

#include <cstdint>

#include "waves/SampleFileFormat.h"

namespace samplefile::detail {

// One chunk body as really present: [begin, end) within the source; end is
// the declared end cut at the end of the source, so nothing is read outside
// either.
struct ChunkView {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t Size() const { return end - begin; }
  bool Has(uint64_t offset, uint64_t count) const { return offset <= Size() && count <= Size() - offset; }
};

// Fields at an offset inside a chunk; false when they do not lie wholly in it.
bool ReadU8(ByteSource& s, const ChunkView& c, uint64_t offset, uint8_t& v);
bool ReadU16(ByteSource& s, const ChunkView& c, uint64_t offset, bool bigEndian, uint16_t& v);
bool ReadU32(ByteSource& s, const ChunkView& c, uint64_t offset, bool bigEndian, uint32_t& v);
bool ReadId(ByteSource& s, uint64_t offset, char id[4]);
bool SameId(const char id[4], const char* text);

// How one sample value is stored.
struct Encoding {
  int bytes = 2;  // 1, 2, 3, 4 or 8
  bool bigEndian = false;
  bool isFloat = false;  // 4 or 8 bytes IEEE
  bool signed8 = false;  // 8-bit values signed (AIFF) rather than offset by 127 (WAV)
};

// Largest frame count a sample can hold: its buffers add 17 floats of tail.
constexpr int64_t kMaxFrames = INT32_MAX - 17;

// Allocates out.channel[0..channels-1] of frames values; the memory code of
// the channel that failed, or 0.
int32_t AllocateChannels(DecodedSample& out, int channels, int32_t frames);

// Decodes frames interleaved frames starting at offset. The bytes must have
// been checked to be present; false when a read fails all the same.
bool DecodeInterleaved(ByteSource& s, uint64_t offset, const Encoding& e, int channels, int32_t frames,
                       DecodedSample& out);

// Little-endian float32, one channel whole at offset into out.channel[ch].
bool DecodePlanarFloat(ByteSource& s, uint64_t offset, int ch, int32_t frames, DecodedSample& out);

}  // namespace samplefile::detail
