// CMenuWithSub: the menu the editor makes for every list parameter. Entries
// whose texts share a prefix ending in '$' ("Gen 1   $Ampl   ") go into a
// submenu named by the prefix; the top menu lists the ungrouped entries
// first, in list order, then the groups.
//
// Limits: the first kMaxEntries list entries are shown; at most kMaxGroups
// submenus are made (further groups' entries stay in the top menu as plain
// entries); a prefix of kMaxGroupName characters or more makes no group;
// every list index it computes is kept inside the shown entries.
//
// A selection in a submenu reaches the editor through the top menu's
// listener with the submenu (whose getValue is the entry's value in the
// whole list); the menu is the listener of its own submenus and ignores them.
#pragma once

#include <cstdint>

#include "controls/CControlListenerZu.h"
#include "controls/CMenuSimple.h"

class CMenuWithSub : public CMenuSimple, public CControlListenerZu {
 public:
  static constexpr int32_t kMaxEntries = 256;
  static constexpr int32_t kMaxGroups = 32;
  static constexpr int32_t kMaxGroupName = 80;

  CMenuWithSub(const CRect& size, CControlListener* listener, int32_t tag, EditorEngine_i* engine,
               const CColor& fontColour, bool drawFlag, CBitmap* background, CBitmap* backgroundWhenClick,
               int32_t style, bool submenuText, int32_t menuOption, CHoriTxtAlign align);
  ~CMenuWithSub() override;

  void draw(CDrawContext* context) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  float getValue() const override;
  void setFontColor(const CColor& colour) override;
  void setHoriAlign(CHoriTxtAlign align) override;
  void setTextInset(CCoord left, CCoord right) override;
  void SetNormalizedValue(float value) override;
  void AddListEntry(COptionMenu* target, int32_t index, int32_t position, int32_t offset) override;
  void AddEntryAt(COptionMenu* target, int32_t index, int32_t position) override;
  void Rebuild() override;

  virtual bool UsesSubmenus() { return false; }
  virtual int32_t SubmenuNameLength(int32_t index);
  virtual const char* SubmenuName(int32_t submenu, int32_t index, int32_t length);
  virtual bool SameSubmenu(int32_t index, int32_t count);
  virtual void AddSubmenuEntry(int32_t& index, int32_t count, int32_t length, bool submenuText);
  virtual void BuildSubmenus(int32_t& index, int32_t count);

  // Submenu listener side: every notification is ignored.
  void valueChanged(CDrawContext* /*context*/, CControl* /*control*/) override {}
  void ControlClicked(CDrawContext* /*context*/, CControl* /*control*/, bool /*rightButton*/) override {}

  int32_t GetSubmenuCount() const { return submenuCount_; }
  CSubMenuZu* GetSubmenu(int32_t i) const { return i >= 0 && i < submenuCount_ ? submenus_[i] : nullptr; }
  // The menu that holds list entry i (null outside the shown entries).
  COptionMenu* GetOwner(int32_t index) const;
  int32_t GetCurrentListIndex() const { return currentListIndex_; }
  int32_t GetPlainCount() const { return plainCount_; }

 private:
  // Entries shown: the list's entries, at most kMaxEntries.
  int32_t ShownCount() const;
  // Makes list entry i current in the menu that holds it; answers that menu.
  COptionMenu* SelectListIndex(int32_t index);
  void ClearTables();

  CSubMenuZu* submenus_[kMaxGroups] = {};
  int32_t submenuCount_ = 0;
  COptionMenu* owner_[kMaxEntries] = {};
  float valueTable_[kMaxEntries] = {};
  int32_t positionTable_[kMaxEntries] = {};
  int32_t plainCount_ = 0;
  int32_t valueCount_ = 0;
  bool submenuText_;
  CColor menuFontColour_;
  CHoriTxtAlign menuAlign_;
  int32_t currentListIndex_ = 0;
};
