// CRadioButtonZu: a group of n = columns x rows choices; the value
// k / (n - 1) selects choice k. In grid mode the bitmap's upper half shows
// every choice unselected and its lower half every choice selected, and the
// selected cell is copied from the lower half; in strip mode (rows given
// negative) the bitmap holds one whole picture per choice. Cells are
// counted row by row or column by column. While the button is held the
// choice follows the pointer (the base's gesture handler).
#pragma once

#include "controls/CControlZu.h"

class CRadioButtonZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 7;

  CRadioButtonZu(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t columns, int32_t rows,
                 bool rowMajor, CBitmap* bitmap);
  ~CRadioButtonZu() override;

  void draw(CDrawContext* context) override;
  float ValueFromPoint(const CPoint& point, bool fine) override;

  int32_t GetChoiceCount() const { return choices_; }
  bool IsStripMode() const { return rows_ < 0; }
  // The choice that the shown value selects (grid mode's rule).
  int32_t SelectedChoice() const;
  // The cell of a choice in grid mode.
  CRect CellRect(int32_t choice) const;

 private:
  CBitmap* bitmap_;
  int32_t columns_;
  int32_t rows_;
  int32_t absRows_;
  int32_t choices_;
  CCoord cellWidth_;
  CCoord cellHeight_;
  bool rowMajor_;
};
