/*
 * Draws the display text and the two zone keys. While dragging, it turns a press inside a zone
 * into a step request through stepUp_ or stepDown_; anywhere else it turns the vertical movement
 * into a new value. The zone rectangles are absolute view coordinates, so setViewSize moves them
 * along with the control.
 */
#include "controls/CPlusMinusDisplay.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace {

// Zones include their right and bottom edges.
bool InZone(const CRect& zone, const CPoint& p) {
  return p.h >= zone.left && p.h <= zone.right && p.v >= zone.top && p.v <= zone.bottom;
}

// A zone drawn as a small key marked with what a press there does, in the
// text's colour on a dark face: the zones are found by sight, not by trying.
void DrawZoneKey(CDrawContext* context, const CRect& zone, const CColor& colour, bool plus) {
  // Zones under 7 pixels get no key. The key is inset one pixel inside the zone, and the sign's
  // arms reach to 2 pixels short of half the key's shorter side.
  if (zone.width() < 7 || zone.height() < 7) return;
  const CRect key(zone.left + 1, zone.top + 1, zone.right - 1, zone.bottom - 1);
  context->setFillColor(CColor{34, 37, 42, 255});
  context->setFrameColor(CColor{70, 75, 84, 255});
  context->setLineWidth(1);
  context->drawRect(key, kDrawFilledAndStroked);
  context->setFrameColor(colour);
  const CCoord cx = (key.left + key.right) / 2, cy = (key.top + key.bottom) / 2;
  const CCoord arm = std::min(key.width(), key.height()) / 2 - 2;
  context->drawLine(CPoint(cx - arm, cy), CPoint(cx + arm, cy));
  if (plus) context->drawLine(CPoint(cx, cy - arm), CPoint(cx, cy + arm));
}

}  // namespace

CPlusMinusDisplay::CPlusMinusDisplay(const CRect& size, CControlListenerZu* listener, int32_t tag,
                                     const CRect& textRect, const CRect& plusZone, const CRect& minusZone,
                                     CBitmap* background, int32_t font, const CColor& colour)
    : CControlZu(size, listener, tag),
      textRect_(textRect),
      backgroundOffset_(textRect.left, textRect.top),
      plusZone_(plusZone),
      minusZone_(minusZone),
      background_(background),
      font_(font) {
  SetKind(kKind);
  colour_ = colour;
  keepText_ = true;
}

CPlusMinusDisplay::~CPlusMinusDisplay() = default;

void CPlusMinusDisplay::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, textRect_, backgroundOffset_);
  context->setFontColor(colour_);
  context->setFont(font_, 0, kNormalFace);
  context->drawString(GetDisplayText(), textRect_, false, kCenterText);
  DrawZoneKey(context, plusZone_, colour_, true);
  DrawZoneKey(context, minusZone_, colour_, false);
  CControlZu::draw(context);
}

void CPlusMinusDisplay::setViewSize(const CRect& rect) {
  // The offsets are measured against the old size_, so they must be taken before the base call
  // replaces it.
  const CCoord dx = rect.left - size_.left;
  const CCoord dy = rect.top - size_.top;
  textRect_.offset(dx, dy);
  plusZone_.offset(dx, dy);
  minusZone_.offset(dx, dy);
  CControlZu::setViewSize(rect);
}

float CPlusMinusDisplay::ValueFromDrag(const CPoint& point, bool fine) {
  // Both flags are cleared on every call, so when the pointer leaves a zone the stepping stops and
  // the drag takes over.
  stepUp_ = stepDown_ = false;
  if (InZone(plusZone_, point)) {
    stepUp_ = true;
    // The value stays as shown; the raised flag asks for the step instead.
    return GetShownValue();
  }
  if (InZone(minusZone_, point)) {
    stepDown_ = true;
    return GetShownValue();
  }
  const float step = fine ? kFineDragStep : kDragStep;
  // Upward movement is positive. At 0.004 per pixel a full range is 250 pixels, and 2500 when
  // fine. For example, 10 pixels up from previousPoint_ adds 0.04 to the edited value.
  return GetEditedValue() + static_cast<float>(previousPoint_.v - point.v) * step;
}
