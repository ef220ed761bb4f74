// Sample files by path: a ByteSource over a Disk_c file, the readers by
// path, and the choice of reader by the end of the path.
#include <cctype>
#include <cstring>
#include <sys/types.h>

#include "framework/Disk.h"
#include "waves/SampleFileFormat.h"

namespace samplefile {
namespace {

// Open must succeed before any Read; until then Size is 0.
class FileSource final : public ByteSource {
 public:
  // Seeks to the end to learn the size and leaves the position unknown, so the first Read seeks
  // back. The open fails if opening, seeking or telling fails.
  bool Open(const char* path) {
    if (!disk_.OpenRead(path)) return false;
    FILE* f = disk_.GetFile();
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(f);
    if (end < 0) return false;
    size_ = static_cast<uint64_t>(end);
    pos_ = UINT64_MAX;  // unknown: the next read seeks
    return true;
  }
  uint64_t Size() const override { return size_; }
  // The range check cannot overflow: with size 100, offset 90 and count 20, 20 > 100 - 90 fails. A
  // seek is made only when offset differs from where the last whole read ended, so consecutive
  // block reads need no seek.
  bool Read(uint64_t offset, void* dest, size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    FILE* f = disk_.GetFile();
    if (offset != pos_) {
      // Offsets above INT64_MAX are refused before they are cast to off_t.
      if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) {
        pos_ = UINT64_MAX;
        return false;
      }
    }
    const size_t got = count > 0 ? fread(dest, 1, count, f) : 0;
    // A short read leaves the position unknown, so the next read seeks again.
    pos_ = got == count ? offset + count : UINT64_MAX;
    return got == count;
  }

 private:
  Disk_c disk_;
  uint64_t size_ = 0;
  uint64_t pos_ = UINT64_MAX;
};

template <typename Reader>
int32_t ReadPath(const char* path, DecodedSample& out, Reader reader) {
  // out is reset before opening, so a file that does not open still leaves out empty when kNotOpen
  // returns.
  out.Reset();
  FileSource source;
  if (!source.Open(path)) return kNotOpen;
  return reader(source, out);
}

// Only the path is upper-cased, so suffix must be given in upper case. Example: "a.wav" with "WAV"
// compares "WAV" with "WAV" and matches.
bool EndsWith(const char* path, size_t length, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::toupper(static_cast<unsigned char>(path[length - n + i])) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

int32_t ReadWavFile(const char* path, DecodedSample& out) {
  return ReadPath(path, out, [](ByteSource& s, DecodedSample& o) { return ReadWav(s, o); });
}

int32_t ReadAiffFile(const char* path, DecodedSample& out) {
  return ReadPath(path, out, [](ByteSource& s, DecodedSample& o) { return ReadAiff(s, o); });
}

int32_t ReadRawFloatFile(const char* path, DecodedSample& out) {
  return ReadPath(path, out, [](ByteSource& s, DecodedSample& o) { return ReadRawFloat(s, o); });
}

FileKind KindFromPath(const char* path) {
  if (path == nullptr) return FileKind::kNone;
  const size_t length = std::strlen(path);
  if (length < 3) return FileKind::kNone;
  if (EndsWith(path, length, "WAV")) return FileKind::kWav;
  if (EndsWith(path, length, "Q9W")) return FileKind::kRawFloat;
  if (EndsWith(path, length, "Q9X")) return FileKind::kRawFloatIntegrated;
  // "AIFF" needs four characters; EndsWith itself refuses paths shorter than the suffix.
  if (EndsWith(path, length, "AIF") || EndsWith(path, length, "AIFF")) return FileKind::kAiff;
  return FileKind::kNone;
}

int32_t ReadSampleFile(const char* path, DecodedSample& out) {
  out.Reset();
  int32_t result = kUnknownType;
  switch (KindFromPath(path)) {
    case FileKind::kWav:
      result = ReadWavFile(path, out);
      break;
    case FileKind::kAiff:
      result = ReadAiffFile(path, out);
      break;
    case FileKind::kRawFloat:
      result = ReadRawFloatFile(path, out);
      break;
    case FileKind::kRawFloatIntegrated:
      result = ReadRawFloatFile(path, out);
      // The integrated mark is set only when frames were read.
      out.integrated = result > 0;
      break;
    case FileKind::kNone:
      break;
  }
  // A reader's 0 becomes kNoFrames, and any negative result empties out again, so a failure never
  // leaves partial data behind.
  if (result == 0) result = kNoFrames;
  if (result < 0) out.Reset();
  return result;
}

}  // namespace samplefile
