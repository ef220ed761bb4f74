/*
 * Builds a list parameter's popup with grouping. Runs of consecutive entries whose raw texts share
 * a prefix ending in '$' go into a CSubMenuZu, which appears in the top menu under that prefix,
 * and the remaining entries stay plain in the top menu. owner_ maps each list index to the menu
 * holding it, while positionTable_ and valueTable_ record plain entries in the order they are
 * added. SetNormalizedValue, onWheel and draw all go through currentListIndex_, so selecting and
 * drawing reach whichever menu owns the entry. Rebuild releases the old submenus before it
 * regroups.
 */
#include "controls/CMenuWithSub.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "controls/EditorEngine.h"
#include "platform/gui/CDrawContext.h"

// The check style is removed from the top menu, and build is false so that CMenuSimple does not
// lay out a flat list. This class's own Rebuild runs once the tables are cleared.
CMenuWithSub::CMenuWithSub(const CRect& size, CControlListener* listener, int32_t tag, EditorEngine_i* engine,
                           const CColor& fontColour, bool drawFlag, CBitmap* background, CBitmap* backgroundWhenClick,
                           int32_t style, bool submenuText, int32_t menuOption, CHoriTxtAlign align)
    : CMenuSimple(size, listener, tag, engine, fontColour, drawFlag, background, backgroundWhenClick,
                  style & ~kCheckStyle, false, menuOption, align),
      submenuText_(submenuText),
      menuFontColour_(fontColour),
      menuAlign_(align) {
  ClearTables();
  CMenuSimple::setHoriAlign(align);
  Rebuild();
}

CMenuWithSub::~CMenuWithSub() {
  // The entries hold references to the submenus; drop those first.
  removeAllEntry();
  // forget drops this menu's hold on each submenu that it created with new.
  for (int32_t i = 0; i < submenuCount_; ++i) submenus_[i]->forget();
}

void CMenuWithSub::ClearTables() {
  for (int32_t i = 0; i < kMaxEntries; ++i) {
    // By default every index is owned by the top menu, with no value (-1) and no position (-1).
    owner_[i] = this;
    valueTable_[i] = -1.0f;
    positionTable_[i] = -1;
  }
  plainCount_ = 0;
  valueCount_ = 0;
}

int32_t CMenuWithSub::ShownCount() const {
  // Entries beyond kMaxEntries are never shown, because the tables have no room for them.
  return std::min(Span() + 1, kMaxEntries);
}

COptionMenu* CMenuWithSub::GetOwner(int32_t index) const {
  return index >= 0 && index < ShownCount() ? owner_[index] : nullptr;
}

void CMenuWithSub::AddListEntry(COptionMenu* target, int32_t index, int32_t position, int32_t offset) {
  // Indices beyond the tables are skipped entirely, even though the base class could add them.
  if (index < 0 || index >= kMaxEntries) return;
  CMenuSimple::AddListEntry(target, index, position, offset);
  // The owner is recorded even when EntryText fails and no entry is added.
  owner_[index] = target;
  if (target == this && valueCount_ < kMaxEntries) {
    // Plain entries get index / span, so a span of 8 and index 2 give 0.25. A span of 0 gives 0.
    valueTable_[valueCount_] = max_ > min_ ? static_cast<float>(index) / static_cast<float>(Span()) : 0.0f;
    positionTable_[index] = valueCount_;
    ++valueCount_;
  }
}

void CMenuWithSub::AddEntryAt(COptionMenu* target, int32_t index, int32_t position) {
  AddListEntry(target, index, position, 0);
}

int32_t CMenuWithSub::SubmenuNameLength(int32_t index) {
  char text[kTextBufferSize];
  if (!HasUsableList() || index < 0 || index > Span()) return 0;
  // The raw entry: the display text turns the '$' into a blank.
  std::memcpy(text, listTexts_ + static_cast<size_t>(index) * static_cast<size_t>(width_), static_cast<size_t>(width_));
  text[width_] = 0;
  const char* dollar = std::strchr(text, '$');
  // This returns the offset of the first '$' in the raw entry, so "Saw$Bright" gives 3. An entry
  // without '$' gives 0.
  return dollar != nullptr ? static_cast<int32_t>(dollar - text) : 0;
}

const char* CMenuWithSub::SubmenuName(int32_t submenu, int32_t index, int32_t length) {
  if (submenu < 0 || submenu >= kMaxGroups || submenus_[submenu] == nullptr || length < 1 || !HasUsableList()) {
    return nullptr;
  }
  const int32_t n = std::min(length, width_);
  return submenus_[submenu]->SetName(listTexts_ + static_cast<size_t>(index) * static_cast<size_t>(width_), n);
}

bool CMenuWithSub::SameSubmenu(int32_t index, int32_t count) {
  // The last shown entry has no successor to share with, and a prefix of 0 or of kMaxGroupName or
  // more starts no group.
  if (index + 1 >= count || !HasUsableList()) return false;
  const int32_t length = SubmenuNameLength(index);
  if (length <= 0 || length >= kMaxGroupName) return false;
  const char* a = listTexts_ + static_cast<size_t>(index) * static_cast<size_t>(width_);
  const char* b = a + width_;
  // The prefix and the '$' behind it.
  return std::memcmp(a, b, static_cast<size_t>(length) + 1) == 0;
}

void CMenuWithSub::AddSubmenuEntry(int32_t& index, int32_t count, int32_t length, bool submenuText) {
  const int32_t first = index;
  CSubMenuZu* submenu = new (std::nothrow) CSubMenuZu(size_, this, getTag(), getBackground(), getBackgroundWhenClick(),
                                                      menuFontColour_, getStyle(), first, Span());
  if (submenu == nullptr) {
    // Without the submenu the group's entries stay plain.
    while (index < count) {
      const bool same = SameSubmenu(index, count);
      // Each entry of the group is added plainly until the shared prefix ends.
      AddEntryAt(this, index, plainCount_++);
      ++index;
      if (!same) break;
    }
    return;
  }
  submenu->setHoriAlign(menuAlign_);
  submenu->setTextInset(insetLeft_, insetRight_);
  while (index < count) {
    if (submenuText) {
      // With submenuText, the prefix and its '$' are skipped, so "Saw$Bright" shows as "Bright".
      // Positions inside the submenu count from the group's first index.
      AddListEntry(submenu, index, index - first, length + 1);
    } else {
      AddEntryAt(submenu, index, index - first);
    }
    const bool same = SameSubmenu(index, count);
    ++index;
    if (!same) break;
  }
  // The slot is filled without raising submenuCount_. BuildSubmenus reads this slot and raises the
  // count only after adding the submenu entry.
  submenus_[submenuCount_] = submenu;
}

void CMenuWithSub::BuildSubmenus(int32_t& index, int32_t count) {
  // A group starts only when the next entry shares the prefix and a submenu slot is free. Once
  // kMaxGroups is reached, later groups stay plain.
  if (index + 1 < count && submenuCount_ < kMaxGroups && SameSubmenu(index, count)) {
    const int32_t first = index;
    const int32_t length = SubmenuNameLength(first);
    AddSubmenuEntry(index, count, length, submenuText_);
    // If allocation failed, the group has already been added plainly and index has moved past it,
    // so there is no submenu entry to add.
    if (submenus_[submenuCount_] == nullptr) return;
    const char* name = SubmenuName(submenuCount_, first, length);
    addEntry(submenus_[submenuCount_], name != nullptr ? name : "");
    ++submenuCount_;
    return;
  }
  AddEntryAt(this, index, plainCount_);
  ++plainCount_;
  ++index;
}

void CMenuWithSub::Rebuild() {
  if (!HasUsableList()) return;
  removeAllEntry();
  for (int32_t i = 0; i < submenuCount_; ++i) {
    // Slots are set to null so that a later allocation failure is seen by the null check in
    // BuildSubmenus.
    submenus_[i]->forget();
    submenus_[i] = nullptr;
  }
  submenuCount_ = 0;
  ClearTables();
  const int32_t value = engine_->GetParameterInt(getTag());
  const int32_t count = ShownCount();
  int32_t i = 0;
  while (i < count) BuildSubmenus(i, count);
  // With min 0, max 4 and value 3, the normalised value is 0.75, giving 3.1 and so list index 3.
  if (max_ > min_) SetNormalizedValue(static_cast<float>(value - min_) / static_cast<float>(Span()));
}

COptionMenu* CMenuWithSub::SelectListIndex(int32_t index) {
  COptionMenu* holder = GetOwner(index);
  if (holder == nullptr) return nullptr;
  if (holder == this) {
    // A plain entry is selected by its recorded plain position.
    COptionMenu::setValue(static_cast<float>(positionTable_[index]));
    checkEntryAlone(positionTable_[index]);
  } else {
    auto* submenu = static_cast<CSubMenuZu*>(holder);
    // Inside a submenu, the position is the list index minus the group's first list index.
    submenu->setValue(static_cast<float>(index - submenu->GetFirstListIndex()));
    submenu->checkEntryAlone(index - submenu->GetFirstListIndex());
  }
  return holder;
}

void CMenuWithSub::SetNormalizedValue(float value) {
  setDirty();
  if (min_ < max_) {
    const float position = static_cast<float>(Span()) * value + 0.1f;
    // NaN and values outside 0..1 land on the nearest shown entry.
    const int32_t index = std::isnan(position) ? 0 : static_cast<int32_t>(std::clamp(position, 0.0f, 1.0e9f));
    // The index is clamped to the shown entries. With min at or above max the previous
    // currentListIndex_ stays as it is.
    currentListIndex_ = std::clamp(index, 0, ShownCount() - 1);
  }
  SelectListIndex(currentListIndex_);
}

float CMenuWithSub::getValue() const {
  const int32_t current = getCurrent();
  // Positions outside the table read as 0.
  if (current < 0 || current >= kMaxEntries) return 0.0f;
  return valueTable_[current];
}

bool CMenuWithSub::onWheel(CDrawContext* context, const CPoint& /*where*/, float distance) {
  // A menu with no entries still reports the wheel event as handled.
  if (ShownCount() < 1) return true;
  // Each wheel event moves exactly one entry, whatever its distance.
  if (distance > 0.0f) ++currentListIndex_;
  if (distance < 0.0f) --currentListIndex_;
  currentListIndex_ = std::clamp(currentListIndex_, 0, ShownCount() - 1);
  beginEdit();
  COptionMenu* holder = SelectListIndex(currentListIndex_);
  // The listener hears about the menu that holds the entry, which may be a submenu instead of this
  // menu.
  if (holder != nullptr && listener_ != nullptr) listener_->valueChanged(context, holder);
  doIdleStuff();
  endEdit();
  setDirty();
  return true;
}

void CMenuWithSub::draw(CDrawContext* context) {
  if (GetDrawFlag()) {
    // Nothing is drawn when the draw flag is off, but the dirty mark is cleared either way.
    COptionMenu* holder = GetOwner(currentListIndex_);
    if (holder != nullptr && holder != this) {
      holder->draw(context);
    } else {
      COptionMenu::draw(context);
    }
  }
  setDirty(false);
}

void CMenuWithSub::setFontColor(const CColor& colour) {
  // The colour is stored so submenus built later get it, and it is also passed to the existing
  // ones.
  menuFontColour_ = colour;
  CMenuSimple::setFontColor(colour);
  for (int32_t i = 0; i < submenuCount_; ++i) submenus_[i]->setFontColor(colour);
}

// The submenu that holds the current entry draws in this menu's place.
void CMenuWithSub::setTextInset(CCoord left, CCoord right) {
  CMenuSimple::setTextInset(left, right);
  for (int32_t i = 0; i < submenuCount_; ++i) submenus_[i]->setTextInset(left, right);
}

void CMenuWithSub::setHoriAlign(CHoriTxtAlign align) {
  // The alignment is stored so that submenus built later by Rebuild use it too.
  menuAlign_ = align;
  CMenuSimple::setHoriAlign(align);
  for (int32_t i = 0; i < submenuCount_; ++i) submenus_[i]->setHoriAlign(align);
}
