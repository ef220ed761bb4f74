// AIFF / AIFC reader: one walk records where "COMM", "SSND", "INST" and
// "MARK" are (the last of each wins), then each is read inside its own
// bounds. Loop points come from the sustain loop of "INST" through the
// markers; a damaged loop leaves the loop as far as it got and does not fail
// the read. All values big-endian, chunk sizes padded to even.
#include <algorithm>

#include "waves/SampleFileDecode.h"

namespace samplefile {
namespace {

using detail::ChunkView;

struct Found {
  bool present = false;
  uint32_t declared = 0;
  ChunkView view;
};

struct AiffChunks {
  bool formAifc = false;
  Found comm, ssnd, inst, mark;
};

int32_t Walk(ByteSource& s, AiffChunks& chunks) {
  const uint64_t size = s.Size();
  char id[4];
  uint32_t declared = 0;
  if (!detail::ReadId(s, 0, id)) return aiff::kNoChunkId;
  if (!detail::ReadU32(s, ChunkView{4, size}, 0, true, declared)) return aiff::kNoChunkSize;
  char type[4];
  if (!detail::ReadId(s, 8, type)) return aiff::kNoFormType;
  if (!detail::SameId(id, "FORM")) return aiff::kBadFormType;
  if (detail::SameId(type, "AIFC")) {
    chunks.formAifc = true;
  } else if (!detail::SameId(type, "AIFF")) {
    return aiff::kBadFormType;
  }
  // The walk runs to the end of the file, not of the form: form sizes are
  // often wrong.
  uint64_t pos = 12;
  while (pos < size) {
    if (!detail::ReadId(s, pos, id)) return aiff::kNoChunkId;
    if (!detail::ReadU32(s, ChunkView{pos + 4, size}, 0, true, declared)) return aiff::kNoChunkSize;
    const uint64_t body = pos + 8;
    Found found{true, declared, ChunkView{body, std::min<uint64_t>(body + declared, size)}};
    if (detail::SameId(id, "COMM"))
      chunks.comm = found;
    else if (detail::SameId(id, "SSND"))
      chunks.ssnd = found;
    else if (detail::SameId(id, "INST"))
      chunks.inst = found;
    else if (detail::SameId(id, "MARK"))
      chunks.mark = found;
    pos = body + declared + (declared & 1u);
  }
  return 0;
}

struct Comm {
  uint16_t channels = 0;
  uint32_t frames = 0;
  uint16_t bits = 0;
  int32_t rate = 0;
  bool aifc = false;
  detail::Encoding encoding;
};

int32_t BytesForBits(uint16_t bits) {
  switch (bits) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    case 64:
      return 8;
    default:
      return 0;
  }
}

int32_t ReadComm(ByteSource& s, const AiffChunks& chunks, Comm& c) {
  const ChunkView& v = chunks.comm.view;
  if (chunks.comm.declared < 18) return aiff::kShortComm;
  // A form's type and its "COMM" size can disagree; the size decides.
  c.aifc = chunks.formAifc ? chunks.comm.declared > 18 : chunks.comm.declared > 22;
  if (!detail::ReadU16(s, v, 0, true, c.channels)) return aiff::kNoChannels;
  if (c.channels > 2) return aiff::kTooManyChannels;
  if (c.channels == 0) return kZeroChannels;
  if (!detail::ReadU32(s, v, 2, true, c.frames)) return aiff::kNoFrameCount;
  if (!detail::ReadU16(s, v, 6, true, c.bits)) return aiff::kNoBits;
  // Rate from the 80-bit extended value: sign, a 15-bit exponent biased by
  // 16383 and a mantissa whose top bit stands for 1. The rate is its whole
  // part, which the upper 32 mantissa bits hold for every rate a sample can
  // have; a negative rate, one below 1 Hz or one above that is refused.
  uint16_t exponent = 0;
  uint32_t mantissa = 0;
  uint32_t lower = 0;
  if (!detail::ReadU16(s, v, 8, true, exponent)) return aiff::kNoRateExponent;
  if (!detail::ReadU32(s, v, 10, true, mantissa)) return aiff::kNoRateMantissa;
  const int power = (exponent & 0x7FFF) - 16383;
  if ((exponent & 0x8000) != 0 || power < 0 || power > 31) return kBadRate;
  const uint32_t rate = mantissa >> (31 - power);
  if (rate == 0 || rate > static_cast<uint32_t>(kMaxSampleRate)) return kBadRate;
  c.rate = static_cast<int32_t>(rate);

  detail::Encoding& enc = c.encoding;
  enc.bigEndian = true;
  enc.signed8 = true;  // AIFF stores 8-bit samples signed
  uint16_t bits = c.bits;
  if (c.aifc) {
    if (!detail::ReadU32(s, v, 14, true, lower)) return aiff::kNoRateTail;
    char type[4];
    if (!v.Has(18, 4) || !detail::ReadId(s, v.begin + 18, type)) return aiff::kNoCompression;
    if (detail::SameId(type, "NONE") || detail::SameId(type, "twos")) {
    } else if (detail::SameId(type, "sowt")) {
      enc.bigEndian = false;
    } else if (detail::SameId(type, "in24")) {
      bits = 24;
    } else if (detail::SameId(type, "in32")) {
      bits = 32;
    } else if (detail::SameId(type, "23ni")) {
      bits = 32;
      enc.bigEndian = false;
    } else if (detail::SameId(type, "fl32")) {
      bits = 32;
      enc.isFloat = true;
    } else if (detail::SameId(type, "fl64")) {
      bits = 64;
      enc.isFloat = true;
    } else {
      return aiff::kBadCompression;
    }
  }
  c.bits = bits;
  enc.bytes = enc.isFloat ? bits / 8 : BytesForBits(bits);
  if (enc.bytes == 0) return aiff::kBadBits;
  return 0;
}

int32_t ReadSsnd(ByteSource& s, const Found& ssnd, const Comm& c, DecodedSample& out) {
  const ChunkView& v = ssnd.view;
  uint32_t offset = 0;
  uint32_t blockSize = 0;
  if (!detail::ReadU32(s, v, 0, true, offset)) return aiff::kNoOffset;
  if (!detail::ReadU32(s, v, 4, true, blockSize)) return aiff::kNoBlockSize;
  const uint64_t start = 8 + static_cast<uint64_t>(offset);
  if (start > v.Size()) return aiff::kBadOffset;
  if (c.frames == 0) return aiff::kNoData;
  const int32_t shortCode = c.channels > 1 ? kShortStereo : kShortMono;
  // A sound chunk declared beyond the end of the file is damaged.
  if (v.Size() < ssnd.declared) return shortCode;
  const uint64_t bytes = static_cast<uint64_t>(c.frames) * c.channels * c.encoding.bytes;
  // The frames "COMM" declares must lie inside "SSND" before anything is allocated.
  if (!v.Has(start, bytes)) return shortCode;
  if (c.frames > static_cast<uint64_t>(detail::kMaxFrames)) return kNoMemory1;
  const auto n = static_cast<int32_t>(c.frames);
  if (const int32_t code = detail::AllocateChannels(out, c.channels, n); code != 0) return code;
  if (!detail::DecodeInterleaved(s, v.begin + start, c.encoding, c.channels, n, out)) return shortCode;
  out.frames = n;
  out.dataBytes = static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX));
  return 0;
}

// The sustain loop of "INST" through the markers of "MARK". Errors only stop
// the search.
void ReadLoop(ByteSource& s, const AiffChunks& chunks, DecodedSample& out) {
  if (!chunks.inst.present || !chunks.mark.present || chunks.inst.declared != 20) return;
  uint16_t mode = 0;
  uint16_t beginId = 0;
  uint16_t endId = 0;
  const ChunkView& inst = chunks.inst.view;
  if (!detail::ReadU16(s, inst, 8, true, mode) || (mode != 1 && mode != 2)) return;
  if (!detail::ReadU16(s, inst, 10, true, beginId) || !detail::ReadU16(s, inst, 12, true, endId)) return;
  const ChunkView& mark = chunks.mark.view;
  uint16_t count = 0;
  if (!detail::ReadU16(s, mark, 0, true, count) || count < 2) return;
  uint64_t pos = 2;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    uint32_t position = 0;
    uint8_t nameLength = 0;
    if (!detail::ReadU16(s, mark, pos, true, id) || !detail::ReadU32(s, mark, pos + 2, true, position) ||
        !detail::ReadU8(s, mark, pos + 6, nameLength)) {
      break;
    }
    // Count byte plus text, padded to even.
    const uint64_t name = 1u + nameLength;
    pos += 6 + name + (name & 1u);
    if (position > static_cast<uint32_t>(INT32_MAX)) continue;
    if (id == beginId) {
      out.loopStart = static_cast<int32_t>(position);
      out.hasLoopStart = true;
    }
    if (id == endId) {
      out.loopEnd = static_cast<int32_t>(position);
      out.hasLoopEnd = true;
    }
  }
  out.loopFromFile = out.hasLoopStart && out.hasLoopEnd;
}

int32_t Read(ByteSource& s, DecodedSample& out) {
  AiffChunks chunks;
  if (const int32_t code = Walk(s, chunks); code != 0) return code;
  if (!chunks.comm.present || !chunks.ssnd.present || chunks.comm.declared == 0 || chunks.ssnd.declared == 0) {
    return aiff::kNoData;
  }
  Comm comm;
  if (const int32_t code = ReadComm(s, chunks, comm); code != 0) return code;
  if (const int32_t code = ReadSsnd(s, chunks.ssnd, comm, out); code != 0) return code;
  out.channels = comm.channels;
  out.bitsPerSample = static_cast<int16_t>(comm.bits);
  out.sampleRate = comm.rate;
  out.aifc = comm.aifc;
  out.bigEndian = comm.encoding.bigEndian;
  out.floatData = comm.encoding.isFloat;
  ReadLoop(s, chunks, out);
  return out.frames;
}

}  // namespace

int32_t ReadAiff(ByteSource& source, DecodedSample& out) {
  out.Reset();
  const int32_t result = Read(source, out);
  if (result <= 0) out.Reset();
  return result;
}

int32_t ReadAiff(const void* data, size_t size, DecodedSample& out) {
  MemorySource source(data, size);
  return ReadAiff(source, out);
}

}  // namespace samplefile
