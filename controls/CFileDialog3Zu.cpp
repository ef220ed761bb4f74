/*
 * Wraps a file dialog in a control whose press runs the dialog and hands the chosen path to the
 * listener through textValue_, with the work source's path for this tag set before each run.
 */
#include "controls/CFileDialog3Zu.h"

#include <new>

#include "controls/EditorEngine.h"

CFileDialog3Zu::CFileDialog3Zu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine)
    : CControlZu(size, listener, tag) {
  dialog_ = new (std::nothrow) FileDialog_c(engine != nullptr ? engine->GetDialogOwner() : nullptr);
}

CFileDialog3Zu::~CFileDialog3Zu() {
  delete dialog_;
}

void CFileDialog3Zu::SetPatterns(const char* const* list) {
  int32_t n = 0;
  // At most kMaxPatterns pointers are copied, which leaves room for the null end; a null or empty
  // list gives the dialog null.
  for (; list != nullptr && n < FileDialog_c::kMaxPatterns && list[n] != nullptr; ++n) patterns_[n] = list[n];
  patterns_[n] = nullptr;
  if (dialog_ != nullptr) dialog_->SetPatterns(n > 0 ? patterns_ : nullptr);
}

void CFileDialog3Zu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t /*buttons*/) {
  if (dialog_ == nullptr) return;
  dialog_->workPath = workSource_ != nullptr ? workSource_->FileWorkPath(getTag()) : std::string();
  const char* path = dialog_->Run();
  // A null or empty path leaves textValue_ as it was and notifies nothing.
  if (path == nullptr || path[0] == 0) return;
  textValue_ = path;
  NotifyListener(context);
}
