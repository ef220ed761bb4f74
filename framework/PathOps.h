// Path and folder helpers shared by Disk_c, FileList_c and FileDialog_c.
//
// Paths are written with '/'. Paths that come from stored presets may have been
// made on Windows, so splitting accepts '\' as well, and ':' counts only as a
// drive prefix ("C:"). Every result goes into a caller buffer of known size; a
// result that does not fit is refused, never cut, because a cut path names
// another file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Path texts hold at most 319 characters plus the terminator.
constexpr int32_t kPathSize = 320;
// Longest path that opens: one less than the buffer leaves room for callers
// that append a character.
constexpr int32_t kMaxOpenPathLength = 318;
// Longest folder plus name a join accepts; with the separator the result
// still opens.
constexpr int32_t kMaxJoinedPathLength = 317;
constexpr char kPathSeparator = '/';

// Copies at most size - 1 characters and always terminates (size > 0).
// Returns whether the whole source fitted.
bool CopyText(char* destination, const char* source, int32_t size);

namespace pathops {

bool IsSeparator(char c);
// "C:" at the start of a stored Windows path.
bool HasDrivePrefix(const char* path);
// Index of the last folder separator ('\', '/', or the colon of a drive
// prefix); -1 when there is none.
int32_t LastSeparatorIndex(const char* path);
// Index of the dot that starts the extension of the path's file name; -1 when
// the file name has none.
int32_t ExtensionDotIndex(const char* path);

// One total order for every listing: names folded to lower case (C locale),
// ties broken by the exact bytes so that "A.wav" and "a.wav" stay distinct.
int32_t CompareNames(const char* a, const char* b);
bool NameLess(const std::string& a, const std::string& b);
bool EqualNoCase(const char* a, const char* b);

// Joins folder and name with one separator (none added after a folder that
// ends in one) into out; false when either is empty, their lengths add up to
// more than kMaxJoinedPathLength, or the result does not fit the buffer.
bool JoinPath(const char* folder, const char* name, char* out, int32_t size);

// True when the list is null or the name's extension equals one entry without
// case; an empty list accepts nothing.
bool HasListedExtension(const char* const* extensions, const char* name);

// Exists only as a regular file (a folder or device is not a file).
bool IsRegularFile(const char* path);
bool IsFolder(const char* path);

// Entries of one folder, sorted with NameLess: regular files whose extension is
// listed (null list: every file; empty list: none), or subfolders whose name
// does not begin with a dot. False when the folder does not open.
bool ListFolder(const char* folder, bool subfolders, const char* const* extensions, std::vector<std::string>& names);

// Where the system writes its own data: $XDG_DATA_HOME/Quarnel, by default
// ~/.local/share/Quarnel (the plug-in's folder may be read-only).
bool GetUserDataFolder(char* out, int32_t size);

}  // namespace pathops
