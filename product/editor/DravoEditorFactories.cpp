// The product's control factories. Positions are in the coordinates of the
// sub-frame that receives the control; every control keeps that sub-frame's
// background and repaints its own piece of it before drawing itself.
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "controls/CDrawbarZu.h"
#include "controls/CLabelZu.h"
#include "controls/CMIKnob.h"
#include "controls/COnOffBar.h"
#include "controls/CPlusMinusDisplay.h"
#include "product/editor/DravoEditor.h"
#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CViewContainer.h"

namespace {

constexpr float kKnobTurn = 300.0f;
constexpr CCoord kValueLabelWidth = 36;
constexpr CCoord kValueLabelHeight = 10;
constexpr CCoord kPlusMinusHeight = 15;
constexpr int32_t kBarCells = 16;

}  // namespace

// At the small font the longest captions ("Mod Depth", "Bal Cen/LR") overrun
// the boxes beside their knobs.
int32_t DravoEditor_c::CaptionFont(const char* caption, CCoord width) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  int32_t font = kNormalFontSmall;
  {
    CDrawContext context(nullptr, scratch);
    for (; font < kNormalFontVerySmall; ++font) {
      context.setFont(font);
      if (context.getStringWidth(caption) < width) break;
    }
  }
  cairo_surface_destroy(scratch);
  return font;
}

void DravoEditor_c::AddCaption(CViewContainer* frame, const char* caption, const CRect& rect, CHoriTxtAlign align,
                               int32_t font) {
  if (frame == nullptr || frame->getBackground() == nullptr) return;
  auto* label = new (std::nothrow)
      CLabelZu(rect, this, 0, frame->getBackground(), font == kFitFont ? CaptionFont(caption, rect.width()) : font, GetTextColour(), align);
  if (label == nullptr) return;
  label->SetDisplayText(caption);
  if (!frame->addView(label)) label->forget();
}

void DravoEditor_c::AddParameterLabel(CViewContainer* frame, int32_t slot, CCoord x, CCoord y, CCoord width,
                                      CCoord height) {
  EditorEngine_i* engine = GetEngine();
  if (engine == nullptr || frame == nullptr || frame->getBackground() == nullptr) return;
  auto* label = new (std::nothrow) CLabelZu(CRect(x, y, x + width, y + height), this, slot, frame->getBackground(),
                                            kNormalFontSmall, GetTextColour(), kLeftText);
  if (label == nullptr) return;
  char text[kDisplayTextSize];
  engine->GetParameterDisplayText(GetSlotParameter(slot), text, kDisplayTextSize);
  label->SetDisplayText(text);
  label->setMouseEnabled(false);
  BindControl(label, slot, frame);
}

void DravoEditor_c::AddKnob(int32_t style, CViewContainer* frame, int32_t slot, CCoord centreX, CCoord centreY,
                            CCoord labelOffset, const CColor& labelColour) {
  Edit* edit = GetEdit(ClampSlot(slot));
  if (frame == nullptr || edit == nullptr) return;
  const dravoart::KnobStyle& s = dravoart::kKnobStyles[std::clamp(style, 0, dravoart::kKnobStyleCount - 1)];
  // The point given is the knob's centre (halves rounded toward zero).
  const CCoord left = centreX - s.width / 2;
  const CCoord top = centreY - s.height / 2;
  auto* knob = new (std::nothrow) CMIKnob(CRect(left, top, left + s.width, top + s.height), edit, slot,
                                          frame->getBackground(), GetArt(s.resource), s.images, kKnobTurn, 0.0f);
  if (knob == nullptr) return;
  knob->SetTransparent(true);
  if (style == dravoart::kEndlessStyle) knob->SetEndless(true);
  edit->BindModDepthControl(knob, ClampSlot(slot), this, GetEngine(), frame);
  // Negative offsets put the value above the knob. A value within the
  // knob's picture is written on the knob; one in the second colour (the
  // filters' tracking) reads on a light plate of the page's picture, which
  // it repaints.
  if (labelOffset != 0) {
    const bool onKnob = std::abs(labelOffset) < s.height / 2 && labelColour == GetTextColour();
    edit->AddValueLabel(centreX, centreY + labelOffset, kValueLabelWidth, kValueLabelHeight, labelColour, onKnob);
  }
}

void DravoEditor_c::AddPlusMinusDisplay(CViewContainer* frame, int32_t slot, CCoord x, CCoord y, bool wide) {
  if (frame == nullptr) return;
  // Text, middle and right zone from left to right; the text zone is wider
  // in the wide form.
  const CCoord text = wide ? 41 : 26;
  const CRect size(x, y, x + text + 30, y + kPlusMinusHeight);
  const CRect textZone(x, y, x + text, y + kPlusMinusHeight);
  const CRect middle(x + text, y, x + text + 15, y + kPlusMinusHeight);
  const CRect right(x + text + 15, y, x + text + 30, y + kPlusMinusHeight);
  auto* display = new (std::nothrow) CPlusMinusDisplay(size, this, slot, textZone, middle, right,
                                                       frame->getBackground(), kNormalFontSmall, GetTextColour());
  if (display != nullptr) BindControl(display, slot, frame);
}

void DravoEditor_c::AddDrawbars(CViewContainer* frame, int32_t firstSlot) {
  if (frame == nullptr) return;
  for (int32_t k = 0; k < 5; ++k) {
    Edit* edit = GetEdit(ClampSlot(firstSlot + k));
    if (edit == nullptr) continue;
    const CCoord left = 8 + 35 * k;
    auto* bar = new (std::nothrow) CDrawbarZu(CRect(left, 26, left + 19, 112), 10, edit, firstSlot + k,
                                              GetArt(dravoart::kEnvelopeHandle), frame->getBackground());
    if (bar == nullptr) continue;
    bar->SetTransparent(true);
    bar->SetInverted(true);
    edit->BindModDepthControl(bar, ClampSlot(firstSlot + k), this, GetEngine(), frame);
    // The very small font: the longest times ("10.000") fill the width of a
    // drawbar's column only in it.
    edit->AddValueLabel(18 + 35 * k, 14, 34, kValueLabelHeight, GetTextColour(), false, kNormalFontVerySmall);
  }
  AddRadioButtons(frame, firstSlot + 5, 171, 58, 1, 2, GetArt(dravoart::kEnvLogLin), true);
}

void DravoEditor_c::AddSmallKnob(CViewContainer* frame, int32_t slot, CCoord x, CCoord y) {
  Edit* edit = GetEdit(ClampSlot(slot));
  if (frame == nullptr || frame->getBackground() == nullptr || edit == nullptr) return;
  auto* knob = new (std::nothrow) CMIKnob(CRect(x, y, x + 65, y + 11), edit, slot, frame->getBackground(),
                                          GetArt(dravoart::kSmallKnob), 33, kKnobTurn, 0.0f);
  if (knob == nullptr) return;
  knob->SetTransparent(true);
  knob->SetHorizontalBar(true);
  edit->BindModDepthControl(knob, ClampSlot(slot), this, GetEngine(), frame);
}

void DravoEditor_c::AddLabelledSwitch(CViewContainer* frame, int32_t slot, int32_t row, const char* caption) {
  if (frame == nullptr || frame->getBackground() == nullptr) return;
  AddCaption(frame, caption, CRect(12, 13 * row + 10, 67, 13 * row + 21));
  AddOnOffButton(frame, slot, 70, 13 * row + 9, GetArt(dravoart::kPanelSwitch), true);
}

void DravoEditor_c::AddOnOffBar(CViewContainer* frame, int32_t slot, CCoord y, CBitmap* cell) {
  EditorEngine_i* engine = GetEngine();
  if (frame == nullptr || engine == nullptr || cell == nullptr || cell->getWidth() <= 0) return;
  const CRect rect(25, y, 25 + kBarCells * cell->getWidth(), y + cell->getHeight() / 2);
  auto* bar = new (std::nothrow) COnOffBar(rect, this, slot, cell, kBarCells);
  if (bar == nullptr) return;
  // Sixteen cells and the terminator: a longer text shows its first sixteen.
  char text[kBarCells + 1];
  engine->GetParameterDisplayText(GetSlotParameter(slot), text, kBarCells + 1);
  bar->SetDisplayText(text);
  bar->SetTransparent(true);
  BindControl(bar, slot, frame);
}
