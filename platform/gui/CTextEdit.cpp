/*
 * Holds a fixed-size text buffer that is shown through getDisplayText and edited in place while
 * the field has the frame's focus. mouse asks the frame for focus, and takeFocus snapshots the
 * text and starts editing. onKeyDown changes the end of the buffer or ends the edit. looseFocus
 * restores the snapshot after Escape, and otherwise reports a changed text to the listener.
 */
#include "platform/gui/CTextEdit.h"

#include <cstdio>
#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text, CBitmap* background,
                     int32_t style)
    : CParamDisplay(size, background, style) {
  listener_ = listener;
  tag_ = tag;
  setText(text);
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* text) {
  // Truncates to kTextSize - 1 characters; a null text stores an empty string.
  std::snprintf(text_, sizeof(text_), "%s", text != nullptr ? text : "");
  setDirty();
}

void CTextEdit::getText(char* text) const {
  // Writes up to kTextSize bytes, so the caller's buffer needs that much room.
  if (text != nullptr) std::snprintf(text, kTextSize, "%s", text_);
}

void CTextEdit::getDisplayText(char* text, int32_t size) const {
  std::snprintf(text, static_cast<size_t>(size), "%s", text_);
}

void CTextEdit::draw(CDrawContext* context) {
  CParamDisplay::draw(context);
  if (!editing_) return;
  // The caret after the text.
  context->setFont(font_, 0, face_);
  const CRect area = textArea();
  CCoord x = area.left + context->getStringWidth(text_);
  // Centred text ends at left + (width + textWidth) / 2; for example, width 100 and text 40 put
  // the caret at left + 70.
  if (align_ == kCenterText) x = area.left + (area.width() + context->getStringWidth(text_)) / 2;
  // Right-aligned text ends at the area's right edge, so the caret sits just inside it.
  if (align_ == kRightText) x = area.right - 2;
  context->setFrameColor(fontColour_);
  context->drawLine(CPoint(x + 1, size_.top + 2), CPoint(x + 1, size_.bottom - 3));
}

void CTextEdit::mouse(CDrawContext* /*context*/, CPoint& /*where*/, int32_t /*buttons*/) {
  if (!mouseEnabled_ || editing_ || frame_ == nullptr) return;
  // Editing starts only through focus; this asks the frame for it.
  frame_->setFocusView(this);
}

void CTextEdit::takeFocus() {
  // The snapshot is used both to undo an Escape and to check whether the text changed.
  std::memcpy(original_, text_, sizeof(text_));
  editing_ = true;
  cancelled_ = false;
  if (frame_ != nullptr && frame_->getPlatform() != nullptr) frame_->getPlatform()->TakeKeyboardFocus();
  setDirty();
}

void CTextEdit::looseFocus() {
  // Ignores a focus loss after the edit has already ended.
  if (!editing_) return;
  editing_ = false;
  setDirty();
  if (cancelled_) {
    std::memcpy(text_, original_, sizeof(text_));
    return;
  }
  // Unchanged text, or no listener, ends the edit without notifying anyone.
  if (std::strcmp(text_, original_) == 0 || listener_ == nullptr) return;
  if (frame_ != nullptr && frame_->getBuffer() != nullptr) {
    // A context on the frame's buffer lets the listener draw; without a buffer it receives null.
    CDrawContext context(frame_, frame_->getBuffer());
    listener_->valueChanged(&context, this);
  } else {
    listener_->valueChanged(nullptr, this);
  }
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
  if (!editing_) return -1;
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_ESCAPE) {
    cancelled_ = key.virt == VKEY_ESCAPE;
    // When this field holds the frame's focus, the edit ends by clearing that focus; otherwise it
    // ends directly.
    if (frame_ != nullptr && frame_->getFocusView() == this) {
      frame_->setFocusView(nullptr);
    } else {
      looseFocus();
    }
    return 1;
  }
  const size_t length = std::strlen(text_);
  if (key.virt == VKEY_BACK) {
    // Backspace on empty text changes nothing but still counts as handled.
    if (length > 0) text_[length - 1] = 0;
  } else if (key.virt == VKEY_SPACE || (key.character >= 0x20 && key.character < 0x7f)) {
    // Room is needed for the character and the terminator, so at most 319 characters fit. A key
    // typed at the limit is dropped but still reported as handled.
    if (length + 1 < sizeof(text_)) {
      text_[length] = key.virt == VKEY_SPACE ? ' ' : static_cast<char>(key.character);
      text_[length + 1] = 0;
    }
  } else {
    return -1;
  }
  setDirty();
  return 1;
}
