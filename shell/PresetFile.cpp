/*
 * Writes and reads preset files made of a fixed header followed by an opaque chunk. Build fills a
 * zeroed buffer with the header words, the cut name and the chunk. Parse recognises the magic in
 * either byte order, asks the accept callback about the id, and checks the chunk size against the
 * bytes available. Read checks that the path is a regular file within size bounds, parses its
 * header, then reads the chunk from the file into out.
 */
#include "shell/PresetFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/Utf8Cut.h"

namespace presetfile {
namespace {

constexpr uint32_t kMagic = 0x43636E4B;      // "CcnK"
constexpr uint32_t kChunkForm = 0x46504368;  // "FPCh"
constexpr int32_t kIdOffset = 16;
constexpr int32_t kNameOffset = 28;
constexpr int32_t kSizeOffset = 56;

void PutBig(std::vector<uint8_t>& out, size_t at, uint32_t w) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (24 - 8 * i));
}

uint32_t Big(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint32_t Little(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool Build(int32_t uniqueId, const char* name, const void* chunk, int32_t n, std::vector<uint8_t>& out) {
  // On bad arguments, out is returned untouched.
  if (chunk == nullptr || n <= 0) return false;
  try {
    out.assign(static_cast<size_t>(kHeaderBytes) + static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  PutBig(out, 0, kMagic);
  PutBig(out, 4, 0);
  PutBig(out, 8, kChunkForm);
  PutBig(out, 12, 1);
  PutBig(out, kIdOffset, static_cast<uint32_t>(uniqueId));
  PutBig(out, 20, 1);
  PutBig(out, 24, 1);
  // The name field keeps its terminating zero: longer names are cut.
  const size_t length = Utf8CutLength(name, kNameBytes - 1);
  if (length > 0) std::memcpy(out.data() + kNameOffset, name, length);
  PutBig(out, kSizeOffset, static_cast<uint32_t>(n));
  std::memcpy(out.data() + kHeaderBytes, chunk, static_cast<size_t>(n));
  return true;
}

Result Parse(const uint8_t* data, size_t size, AcceptFn accept, void* user, const uint8_t** chunk, int32_t* n) {
  if (data == nullptr || size < static_cast<size_t>(kHeaderBytes)) return Result::kNotPreset;
  // The order of the magic word says the order of every header word.
  bool big = true;
  // The magic and the form word must both match in the same byte order; a mix of the two counts as
  // not a preset.
  if (Big(data) == kMagic && Big(data + 8) == kChunkForm) {
    big = true;
  } else if (Little(data) == kMagic && Little(data + 8) == kChunkForm) {
    big = false;
  } else {
    return Result::kNotPreset;
  }
  const auto id = static_cast<int32_t>(Big(data + kIdOffset));
  // The id is checked before the size, so a file with a foreign id reports kForeign even if its
  // size is bad.
  if (accept == nullptr || !accept(user, id)) return Result::kForeign;
  const uint32_t bytes = big ? Big(data + kSizeOffset) : Little(data + kSizeOffset);
  // Refuses an empty chunk, one that would not fit int32_t, and one longer than the bytes after
  // the header. For a file of kHeaderBytes + 10 bytes, at most 10 are accepted.
  if (bytes == 0 || bytes >= 0x80000000u || bytes > size - static_cast<size_t>(kHeaderBytes)) return Result::kBadSize;
  *chunk = data + kHeaderBytes;
  *n = static_cast<int32_t>(bytes);
  return Result::kOk;
}

Result Read(const char* path, AcceptFn accept, void* user, std::vector<uint8_t>& out) {
  out.clear();
  if (path == nullptr || path[0] == 0) return Result::kNoFile;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Result::kNoFile;
  struct stat info {};
  // Only a regular file of a size we accept is read: never a folder, a
  // device or a pipe, and nothing allocated for what the file does not hold.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kHeaderBytes ||
      info.st_size > kMaxFileBytes) {
    std::fclose(file);
    // When fstat fails, st_size keeps its zero from initialisation, so the result is kNotPreset.
    return info.st_size < kHeaderBytes ? Result::kNotPreset : Result::kBadSize;
  }
  uint8_t header[kHeaderBytes];
  const bool headerRead = std::fread(header, 1, sizeof header, file) == sizeof header;
  const uint8_t* chunk = nullptr;
  int32_t n = 0;
  Result result =
      headerRead ? Parse(header, static_cast<size_t>(info.st_size), accept, user, &chunk, &n) : Result::kNotPreset;
  if (result == Result::kOk) {
    try {
      out.resize(static_cast<size_t>(n));
      if (std::fread(out.data(), 1, out.size(), file) != out.size()) result = Result::kBadSize;
    } catch (const std::bad_alloc&) {
      result = Result::kBadSize;
    }
  }
  std::fclose(file);
  // On any failure out is emptied, so a caller never sees a partly read chunk.
  if (result != Result::kOk) out.clear();
  return result;
}

}  // namespace presetfile
