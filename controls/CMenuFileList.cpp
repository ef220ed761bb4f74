/*
 * Fills a check-style popup with the names in one FileList_c, chosen either directly or by the
 * engine's edit instrument. Each Rebuild empties the menu and adds the entries again, with the
 * list index as the position, so the menu follows changes in the list.
 */
#include "controls/CMenuFileList.h"

#include <cstdio>

#include "controls/EditorEngine.h"
#include "framework/FileList.h"

CMenuFileList::CMenuFileList(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             FileList_c* const* lists, int32_t selector, EditorEngine_i* engine, const char* emptyText)
    : COptionMenu(size, listener, tag, background, nullptr, kCheckStyle),
      lists_(lists),
      selector_(selector),
      engine_(engine) {
  // A null empty text becomes an empty string, and a longer one is cut to 79 characters.
  std::snprintf(emptyText_, sizeof(emptyText_), "%s", emptyText != nullptr ? emptyText : "");
  setNbItemsPerColumn(kItemsPerColumn);
  if (background == nullptr) setTransparency(true);
}

CMenuFileList::~CMenuFileList() = default;

void CMenuFileList::Rebuild(int32_t entry) {
  if (lists_ == nullptr || engine_ == nullptr) return;
  const FileList_c* list = lists_[0];
  if (selector_ == -1) {
    const int32_t instrument = engine_->GetEditInstrument();
    // If the edit instrument is outside the engine's instrument count, no list is used and the
    // empty text appears.
    list = instrument >= 0 && instrument < engine_->GetInstrumentCount() ? lists_[instrument] : nullptr;
  }
  const int32_t count = list != nullptr ? list->GetCount() : 0;
  removeAllEntry();
  fileCount_ = 0;
  if (count < 1) {
    addEntry(emptyText_, 0);
  } else {
    // An entry at or beyond the count returns after removeAllEntry, so the menu stays empty and
    // fileCount_ stays 0.
    if (entry >= count) return;
    for (int32_t i = 0; i < count; ++i) {
      const char* name = list->GetItemName(i);
      // A missing name is shown as "unknown", so positions still match file indices.
      addEntry(name != nullptr ? name : "unknown", i);
    }
    fileCount_ = count;
  }
  setCurrent(entry);
  checkEntryAlone(entry);
}
