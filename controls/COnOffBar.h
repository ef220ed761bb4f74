// COnOffBar: a row of n on/off cells whose value is a text of n characters,
// "1" (or above) for on and "0" for off. A click toggles the cell under it
// and sends the whole pattern as text; the bar itself shows only what the
// engine sends back as display text. The bitmap holds the off picture above
// the on picture, each one cell wide.
#pragma once

#include "controls/CControlZu.h"

class COnOffBar : public CControlZu {
 public:
  static constexpr int32_t kKind = 6;

  COnOffBar(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* bitmap, int32_t cells);
  ~COnOffBar() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  int32_t GetCellCount() const { return cells_; }
  CCoord GetCellWidth() const { return cellWidth_; }

 private:
  CBitmap* bitmap_;
  int32_t cells_;
  CCoord cellWidth_;
  // The pattern being sent: cells_ characters and a terminator.
  char* work_ = nullptr;
};
