// CScrollbarZu: a horizontal or vertical scroll bar with a proportional
// thumb. Entry 0 is the position (0..1), entry 1 the thumb's size as a share
// of the track between the two end zones. Pressing or dragging on the track
// centres the thumb on the pointer; holding a button in an end zone moves the
// thumb by a pixel per eight of zone length about every 125 ms. A thumb is
// at least 8 pixels long.
#pragma once

#include "controls/CControlZu.h"

class CScrollbarZu : public CControlZu {
 public:
  static constexpr int32_t kMinThumb = 8;
  static constexpr int32_t kEndZonePauseMs = 125;

  CScrollbarZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, int32_t endZone,
               const CColor& thumbColour);
  ~CScrollbarZu() override;

  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect) override;
  float ValueFromPoint(const CPoint& point, bool fine) override;

  struct Lengths {
    int32_t track;   // L
    int32_t usable;  // U
    int32_t thumb;   // T
    int32_t free;    // F
  };
  Lengths GetLengths() const;
  CRect ThumbRect() const;
  bool IsHorizontal() const { return horizontal_; }

 private:
  CRect trackRect_;
  CPoint backgroundOffset_;
  CBitmap* background_ = nullptr;
  int32_t endZone_ = 0;
  CColor thumbColour_{0, 0, 0, 0};
  bool horizontal_ = false;
};
