/*
 * Keeps a fixed-capacity, index-addressed list of the names in a folder, shown without their
 * extensions when extensions are set. Init must come first: until it succeeds capacity_ is 0, and
 * Build, FindIndexOf and GetItemName return early. Build clears the list and fills it through
 * Collect, from one folder or from both folders set by JoinFolders, then may add a final "Layer"
 * entry. FindIndexOf rebuilds the list for a path's folder and looks the path up; GetItemPath
 * joins an entry back onto its folder.
 */
#include "framework/FileList.h"

#include <cstring>

namespace {

// Arpeggiator patterns live in this subfolder of a preset folder; it is not a bank.
constexpr const char* kSkippedFolder = "z patterns arp";
constexpr const char* kLayerEntry = "Layer";

}  // namespace

FileList_c::FileList_c() = default;

FileList_c::~FileList_c() = default;

void FileList_c::Init(int32_t nameLimit, const char* placeholder, const char* const* extensions, bool addLayer) {
  if (nameLimit <= 0 || placeholder == nullptr) return;
  capacity_ = kCapacity;
  nameLimit_ = nameLimit;
  placeholder_ = placeholder;
  SetExtensions(extensions);
  addLayer_ = addLayer;
  entries_.assign(static_cast<size_t>(capacity_), Entry{});
  count_ = 0;
}

void FileList_c::SetExtensions(const char* const* extensions) {
  int32_t n = 0;
  if (extensions != nullptr) {
    for (; n < kMaxExtensions && extensions[n] != nullptr; ++n) extensions_[n] = extensions[n];
  }
  // Every slot up to and including kMaxExtensions becomes null, so the list stays null-terminated
  // even when the caller passes more.
  for (; n <= kMaxExtensions; ++n) extensions_[n] = nullptr;
}

void FileList_c::Clear() {
  for (Entry& entry : entries_) entry = Entry{};
  count_ = 0;
}

void FileList_c::JoinFolders(const char* first, const char* second) {
  const bool both = first != nullptr && first[0] != 0 && second != nullptr && second[0] != 0;
  // Unless both folders are given, the pair is cleared and Build lists a single folder.
  joined_[0] = both ? first : "";
  joined_[1] = both ? second : "";
}

void FileList_c::Build(const char* folder, bool subfolders) {
  if (capacity_ == 0 || folder == nullptr || folder[0] == 0) return;
  Clear();
  // A joined folder lists the pair, the first one as the list's folder.
  const bool join = !joined_[0].empty() && (pathops::EqualNoCase(folder, joined_[0].c_str()) ||
                                            pathops::EqualNoCase(folder, joined_[1].c_str()));
  const char* own = join ? joined_[0].c_str() : folder;
  if (!CopyText(folder_, own, kPathSize)) {
    folder_[0] = 0;  // a cut folder would list another folder's names
    return;
  }
  Collect(folder_, subfolders, false);
  // The second folder is collected only when it differs from the first (ignoring case), and its
  // entries keep their own folder.
  if (join && !pathops::EqualNoCase(joined_[0].c_str(), joined_[1].c_str()))
    Collect(joined_[1].c_str(), subfolders, true);
  if (addLayer_) {
    Entry& entry = entries_[static_cast<size_t>(count_++)];
    entry.real = kLayerEntry;
    entry.shown = kLayerEntry;
  }
}

void FileList_c::Collect(const char* folder, bool subfolders, bool other) {
  std::vector<std::string> names;
  pathops::ListFolder(folder, subfolders, extensions_, names);

  // With the "Layer" entry the names leave it a place inside the capacity.
  const int32_t room = addLayer_ ? capacity_ - 1 : capacity_;
  for (const std::string& name : names) {
    if (count_ >= room) break;
    if (pathops::EqualNoCase(name.c_str(), kSkippedFolder)) continue;
    // nameLimit_ counts the terminator: a limit of 32 admits names of up to 31 characters.
    if (name.size() + 1 > static_cast<size_t>(nameLimit_)) continue;
    Entry& entry = entries_[static_cast<size_t>(count_++)];
    entry.real = name;
    entry.shown = name;
    if (other) entry.folder = folder;
    if (HasExtensions()) {
      const size_t dot = name.rfind('.');
      // The dot > 0 test keeps a name that only begins with a dot, such as ".fxp", whole;
      // "Bass.fxp" is shown as "Bass".
      if (dot != std::string::npos && dot > 0) entry.shown.resize(dot);
    }
  }
}

int32_t FileList_c::FindIndexOf(const char* path, bool folderFlag) {
  if (path == nullptr) return -1;
  if (capacity_ == 0) return -2;
  Clear();
  // Clear has already run, so an empty path also leaves the list empty.
  if (path[0] == 0) return -4;

  char folder[kPathSize];
  char realSought[kPathSize];
  char shownSought[kPathSize];
  if (!Disk_c::GetFolder(path, folder, kPathSize)) return -3;
  char parent[kPathSize] = {};
  // With folderFlag the sought entry is the folder that holds the path: "/banks/Pads/x.fxp" lists
  // "/banks" with subfolders and looks for "Pads".
  if (folderFlag) {
    if (!Disk_c::GetFolder(folder, parent, kPathSize) || !Disk_c::GetFileName(folder, realSought, kPathSize)) return -3;
    CopyText(shownSought, realSought, kPathSize);
    Build(parent, true);
  } else {
    if (!Disk_c::GetFileName(path, realSought, kPathSize) || !Disk_c::GetBaseName(path, shownSought, kPathSize))
      return -3;
    Build(folder, false);
  }

  // Of two joined folders' entries only those of the sought path's folder count.
  const char* sought = folderFlag ? parent : folder;
  int32_t found = -3;
  for (int32_t i = 0; i < count_; ++i) {
    const Entry& entry = entries_[static_cast<size_t>(i)];
    if (!pathops::EqualNoCase(FolderOf(entry), sought)) continue;
    // There is no break, so when several entries match, the last one wins; a match on either the
    // full name or the base name counts.
    if (pathops::EqualNoCase(entry.real.c_str(), realSought) || pathops::EqualNoCase(entry.shown.c_str(), shownSought))
      found = i;
  }
  return found;
}

const char* FileList_c::GetItemName(int32_t index) const {
  if (capacity_ == 0) return "";
  if (index < 0 || index >= capacity_) return nullptr;
  if (entries_.empty()) return "fault";
  // Indices from count_ up to the capacity show the placeholder.
  return index < count_ ? entries_[static_cast<size_t>(index)].shown.c_str() : placeholder_;
}

const char* FileList_c::GetItemPath(int32_t index) {
  if (index < 0 || index >= capacity_ || entries_.empty() || folder_[0] == 0 || index >= count_) return nullptr;
  const Entry& entry = entries_[static_cast<size_t>(index)];
  // The joined path lives in path_ and is overwritten by the next call.
  if (!pathops::JoinPath(FolderOf(entry), entry.real.c_str(), path_, kPathSize)) return nullptr;
  return path_;
}
