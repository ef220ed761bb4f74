/*
 * Draws a knob as one frame of a vertical film strip. The background is drawn first, then the
 * frame for the shown value, copied from the strip at a vertical offset of frame × control height.
 */
#include "controls/CMIKnob.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"

CMIKnob::CMIKnob(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, CBitmap* frames,
                 int32_t frameCount, float angleRange, float startAngle)
    : CKnobZu(size, listener, tag, background, frames, angleRange, startAngle), frameCount_(frameCount) {}

CMIKnob::~CMIKnob() = default;

int32_t CMIKnob::ShownFrame() const {
  // A strip of fewer than two frames can only show frame 0.
  if (frameCount_ < 2) return 0;
  // With 61 frames and value 0.5 this gives 60 × 0.5 + 0.001 = 30.001, which is frame 30. The
  // 0.001 keeps a product such as 11.9999 from dropping to the frame below.
  const auto frame = static_cast<int32_t>(static_cast<float>(frameCount_ - 1) * GetShownValue() + 0.001f);
  return std::clamp(frame, 0, frameCount_ - 1);
}

void CMIKnob::draw(CDrawContext* context) {
  // Without a strip nothing is drawn, not even the background.
  if (handle_ == nullptr) return;
  CControlZu::draw(context);
  DrawBackground(context);
  const CPoint offset(0, ShownFrame() * size_.height());
  if (IsTransparent()) {
    handle_->drawTransparent(context, size_, offset);
  } else {
    handle_->draw(context, size_, offset);
  }
}
