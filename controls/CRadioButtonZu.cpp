/*
 * Maps the pointer to a choice index and the shown value back to a drawn cell or frame.
 * ValueFromPoint and CellRect use the same row-major or column-major numbering, so a choice picked
 * by the pointer is drawn in the cell that was picked. SelectedChoice and the strip frame use
 * different roundings of the shown value.
 */
#include "controls/CRadioButtonZu.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CBitmap.h"

// Negative columns count as 0. rows_ keeps its sign to mark strip mode, while absRows_ is used for
// counting and cell sizes.
CRadioButtonZu::CRadioButtonZu(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t columns,
                               int32_t rows, bool rowMajor, CBitmap* bitmap)
    : CControlZu(size, listener, tag),
      bitmap_(bitmap),
      columns_(std::max(columns, 0)),
      rows_(rows),
      absRows_(std::abs(rows)),
      choices_(columns_ * absRows_),
      cellWidth_(columns_ > 0 ? size.width() / columns_ : 0),
      cellHeight_(absRows_ > 0 ? size.height() / absRows_ : 0),
      rowMajor_(rowMajor) {
  SetKind(kKind);
}

CRadioButtonZu::~CRadioButtonZu() = default;

float CRadioButtonZu::ValueFromPoint(const CPoint& point, bool /*fine*/) {
  if (!size_.pointInside(point)) return GetEditedValue();
  // A group of one choice (or of cells too small to hit) has only value 0.
  if (choices_ < 2 || cellWidth_ <= 0 || cellHeight_ <= 0) return 0.0f;
  // The -1 makes a cell's right and bottom edge belong to it. With cells 20 pixels wide, left + 20
  // is still column 0 and left + 21 is column 1.
  const int32_t column = (point.h - size_.left - 1) / cellWidth_;
  const int32_t row = (point.v - size_.top - 1) / cellHeight_;
  // With 3 columns and 2 rows, row 1 and column 2 give k = 5 when counted by rows, and column 2
  // and row 1 give k = 5 when counted by columns (2 * 2 + 1).
  const int32_t k = rowMajor_ ? columns_ * row + column : absRows_ * column + row;
  return std::clamp(static_cast<float>(k) / static_cast<float>(choices_ - 1), 0.0f, 1.0f);
}

int32_t CRadioButtonZu::SelectedChoice() const {
  // Truncation after the 0.99 factor. With 4 choices: value 1 gives 3.96, so choice 3; value 2/3
  // gives 2.64, so 2; value 1/3 gives 1.32, so 1.
  return static_cast<int32_t>(GetShownValue() * static_cast<float>(columns_) * static_cast<float>(absRows_) * 0.99f);
}

CRect CRadioButtonZu::CellRect(int32_t choice) const {
  if (columns_ < 1 || absRows_ < 1) return CRect();
  const int32_t column = rowMajor_ ? choice % columns_ : choice / absRows_;
  const int32_t row = rowMajor_ ? choice / columns_ : choice % absRows_;
  const CCoord x = size_.left + column * cellWidth_;
  const CCoord y = size_.top + row * cellHeight_;
  return CRect(x, y, x + cellWidth_, y + cellHeight_);
}

void CRadioButtonZu::draw(CDrawContext* context) {
  CControlZu::draw(context);
  if (bitmap_ == nullptr) return;
  // The whole upper half is drawn first, showing every choice unselected.
  bitmap_->draw(context, size_, CPoint(0, 0));
  if (IsStripMode()) {
    const int32_t last = std::max(choices_ - 1, 0);
    // Each strip frame is one control-height further down the bitmap, and the 0.001 absorbs float
    // noise as in the button.
    const auto frame = std::clamp(static_cast<int32_t>(GetShownValue() * static_cast<float>(last) + 0.001f), 0, last);
    bitmap_->draw(context, size_, CPoint(0, frame * size_.height()));
    return;
  }
  if (choices_ < 1) return;
  const CRect cell = CellRect(std::clamp(SelectedChoice(), 0, choices_ - 1));
  // The same cell is copied from one control-height lower, which is the selected half.
  bitmap_->draw(context, cell, CPoint(cell.left - size_.left, size_.height() + cell.top - size_.top));
}
