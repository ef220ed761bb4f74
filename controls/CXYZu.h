// CXYZu: the XY pad. Entry 0 is the horizontal position from the left edge,
// entry 1 the vertical position from the bottom edge. It shows its part of
// the page bitmap under a cross-hair of five nested lines fading from the
// second colour to the first, and is dragged relative to the press: 150
// pixels cover the whole range. A click alone changes nothing; there is no
// reset, step or fine drag.
#pragma once

#include "controls/CControlZu.h"

class CXYZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 14;
  // Value per pixel of drag.
  static constexpr float kDragStep = 0.006666f;

  CXYZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, const CColor& first,
        const CColor& second);
  ~CXYZu() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  // The cross-hair centre for the shown values.
  CPoint CrossHairCentre() const;

 private:
  CBitmap* background_;
  CColor first_;
  CColor second_;
  float rangeX_;
  float rangeY_;
};
