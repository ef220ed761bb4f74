/*
 * CMenuBase records which button made a press before handing that press to COptionMenu, and makes
 * itself transparent when it has no background bitmap. CSubMenuZu reports its chosen entry as a
 * value in the parent list's terms and keeps a bounded, terminated copy of its group name.
 */
#include "controls/CMenuBase.h"

#include <algorithm>
#include <cstring>

#include "framework/SafeDivide.h"
#include "platform/gui/CDrawContext.h"

CMenuBase::CMenuBase(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                     CBitmap* backgroundWhenClick, int32_t style)
    : COptionMenu(size, listener, tag, background, backgroundWhenClick, style) {
  if (background == nullptr) setTransparency(true);
}

CMenuBase::~CMenuBase() = default;

void CMenuBase::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  // A buttons value of -1 means none were passed, so the context is asked for them.
  if (buttons == -1) buttons = context->getMouseButtons();
  // The flag is set before COptionMenu::mouse runs, so it reflects this press for the whole of
  // that call.
  rightButton_ = (buttons & kRButton) != 0;
  COptionMenu::mouse(context, where, buttons);
}

CSubMenuZu::CSubMenuZu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                       CBitmap* backgroundWhenClick, const CColor& fontColour, int32_t style, int32_t firstListIndex,
                       int32_t listSpan)
    : CMenuBase(size, listener, tag, background, backgroundWhenClick, style), listSpan_(listSpan) {
  firstListIndex_ = firstListIndex;
  setFont(kNormalFontSmall);
  setFontColor(fontColour);
}

CSubMenuZu::~CSubMenuZu() = default;

float CSubMenuZu::getValue() const {
  if (listSpan_ < 1) return 0.0f;
  // With a first list index of 4, a current index of 2 and a span of 10, the value is 6 / 10 =
  // 0.6.
  return SafeDivide(static_cast<float>(getCurrent() + firstListIndex_), static_cast<float>(listSpan_));
}

const char* CSubMenuZu::SetName(const char* text, int32_t length) {
  // The length is clamped to 0..95, so a negative length copies nothing and the terminator always
  // fits. The source needs no terminator, because exactly n bytes are read.
  const int32_t n = std::clamp(length, 0, kNameSize - 1);
  std::memcpy(name_, text, static_cast<size_t>(n));
  name_[n] = 0;
  return name_;
}
