// CFileDialog3Zu: an invisible button that runs a file dialog and sends the
// chosen path as the parameter's text. A cancelled dialog sends nothing. The
// control owns its dialog; destroying it writes the dialog's remembered
// folder to its settings value.
#pragma once

#include <string>

#include "controls/CControlZu.h"
#include "framework/FileDialog.h"

class EditorEngine_i;

// Where the file a button works on lies (a loaded preset, a sample), so its
// chooser opens beside it.
class FileWorkSource_i {
 public:
  virtual ~FileWorkSource_i() = default;
  // The file's (or its folder's) path for the button of slot; empty for none.
  virtual std::string FileWorkPath(int32_t slot) = 0;
};

class CFileDialog3Zu : public CControlZu {
 public:
  CFileDialog3Zu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine);
  ~CFileDialog3Zu() override;

  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  // Null when it could not be made.
  FileDialog_c* GetDialog() { return dialog_; }
  // Copies up to FileDialog_c::kMaxPatterns patterns of a null-terminated
  // list (the texts stay the caller's).
  void SetPatterns(const char* const* list);
  // Asked before each run; null: the remembered folder only.
  void SetWorkSource(FileWorkSource_i* source) { workSource_ = source; }

 private:
  FileDialog_c* dialog_ = nullptr;
  FileWorkSource_i* workSource_ = nullptr;
  const char* patterns_[FileDialog_c::kMaxPatterns + 1] = {};
};
