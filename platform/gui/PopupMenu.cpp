/*
 * Lays out and runs popup menus. PopupLayout measures one COptionMenu into a grid of rows and
 * columns, maps entries to rectangles and maps points back to entries. PopupMenu keeps a stack of
 * up to kMaxDepth levels, each a menu with its own popup window and layout. Run polls the
 * platform, updates hover, opens and closes submenus and repaints dirty levels until something
 * ends the loop. Levels are torn down only in CloseFrom, which both Run and the destructor call.
 */
#include "platform/gui/PopupMenu.h"

#include <algorithm>
#include <new>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"

namespace {

constexpr CColor kPopupBack{245, 245, 245, 255};
constexpr CColor kPopupBorder{90, 90, 90, 255};
constexpr CColor kPopupText{0, 0, 0, 255};
constexpr CColor kPopupHighlight{50, 100, 200, 255};
constexpr CColor kPopupHighlightText{255, 255, 255, 255};
constexpr CColor kPopupSeparator{170, 170, 170, 255};

bool Selectable(COptionMenu& menu, int32_t index) {
  // Submenu entries, separators and -1 (no entry hit) cannot be chosen.
  return index >= 0 && menu.getSubMenu(index) == nullptr && !menu.isSeparator(index);
}

}  // namespace

PopupLayout::PopupLayout(COptionMenu& menu) : menu_(menu) {
  // An empty menu is laid out as one row, so the popup keeps a nonzero size. Example: 10 entries
  // with 4 per column give rows_ 4 and columns_ (10 + 3) / 4 = 3. A per-column count of 0 puts
  // every entry in one column.
  const int32_t count = std::max(menu.getNbEntries(), 1);
  const int32_t perColumn = menu.getNbItemsPerColumn() > 0 ? menu.getNbItemsPerColumn() : count;
  rows_ = std::min(perColumn, count);
  columns_ = (count + rows_ - 1) / rows_;
  rowHeight_ = CDrawContext::standardFontSize(menu.getFont()) + 6;
  // Text is measured on a scratch surface: the popup does not exist yet.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  CDrawContext measure(nullptr, scratch);
  measure.setFont(menu.getFont());
  CCoord widest = 20;
  for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
    widest = std::max(widest, measure.getStringWidth(menu.getEntry(i)));
  }
  cairo_surface_destroy(scratch);
  // Example: a widest entry of 100 gives 14 + 100 + 8 + 12 = 134. widest starts at 20, so very
  // short entries still get a usable column.
  columnWidth_ = kCheckWidth + widest + 2 * kTextPad + kArrowWidth;
}

CRect PopupLayout::ItemRect(int32_t index) const {
  // Entries fill a column from top to bottom before the next column starts: with 4 rows, index 5
  // lies in column 1, row 1.
  const int32_t column = index / rows_;
  const int32_t row = index % rows_;
  const CCoord left = kBorder + column * columnWidth_;
  const CCoord top = kBorder + row * rowHeight_;
  return CRect(left, top, left + columnWidth_, top + rowHeight_);
}

int32_t PopupLayout::HitTest(const CPoint& point) const {
  // Points left of or above the border are refused first, because the divisions below truncate
  // toward zero and would map them into column or row 0.
  if (point.h < kBorder || point.v < kBorder) return -1;
  const int32_t column = (point.h - kBorder) / columnWidth_;
  const int32_t row = (point.v - kBorder) / rowHeight_;
  if (column >= columns_ || row >= rows_) return -1;
  const int32_t index = column * rows_ + row;
  // Grid cells after the last entry in the last column hit nothing.
  return index < menu_.getNbEntries() ? index : -1;
}

void PopupLayout::Draw(CDrawContext& context, int32_t hover) const {
  context.setFillColor(kPopupBack);
  context.setFrameColor(kPopupBorder);
  context.setLineWidth(1);
  context.drawRect(CRect(0, 0, Width(), Height()), kDrawFilledAndStroked);
  context.setFont(menu_.getFont());
  // In check style the current entry gets a tick, as check entries do.
  const bool checkStyle = (menu_.getStyle() & kCheckStyle) != 0;
  for (int32_t i = 0; i < menu_.getNbEntries(); ++i) {
    const CRect row = ItemRect(i);
    if (menu_.isSeparator(i)) {
      context.setFrameColor(kPopupSeparator);
      const CCoord y = (row.top + row.bottom) / 2;
      context.drawLine(CPoint(row.left + 2, y), CPoint(row.right - 3, y));
      continue;
    }
    const bool highlighted = i == hover;
    if (highlighted) {
      context.setFillColor(kPopupHighlight);
      context.fillRect(row);
    }
    const CColor ink = highlighted ? kPopupHighlightText : kPopupText;
    context.setFrameColor(ink);
    if (menu_.isCheckEntry(i) || (checkStyle && i == menu_.getCurrent())) {
      // A tick: down-right, then up-right.
      const CCoord x = row.left + 3;
      const CCoord y = (row.top + row.bottom) / 2;
      context.drawLine(CPoint(x, y), CPoint(x + 3, y + 3));
      context.drawLine(CPoint(x + 3, y + 3), CPoint(x + 8, y - 3));
    }
    if (menu_.getSubMenu(i) != nullptr) {
      const CCoord x = row.right - kArrowWidth + 3;
      const CCoord y = (row.top + row.bottom) / 2;
      // Four vertical strokes shrink from 7 pixels to 1, drawing a triangle that points right.
      for (CCoord d = 0; d < 4; ++d) context.drawLine(CPoint(x + d, y - 3 + d), CPoint(x + d, y + 3 - d));
    }
    context.setFontColor(ink);
    // The text sits between the tick column on the left and the arrow column on the right.
    CRect text(row.left + kCheckWidth + kTextPad, row.top, row.right - kArrowWidth, row.bottom);
    context.drawString(menu_.getEntry(i), text, false, kLeftText);
  }
}

PopupMenu::PopupMenu(FramePlatform_i& platform, COptionMenu& menu, const CRect& anchor)
    : platform_(platform), menu_(menu), anchor_(anchor) {}

PopupMenu::~PopupMenu() {
  CloseFrom(0);
}

CRect PopupMenu::PlaceBelow(const CRect& anchor, CCoord width, CCoord height) const {
  const CRect screen = platform_.GetScreenRect();
  CRect rect(anchor.left, anchor.bottom, anchor.left + width, anchor.bottom + height);
  // The popup flips above the anchor only if it then fits on the screen; otherwise it stays below.
  if (rect.bottom > screen.bottom && anchor.top - height >= screen.top) rect.moveTo(rect.left, anchor.top - height);
  // The popup is shifted left to fit, but never past the screen's left edge.
  if (rect.right > screen.right) rect.moveTo(std::max(screen.left, screen.right - width), rect.top);
  return rect;
}

CRect PopupMenu::PlaceBeside(const CRect& row, CCoord width, CCoord height) const {
  const CRect screen = platform_.GetScreenRect();
  // Moving up by the border lines the submenu's first row up with the row that opened it.
  CRect rect(row.right, row.top - PopupLayout::kBorder, row.right + width, row.top - PopupLayout::kBorder + height);
  // When there is no room on the right, the submenu opens on the left of the row.
  if (rect.right > screen.right) rect.moveTo(row.left - width, rect.top);
  if (rect.bottom > screen.bottom) rect.moveTo(rect.left, std::max(screen.top, screen.bottom - height));
  return rect;
}

bool PopupMenu::Open(COptionMenu& menu, const CRect& rect, int32_t openedFrom) {
  // Past kMaxDepth no level opens. Run ignores this result for submenus.
  if (depth_ >= kMaxDepth) return false;
  PopupLayout* layout = new (std::nothrow) PopupLayout(menu);
  if (layout == nullptr) return false;
  CRect placed = rect;
  // Only the position of rect is used; the size comes from the layout.
  placed.setWidth(layout->Width()).setHeight(layout->Height());
  PopupWindow_i* window = platform_.CreatePopup(placed);
  if (window == nullptr) {
    delete layout;
    return false;
  }
  Level& level = levels_[depth_++];
  // A new level starts with no hover and marked dirty, so the next paint pass draws it.
  level = Level{&menu, window, layout, -1, openedFrom, true};
  return true;
}

void PopupMenu::CloseFrom(int32_t from) {
  // Levels are removed deepest first, deleting each window and layout and resetting the slot.
  while (depth_ > from) {
    Level& level = levels_[--depth_];
    delete level.window;
    delete level.layout;
    level = Level{};
  }
  // The level now on top is repainted, since its hover may have changed while its child was open.
  if (depth_ > 0) levels_[depth_ - 1].dirty = true;
}

void PopupMenu::Paint(Level& level) {
  if (!level.dirty) return;
  CDrawContext context(nullptr, level.window->GetSurface());
  if (!context.isValid()) return;
  level.layout->Draw(context, level.hover);
  cairo_surface_flush(level.window->GetSurface());
  level.window->Present();
  level.dirty = false;
}

COptionMenu* PopupMenu::Run(int32_t* index) {
  *index = -1;
  // This layout is built only to size the top popup for placement; Open builds the one the level
  // keeps.
  PopupLayout top(menu_);
  // Whether the press that opened the popup is still held, read before the
  // popup takes the pointer: from then on every press is one made in it.
  bool wasDown = (platform_.GetMouseButtons() & (kLButton | kRButton)) != 0;
  // If the top popup cannot open, Run returns null with *index -1 and there is nothing to close.
  if (!Open(menu_, PlaceBelow(anchor_, top.Width(), top.Height()), -1)) return nullptr;
  bool armed = false;
  COptionMenu* chosen = nullptr;
  while (depth_ > 0) {
    if (platform_.CancelRequested()) break;
    const int32_t buttons = platform_.GetMouseButtons();
    const CPoint pointer = platform_.GetMouseLocation();
    int32_t hitLevel = -1;
    int32_t hitItem = -1;
    // The deepest level is searched first, because a submenu can overlap its parent.
    for (int32_t l = depth_ - 1; l >= 0; --l) {
      const CRect rect = levels_[l].window->GetRect();
      if (!rect.pointInside(pointer)) continue;
      hitLevel = l;
      hitItem = levels_[l].layout->HitTest(CPoint(pointer.h - rect.left, pointer.v - rect.top));
      break;
    }
    if (hitLevel >= 0) {
      Level& level = levels_[hitLevel];
      if (level.hover != hitItem) {
        level.hover = hitItem;
        level.dirty = true;
      }
      // Moving to another entry of a parent, or to no entry, closes everything below that parent.
      if (depth_ > hitLevel + 1 && levels_[hitLevel + 1].openedFrom != hitItem) CloseFrom(hitLevel + 1);
      COptionMenu* submenu = level.menu->getSubMenu(hitItem);
      // A submenu opens only when no deeper level is open, so it opens once while hovered; empty
      // submenus never open.
      if (submenu != nullptr && submenu->getNbEntries() > 0 && depth_ == hitLevel + 1) {
        CRect row = level.layout->ItemRect(hitItem);
        const CRect at = level.window->GetRect();
        row.offset(at.left, at.top);
        PopupLayout inner(*submenu);
        Open(*submenu, PlaceBeside(row, inner.Width(), inner.Height()), hitItem);
      }
    }
    const bool down = (buttons & (kLButton | kRButton)) != 0;
    // Only a new press outside the popups ends the menu; a button held since opening does not.
    if (down && !wasDown && hitLevel < 0) break;  // a press outside: no choice
    // A release chooses only once armed. A press inside a popup arms, so a drag from the menu
    // control that is released on an entry chooses it. Otherwise the first release, such as the
    // end of the click that opened the menu, only arms.
    if (down && hitLevel >= 0) armed = true;
    if (!down && wasDown) {
      if (armed && hitLevel >= 0 && Selectable(*levels_[hitLevel].menu, hitItem)) {
        chosen = levels_[hitLevel].menu;
        *index = hitItem;
        break;
      }
      armed = true;
    }
    wasDown = down;
    for (int32_t l = 0; l < depth_; ++l) Paint(levels_[l]);
    // The end of a scripted input ends the loop, so tests cannot hang here.
    if (platform_.InputEnded()) break;
    platform_.SleepMs(kPollMs);
  }
  // Every window is closed before returning, so the destructor's CloseFrom then finds depth 0.
  CloseFrom(0);
  return chosen;
}
