/*
 * Turns pointer drags into knob values and draws a handle bitmap on an ellipse inside the control
 * at the angle of the shown value. ValueFromDrag picks one of three mappings: bar drag for a
 * horizontal bar, otherwise the pointer's angle around the centre when circular_ is set, otherwise
 * vertical travel. Bar and vertical drags start from the edited value and measure pointer travel
 * from previousPoint_. The constructor precomputes angleScale_ and startOffset_, which only
 * ValueFromAngle uses, and endless_ decides whether results are clamped or wrapped.
 */
#include "controls/CKnobZu.h"

#include <algorithm>
#include <cmath>

#include "framework/SafeDivide.h"
#include "platform/gui/CBitmap.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// 150 degrees: a start angle of 0 puts value 0 at the lower left.
constexpr double kStartTurn = 2.618;

}  // namespace

CKnobZu::CKnobZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, CBitmap* handle,
                 float angleRange, float startAngle)
    : CControlZu(size, listener, tag),
      background_(background),
      backgroundOffset_(size.left, size.top),
      handle_(handle),
      endless_(angleRange >= kEndlessRange),
      angleRange_(angleRange),
      angleScale_(static_cast<float>(SafeDivideDouble(360.0, static_cast<double>(angleRange) * kTwoPi))) {
  // The start angle in degrees is turned into radians and reduced to 0..2π, and a NaN or infinite
  // result falls back to kStartTurn.
  double offset = static_cast<double>(startAngle) * (1.0 / 360.0) * kTwoPi + kStartTurn;
  if (std::isfinite(offset)) {
    offset = std::fmod(offset, kTwoPi);
    if (offset < 0.0) offset += kTwoPi;
  } else {
    offset = kStartTurn;
  }
  startOffset_ = static_cast<float>(offset);
  SetKind(kKind);
}

CKnobZu::~CKnobZu() = default;

void CKnobZu::ScaleDragRange(float factor) {
  // The factor is clamped on each call, but calls compound: two calls with 2 quadruple the range.
  dragRange_ *= std::clamp(factor, 0.01f, 2.0f);
}

CPoint CKnobZu::HandleCentre() const {
  // The ellipse is the control size less the handle size, which keeps the handle inside the
  // control.
  const CCoord w = size_.width() - (handle_ != nullptr ? handle_->getWidth() : 0);
  const CCoord h = size_.height() - (handle_ != nullptr ? handle_->getHeight() : 0);
  // For value 0.5, a = 0.3 × 5.236 = 1.571 rad, so cos is 0 and sin is 1 and the handle sits
  // straight above the centre. For value 0, a = -1.047 rad, which puts it at the lower left.
  const double a = (static_cast<double>(GetShownValue()) - 0.2) * kSweep;
  const CCoord cx = size_.left + (size_.right - size_.left) / 2;
  const CCoord cy = size_.top + (size_.bottom - size_.top) / 2;
  return CPoint(cx - static_cast<CCoord>(std::cos(a) * w * 0.5 + 0.5),
                cy - static_cast<CCoord>(std::sin(a) * h * 0.5 + 0.5));
}

void CKnobZu::DrawBackground(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, size_, backgroundOffset_);
}

void CKnobZu::draw(CDrawContext* context) {
  CControlZu::draw(context);
  DrawBackground(context);
  // Without a handle bitmap only the base and the background are drawn.
  if (handle_ == nullptr) return;
  const CPoint c = HandleCentre();
  const CCoord hw = handle_->getWidth() / 2;
  const CCoord hh = handle_->getHeight() / 2;
  handle_->drawTransparent(context, CRect(c.h - hw, c.v - hh, c.h + hw, c.v + hh), CPoint(0, 0));
}

float CKnobZu::ValueFromDrag(const CPoint& point, bool fine) {
  if (horizontalBar_) return ValueFromBarDrag(point, fine);
  return circular_ ? ValueFromAngle(point) : ValueFromVerticalDrag(point, fine);
}

float CKnobZu::ValueFromBarDrag(const CPoint& point, bool fine) {
  const float c = inverted_ ? 1.0f - GetEditedValue() : GetEditedValue();
  const float k = fine ? 10.0f : 1.0f;
  const auto width = static_cast<float>(std::max<CCoord>(size_.width(), 1));
  // With a width of 100, moving 50 pixels right adds 0.5, or 0.05 with fine. Moving 60 pixels up
  // with dragRange_ at 120 adds a further 0.25.
  const float across = static_cast<float>(point.h - previousPoint_.h) / (k * width);
  const float up = static_cast<float>(previousPoint_.v - point.v) / (k * dragRange_) * 0.5f;
  return std::clamp(c + across + up, 0.0f, 1.0f);
}

float CKnobZu::ValueFromAngle(const CPoint& point) {
  const CCoord dx = point.h - (size_.right - size_.left) / 2 - size_.left;
  const CCoord dy = point.v - (size_.bottom - size_.top) / 2 - size_.top;
  // A pointer exactly on the centre has no angle, so the edited value stays.
  if (dx == 0 && dy == 0) return GetEditedValue();
  // atan2(dx, -dy) measures clockwise from straight up, because screen y grows downward. With
  // start angle 0 and a 300-degree range, straight up gives (0 + 2.618) × 0.191 ≈ 0.5.
  const double theta = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));
  const float v = std::clamp(static_cast<float>((theta + startOffset_) * angleScale_), 0.0f, 1.0f);
  // Crossing the bottom dead zone would swing the value from near 1 to near 0, so a change larger
  // than 0.7 is ignored unless the knob is endless.
  if (!endless_ && std::fabs(v - GetShownValue()) > kMaxAngleJump) return GetShownValue();
  return v;
}

float CKnobZu::ValueFromVerticalDrag(const CPoint& point, bool fine) {
  const float c = inverted_ ? 1.0f - GetEditedValue() : GetEditedValue();
  const float k = fine ? 10.0f : 1.0f;
  float v = c + static_cast<float>(previousPoint_.v - point.v) / (k * dragRange_) * 0.5f;
  if (!endless_) return std::clamp(v, 0.0f, 1.0f);
  // A NaN or infinite value would never leave the wrapping loops, so the starting value is kept
  // instead.
  if (!std::isfinite(v)) return c;
  while (v > 1.0f) v -= 1.0f;
  while (v < 0.0f) v += 1.0f;
  // Wrapping keeps the fractional position, so 1.3 becomes 0.3 and -0.2 becomes 0.8.
  return v;
}
