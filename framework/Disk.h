// Disk_c: every file and folder operation of the engine. An object holds at
// most one open C-library file; the path operations are static and write into
// caller buffers of kPathSize (320) unless a size is given.
//
// Linux rules: paths are written with '/', split on '/' and '\' (stored presets
// may come from Windows), ':' splits only as a drive prefix. A file exists only
// as a regular file. Listings collect every name, sort them (names folded to
// lower case), then cut at the capacity, so the result never depends on the
// order the file system hands entries out. The working folder is never changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/PathOps.h"
#include "platform/os/Lock.h"

class Disk_c : public Tool_c {
 public:
  Disk_c() = default;
  // Closes a file still open, so an early return cannot leak it.
  ~Disk_c() override;
  Disk_c(const Disk_c&) = delete;
  Disk_c& operator=(const Disk_c&) = delete;

  // --- the object's file ---
  static bool FileExists(const char* path);
  // Text reading, untranslated reading, untranslated writing (created or
  // truncated). A file still open is closed first. False for a null path, one
  // of more than 318 characters, a path that is not a regular file (reading),
  // or when opening fails.
  bool OpenText(const char* path);
  bool OpenRead(const char* path);
  bool OpenWrite(const char* path);
  // False when the close reports an error or a write since opening failed, so a
  // file that did not reach the disk is not taken as saved. True when no file
  // was open.
  bool Close();
  // The system's error number of the first failure of the last open, write
  // or close since the file was opened (kept after the close); 0 when none
  // was seen or the system gave none.
  int Error() const { return error_; }
  bool IsOpen() const { return file_ != nullptr; }
  // The open stream for readers that seek; null when none.
  FILE* GetFile() const { return file_; }

  // One line without its line end; the remaining length, -1 when no file is
  // open (or no buffer), -2 at the end of the file.
  int32_t ReadLine(char* buffer, int32_t size);
  // 4 bytes in the file's order; 4, -2 when fewer arrived, -1 without a file.
  int32_t ReadInt32(int32_t* out);
  // Bytes read, -1 without a file.
  int32_t ReadBytes(void* buffer, int32_t count);
  // count when all were written, -2 when fewer were, -1 without a file.
  int32_t WriteBytes(const void* buffer, int32_t count);

  // --- paths ---
  static char GetSeparator() { return kPathSeparator; }
  // The path cut at its last separator; "C:\" and "/" keep their separator;
  // without a separator the whole path.
  static bool GetFolder(const char* path, char* out, int32_t size = kPathSize);
  static bool GetFileName(const char* path, char* out, int32_t size = kPathSize);
  // Cuts the file name's extension, in place (dots in folder names stay).
  static void StripExtension(char* text);
  static bool GetExtension(const char* path, char* out, int32_t size = kPathSize);
  static bool GetBaseName(const char* path, char* out, int32_t size = kPathSize);
  // folder / (file name of path without extension) . extension, in the
  // object's buffer; null for a null or empty argument or a result too long.
  const char* RebasePath(const char* path, const char* folder, const char* extension);
  // name becomes folder / name; false (name unchanged) when either is empty,
  // the lengths add up to more than 317, or the result does not fit.
  static bool PrependFolder(const char* folder, char* name, int32_t size = kPathSize);
  // PrependFolder only for a name without any separator.
  static bool PrependFolderToBareName(const char* folder, char* name, int32_t size = kPathSize);
  // Appends part with one separator, in place; false (path unchanged) when the
  // path or part is empty or the lengths add up to more than 317.
  static bool AppendPathPart(char* path, const char* part, int32_t size = kPathSize);
  // "/..." here, or "C:\..." / "C:/..." from a stored Windows path.
  static bool IsAbsolutePath(const char* path);
  // Every '\' becomes '/'.
  static void NormalizeSeparators(char* path);
  static bool GetCurrentFolder(char* out, int32_t size = kPathSize);
  // The absolute folder of the library (or program) this code is linked into,
  // found once per process; null when it cannot be found.
  static const char* GetModuleFolder();
  // One folder; false for a null path, one of 319 characters or more, or
  // failure (an existing folder included).
  static bool CreateFolder(const char* path);

  // --- folder scans (extension list: null-terminated, e.g. {"fxp", nullptr};
  // null accepts every file, an empty list none) ---
  static bool HasListedExtension(const char* const* list, const char* name);
  // The n-th (from 0) listed file or subfolder in sorted order.
  static bool GetNthEntry(const char* folder, char* out, int32_t n, bool subfolders, const char* const* list,
                          int32_t size = kPathSize);
  // The first capacity listed files in sorted order; returns their number.
  static int32_t ListFiles(const char* folder, std::vector<std::string>& names, const char* const* list,
                           int32_t capacity);
  static void SortNames(std::vector<std::string>& names);
  // folder / the first listed file; false (out empty) when there is none.
  static bool GetFirstListedFile(const char* folder, char* out, const char* const* list, int32_t capacity,
                                 int32_t size = kPathSize);
  static bool GetFirstKitFile(const char* folder, char* out, int32_t capacity, int32_t size = kPathSize);
  // The next (forward) or previous listed file of the path's folder in sorted
  // order; no wrap at either end.
  static bool FindNeighbourFile(bool forward, const char* path, char* out, const char* const* list, int32_t capacity,
                                int32_t size = kPathSize);

 private:
  bool Open(const char* path, const char* mode, bool mustExist);

  FILE* file_ = nullptr;
  bool writeFailed_ = false;
  int error_ = 0;
  char result_[kPathSize] = {};
};
