/*
 * Checks and reads module-file blocks, whose 12-byte header holds type id, byte size and current
 * set, and writes them atomically. CheckBlock checks a block already in memory. ReadBlock checks a
 * file's header before reading the rest. WriteFileAtomically stages the bytes and replaces the
 * target only when every step succeeded.
 */
#include "framework/ModuleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "framework/PathOps.h"
#include "framework/StagedFile.h"

namespace modulefile {

int32_t ReadWord(const uint8_t* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

int32_t CheckBlock(const uint8_t* data, size_t size, int32_t typeId) {
  if (data == nullptr || size < static_cast<size_t>(kHeaderBytes)) return 0;
  if (ReadWord(data) != typeId) return 0;
  const int32_t bytes = ReadWord(data + 4);
  // A size word of 8, or of 2 MiB, gives 0.
  if (bytes < kHeaderBytes || bytes > kMaxBlockBytes) return 0;
  // A size word below size is accepted; bytes past it are ignored.
  if (static_cast<size_t>(bytes) > size) return 0;
  return bytes;
}

bool ReadBlock(const char* path, int32_t typeId, std::vector<uint8_t>& out) {
  out.clear();
  // Directories and other non-regular paths are refused before opening.
  if (path == nullptr || path[0] == '\0' || !pathops::IsRegularFile(path)) return false;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t header[kHeaderBytes];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header;
  int32_t bytes = 0;
  if (ok) {
    // The header alone decides the size; the read below proves the file holds it.
    const int32_t claimed = ReadWord(header + 4);
    ok = ReadWord(header) == typeId && claimed >= kHeaderBytes && claimed <= kMaxBlockBytes;
    bytes = claimed;
  }
  if (ok) {
    // Only sizes from 12 bytes to 1 MiB get here, so this allocation is bounded.
    out.resize(static_cast<size_t>(bytes));
    std::copy(header, header + kHeaderBytes, out.begin());
    const size_t rest = static_cast<size_t>(bytes - kHeaderBytes);
    // A file shorter than its size word fails here, and out is then cleared.
    ok = std::fread(out.data() + kHeaderBytes, 1, rest, f) == rest;
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool WriteFileAtomically(const char* path, const void* data, size_t size) {
  if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0)) return false;
  StagedFile_c file;
  if (!file.Begin(path)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // WriteBytes takes an int32_t count, so data go in pieces of at most 1 GiB; 3 GiB takes three
  // writes.
  constexpr size_t kPiece = size_t{1} << 30;
  bool ok = true;
  for (size_t done = 0; ok && done < size; done += kPiece) {
    const auto n = static_cast<int32_t>(std::min(kPiece, size - done));
    ok = file.Disk().WriteBytes(bytes + done, n) == n;
  }
  // Replace runs only after every write and Finish succeeded.
  return ok && file.Finish() && file.Replace(path);
}

}  // namespace modulefile
