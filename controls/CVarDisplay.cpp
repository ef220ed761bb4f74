/*
 * Turns a parameter's value into text and lets the user drag it up and down. MakeText prefers the
 * engine's display text. When there is none, a decibel-type parameter is rebuilt from the shown
 * value. Any other type uses the base class's number text.
 */
#include "controls/CVarDisplay.h"

#include <algorithm>
#include <cstdio>

#include "controls/EditorEngine.h"

CVarDisplay::CVarDisplay(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                         CBitmap* background)
    : CNumberDisplayZu(size, listener, tag, engine, background, kKind) {
  // The parameter type is read once, at construction, and chooses MakeText's branch for the life
  // of the control.
  if (engine != nullptr) type_ = engine->GetParameterType(tag);
  keepText_ = true;
}

CVarDisplay::~CVarDisplay() = default;

void CVarDisplay::MakeText(char* text, int32_t size) const {
  if (size < 1) return;
  const char* display = GetDisplayText();
  if (display[0] != 0) {
    std::snprintf(text, static_cast<size_t>(size), "%s", display);
  } else if (type_ == kDecibelType) {
    // The integer is truncated from the shown fraction over min_..max_. For example, min_ 0, max_
    // 100 and shown 0.5 give v 50, printed as "10" after the division by 5; only v equal to min_
    // prints "-oo".
    const int32_t v = min_ + static_cast<int32_t>(GetShownValue() * static_cast<float>(max_ - min_));
    if (v == min_) {
      std::snprintf(text, static_cast<size_t>(size), "-oo");
    } else {
      std::snprintf(text, static_cast<size_t>(size), "%d", v / 5);
    }
  } else {
    NumberText(text, size);
  }
}

void CVarDisplay::draw(CDrawContext* context) {
  // The text is drawn before the base class draws its part on top.
  DrawText(context, true);
  CControlZu::draw(context);
}

float CVarDisplay::ValueFromDrag(const CPoint& point, bool fine) {
  const float step = fine ? kFineDragStep : kDragStep;
  // A higher pointer (smaller v) raises the value. Dragging 25 pixels up with the coarse step adds
  // 0.1, and the result is held to 0..1.
  return std::clamp(GetEditedValue() + static_cast<float>(previousPoint_.v - point.v) * step, 0.0f, 1.0f);
}
