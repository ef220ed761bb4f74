// FileDialog_c: the open, save and choose-folder dialogs of the engine and the
// editor. Callers set the public settings, then call Run, which answers the
// chosen path or an empty text. Each kind of file remembers the folder last
// used in its own settings value, so the dialog reopens where the user was,
// also in a later process. The chooser itself is the process-wide backend of
// FileDialogBackend.h; the working folder of the process is never touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Disk.h"
#include "platform/os/FileDialogBackend.h"

class FileDialog_c {
 public:
  enum Mode : int32_t { kModeOpen = 0, kModeSave = 1, kModeFolder = 2 };
  // Patterns a dialog offers: the first one and at most 15 further ones.
  static constexpr int32_t kMaxPatterns = 16;

  explicit FileDialog_c(FileDialogOwner_i* owner);
  // Writes the last folder to the settings value when there is one.
  virtual ~FileDialog_c();
  FileDialog_c(const FileDialog_c&) = delete;
  FileDialog_c& operator=(const FileDialog_c&) = delete;

  // The chosen path in the dialog's own buffer (kept until the next Run);
  // empty when the user cancelled, there is no owner or no first pattern.
  virtual const char* Run();
  // Null leaves the name; an empty name means the default "FileDialog".
  virtual void SetRegistryValueName(const char* name);

  // Where the dialog starts without a remembered folder, and a save dialog
  // also when the user may not write the remembered one (a folder installed
  // for every user). Copied; null or empty: none.
  void SetDefaultFolder(const char* folder) { defaultFolder_ = folder != nullptr ? folder : ""; }

  // first = list[0], further = the rest (null-terminated); null clears both.
  void SetPatterns(const char* const* list);

  const char* GetRegistryValueName() const { return valueName_.c_str(); }
  const char* GetLastFolder() const { return lastFolder_; }
  const char* GetResultPath() const { return result_; }

  // Settings; the texts are the caller's and must outlive Run.
  const char* title = "File Dialog";
  const char* description = "Any File";
  int32_t mode = kModeOpen;
  const char* firstPattern = "*.*";
  const char* const* furtherPatterns = nullptr;
  // The file (or folder) the dialog is about, a loaded preset or sample: the
  // chooser opens in its folder, else where this kind of file was chosen
  // last.
  std::string workPath;

  // The product's places the chooser offers (its banks, the user's own bank
  // folder), asked for on each run; null: none. Process-wide.
  using PlacesSource = std::vector<FileDialogRequest::Place> (*)();
  static void SetPlacesSource(PlacesSource source);

 private:
  FileDialogRequest MakeRequest() const;
  bool AcceptChoice(const std::string& chosen, const FileDialogRequest& request);

  std::string valueName_;
  std::string defaultFolder_;
  char lastFolder_[kPathSize] = {};
  char result_[kPathSize] = {};
  FileDialogOwner_i* owner_;
};
