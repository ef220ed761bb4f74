// CMIKnob: the knob the pages place: CKnobZu's gestures, drawn as one of N
// pre-drawn frames stacked in a vertical strip, each the size of the
// control (frame f = trunc((N - 1) v + 0.001)).
#pragma once

#include "controls/CKnobZu.h"

class CMIKnob : public CKnobZu {
 public:
  CMIKnob(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, CBitmap* frames,
          int32_t frameCount, float angleRange, float startAngle);
  ~CMIKnob() override;

  void draw(CDrawContext* context) override;

  int32_t GetFrameCount() const { return frameCount_; }
  int32_t ShownFrame() const;

 private:
  int32_t frameCount_;
};
