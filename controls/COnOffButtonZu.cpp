/*
 * Draws the bitmap frame that matches the shown value. On a click it moves one state forward or
 * back and sends the new value through ReportEditedValue, between BeginEditTag and EndEditTag for
 * the control's tag.
 */
#include "controls/COnOffButtonZu.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

COnOffButtonZu::COnOffButtonZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* bitmap,
                               int32_t frames)
    : CControlZu(size, listener, tag), bitmap_(bitmap), frames_(frames) {
  SetKind(kKind);
  // Frames have soft or keyed edges: the container repaints what lies
  // beneath before each redraw, or a frame would show over the one before.
  setTransparency(true);
}

COnOffButtonZu::~COnOffButtonZu() = default;

int32_t COnOffButtonZu::ShownFrame() const {
  if (frames_ < 2) return 0;
  // The 0.001 keeps float noise from dropping a frame. With 4 frames and value 2/3, 0.66666 * 3
  // may give 1.99999, which becomes 2.00099 and then frame 2.
  const auto frame = static_cast<int32_t>(GetShownValue() * static_cast<float>(frames_ - 1) + 0.001f);
  return std::clamp(frame, 0, frames_ - 1);
}

void COnOffButtonZu::draw(CDrawContext* context) {
  CControlZu::draw(context);
  if (bitmap_ == nullptr) return;
  const CPoint offset(0, ShownFrame() * size_.height());
  if (IsTransparent()) {
    bitmap_->drawTransparent(context, size_, offset);
  } else {
    bitmap_->draw(context, size_, offset);
  }
}

void COnOffButtonZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  CommitShownValues();
  stepUp_ = stepDown_ = false;
  // With fewer than two frames there is no other state, so nothing is reported.
  if (frames_ < 2) return;
  // -1 means the caller gave no buttons, so the context is asked.
  if (buttons == -1) buttons = context->getMouseButtons();
  defaultFlag_ = true;
  rightButton_ = (buttons & kRButton) != 0;
  const int32_t tag = getTag();
  BeginEditTag(tag);
  const float shown = GetShownValue();
  const float step = 1.0f / static_cast<float>(frames_ - 1);
  float value;
  if (buttons & kLButton) {
    // 0.99 and 0.01 treat rounding noise as the ends. With 3 frames the step is 0.5: a left click
    // goes 0, 0.5, 1, then back to 0.
    value = shown > 0.99f ? 0.0f : shown + step;
  } else {
    value = shown < 0.01f ? 1.0f : shown - step;
  }
  ReportEditedValue(context, 0, value);
  EndEditTag(tag);
}
