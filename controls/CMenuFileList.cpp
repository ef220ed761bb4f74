#include "controls/CMenuFileList.h"

#include <cstdio>

#include "editor/EditorEngine.h"
#include "framework/FileList.h"

CMenuFileList::CMenuFileList(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             FileList_c* const* lists, int32_t selector, EditorEngine_i* engine, const char* emptyText)
    : COptionMenu(size, listener, tag, background, nullptr, kCheckStyle),
      lists_(lists),
      selector_(selector),
      engine_(engine) {
  std::snprintf(emptyText_, sizeof(emptyText_), "%s", emptyText != nullptr ? emptyText : "");
  setNbItemsPerColumn(kItemsPerColumn);
  if (background == nullptr) setTransparency(true);
}

CMenuFileList::~CMenuFileList() = default;

void CMenuFileList::Rebuild(int32_t entry) {
  if (lists_ == nullptr || engine_ == nullptr) return;
  const FileList_c* list = selector_ == -1 ? lists_[engine_->GetEditInstrument()] : lists_[0];
  const int32_t count = list != nullptr ? list->GetCount() : 0;
  removeAllEntry();
  if (count < 1) {
    addEntry(emptyText_, 0);
  } else {
    if (entry >= count) return;
    for (int32_t i = 0; i < count; ++i) {
      const char* name = list->GetItemName(i);
      addEntry(name != nullptr ? name : "unknown", i);
    }
  }
  setCurrent(entry);
  checkEntryAlone(entry);
}
