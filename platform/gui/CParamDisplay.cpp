/*
 * Draws a control's text over a background. draw paints the background and an optional frame, asks
 * the virtual getDisplayText for the text, and writes it into the area that textArea leaves inside
 * the frame margin and insets. Subclasses replace getDisplayText, and the setters mark the control
 * dirty so the next update redraws it.
 */
#include "platform/gui/CParamDisplay.h"

#include <cstdio>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {}

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::setFontColor(const CColor& colour) {
  // Marks dirty only on a real change, so setting the same colour again causes no redraw.
  if (colour != fontColour_) setDirty();
  fontColour_ = colour;
}

void CParamDisplay::setBackColor(const CColor& colour) {
  if (colour != backColour_) setDirty();
  backColour_ = colour;
}

void CParamDisplay::setFrameColor(const CColor& colour) {
  if (colour != frameColour_) setDirty();
  frameColour_ = colour;
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align) {
  if (align != align_) setDirty();
  align_ = align;
}

void CParamDisplay::getDisplayText(char* text, int32_t size) const {
  // Two decimals: a value of 0.5 shows as 0.50.
  std::snprintf(text, static_cast<size_t>(size), "%2.2f", static_cast<double>(value_));
}

void CParamDisplay::drawBack(CDrawContext* context) {
  if (background_ != nullptr) {
    background_->draw(context, size_, backOffset_);
  } else if (!transparent_) {
    context->setFillColor(backColour_);
    context->fillRect(size_);
  }
  if (framed()) {
    context->setFrameColor(frameColour_);
    context->setLineWidth(1);
    context->drawRect(size_);
  }
}

void CParamDisplay::drawText(CDrawContext* context, const char* text, const CRect& rect) {
  if ((style_ & kNoTextStyle) != 0 || text == nullptr) return;
  context->setFont(font_, 0, face_);
  context->setFontColor(fontColour_);
  context->drawString(text, rect, false, align_);
}

CRect CParamDisplay::textArea() const {
  const CCoord margin = framed() ? 3 : 0;
  const CCoord left = size_.left + margin + insetLeft_, right = size_.right - margin - insetRight_;
  // Example: left 0, right 10, framed, both insets 3 gives left 6 and right 4. Since 6 < 4 fails,
  // the text falls back to the full size.
  return left < right ? CRect(left, size_.top, right, size_.bottom) : size_;
}

void CParamDisplay::draw(CDrawContext* context) {
  if ((style_ & kNoDrawStyle) == 0) {
    drawBack(context);
    // 320 bytes matches the option menu's and text field's text limits.
    char text[320];
    text[0] = 0;
    getDisplayText(text, sizeof(text));
    drawText(context, text, textArea());
  }
  // Cleared even under kNoDrawStyle so a display that draws nothing does not stay dirty.
  setDirty(false);
}
