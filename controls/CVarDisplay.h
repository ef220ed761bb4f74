// CVarDisplay: a parameter's value as text. It shows the engine's display
// text whenever there is one; otherwise it makes the number from the shown
// value itself (decibel parameters in fifths of a decibel, the lowest value
// as "-oo"). Dragging up raises the value: 250 pixels cover the range, 2500
// with Shift.
#pragma once

#include "controls/CNumberDisplayZu.h"

class CVarDisplay : public CNumberDisplayZu {
 public:
  static constexpr int32_t kKind = 11;
  static constexpr int32_t kDecibelType = 5;
  static constexpr float kDragStep = 0.004f;
  static constexpr float kFineDragStep = 0.0004f;

  CVarDisplay(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
              CBitmap* background);
  ~CVarDisplay() override;

  void draw(CDrawContext* context) override;
  float ValueFromDrag(const CPoint& point, bool fine) override;
  void MakeText(char* text, int32_t size) const override;

  int32_t GetType() const { return type_; }

 private:
  int32_t type_ = 0;
};
