// CKnobZu: a rotary knob whose handle bitmap moves on an ellipse inside the
// control: value 0.5 straight above the centre, 0 and 1 150 degrees to
// either side, sweeping 300 degrees clockwise as the value grows.
//
// Dragging follows the editor's knob mode: circular (the pointer's angle
// around the centre picks the value; a jump across the dead zone at the
// bottom is refused unless the knob is endless) or linear (vertical travel:
// 240 pixels cover the range, ten times that with Shift; ScaleDragRange
// changes it). An endless knob wraps around instead of stopping at the ends.
//
// A knob drawn as a horizontal bar looks like a slider and is dragged like
// one in either mode: the bar's own width of rightward travel covers the
// range (the handle keeps up with the pointer), and vertical travel still
// counts as in the linear mode, so a user of either habit is answered.
#pragma once

#include "controls/CControlZu.h"

class CKnobZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 2;
  static constexpr float kInitialDragRange = 120.0f;
  static constexpr float kEndlessRange = 359.99f;
  // Radians per unit of value in the drawing (300 degrees).
  static constexpr double kSweep = 5.235987755983;
  // Values further apart than this are a jump across the dead zone.
  static constexpr float kMaxAngleJump = 0.7f;

  CKnobZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          float angleRange, float startAngle);
  ~CKnobZu() override;

  void draw(CDrawContext* context) override;
  float ValueFromDrag(const CPoint& point, bool fine) override;

  virtual void ScaleDragRange(float factor);
  virtual float ValueFromAngle(const CPoint& point);
  virtual float ValueFromVerticalDrag(const CPoint& point, bool fine);
  float ValueFromBarDrag(const CPoint& point, bool fine);

  void SetHorizontalBar(bool bar) { horizontalBar_ = bar; }
  bool IsHorizontalBar() const { return horizontalBar_; }

  void SetEndless(bool endless) { endless_ = endless; }
  bool IsEndless() const { return endless_; }
  float GetDragRange() const { return dragRange_; }
  // Where the handle's centre is drawn for the shown value.
  CPoint HandleCentre() const;

 protected:
  void DrawBackground(CDrawContext* context);

  CBitmap* background_;
  CPoint backgroundOffset_;
  CBitmap* handle_;
  float dragRange_ = kInitialDragRange;
  bool endless_;
  bool horizontalBar_ = false;
  float angleRange_;
  float angleScale_;
  float startOffset_;
};
