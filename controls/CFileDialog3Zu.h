// CFileDialog3Zu: an invisible button that runs a file dialog and sends the
// chosen path as the parameter's text. A cancelled dialog sends nothing. The
// control owns its dialog; destroying it writes the dialog's remembered
// folder to its settings value.
#pragma once

#include "controls/CControlZu.h"
#include "framework/FileDialog.h"

class EditorEngine_i;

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

 private:
  FileDialog_c* dialog_ = nullptr;
  const char* patterns_[FileDialog_c::kMaxPatterns + 1] = {};
};
