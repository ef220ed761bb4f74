/*
 * Runs the process-wide chooser for an open, save or folder dialog and checks its answer. Run
 * builds a FileDialogRequest in MakeRequest (patterns, default extension, places, start folder)
 * and hands it to the backend. AcceptChoice then completes and checks the path, copies it into
 * result_ and its folder into lastFolder_, and stores that folder under valueName_ in the
 * settings, so the next MakeRequest of this kind can start there. The destructor stores that
 * folder once more.
 */
#include "framework/FileDialog.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/os/OsLib.h"

namespace {

constexpr const char* kDefaultValueName = "FileDialog";
constexpr const char* kOverwriteQuestion = "Overwrite existing file ?";

// Read once in each MakeRequest and settable from any thread, so it is atomic; null means the
// request offers no places.
std::atomic<FileDialog_c::PlacesSource> gPlacesSource{nullptr};

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

void FileDialog_c::SetPlacesSource(PlacesSource source) {
  gPlacesSource.store(source);
}

FileDialog_c::FileDialog_c(FileDialogOwner_i* owner) : valueName_(kDefaultValueName), owner_(owner) {}

FileDialog_c::~FileDialog_c() {
  if (lastFolder_[0] != 0) OsLib_c::WriteRegistryString(valueName_.c_str(), lastFolder_);
}

void FileDialog_c::SetRegistryValueName(const char* name) {
  if (name == nullptr) return;
  valueName_ = name[0] != 0 ? name : kDefaultValueName;
}

void FileDialog_c::SetPatterns(const char* const* list) {
  firstPattern = list != nullptr ? list[0] : nullptr;
  // A list whose first entry is null leaves both patterns null, and Run then returns an empty
  // result without showing anything.
  furtherPatterns = list != nullptr && list[0] != nullptr ? list + 1 : nullptr;
}

FileDialogRequest FileDialog_c::MakeRequest() const {
  FileDialogRequest request;
  request.mode = static_cast<FileDialogRequest::Mode>(mode);
  request.title = OrEmpty(title);
  request.description = OrEmpty(description);
  request.owner = owner_;
  request.patterns.emplace_back(firstPattern);
  // With i + 1 < kMaxPatterns, at most 15 further patterns follow the first one, 16 in all.
  if (furtherPatterns != nullptr) {
    for (int32_t i = 0; i + 1 < kMaxPatterns && furtherPatterns[i] != nullptr; ++i)
      request.patterns.emplace_back(furtherPatterns[i]);
  }
  // "*.MOD" gives MOD; a wildcard extension ("*.*") gives none.
  const size_t length = std::strlen(firstPattern);
  // Skips the first two characters of the first pattern, so "*.fxp" gives "fxp"; a pattern of two
  // characters or fewer gives no extension.
  if (length > 2 && std::strpbrk(firstPattern + 2, "*?") == nullptr) request.defaultExtension = firstPattern + 2;

  if (const PlacesSource places = gPlacesSource.load()) request.places = places();

  // The work's folder first. A remembered folder may come from another
  // machine or have been removed since; the chooser then starts where it
  // likes.
  char work[kPathSize] = {};
  char folder[kPathSize] = {};
  // A workPath too long for the buffer is ignored, and the remembered folder is tried instead.
  if (!workPath.empty() && CopyText(work, workPath.c_str(), kPathSize)) {
    Disk_c::NormalizeSeparators(work);
    if (pathops::IsFolder(work)) {
      CopyText(folder, work, kPathSize);
    } else if (!Disk_c::GetFolder(work, folder, kPathSize)) {
      folder[0] = 0;
    }
    if (folder[0] != 0 && pathops::IsFolder(folder)) request.startFolder = folder;
  }
  char stored[kPathSize] = {};
  if (request.startFolder.empty() && OsLib_c::ReadRegistryString(valueName_.c_str(), stored, kPathSize) &&
      stored[0] != 0) {
    Disk_c::NormalizeSeparators(stored);
    if (pathops::IsFolder(stored)) request.startFolder = stored;
  }
  // Saving starts where the user may write: a work or remembered folder
  // installed for every user gives way to the default (the user's own bank).
  const bool unwritable = mode == kModeSave && !request.startFolder.empty() &&
                          ::access(request.startFolder.c_str(), W_OK) != 0;
  // The default folder replaces an empty or unwritable save start only when it exists; otherwise
  // the unwritable folder stays as the start.
  if ((request.startFolder.empty() || unwritable) && pathops::IsFolder(defaultFolder_.c_str()))
    request.startFolder = defaultFolder_;
  return request;
}

bool FileDialog_c::AcceptChoice(const std::string& chosen, const FileDialogRequest& request) {
  std::string path = chosen;
  // Relative answers would depend on the working folder; they are refused.
  if (path.empty() || path[0] != '/') return false;
  // A save answer with no extension that does not end in a separator gets the first pattern's
  // extension, so "/x/Lead" becomes "/x/Lead.fxp".
  if (mode == kModeSave && !request.defaultExtension.empty() && pathops::ExtensionDotIndex(path.c_str()) < 0 &&
      !pathops::IsSeparator(path.back()))
    path += "." + request.defaultExtension;
  if (path.size() > static_cast<size_t>(kMaxOpenPathLength)) return false;

  // Declining to overwrite is treated like a cancel: result_ stays empty and nothing is
  // remembered.
  if (mode == kModeSave && Disk_c::FileExists(path.c_str()) && !OsLib_c::AskYesNo(kOverwriteQuestion, request.title))
    return false;

  char folder[kPathSize];
  // A folder answer is itself the folder to remember; a file answer remembers its parent folder.
  if (mode == kModeFolder) {
    CopyText(folder, path.c_str(), kPathSize);
  } else if (!Disk_c::GetFolder(path.c_str(), folder, kPathSize)) {
    return false;
  }
  std::memcpy(result_, path.c_str(), path.size() + 1);
  std::memcpy(lastFolder_, folder, std::strlen(folder) + 1);
  // Stored at once rather than only in the destructor, so another dialog using the same value name
  // starts here too.
  OsLib_c::WriteRegistryString(valueName_.c_str(), lastFolder_);
  return true;
}

const char* FileDialog_c::Run() {
  result_[0] = 0;
  if (owner_ == nullptr || firstPattern == nullptr) return result_;
  if (mode != kModeOpen && mode != kModeSave && mode != kModeFolder) return result_;

  const FileDialogRequest request = MakeRequest();
  std::string chosen;
  if (!CurrentFileDialogBackend()->Choose(request, chosen)) return result_;
  // A refused choice empties result_, so callers see it as a cancel.
  if (!AcceptChoice(chosen, request)) result_[0] = 0;
  return result_;
}
