// WAV reader: walks the RIFF chunks in file order. The data chunk is decoded
// only after a valid "fmt "; later "fmt " and "data" chunks are ignored. Loop
// points come from "smpl" (first loop) or, when no "smpl" set them, from the
// first entry of an "slnt" play list through the "cue " table. Every field is
// read inside its chunk; odd-sized chunks are followed by their pad byte,
// or directly by the next chunk when the writer left the pad byte out (told
// by a known chunk id whose size fits the file at the unpadded position).
#include <algorithm>
#include <vector>

#include "waves/SampleFileDecode.h"

namespace samplefile {
namespace {

using detail::ChunkView;

struct CuePoint {
  uint32_t id;
  int32_t position;
};

// Cue points kept per read; further ones are dropped.
constexpr size_t kMaxCues = 8;

struct WavFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  int32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  int bytes = 0;
};

int32_t Saturate(uint64_t v) {
  return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX));
}

int32_t ReadFmt(ByteSource& s, const ChunkView& c, WavFormat& f) {
  uint32_t rate = 0;
  uint32_t byteRate = 0;
  if (!detail::ReadU16(s, c, 0, false, f.tag)) return wav::kNoFormatTag;
  if (f.tag == 0xFFFE) return wav::kExtensibleTag;
  if (f.tag != 1 && f.tag != 3) return wav::kBadFormatTag;
  if (!detail::ReadU16(s, c, 2, false, f.channels)) return wav::kNoChannels;
  if (f.channels > 2) return wav::kTooManyChannels;
  if (f.channels == 0) return kZeroChannels;
  if (!detail::ReadU32(s, c, 4, false, rate)) return wav::kNoRate;
  if (rate == 0 || rate > INT32_MAX) return kBadRate;
  f.rate = static_cast<int32_t>(rate);
  if (!detail::ReadU32(s, c, 8, false, byteRate)) return wav::kNoByteRate;
  if (!detail::ReadU16(s, c, 12, false, f.blockAlign)) return wav::kNoBlockAlign;
  if (!detail::ReadU16(s, c, 14, false, f.bits)) return wav::kNoBits;
  switch (f.bits) {
    case 8:
      f.bytes = 1;
      break;
    case 16:
      f.bytes = 2;
      break;
    case 24:
      f.bytes = 3;
      break;
    case 32:
      f.bytes = 4;
      break;
    case 64:
      f.bytes = 8;
      break;
    default:
      return wav::kBadBits;
  }
  if (f.bits == 64 && f.tag != 3) return wav::kWideNotFloat;
  if (f.tag == 3 && f.bits != 32 && f.bits != 64) return wav::kBadFloatWidth;
  return 0;
}

int32_t ReadData(ByteSource& s, uint64_t body, uint32_t declared, const WavFormat& f, DecodedSample& out) {
  const int32_t shortCode = f.channels > 1 ? kShortStereo : kShortMono;
  // The declared size must really be there before anything is allocated.
  if (body > s.Size() || declared > s.Size() - body) return shortCode;
  const uint64_t frames = declared / (static_cast<uint64_t>(f.bytes) * f.channels);
  if (frames == 0) return shortCode;
  if (frames > static_cast<uint64_t>(detail::kMaxFrames)) return kNoMemory1;
  const auto n = static_cast<int32_t>(frames);
  if (const int32_t code = detail::AllocateChannels(out, f.channels, n); code != 0) return code;
  detail::Encoding e;
  e.bytes = f.bytes;
  e.isFloat = f.tag == 3;
  if (!detail::DecodeInterleaved(s, body, e, f.channels, n, out)) return shortCode;
  out.frames = n;
  out.dataBytes = Saturate(declared);
  out.channels = f.channels;
  out.bitsPerSample = static_cast<int16_t>(f.bits);
  out.sampleRate = f.rate;
  out.blockAlign = static_cast<int16_t>(f.blockAlign);
  out.floatData = e.isFloat;
  return 0;
}

int32_t ReadCue(ByteSource& s, const ChunkView& c, std::vector<CuePoint>& cues) {
  uint32_t count = 0;
  if (!detail::ReadU32(s, c, 0, false, count)) return wav::kNoCueCount;
  // The count is bounded by the chunk: points stop where the chunk ends.
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t base = 4 + 24 * i;
    if (base >= c.Size()) break;
    uint32_t id = 0;
    uint32_t offset = 0;
    if (!detail::ReadU32(s, c, base, false, id)) return wav::kNoCueId;
    if (!detail::ReadU32(s, c, base + 20, false, offset)) return wav::kNoCueOffset;
    if (cues.size() < kMaxCues) cues.push_back({id, Saturate(offset)});
  }
  return 0;
}

int32_t ReadSmpl(ByteSource& s, const ChunkView& c, DecodedSample& out) {
  uint32_t loops = 0;
  uint32_t samplerData = 0;
  if (!detail::ReadU32(s, c, 28, false, loops)) return wav::kNoLoopCount;
  if (!detail::ReadU32(s, c, 32, false, samplerData)) return wav::kNoSamplerData;
  if (loops != 0) {
    uint32_t start = 0;
    uint32_t end = 0;
    if (!detail::ReadU32(s, c, 44, false, start)) return wav::kNoLoopStart;
    if (!detail::ReadU32(s, c, 48, false, end)) return wav::kNoLoopEnd;
    // The two points bound one region whichever way a writer stored them;
    // kept reversed, the loop would end before it starts. Ordered, it loops
    // that region (dropping it would lose a loop the file does describe).
    out.loopStart = Saturate(std::min(start, end));
    out.loopEnd = Saturate(std::max(start, end));
    out.hasLoopStart = out.hasLoopEnd = true;
  }
  out.loopFromFile = true;
  return 0;
}

int32_t ReadPlayList(ByteSource& s, const ChunkView& c, const std::vector<CuePoint>& cues, DecodedSample& out) {
  uint32_t count = 0;
  if (!detail::ReadU32(s, c, 0, false, count)) return wav::kNoListCount;
  if (count == 0) return 0;  // no entry to read
  uint32_t id = 0;
  uint32_t length = 0;
  uint32_t loops = 0;
  if (!detail::ReadU32(s, c, 4, false, id)) return wav::kNoCueId;
  if (!detail::ReadU32(s, c, 8, false, length)) return wav::kNoListLength;
  if (!detail::ReadU32(s, c, 12, false, loops)) return wav::kNoListLoops;
  if (out.loopFromFile) return 0;
  int32_t start = 0;
  for (const CuePoint& p : cues) {
    if (p.id == id) {
      start = p.position;
      break;
    }
  }
  out.loopStart = start;
  out.loopEnd = Saturate(static_cast<uint64_t>(start) + length);
  out.hasLoopStart = out.hasLoopEnd = true;
  return 0;
}

// Ids of chunks that WAV writers put in a "WAVE" form.
constexpr const char* kKnownIds[] = {"fmt ", "data", "cue ", "smpl", "slnt", "LIST", "fact", "inst",
                                     "plst", "bext", "JUNK", "junk", "PAD ", "FLLR", "id3 ", "ID3 ",
                                     "acid", "cart", "DISP", "iXML", "afsp", "levl", "umid"};

// Whether a chunk a writer really put there starts at offset: a known id
// whose declared size fits in the file. Four printable bytes alone are no
// sign: the tail of an id and its size word often read as such.
bool HoldsKnownChunk(ByteSource& s, uint64_t offset) {
  char id[4];
  uint32_t declared = 0;
  if (!detail::ReadId(s, offset, id)) return false;
  if (!detail::ReadU32(s, ChunkView{offset + 4, s.Size()}, 0, false, declared)) return false;
  if (offset + 8 + declared > s.Size()) return false;
  for (const char* known : kKnownIds) {
    if (detail::SameId(id, known)) return true;
  }
  return false;
}

int32_t Walk(ByteSource& s, DecodedSample& out) {
  const uint64_t size = s.Size();
  char id[4];
  if (!detail::ReadId(s, 0, id)) return wav::kNoRiff;
  if (!detail::SameId(id, "RIFF")) return wav::kNotRiff;
  if (size < 8) return wav::kNoRiffSize;
  if (!detail::ReadId(s, 8, id)) return wav::kNoFormType;
  if (!detail::SameId(id, "WAVE")) return wav::kNotWave;

  WavFormat format;
  bool haveFmt = false;
  bool haveData = false;
  std::vector<CuePoint> cues;
  cues.reserve(kMaxCues);
  uint64_t pos = 12;
  for (;;) {
    // After both "fmt " and "data", a damaged tail ends the walk with success.
    if (!detail::ReadId(s, pos, id)) return haveFmt && haveData ? 0 : wav::kChunksEnded;
    uint32_t declared = 0;
    if (!detail::ReadU32(s, ChunkView{pos + 4, size}, 0, false, declared)) {
      return haveFmt && haveData ? 0 : wav::kNoChunkSize;
    }
    const uint64_t body = pos + 8;
    const ChunkView chunk{body, std::min<uint64_t>(body + declared, size)};
    int32_t code = 0;
    if (detail::SameId(id, "fmt ")) {
      if (!haveFmt) {
        code = ReadFmt(s, chunk, format);
        haveFmt = code == 0;
      }
    } else if (detail::SameId(id, "data")) {
      // A data chunk before the format cannot be decoded; it is passed over.
      if (haveFmt && !haveData) {
        code = ReadData(s, body, declared, format, out);
        haveData = code == 0;
      }
    } else if (detail::SameId(id, "cue ")) {
      code = ReadCue(s, chunk, cues);
    } else if (detail::SameId(id, "smpl")) {
      code = ReadSmpl(s, chunk, out);
    } else if (detail::SameId(id, "slnt")) {
      code = ReadPlayList(s, chunk, cues, out);
    }
    if (code != 0) return code;
    uint64_t next = body + declared + (declared & 1u);
    // Some writers leave out the pad byte after an odd-sized chunk: then the
    // next id starts one byte earlier than the padded position.
    if ((declared & 1u) != 0 && !HoldsKnownChunk(s, next) && HoldsKnownChunk(s, body + declared))
      next = body + declared;
    if (next > size) {
      if (haveFmt && haveData) return 0;
      // Only the pad byte of the last chunk missing: the chunks simply ended.
      if (body + declared == size) return wav::kChunksEnded;
      return wav::kBadSeek;
    }
    pos = next;
  }
}

}  // namespace

int32_t ReadWav(ByteSource& source, DecodedSample& out) {
  out.Reset();
  const int32_t code = Walk(source, out);
  if (code != 0) {
    out.Reset();
    return code;
  }
  // Walk succeeds only once a format and decoded data were seen.
  return out.frames;
}

int32_t ReadWav(const void* data, size_t size, DecodedSample& out) {
  MemorySource source(data, size);
  return ReadWav(source, out);
}

}  // namespace samplefile
