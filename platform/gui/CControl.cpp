/*
 * Implements the value setter and the gesture hooks of controls by forwarding them to the
 * control's frame, and does nothing while it has none.
 */
#include "platform/gui/CControl.h"

#include <algorithm>

#include "platform/gui/CFrame.h"

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
  setBackground(background);
}

CControl::~CControl() = default;

void CControl::setValue(float value) {
  // An equal value causes no redraw.
  if (value == value_) return;
  value_ = value;
  setDirty();
}

void CControl::beginEdit() {
  if (frame_ == nullptr) return;
  frame_->setFocusView(this);
  frame_->beginEdit(tag_);
}

void CControl::endEdit() {
  if (frame_ != nullptr) frame_->endEdit(tag_);
}

void CControl::doIdleStuff() {
  if (frame_ != nullptr) frame_->doIdleStuff();
}
