/*
 * Splits, joins, copies and compares path texts, and asks the file system about files and folders
 * through stat and opendir. Splitting accepts both slash kinds and a drive prefix so stored
 * Windows paths split, while joining writes '/'. Path results are refused rather than cut when
 * they do not fit; only CopyText cuts, and it reports that it did. ListFolder filters entries with
 * stat and HasListedExtension, then orders them with NameLess, which uses CompareNames.
 */
#include "framework/PathOps.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool CopyText(char* destination, const char* source, int32_t size) {
  // Nothing is written when the buffer cannot hold even a terminator.
  if (destination == nullptr || size <= 0) return false;
  if (source == nullptr) {
    destination[0] = 0;
    return true;
  }
  const size_t length = std::strlen(source);
  // With size 4 and source "abcdef", room is 3, "abc" is copied and terminated, and the result is
  // false because 6 > 3.
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = length < room ? length : room;
  std::memmove(destination, source, n);
  destination[n] = 0;
  return length <= room;
}

namespace pathops {

namespace {

// ASCII only: the C locale's folding, independent of whatever locale the host set.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool HasDrivePrefix(const char* path) {
  return path != nullptr && IsLetter(path[0]) && path[1] == ':';
}

int32_t LastSeparatorIndex(const char* path) {
  if (path == nullptr) return -1;
  int32_t last = -1;
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (IsSeparator(path[i])) last = i;
  }
  // "C:x.wav" has no slash, so it splits after the colon at index 1 and its name starts at 2.
  if (last < 0 && HasDrivePrefix(path)) last = 1;
  return last;
}

int32_t ExtensionDotIndex(const char* path) {
  if (path == nullptr) return -1;
  const int32_t nameStart = LastSeparatorIndex(path) + 1;
  const char* dot = std::strrchr(path + nameStart, '.');
  if (dot == nullptr) return -1;
  // For "dir/a.b.wav" the name starts at 4 and the last dot is at 7, which is returned.
  const int32_t index = static_cast<int32_t>(dot - path);
  // A name that begins with its only dot (".hidden") has no extension.
  return index > nameStart ? index : -1;
}

int32_t CompareNames(const char* a, const char* b) {
  // A null name sorts before any text, and two nulls are equal.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (size_t i = 0;; ++i) {
    const unsigned char fa = static_cast<unsigned char>(Fold(a[i]));
    const unsigned char fb = static_cast<unsigned char>(Fold(b[i]));
    // Bytes are compared unsigned, so bytes above 127 sort after ASCII.
    if (fa != fb) return fa < fb ? -1 : 1;
    if (fa == 0) break;
  }
  // This is reached only when the names match without case; strcmp then puts "A.wav" before
  // "a.wav", and 0 comes back only for identical bytes.
  const int raw = std::strcmp(a, b);
  return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

bool NameLess(const std::string& a, const std::string& b) {
  return CompareNames(a.c_str(), b.c_str()) < 0;
}

bool EqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (size_t i = 0;; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
    if (a[i] == 0) return true;
  }
}

bool JoinPath(const char* folder, const char* name, char* out, int32_t size) {
  if (folder == nullptr || name == nullptr || out == nullptr || folder[0] == 0 || name[0] == 0) return false;
  const size_t folderLength = std::strlen(folder);
  const size_t nameLength = std::strlen(name);
  // The folder was checked to be non-empty, so its last character exists.
  const bool needSeparator = !IsSeparator(folder[folderLength - 1]);
  const size_t total = folderLength + (needSeparator ? 1 : 0) + nameLength;
  // With folder "/x" and name "y.wav", a separator is added, total is 8, and the buffer needs at
  // least 9 bytes.
  if (folderLength + nameLength > static_cast<size_t>(kMaxJoinedPathLength) || size <= 0 ||
      total + 1 > static_cast<size_t>(size))
    return false;
  std::string joined(folder);
  if (needSeparator) joined += kPathSeparator;
  joined += name;
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return true;
}

bool HasListedExtension(const char* const* extensions, const char* name) {
  if (extensions == nullptr) return true;
  if (name == nullptr) return false;
  const int32_t dot = ExtensionDotIndex(name);
  // A name without an extension, or ending in a dot, matches only an empty entry in the list.
  const char* extension = dot >= 0 ? name + dot + 1 : "";
  for (const char* const* e = extensions; *e != nullptr; ++e) {
    if (EqualNoCase(*e, extension)) return true;
  }
  return false;
}

bool IsRegularFile(const char* path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts as a file.
  return path != nullptr && path[0] != 0 && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] != 0 && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool ListFolder(const char* folder, bool subfolders, const char* const* extensions, std::vector<std::string>& names) {
  names.clear();
  if (folder == nullptr || folder[0] == 0) return false;
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return false;
  std::string base(folder);
  if (!IsSeparator(base.back())) base += kPathSeparator;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // d_type is not filled on every file system, and a link counts as what it
    // points at, so ask stat.
    struct stat info {};
    if (::stat((base + name).c_str(), &info) != 0) continue;
    if (subfolders) {
      if (S_ISDIR(info.st_mode) && name[0] != '.') names.emplace_back(name);
    } else if (S_ISREG(info.st_mode) && HasListedExtension(extensions, name)) {
      names.emplace_back(name);
    }
  }
  ::closedir(dir);
  // Entries are sorted after reading because readdir gives them in no set order.
  std::sort(names.begin(), names.end(), NameLess);
  return true;
}

bool GetUserDataFolder(char* out, int32_t size) {
  if (out == nullptr || size <= 0) return false;
  out[0] = 0;
  std::string folder;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; a relative one falls back to HOME.
  if (xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    folder = std::string(home) + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/Quarnel";
  if (folder.size() > static_cast<size_t>(kMaxJoinedPathLength) || folder.size() + 1 > static_cast<size_t>(size))
    return false;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return true;
}

}  // namespace pathops
