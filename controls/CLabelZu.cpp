/*
 * Draws a label in two layers: its slice of the background bitmap, found through an offset equal
 * to the control's position, and then the display text in the control colour and font. When the
 * mouse is enabled, each click reports 1 minus the first entry's edited value.
 */
#include "controls/CLabelZu.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CLabelZu::CLabelZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, int32_t font,
                   const CColor& colour, CHoriTxtAlign align)
    : CControlZu(size, listener, tag),
      background_(background),
      backgroundOffset_(size.left, size.top),
      font_(font),
      align_(align) {
  colour_ = colour;
  keepText_ = true;
  setMouseEnabled(false);
}

CLabelZu::~CLabelZu() = default;

void CLabelZu::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, size_, backgroundOffset_);
  const CColor saved = context->getFontColor();
  context->setFontColor(colour_);
  context->setFont(font_, 0, kNormalFace);
  context->drawString(GetDisplayText(), size_, false, align_);
  // The context's font colour is restored, so controls drawn later with the same context keep
  // their own colour.
  context->setFontColor(saved);
  CControlZu::draw(context);
}

void CLabelZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t /*buttons*/) {
  // When count_ is below 1 there are no entries, so entries_[0] must not be read.
  if (!getMouseEnabled() || count_ < 1) return;
  ReportEditedValue(context, 0, 1.0f - entries_[0].edited);
}
