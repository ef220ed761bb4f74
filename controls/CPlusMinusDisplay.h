// CPlusMinusDisplay: the parameter's display text with a plus and a minus
// zone (edges included). A press on a zone steps the parameter, repeating
// about five times a second while held there; elsewhere, or once the pointer
// leaves the zone, a vertical drag moves the value (250 pixels a range).
#pragma once

#include "controls/CControlZu.h"

class CPlusMinusDisplay : public CControlZu {
 public:
  static constexpr int32_t kKind = 12;
  static constexpr float kDragStep = 0.004f;
  static constexpr float kFineDragStep = 0.0004f;

  CPlusMinusDisplay(const CRect& size, CControlListenerZu* listener, int32_t tag, const CRect& textRect,
                    const CRect& plusZone, const CRect& minusZone, CBitmap* background, int32_t font,
                    const CColor& colour);
  ~CPlusMinusDisplay() override;

  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect) override;
  float ValueFromDrag(const CPoint& point, bool fine) override;

  const CRect& GetTextRect() const { return textRect_; }
  const CRect& GetPlusZone() const { return plusZone_; }
  const CRect& GetMinusZone() const { return minusZone_; }

 private:
  CRect textRect_;
  CPoint backgroundOffset_;
  CRect plusZone_;
  CRect minusZone_;
  CBitmap* background_;
  int32_t font_;
};
