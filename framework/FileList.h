// FileList_c: the sorted names of one folder's files or subfolders, for the
// preset, bank and multi browsers (at most 128 entries).
//
// Each entry keeps the name it shows (without its extension when the list has
// extensions) and the real file name on disk, so "X.FXP" shows as "X" and its
// path still names the file that exists. Empty entries show the placeholder.
//
// Two folders may be joined (the factory banks and the user's own): building
// either lists the first's entries, then the second's, each entry keeping
// the folder it lies in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Disk.h"

class FileList_c {
 public:
  static constexpr int32_t kCapacity = 128;
  static constexpr int32_t kMaxExtensions = 16;

  FileList_c();
  virtual ~FileList_c();
  FileList_c(const FileList_c&) = delete;
  FileList_c& operator=(const FileList_c&) = delete;

  // Nothing for a limit of 0 or less or a null placeholder. Extensions are
  // static texts (null-terminated list; null or empty: none). The name limit
  // counts the terminator: longer names are left out of the list, since a cut
  // name would not open.
  void Init(int32_t nameLimit, const char* placeholder, const char* const* extensions, bool addLayer);
  void SetExtensions(const char* const* extensions);

  // Rebuilds the list from folder's files with a listed extension, or from its
  // subfolders. A subfolder named "z patterns arp" is never listed.
  void Build(const char* folder, bool subfolders);
  // Joins two folders, or, with a null or empty one, undoes the join.
  void JoinFolders(const char* first, const char* second);
  // Index of the path's file (or, with folderFlag, of the path's folder among
  // its parent's subfolders), rebuilding the list for it. -1 null path, -2 no
  // table, -3 not found, -4 empty path.
  int32_t FindIndexOf(const char* path, bool folderFlag);
  void Clear();

  // The entry's name or the placeholder; "" before Init; null outside
  // 0..capacity-1.
  const char* GetItemName(int32_t index) const;
  // folder / the entry's real file name, in the list's buffer; null for an
  // index outside the table, an empty folder or entry, or a path too long.
  const char* GetItemPath(int32_t index);

  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }
  const char* GetFolder() const { return folder_; }

 private:
  struct Entry {
    std::string shown;
    std::string real;
    std::string folder;  // empty: the list's folder
  };

  // Adds the folder's names to the entries; other: the entries keep the
  // folder (it is not the list's own).
  void Collect(const char* folder, bool subfolders, bool other);
  const char* FolderOf(const Entry& entry) const { return entry.folder.empty() ? folder_ : entry.folder.c_str(); }

  bool HasExtensions() const { return extensions_[0] != nullptr; }

  Disk_c disk_;
  int32_t capacity_ = 0;
  int32_t nameLimit_ = 0;
  const char* placeholder_ = "uninitialized";
  std::vector<Entry> entries_;  // the first count_ are in use
  char path_[kPathSize] = {};
  char folder_[kPathSize] = {};
  int32_t count_ = 0;
  const char* extensions_[kMaxExtensions + 1] = {};
  bool addLayer_ = false;
  std::string joined_[2];
};
