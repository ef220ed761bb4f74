/*
 * Turns the normalised shown value into the depth text and handles drag and double-click editing.
 * MakeText uses the plain parameter number when no scale is set; otherwise it writes the scaled
 * hundredths from GetScaledValue. ValueFromPoint uses that same scale to choose between the linear
 * and the accelerating drag. restore_ is shared by OnDoubleClick, setValue and ValueFromPoint: a
 * double click fills it, and a drag or a differing engine value empties it.
 */
#include "controls/CModDepthDisp.h"

#include <cstdio>
#include <cstdlib>

CModDepthDisp::CModDepthDisp(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                             CBitmap* background)
    : CNumberDisplayZu(size, listener, tag, engine, background, kKind) {
  doubleClick_ = true;
}

CModDepthDisp::~CModDepthDisp() = default;

int32_t CModDepthDisp::GetScaledValue() const {
  const float shown = GetShownValue();
  // With scale 6 and shown 0.53: 0.53 * 1200 - 600 = 36. Values at or above the middle round up
  // and values below it round down, so halves go away from zero.
  const float x = shown * 200.0f * static_cast<float>(scale_) - 100.0f * static_cast<float>(scale_);
  return static_cast<int32_t>(shown >= 0.5f ? x + 0.5f : x - 0.5f);
}

void CModDepthDisp::MakeText(char* text, int32_t size) const {
  if (size < 1) return;
  if (scale_ == 0) {
    NumberText(text, size);
    return;
  }
  const int32_t s = GetScaledValue();
  const int32_t a = std::abs(s);
  // The sign is written apart from the magnitude, so s = -36 gives "-0:36" rather than "0:36"; a /
  // 100 is the whole units and a % 100 the hundredths.
  std::snprintf(text, static_cast<size_t>(size), s >= 0 ? "%1d:%02d" : "-%1d:%02d", a / 100, a % 100);
}

void CModDepthDisp::draw(CDrawContext* context) {
  DrawText(context, false);
  CControlZu::draw(context);
}

void CModDepthDisp::setValue(float value) {
  // An echo of the value the double click sent keeps the way back.
  if (count_ > 0 && value != entries_[0].edited) restore_ = kNoRestore;
  CControlZu::setValue(value);
}

void CModDepthDisp::OnDoubleClick() {
  if (count_ < 1) return;
  // kNoRestore is -1, so anything above -0.99 is a value saved by the previous double click.
  if (restore_ > -0.99f) {
    entries_[0].edited = restore_;
    restore_ = kNoRestore;
  } else {
    restore_ = entries_[0].edited;
    entries_[0].edited = 0.5f;
  }
}

float CModDepthDisp::LinearDragValue(const CPoint& point) const {
  const CCoord d = size_.height() / 2 - (point.v - size_.top);
  // 0.0066666668 is about 1/150, so the result is pressValue_ + d / 300. For example, 30 pixels
  // above the middle adds 0.1.
  return (static_cast<float>(d) * 0.0066666668f + 1.0f) * 0.5f + pressValue_ - 0.5f;
}

float CModDepthDisp::ScaledDragValue(const CPoint& point) const {
  const CCoord d = (point.v - size_.top) - size_.height() / 2;
  if (d == 0) return pressValue_;
  const CCoord a = std::abs(d);
  CCoord e;
  // The pieces meet at each border (30, 90, 210, 450 at 30, 60, 90, 120 pixels). e counts
  // hundredths of a unit, and the whole range is 200 * scale hundredths. With scale 6, 45 pixels
  // below the middle gives e = 60, which lowers the value by 0.05.
  if (a <= 30) {
    e = a;
  } else if (a <= 60) {
    e = 2 * a - 30;
  } else if (a <= 90) {
    e = 4 * a - 150;
  } else if (a <= 120) {
    e = 8 * a - 510;
  } else {
    e = 16 * a - 1470;
  }
  const float sign = d > 0 ? 1.0f : -1.0f;
  return pressValue_ - sign * static_cast<float>(e) / (200.0f * static_cast<float>(scale_));
}

float CModDepthDisp::ValueFromPoint(const CPoint& point, bool /*fine*/) {
  // A drag forgets the saved value, so the next double click jumps to the middle again.
  restore_ = kNoRestore;
  return scale_ == 0 ? LinearDragValue(point) : ScaledDragValue(point);
}
