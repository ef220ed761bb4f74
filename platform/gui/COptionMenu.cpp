/*
 * Keeps the menu's entries in a growable array of owned text copies with optional submenu
 * references, tracks the current index and mirrors it into the control's float value, and runs a
 * popup session for the user's choice. insert is the one path that adds entries and grows storage.
 * removeEntry is the one path that frees a text and releases a submenu, and removeAllEntry and the
 * destructor both go through it. popup converts the control's rectangle to frame coordinates and
 * hands the menu to a PopupMenu session. It then updates whichever menu held the chosen entry and
 * notifies the listener between beginEdit and endEdit.
 */
#include "platform/gui/COptionMenu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/PopupMenu.h"

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* backgroundWhenClick, int32_t style)
    : CParamDisplay(size, background, style), backgroundWhenClick_(backgroundWhenClick) {
  // CParamDisplay's constructor passes no listener and tag 0 to CControl, so both are set here.
  listener_ = listener;
  tag_ = tag;
  // Takes a reference on the press bitmap, which the destructor releases.
  if (backgroundWhenClick_ != nullptr) backgroundWhenClick_->remember();
}

COptionMenu::~COptionMenu() {
  // Every entry text is freed and every submenu released before the array itself is deleted.
  removeAllEntry();
  delete[] entries_;
  if (backgroundWhenClick_ != nullptr) backgroundWhenClick_->forget();
}

bool COptionMenu::grow() {
  // Capacity starts at 16 and then doubles: 16, 32, 64. If allocation fails, the old array stays
  // as it was and insert returns false.
  const int32_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
  Entry* entries = new (std::nothrow) Entry[capacity];
  if (entries == nullptr) return false;
  // Entries are copied member by member, so text pointers and submenu references move to the new
  // array without being freed or released.
  for (int32_t i = 0; i < count_; ++i) entries[i] = entries_[i];
  delete[] entries_;
  entries_ = entries;
  capacity_ = capacity;
  return true;
}

bool COptionMenu::insert(int32_t index, const char* text, COptionMenu* submenu) {
  if (text == nullptr) return false;
  // Storage grows only when full, so after this line there is room for one more entry at count_.
  if (count_ == capacity_ && !grow()) return false;
  // Texts longer than kEntryTextSize - 1 = 319 bytes are cut to 319, leaving room for the
  // terminator.
  const size_t length = strnlen(text, kEntryTextSize - 1);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return false;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  // An index out of range appends: with 3 entries, both -1 and 7 become 3.
  if (index < 0 || index > count_) index = count_;
  // Shifts entries up from the end so none is overwritten: inserting at 1 with 3 entries moves 2
  // to 3, then 1 to 2.
  for (int32_t i = count_; i > index; --i) entries_[i] = entries_[i - 1];
  entries_[index] = Entry{copy, submenu, false};
  ++count_;
  // The reference is taken only once the insert can no longer fail, so a failed insert leaves the
  // submenu's count untouched.
  if (submenu != nullptr) submenu->remember();
  // The first entry added becomes current, replacing the empty menu's -1 with 0.
  if (current_ < 0) {
    current_ = 0;
    value_ = 0.0f;
  }
  setDirty();
  return true;
}

bool COptionMenu::addEntry(const char* text, int32_t index) {
  return insert(index, text, nullptr);
}

bool COptionMenu::addEntry(COptionMenu* submenu, const char* text) {
  // Rejects the menu as its own submenu, which would make it hold a reference to itself.
  if (submenu == nullptr || submenu == this) return false;
  return insert(-1, text, submenu);
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= count_) return false;
  delete[] entries_[index].text;
  if (entries_[index].submenu != nullptr) entries_[index].submenu->forget();
  for (int32_t i = index + 1; i < count_; ++i) entries_[i - 1] = entries_[i];
  --count_;
  // Keeps the current index in range. Removing the last of 3 entries while 2 is current makes it
  // 1. Removing the only entry makes it -1, and the value then reads 0.
  if (current_ >= count_) current_ = count_ - 1;
  value_ = static_cast<float>(current_ < 0 ? 0 : current_);
  setDirty();
  return true;
}

bool COptionMenu::removeAllEntry() {
  while (count_ > 0) removeEntry(count_ - 1);
  // Sets the empty state explicitly: current is -1 and value is 0.
  current_ = -1;
  value_ = 0.0f;
  return true;
}

bool COptionMenu::setCurrent(int32_t index) {
  if (index < 0 || index >= count_) return false;
  // Only a change of index marks the control for redraw; the value is rewritten either way.
  if (index != current_) setDirty();
  current_ = index;
  value_ = static_cast<float>(index);
  return true;
}

void COptionMenu::setValue(float value) {
  // The index is the whole part; NaN and values out of range are ignored.
  if (!(value >= 0.0f) || value >= static_cast<float>(count_)) return;
  // Truncates toward zero, so 2.7 selects entry 2.
  setCurrent(static_cast<int32_t>(value));
}

const char* COptionMenu::getEntry(int32_t index) const {
  return index >= 0 && index < count_ ? entries_[index].text : nullptr;
}

COptionMenu* COptionMenu::getSubMenu(int32_t index) const {
  return index >= 0 && index < count_ ? entries_[index].submenu : nullptr;
}

bool COptionMenu::isSeparator(int32_t index) const {
  // A separator is a plain entry whose text is exactly "-"; a submenu entry titled "-" is not one.
  return index >= 0 && index < count_ && entries_[index].submenu == nullptr &&
         std::strcmp(entries_[index].text, "-") == 0;
}

bool COptionMenu::checkEntry(int32_t index, bool checked) {
  if (index < 0 || index >= count_) return false;
  entries_[index].checked = checked;
  return true;
}

bool COptionMenu::checkEntryAlone(int32_t index) {
  if (index < 0 || index >= count_) return false;
  // One pass leaves exactly the given entry checked.
  for (int32_t i = 0; i < count_; ++i) entries_[i].checked = i == index;
  return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
  return index >= 0 && index < count_ && entries_[index].checked;
}

void COptionMenu::getDisplayText(char* text, int32_t size) const {
  // getEntry returns null for -1, so an empty menu shows an empty string.
  const char* entry = getEntry(current_);
  std::snprintf(text, static_cast<size_t>(size), "%s", entry != nullptr ? entry : "");
}

void COptionMenu::draw(CDrawContext* context) {
  CParamDisplay::draw(context);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  // inPopup_ keeps a second press from opening another popup while one is running.
  if (!mouseEnabled_ || inPopup_) return;
  // -1 means the caller passed no buttons, so they are read from the context.
  if (buttons == -1) buttons = context->getMouseButtons();
  if ((buttons & (kLButton | kRButton)) == 0) return;
  popup(context);
}

bool COptionMenu::popup(CDrawContext* context) {
  if (frame_ == nullptr || frame_->getPlatform() == nullptr || count_ == 0 || inPopup_) return false;
  inPopup_ = true;
  CPoint origin(size_.left, size_.top);
  // size_ is in parent coordinates, so its top-left is converted to frame coordinates and the
  // width and height are added back for the anchor.
  localToFrame(origin);
  const CRect anchor(origin.h, origin.v, origin.h + size_.width(), origin.v + size_.height());
  PopupMenu session(*frame_->getPlatform(), *this, anchor);
  int32_t index = -1;
  // Run writes the chosen entry's position in the returned menu into index; a null return means
  // nothing was chosen.
  COptionMenu* chosen = session.Run(&index);
  // Cleared before any return so the control can open again.
  inPopup_ = false;
  if (chosen == nullptr) return false;
  // The chosen menu may be a submenu; that menu, not necessarily this one, gets the new current
  // index.
  chosen->setCurrent(index);
  lastResult_ = index;
  lastMenu_ = chosen;
  beginEdit();
  // The listener receives the menu that held the entry, so that menu's getCurrent gives the
  // choice.
  if (listener_ != nullptr) listener_->valueChanged(context, chosen);
  endEdit();
  setDirty();
  return true;
}
