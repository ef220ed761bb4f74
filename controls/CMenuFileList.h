// CMenuFileList: a popup of the file names of a preset folder (a FileList_c
// of the engine), 26 entries per popup column, with a check mark at the
// current one. Rebuild refills it on every update of its control, so it
// follows a changed folder or edit instrument. An empty list shows the empty
// text as its only entry (GetFileCount tells the two apart). An entry index
// outside the files checks nothing; one at or beyond the files leaves the
// menu empty.
#pragma once

#include <cstdint>

#include "platform/gui/COptionMenu.h"

class EditorEngine_i;
class FileList_c;

class CMenuFileList : public COptionMenu {
 public:
  static constexpr int32_t kItemsPerColumn = 26;
  static constexpr int32_t kEmptyTextSize = 80;

  // lists: indexed by instrument when selector is -1 (the engine's edit
  // instrument picks one), else only the first is used.
  CMenuFileList(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                FileList_c* const* lists, int32_t selector, EditorEngine_i* engine, const char* emptyText);
  ~CMenuFileList() override;

  void Rebuild(int32_t entry);
  const char* GetEmptyText() const { return emptyText_; }
  // Files listed at the last Rebuild (0 while the empty text shows).
  int32_t GetFileCount() const { return fileCount_; }

 private:
  FileList_c* const* lists_;
  int32_t selector_;
  EditorEngine_i* engine_;
  int32_t fileCount_ = 0;
  char emptyText_[kEmptyTextSize] = {};
};
