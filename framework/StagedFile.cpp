#include "framework/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The temporary name has a fixed length, so any target whose folder leaves
// room for it can be staged.
constexpr const char* kTemporaryName = ".staged-XXXXXX";
constexpr size_t kCompareBlock = 65536;

bool IsRegular(const struct stat& info) {
  return S_ISREG(info.st_mode);
}

// The file a path stands for: a link to a regular file is followed, so a
// write replaces what it points at and the link stays; any other path is
// itself. Empty for a link that leads nowhere or to something else.
std::string Resolve(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  if (::stat(path, &info) != 0 || !IsRegular(info)) return {};
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) return {};
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Nothing there, or a regular file.
bool MayReplace(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return IsRegular(info);
}

bool SyncFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

}  // namespace

StagedFile_c::~StagedFile_c() {
  Discard();
}

bool StagedFile_c::Begin(const char* target) {
  Discard();
  error_ = 0;
  if (target == nullptr || target[0] == 0) return false;
  // Beside the file the target stands for, so the final rename stays on
  // its file system.
  const std::string place = Resolve(target);
  if (place.empty()) return false;
  const int32_t cut = pathops::LastSeparatorIndex(place.c_str());
  std::string path = cut >= 0 ? place.substr(0, static_cast<size_t>(cut) + 1) : std::string();
  path += kTemporaryName;
  if (path.size() > static_cast<size_t>(kMaxOpenPathLength)) return false;
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  // mkstemp makes the file private; what we write is an ordinary document.
  (void)::fchmod(fd, 0644);
  ::close(fd);
  temporary_ = path;
  finished_ = false;
  if (!disk_.OpenWrite(temporary_.c_str())) {
    error_ = disk_.Error();
    Discard();
    return false;
  }
  return true;
}

bool StagedFile_c::Finish() {
  if (temporary_.empty()) return false;
  bool ok = disk_.Close();
  if (!ok) {
    error_ = disk_.Error();
  } else if (!SyncFile(temporary_.c_str())) {
    error_ = errno;
    ok = false;
  }
  if (!ok) {
    Discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool StagedFile_c::Replace(const char* path) {
  if (!finished_ || path == nullptr || path[0] == 0) return false;
  const std::string place = Resolve(path);
  if (place.empty() || !MayReplace(place)) return false;
  if (::rename(temporary_.c_str(), place.c_str()) != 0) return false;
  temporary_.clear();
  finished_ = false;
  return true;
}

bool StagedFile_c::PlaceIfFree(const char* path, bool* taken) {
  *taken = false;
  if (!finished_ || path == nullptr || path[0] == 0) return false;
  // A hard link claims the name in one step: it fails when anything holds it.
  if (::link(temporary_.c_str(), path) == 0) {
    Discard();
    return true;
  }
  if (errno == EEXIST) {
    *taken = true;
    return false;
  }
  // File systems without hard links: look, then move (a name taken in
  // between by another program would be replaced; nothing of ours races).
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
    error_ = errno;
    return false;
  }
  struct stat info {};
  if (::lstat(path, &info) == 0 || errno != ENOENT) {
    *taken = true;
    return false;
  }
  if (::rename(temporary_.c_str(), path) != 0) {
    error_ = errno;
    return false;
  }
  temporary_.clear();
  finished_ = false;
  return true;
}

bool StagedFile_c::Matches(const char* path) const {
  if (!finished_ || path == nullptr) return false;
  struct stat mine {};
  struct stat theirs {};
  if (::stat(temporary_.c_str(), &mine) != 0 || ::lstat(path, &theirs) != 0 || !IsRegular(theirs) ||
      mine.st_size != theirs.st_size) {
    return false;
  }
  FILE* a = std::fopen(temporary_.c_str(), "rb");
  FILE* b = std::fopen(path, "rb");
  bool same = a != nullptr && b != nullptr;
  std::vector<char> blockA(same ? kCompareBlock : 0);
  std::vector<char> blockB(same ? kCompareBlock : 0);
  while (same) {
    const size_t n = std::fread(blockA.data(), 1, kCompareBlock, a);
    same = std::fread(blockB.data(), 1, kCompareBlock, b) == n && std::memcmp(blockA.data(), blockB.data(), n) == 0;
    if (n < kCompareBlock) {
      same = same && std::feof(a) != 0;
      break;
    }
  }
  if (a != nullptr) std::fclose(a);
  if (b != nullptr) std::fclose(b);
  return same;
}

void StagedFile_c::Discard() {
  disk_.Close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  finished_ = false;
}
