/*
 * Wraps a stdio FILE for opening, reading and writing, and supplies static path helpers built on
 * pathops. Open closes any earlier file first, resets error_ and keeps errno on failure.
 * WriteBytes and Close fold write and close failures into writeFailed_ and error_, so Close
 * reports whether every write reached the file. Path helpers write into caller buffers through
 * StoreText, which empties the buffer rather than cutting the text. RebasePath returns the
 * object's result_ buffer, which the next call overwrites.
 */
#include "framework/Disk.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Writes text into out when it fits whole; out is emptied otherwise.
bool StoreText(const std::string& text, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return false;
  // The terminating zero needs room too, so size 4 holds "abc" but not "abcd".
  if (text.size() + 1 > static_cast<size_t>(size)) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

size_t Length(const char* text) {
  return text == nullptr ? 0 : std::strlen(text);
}

}  // namespace

Disk_c::~Disk_c() {
  Close();
}

bool Disk_c::FileExists(const char* path) {
  if (!pathops::IsRegularFile(path)) return false;
  FILE* f = std::fopen(path, "rb");
  // Opening confirms the file is readable, not only that it is a regular file.
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool Disk_c::Open(const char* path, const char* mode, bool mustExist) {
  Close();
  error_ = 0;
  // error_ stays 0 when the path is refused before fopen, unlike an fopen failure, which keeps
  // errno.
  if (path == nullptr || Length(path) > static_cast<size_t>(kMaxOpenPathLength)) return false;
  // fopen would open a folder for reading on Linux; only regular files count.
  if (mustExist && !pathops::IsRegularFile(path)) return false;
  file_ = std::fopen(path, mode);
  writeFailed_ = false;
  if (file_ == nullptr) error_ = errno;
  return file_ != nullptr;
}

bool Disk_c::OpenText(const char* path) {
  return Open(path, "r", true);
}

bool Disk_c::OpenRead(const char* path) {
  return Open(path, "rb", true);
}

bool Disk_c::OpenWrite(const char* path) {
  return Open(path, "wb", false);
}

bool Disk_c::Close() {
  if (file_ == nullptr) return true;
  // ferror is read before fclose, because the stream cannot be queried once closed. A close error
  // sets error_ only when no earlier error was kept.
  const bool streamError = std::ferror(file_) != 0;
  const bool closeFailed = std::fclose(file_) != 0;
  if (closeFailed && error_ == 0) error_ = errno;
  file_ = nullptr;
  const bool ok = !streamError && !closeFailed && !writeFailed_;
  writeFailed_ = false;
  return ok;
}

int32_t Disk_c::ReadLine(char* buffer, int32_t size) {
  if (file_ == nullptr || buffer == nullptr || size <= 0) return -1;
  buffer[0] = 0;
  // Returns -1 for bad arguments or no open file, and -2 when fgets reads nothing.
  if (std::fgets(buffer, size, file_) == nullptr) return -2;
  size_t n = std::strlen(buffer);
  // Strips a trailing "\n" and then "\r", so both "abc\n" and "abc\r\n" return 3.
  if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = 0;
  if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = 0;
  if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = 0;
  return static_cast<int32_t>(n);
}

int32_t Disk_c::ReadInt32(int32_t* out) {
  if (file_ == nullptr || out == nullptr) return -1;
  unsigned char bytes[4];
  if (std::fread(bytes, 1, 4, file_) != 4) return -2;
  // The four bytes are taken as stored, in the machine's byte order.
  std::memcpy(out, bytes, 4);
  return 4;
}

int32_t Disk_c::ReadBytes(void* buffer, int32_t count) {
  if (file_ == nullptr || buffer == nullptr) return -1;
  if (count <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int32_t Disk_c::WriteBytes(const void* buffer, int32_t count) {
  if (file_ == nullptr || buffer == nullptr) return -1;
  if (count <= 0) return 0;
  if (std::fwrite(buffer, 1, static_cast<size_t>(count), file_) != static_cast<size_t>(count)) {
    // Only the first failed write's errno is kept, and writeFailed_ makes the next Close report
    // failure.
    if (!writeFailed_ && error_ == 0) error_ = errno;
    writeFailed_ = true;
    return -2;
  }
  return count;
}

bool Disk_c::GetFolder(const char* path, char* out, int32_t size) {
  if (path == nullptr || out == nullptr || size <= 0) return false;
  const int32_t cut = pathops::LastSeparatorIndex(path);
  std::string folder(path);
  // Worked cases: "/a" gives "/", "C:\x" gives "C:\", "dir/f" gives "dir"; with a negative cut the
  // whole path is kept.
  if (cut == 0) {
    folder.resize(1);  // the root keeps its separator
  } else if (cut == 2 && pathops::HasDrivePrefix(path)) {
    folder.resize(3);  // "C:\" keeps its separator
  } else if (cut > 0) {
    folder.resize(static_cast<size_t>(cut));
  }
  return StoreText(folder, out, size);
}

bool Disk_c::GetFileName(const char* path, char* out, int32_t size) {
  if (path == nullptr || out == nullptr || size <= 0) return false;
  // When the index is -1, the name starts at the path's first character.
  return StoreText(path + pathops::LastSeparatorIndex(path) + 1, out, size);
}

void Disk_c::StripExtension(char* text) {
  const int32_t dot = pathops::ExtensionDotIndex(text);
  if (dot >= 0) text[dot] = 0;
}

bool Disk_c::GetExtension(const char* path, char* out, int32_t size) {
  if (path == nullptr || out == nullptr || size <= 0) return false;
  const int32_t dot = pathops::ExtensionDotIndex(path);
  return StoreText(dot >= 0 ? path + dot + 1 : "", out, size);
}

bool Disk_c::GetBaseName(const char* path, char* out, int32_t size) {
  if (!GetFileName(path, out, size)) return false;
  StripExtension(out);
  return true;
}

const char* Disk_c::RebasePath(const char* path, const char* folder, const char* extension) {
  if (path == nullptr || folder == nullptr || extension == nullptr) return nullptr;
  char base[kPathSize];
  // An empty base name, as for "dir/", gives null.
  if (!GetBaseName(path, base, kPathSize) || base[0] == 0) return nullptr;
  const std::string name = std::string(base) + "." + extension;
  if (!pathops::JoinPath(folder, name.c_str(), result_, kPathSize)) {
    result_[0] = 0;
    return nullptr;
  }
  return result_;
}

bool Disk_c::PrependFolder(const char* folder, char* name, int32_t size) {
  if (name == nullptr) return false;
  char joined[kPathSize];
  // The join is limited to the smaller of size and kPathSize, so the copy back fits both joined
  // and name's buffer.
  if (!pathops::JoinPath(folder, name, joined, size < kPathSize ? size : kPathSize)) return false;
  std::memcpy(name, joined, std::strlen(joined) + 1);
  return true;
}

bool Disk_c::PrependFolderToBareName(const char* folder, char* name, int32_t size) {
  if (name == nullptr || folder == nullptr || name[0] == 0 || folder[0] == 0) return false;
  // Only a bare name gets the folder; a name holding any separator is left unchanged and false is
  // returned.
  if (pathops::LastSeparatorIndex(name) >= 0) return false;
  return PrependFolder(folder, name, size);
}

bool Disk_c::AppendPathPart(char* path, const char* part, int32_t size) {
  if (path == nullptr || part == nullptr) return false;
  char joined[kPathSize];
  if (!pathops::JoinPath(path, part, joined, size < kPathSize ? size : kPathSize)) return false;
  std::memcpy(path, joined, std::strlen(joined) + 1);
  return true;
}

bool Disk_c::IsAbsolutePath(const char* path) {
  if (path == nullptr) return false;
  if (path[0] == '/') return true;
  return pathops::HasDrivePrefix(path) && pathops::IsSeparator(path[2]);
}

void Disk_c::NormalizeSeparators(char* path) {
  if (path == nullptr) return;
  for (char* p = path; *p != 0; ++p) {
    if (*p == '\\') *p = kPathSeparator;
  }
}

bool Disk_c::GetCurrentFolder(char* out, int32_t size) {
  if (out == nullptr || size <= 0) return false;
  out[0] = 0;
  char buffer[PATH_MAX];
  // getcwd fills a PATH_MAX buffer first, so a folder too long for out is refused by StoreText
  // rather than cut.
  if (::getcwd(buffer, sizeof buffer) == nullptr) return false;
  return StoreText(buffer, out, size);
}

namespace {

void FindModuleFolder(char* out) {
  out[0] = 0;
  Dl_info info{};
  // The address of this function finds the loaded module that contains this code, not the working
  // folder.
  if (::dladdr(reinterpret_cast<void*>(&FindModuleFolder), &info) == 0 || info.dli_fname == nullptr) return;
  // dladdr gives the name the library was loaded by, which may be relative.
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return;
  char folder[kPathSize];
  // Only an absolute folder is kept; otherwise out stays empty and GetModuleFolder returns null.
  if (Disk_c::GetFolder(resolved, folder, kPathSize) && folder[0] == '/')
    std::memcpy(out, folder, std::strlen(folder) + 1);
  std::free(resolved);
}

}  // namespace

const char* Disk_c::GetModuleFolder() {
  static char folder[kPathSize];
  static std::once_flag once;
  // call_once runs the lookup once even with concurrent first callers, and a failed lookup is not
  // retried.
  std::call_once(once, [] { FindModuleFolder(folder); });
  return folder[0] != 0 ? folder : nullptr;
}

bool Disk_c::CreateFolder(const char* path) {
  if (path == nullptr || Length(path) >= static_cast<size_t>(kPathSize - 1)) return false;
  // The new folder gets 0777 less the process umask, and an existing folder also gives false.
  return ::mkdir(path, 0777) == 0;
}

bool Disk_c::HasListedExtension(const char* const* list, const char* name) {
  return pathops::HasListedExtension(list, name);
}

bool Disk_c::GetNthEntry(const char* folder, char* out, int32_t n, bool subfolders, const char* const* list,
                         int32_t size) {
  if (out != nullptr && size > 0) out[0] = 0;
  if (n < 0 || folder == nullptr || folder[0] == 0 || out == nullptr) return false;
  std::vector<std::string> names;
  // n is zero-based: n equal to the name count finds nothing.
  if (!pathops::ListFolder(folder, subfolders, list, names) || static_cast<size_t>(n) >= names.size()) return false;
  return StoreText(names[static_cast<size_t>(n)], out, size);
}

int32_t Disk_c::ListFiles(const char* folder, std::vector<std::string>& names, const char* const* list,
                          int32_t capacity) {
  pathops::ListFolder(folder, false, list, names);
  // A non-positive capacity keeps no names, and the count returned is the count after the cut.
  const size_t keep = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  if (names.size() > keep) names.resize(keep);
  return static_cast<int32_t>(names.size());
}

void Disk_c::SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), pathops::NameLess);
}

bool Disk_c::GetFirstListedFile(const char* folder, char* out, const char* const* list, int32_t capacity,
                                int32_t size) {
  if (out == nullptr || size <= 0) return false;
  out[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  std::vector<std::string> names;
  if (ListFiles(folder, names, list, capacity) == 0) return false;
  // Takes the first name in the order the listing returned.
  return pathops::JoinPath(folder, names.front().c_str(), out, size);
}

bool Disk_c::GetFirstKitFile(const char* folder, char* out, int32_t capacity, int32_t size) {
  static const char* const kKitExtensions[] = {"HX3", "HX4", "HXC", "WQ_Z_Kit", nullptr};
  return GetFirstListedFile(folder, out, kKitExtensions, capacity, size);
}

bool Disk_c::FindNeighbourFile(bool forward, const char* path, char* out, const char* const* list, int32_t capacity,
                               int32_t size) {
  if (out == nullptr || size <= 0) return false;
  out[0] = 0;
  if (path == nullptr || path[0] == 0 || list == nullptr || list[0] == nullptr) return false;
  char folder[kPathSize];
  char current[kPathSize];
  if (!GetFolder(path, folder, kPathSize) || !GetFileName(path, current, kPathSize)) return false;
  std::vector<std::string> names;
  ListFiles(folder, names, list, capacity);

  const std::string* found = nullptr;
  if (forward) {
    for (const std::string& name : names) {
      // Takes the first listed name above the current one: with names a, b, c and current b it
      // gives c, and with current c none.
      if (pathops::CompareNames(name.c_str(), current) > 0) {
        found = &name;
        break;
      }
    }
  } else {
    // The last name below the current one; none when no name reaches it.
    const std::string* below = nullptr;
    for (const std::string& name : names) {
      if (pathops::CompareNames(name.c_str(), current) >= 0) {
        // With names a, b, c and current b, reaching b stops the loop and gives a; with current a
        // nothing lies below, so none.
        found = below;
        break;
      }
      below = &name;
    }
  }
  if (found == nullptr) return false;
  return pathops::JoinPath(folder, found->c_str(), out, size);
}
