// COptionMenu: a control that shows its current entry and, when pressed,
// opens a popup menu of its entries in windows of our own (PopupMenu.h).
//
// Entries are texts ("-" is a separator line) or submenus (other
// COptionMenu objects that the menu holds a reference to). The value is the
// current entry's index; setValue and setCurrent ignore indices outside the
// entries. With the style kCheckStyle the popup shows a check mark at the
// current entry; checkEntry marks entries of its own choice.
//
// Choosing: the popup makes the chosen entry current in the menu that holds
// it (the top menu or a submenu), then tells the top menu's listener
// valueChanged with that menu, between beginEdit and endEdit of the top
// menu's tag. getLastResult / getLastItemMenu tell what was chosen last.
#pragma once

#include <cstdint>

#include "platform/gui/CParamDisplay.h"

class COptionMenu : public CParamDisplay {
 public:
  // Longest entry text kept, terminator included; longer texts are cut.
  static constexpr int32_t kEntryTextSize = 320;

  COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
              CBitmap* backgroundWhenClick = nullptr, int32_t style = 0);
  ~COptionMenu() override;

  // Inserts at index when 0 <= index <= entries, else appends.
  bool addEntry(const char* text, int32_t index = -1);
  // Appends a submenu entry; the menu keeps a reference to the submenu.
  bool addEntry(COptionMenu* submenu, const char* text);
  bool removeEntry(int32_t index);
  bool removeAllEntry();
  int32_t getNbEntries() const { return count_; }

  // -1 while the menu has no entries.
  int32_t getCurrent() const { return current_; }
  bool setCurrent(int32_t index);
  // The entry's text, or null outside the entries.
  const char* getEntry(int32_t index) const;
  COptionMenu* getSubMenu(int32_t index) const;
  bool isSeparator(int32_t index) const;
  bool checkEntry(int32_t index, bool checked);
  // Checks the entry and clears every other check.
  bool checkEntryAlone(int32_t index);
  bool isCheckEntry(int32_t index) const;
  // Entries per popup column; 0 or less puts every entry in one column.
  void setNbItemsPerColumn(int32_t count) { itemsPerColumn_ = count; }
  int32_t getNbItemsPerColumn() const { return itemsPerColumn_; }

  int32_t getLastResult() const { return lastResult_; }
  COptionMenu* getLastItemMenu(int32_t& index) const {
    index = lastResult_;
    return lastMenu_;
  }
  CBitmap* getBackgroundWhenClick() const { return backgroundWhenClick_; }

  void setValue(float value) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  void draw(CDrawContext* context) override;

  // Runs the popup and, when the user chose an entry, makes it current and
  // tells the listener. True when an entry was chosen.
  bool popup(CDrawContext* context);

 protected:
  void getDisplayText(char* text, int32_t size) const override;

 private:
  struct Entry {
    char* text;
    COptionMenu* submenu;
    bool checked;
  };
  bool insert(int32_t index, const char* text, COptionMenu* submenu);
  bool grow();

  Entry* entries_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t current_ = -1;
  int32_t itemsPerColumn_ = -1;
  int32_t lastResult_ = -1;
  COptionMenu* lastMenu_ = nullptr;
  CBitmap* backgroundWhenClick_ = nullptr;
  bool inPopup_ = false;
};
