/*
 * Keeps one process-wide chooser pointer; while none is installed, a static backend that always
 * cancels answers, so neither lookup nor SetFileDialogBackend returns null.
 */
#include "platform/os/FileDialogBackend.h"

#include <atomic>

namespace {

class CancellingBackend final : public FileDialogBackend {
 public:
  bool Choose(const FileDialogRequest&, std::string& chosen) override {
    // Cleared so chosen holds no path when the answer is cancel.
    chosen.clear();
    return false;
  }
};

CancellingBackend& DefaultBackend() {
  static CancellingBackend backend;
  return backend;
}

std::atomic<FileDialogBackend*> installed{nullptr};

}  // namespace

FileDialogBackend* SetFileDialogBackend(FileDialogBackend* backend) {
  FileDialogBackend* previous = installed.exchange(backend);
  return previous != nullptr ? previous : &DefaultBackend();
}

FileDialogBackend* CurrentFileDialogBackend() {
  FileDialogBackend* backend = installed.load();
  return backend != nullptr ? backend : &DefaultBackend();
}
