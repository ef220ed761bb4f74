/*
 * Base of the numeric displays. The constructor reads the range and decimals once for the tag;
 * NumberText maps the shown value into that range; DrawText lays the background and then the text
 * that the subclass's MakeText produces.
 */
#include "controls/CNumberDisplayZu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/EditorEngine.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

CNumberDisplayZu::CNumberDisplayZu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                                   CBitmap* background, int32_t kind)
    : CControlZu(size, listener, tag), background_(background), backgroundOffset_(size.left, size.top) {
  colour_ = kBlackCColor;
  // Without an engine, min, max and decimals stay 0 and no kind is set.
  if (engine == nullptr) return;
  min_ = engine->GetParameterMin(tag);
  max_ = engine->GetParameterMax(tag);
  decimals_ = std::clamp<int32_t>(engine->GetParameterDisplayMode(tag), 0, kMaxDecimals);
  SetKind(kind);
}

CNumberDisplayZu::~CNumberDisplayZu() = default;

void CNumberDisplayZu::NumberText(char* text, int32_t size) const {
  // min and max are integers in units of 10^-decimals. For example, min 0, max 1000, decimals 1
  // and shown 0.25 give 1000 * 0.25 / 10 = 25, printed as "25.0".
  const double scale = std::pow(10.0, decimals_);
  const double value = static_cast<double>(GetShownValue()) * static_cast<double>(max_ - min_) / scale +
                       static_cast<double>(min_) / scale;
  std::snprintf(text, static_cast<size_t>(size), "%0.*f", static_cast<int>(decimals_), value);
}

void CNumberDisplayZu::DrawText(CDrawContext* context, bool restoreFontColour) {
  char text[kTextSize];
  MakeText(text, kTextSize);
  if (background_ != nullptr) background_->draw(context, size_, backgroundOffset_);
  context->setFillColor(boxColour_);
  context->setFrameColor(boxColour_);
  // The context's font colour is saved before colour_ replaces it and is put back only when
  // restoreFontColour asks; CModDepthDisp passes false.
  const CColor saved = context->getFontColor();
  context->setFontColor(colour_);
  context->setFont(font_, 0, kNormalFace);
  context->drawString(text, size_, false, align_);
  if (restoreFontColour) context->setFontColor(saved);
}
