// CSliderZu: a slider whose handle bitmap moves along its rectangle, left to
// right (horizontal) or bottom to top. It paints the page background over its
// background rectangle, which may be larger than the control itself. A drag
// moves the value by 0.006 per pixel (0.0006 with Shift); the base's gesture
// handler does the rest. Without both bitmaps it is a plain control that
// draws nothing.
#pragma once

#include "controls/CControlZu.h"

class CSliderZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 4;
  static constexpr float kDragStep = 0.006f;
  static constexpr float kFineDragStep = 0.0006f;

  CSliderZu(const CRect& backgroundRect, const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* handle,
            CBitmap* background);
  ~CSliderZu() override;

  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect) override;
  float ValueFromDrag(const CPoint& point, bool fine) override;

  bool IsHorizontal() const { return horizontal_; }
  const CRect& GetBackgroundRect() const { return backgroundRect_; }
  // Where the handle is drawn for the shown value.
  CRect HandleRect() const;

 private:
  CBitmap* handle_ = nullptr;
  CBitmap* background_ = nullptr;
  CRect backgroundRect_;
  CPoint backgroundOffset_;
  CCoord handleWidth_ = 0;
  CCoord handleHeight_ = 0;
  bool horizontal_ = false;
};
