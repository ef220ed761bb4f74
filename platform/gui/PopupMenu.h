// PopupMenu: the popup of a COptionMenu, in windows of our own, as a modal
// loop on the GUI thread.
//
// The top popup opens below the menu (above it when the screen ends); a
// submenu entry opens its popup beside its row while the pointer rests on
// it. Entries are laid out in columns of the menu's items-per-column count,
// in the menu's font. A press outside every popup, Escape, or the end of a
// test's script closes everything without a choice; releasing the button over
// a plain entry chooses it, once the button has been released since the
// popup opened or the pointer was dragged into a popup.
//
// The loop polls the pointer through the frame platform every kPollMs.
#pragma once

#include <cstdint>

#include "platform/gui/FramePlatform.h"

class COptionMenu;
class CDrawContext;

// Where the rows of one menu lie inside its popup.
class PopupLayout {
 public:
  static constexpr CCoord kBorder = 1;
  static constexpr CCoord kCheckWidth = 14;
  static constexpr CCoord kArrowWidth = 12;
  static constexpr CCoord kTextPad = 4;

  // Measures the entries of the menu.
  explicit PopupLayout(COptionMenu& menu);

  CCoord Width() const { return columns_ * columnWidth_ + 2 * kBorder; }
  CCoord Height() const { return rows_ * rowHeight_ + 2 * kBorder; }
  int32_t Rows() const { return rows_; }
  int32_t Columns() const { return columns_; }
  // The row of an entry, in popup coordinates.
  CRect ItemRect(int32_t index) const;
  // The entry at a point in popup coordinates, or -1.
  int32_t HitTest(const CPoint& point) const;
  // Draws the whole popup, with the hovered entry highlighted.
  void Draw(CDrawContext& context, int32_t hover) const;

 private:
  COptionMenu& menu_;
  int32_t rows_ = 1;
  int32_t columns_ = 1;
  CCoord rowHeight_ = 16;
  CCoord columnWidth_ = 40;
};

class PopupMenu {
 public:
  static constexpr int32_t kPollMs = 10;
  // Deepest chain of open submenus.
  static constexpr int32_t kMaxDepth = 8;

  // anchor: the menu control's rectangle in frame coordinates.
  PopupMenu(FramePlatform_i& platform, COptionMenu& menu, const CRect& anchor);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // The menu that holds the chosen entry and its index, or null.
  COptionMenu* Run(int32_t* index);

 private:
  struct Level {
    COptionMenu* menu = nullptr;
    PopupWindow_i* window = nullptr;
    PopupLayout* layout = nullptr;
    int32_t hover = -1;
    // The entry of the level above whose submenu this is.
    int32_t openedFrom = -1;
    bool dirty = true;
  };
  bool Open(COptionMenu& menu, const CRect& rect, int32_t openedFrom);
  void CloseFrom(int32_t level);
  void Paint(Level& level);
  CRect PlaceBelow(const CRect& anchor, CCoord width, CCoord height) const;
  CRect PlaceBeside(const CRect& row, CCoord width, CCoord height) const;

  FramePlatform_i& platform_;
  COptionMenu& menu_;
  CRect anchor_;
  Level levels_[kMaxDepth];
  int32_t depth_ = 0;
};
