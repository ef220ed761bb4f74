// The chooser behind FileDialog_c. The engine never draws a dialog itself:
// one process-wide backend answers every request. Without a display the
// default answers "cancelled"; the editor installs a chooser drawn in its own
// window, and tests install scripted answers.
#pragma once

#include <string>
#include <vector>

// What a dialog's owner offers the chooser: the window to place it over.
class FileDialogOwner_i {
 public:
  virtual ~FileDialogOwner_i() = default;
  // The editor's window while it is open, else null.
  virtual void* GetDialogParentWindow() { return nullptr; }
};

struct FileDialogRequest {
  enum Mode { kOpen = 0, kSave = 1, kFolder = 2 };
  // A folder the chooser offers beside its list, by a short name.
  struct Place {
    std::string name;
    std::string folder;
  };

  Mode mode = kOpen;
  const char* title = "";
  const char* description = "";
  // The first pattern, then the further ones ("*.MOD", "*.fxp", ...).
  std::vector<std::string> patterns;
  // The first pattern without its "*." ("MOD"); empty when it has none.
  std::string defaultExtension;
  // An existing folder to start in; empty when none is remembered.
  std::string startFolder;
  // The product's own places (its banks, the user's bank); the chooser adds
  // home and the root and leaves out folders that do not exist.
  std::vector<Place> places;
  FileDialogOwner_i* owner = nullptr;
};

class FileDialogBackend {
 public:
  virtual ~FileDialogBackend() = default;
  // True with the chosen file or folder (an absolute path) in chosen; false
  // when the user cancelled. Runs modally on the calling thread.
  virtual bool Choose(const FileDialogRequest& request, std::string& chosen) = 0;
};

// Installs the backend for the whole process (null restores the default) and
// returns the previous one (never null). The caller keeps it alive while it
// is installed.
FileDialogBackend* SetFileDialogBackend(FileDialogBackend* backend);
FileDialogBackend* CurrentFileDialogBackend();
