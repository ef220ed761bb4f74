/*
 * Draws a handle bitmap placed by the shown value over a page-background rectangle, and turns
 * pointer motion since the previous drag point into a value change.
 */
#include "controls/CSliderZu.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"

CSliderZu::CSliderZu(const CRect& backgroundRect, const CRect& size, CControlListenerZu* listener, int32_t tag,
                     CBitmap* handle, CBitmap* background)
    : CControlZu(size, listener, tag) {
  // The slider takes its kind and handle size only when both bitmaps exist; otherwise it draws
  // nothing of its own.
  if (handle == nullptr || background == nullptr) return;
  handle_ = handle;
  background_ = background;
  backgroundRect_ = backgroundRect;
  backgroundOffset_ = CPoint(backgroundRect.left, backgroundRect.top);
  handleWidth_ = handle->getWidth();
  handleHeight_ = handle->getHeight();
  horizontal_ = size.width() > size.height();
  SetKind(kKind);
}

CSliderZu::~CSliderZu() = default;

CRect CSliderZu::HandleRect() const {
  const float v = GetShownValue();
  CCoord left = size_.left;
  CCoord top = size_.top;
  if (horizontal_) {
    left = size_.left + static_cast<CCoord>(static_cast<float>(size_.width() - handleWidth_) * v);
  } else {
    // Vertical values rise upward: with height 100, handle 20 and value 0.5, the handle's top sits
    // 40 pixels below the control's top.
    top = size_.bottom - static_cast<CCoord>(static_cast<float>(size_.height() - handleHeight_) * v) - handleHeight_;
  }
  return CRect(left, top, left + handleWidth_, top + handleHeight_);
}

void CSliderZu::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, backgroundRect_, backgroundOffset_);
  if (handle_ != nullptr) handle_->drawTransparent(context, HandleRect());
  CControlZu::draw(context);
}

void CSliderZu::setViewSize(const CRect& rect) {
  // Moves the background rectangle with the control; it reads the old size_, so it must come
  // before the base call.
  backgroundRect_.offset(rect.left - size_.left, rect.top - size_.top);
  CControlZu::setViewSize(rect);
}

float CSliderZu::ValueFromDrag(const CPoint& point, bool fine) {
  const float step = fine ? kFineDragStep : kDragStep;
  // On a vertical slider, 10 pixels up adds 0.06 (0.006 per pixel), and the result is clamped to
  // 0..1.
  const CCoord distance = horizontal_ ? point.h - previousPoint_.h : previousPoint_.v - point.v;
  return std::clamp(GetEditedValue() + static_cast<float>(distance) * step, 0.0f, 1.0f);
}
