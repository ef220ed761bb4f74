/*
 * Converts between a scroll position (entry 0), a thumb size (entry 1) and pixels. GetLengths
 * splits the track into end zones, thumb and free travel, ThumbRect places the thumb for drawing,
 * and ValueFromPoint turns a pointer position into a new position.
 */
#include "controls/CScrollbarZu.h"

#include <algorithm>

#include "framework/SafeDivide.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CScrollbarZu::CScrollbarZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background,
                           int32_t endZone, const CColor& thumbColour)
    : CControlZu(size, listener, tag, 2) {
  // Without a background the bar keeps its defaults: vertical, with no end zones.
  if (background == nullptr) return;
  trackRect_ = size;
  backgroundOffset_ = CPoint(size.left, size.top);
  background_ = background;
  endZone_ = endZone;
  thumbColour_ = thumbColour;
  horizontal_ = size.height() < size.width();
}

CScrollbarZu::~CScrollbarZu() = default;

// Example: a track of 200, end zones of 16 and entry 1 at 0.25 give usable 168, thumb 42 and free
// 126. A track below the 8-pixel minimum leaves free negative.
CScrollbarZu::Lengths CScrollbarZu::GetLengths() const {
  Lengths l{};
  l.track = horizontal_ ? size_.width() : size_.height();
  l.usable = l.track - 2 * endZone_;
  l.thumb = static_cast<int32_t>(GetValueAt(1) * static_cast<float>(l.usable));
  if (l.thumb < kMinThumb) {
    l.thumb = kMinThumb;
  } else if (l.thumb > l.usable) {
    l.thumb = l.usable;
  }
  l.free = l.usable - l.thumb;
  return l;
}

CRect CScrollbarZu::ThumbRect() const {
  const Lengths l = GetLengths();
  // Entry 0 at 0.5 with free 126 gives 63, plus the 16-pixel zone gives 79.
  const auto p = static_cast<CCoord>(GetValueAt(0) * static_cast<float>(l.free) + 0.499f) + endZone_;
  if (horizontal_) return CRect(size_.left + p, size_.top, size_.left + p + l.thumb, size_.bottom - 1);
  return CRect(size_.left, size_.top + p, size_.right, size_.top + p + l.thumb);
}

void CScrollbarZu::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, trackRect_, backgroundOffset_);
  context->setFillColor(thumbColour_);
  context->setFrameColor(thumbColour_);
  const CRect thumb = ThumbRect();
  context->drawRect(thumb, kDrawStroked);
  context->fillRect(thumb);
  CControlZu::draw(context);
}

void CScrollbarZu::setViewSize(const CRect& rect) {
  // Must come before the base call, which replaces size_.
  trackRect_.offset(rect.left - size_.left, rect.top - size_.top);
  CControlZu::setViewSize(rect);
}

float CScrollbarZu::ValueFromPoint(const CPoint& point, bool /*fine*/) {
  stepUp_ = stepDown_ = false;
  const Lengths l = GetLengths();
  if (l.free <= 0) return 0.0f;
  const CCoord p = horizontal_ ? point.h : point.v;
  const CCoord o = horizontal_ ? size_.left : size_.top;
  const CCoord z = endZone_;
  const auto shownOffset = static_cast<CCoord>(GetShownValue() * static_cast<float>(l.free) + 0.499f);
  CCoord n;
  // End zones step an eighth of the zone away from the shown offset and pause. Elsewhere the thumb
  // centres on the pointer: o 0, z 16, thumb 42 and p 100 give 100 - 21 - 16 = 63, then 63/126 =
  // 0.5.
  if (o <= p && p < o + z) {
    n = shownOffset - z / 8;
    Pause(kEndZonePauseMs);
  } else if (p >= o + z + l.thumb + l.free) {
    n = z / 8 + shownOffset;
    Pause(kEndZonePauseMs);
  } else {
    n = p - l.thumb / 2 - z - o;
  }
  return SafeDivide(static_cast<float>(std::clamp(n, 0, l.free)), static_cast<float>(l.free));
}
