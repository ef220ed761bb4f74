/*
 * Shows and edits the pattern text as a grid. SetDisplayText stores the engine's pattern, draw and
 * FieldValue read it, and HitTest maps a point to a step and field. Every edit goes through Write,
 * which copies the stored pattern, changes one byte and sends the copy as the text value.
 */
#include "controls/CStepSeqZu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace {

// Reads the byte as unsigned so that bytes above 127 don't turn negative.
int32_t Byte(const char* text, int32_t index) {
  return static_cast<unsigned char>(text[index]);
}

}  // namespace

// Rows are capped at 128 divided by columns, so columns times rows never exceeds the step count: 3
// columns allow 42 rows, which is 126 steps.
CStepSeqZu::CStepSeqZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* fieldBackground,
                       CBitmap* marker, const CColor& textColour, int32_t columns, int32_t rows, CCoord columnGap,
                       bool noteField, bool velocityField, bool markers, bool enabled)
    : CControlZu(size, listener, tag),
      fieldBackground_(fieldBackground),
      marker_(marker),
      textColour_(textColour),
      // At least one column and row; never more steps than the pattern has.
      columns_(std::clamp(columns, 1, kSteps)),
      rows_(std::clamp(rows, 1, kSteps / std::clamp(columns, 1, kSteps))),
      gap_(columnGap),
      noteField_(noteField),
      velocityField_(velocityField),
      markers_(markers),
      enabled_(enabled),
      origin_(size.left, size.top) {
  kind_ = kKindPlain;
  SetTextValued(true);
  textValue_ = send_;
}

// Both texts live in the control; the base owns neither.
CStepSeqZu::~CStepSeqZu() = default;

void CStepSeqZu::SetDisplayText(const char* text) {
  // Only a full 258-byte pattern is accepted; an identical one leaves the display clean.
  if (text == nullptr || std::strlen(text) != kPatternLength) return;
  if (std::strcmp(text, pattern_) == 0) return;
  std::memcpy(pattern_, text, kPatternLength + 1);
  setDirty();
}

CCoord CStepSeqZu::ColumnPitch() const {
  return size_.width() / columns_;
}

CCoord CStepSeqZu::RowHeight() const {
  return size_.height() / rows_;
}

// Step s keeps its note at byte 2 + 2s and its velocity at 3 + 2s, so step 127 uses the last two
// bytes, 256 and 257. Without a pattern the value is 0.
int32_t CStepSeqZu::FieldValue(int32_t step, bool note) const {
  if (std::strlen(pattern_) != kPatternLength) return 0;
  step = std::clamp(step, 0, kSteps - 1);
  return Byte(pattern_, (note ? 2 : 3) + 2 * step) - 1;
}

void CStepSeqZu::draw(CDrawContext* context) {
  if (!IsReady()) return;
  CControlZu::draw(context);
  if (std::strlen(pattern_) != kPatternLength || !enabled_) return;
  // The header bytes also hold value plus one: a length byte of 17 shows steps 0 to 15 in full
  // colour and dims the rest.
  const int32_t current = Byte(pattern_, 0) - 1;
  const int32_t length = Byte(pattern_, 1) - 1;
  const CCoord pitch = ColumnPitch();
  const CCoord width = pitch - gap_;
  const CCoord height = RowHeight();
  const CCoord markerWidth = markers_ ? marker_->getWidth() : 0;
  // The marker bitmap is two frames stacked: the upper one is drawn for the running step, the
  // lower one for the others.
  const CCoord markerHeight = marker_->getHeight() / 2;
  const int32_t fields = noteField_ && velocityField_ ? 2 : 1;
  const CCoord fieldWidth = (width - markerWidth - 5) / fields;
  const CColor dimmed{static_cast<uint8_t>(textColour_.red / 2), static_cast<uint8_t>(textColour_.green / 2),
                      static_cast<uint8_t>(textColour_.blue / 2), 255};
  for (int32_t i = 0; i < columns_; ++i) {
    for (int32_t j = 0; j < rows_; ++j) {
      // Steps run down each column first: with 8 rows, column 2 row 3 is step 19.
      const int32_t step = i * rows_ + j;
      CCoord x = size_.left + gap_ + i * pitch;
      const CCoord y = size_.top + j * height;
      if (markers_) {
        // On the background, not over the marker drawn before: its soft
        // edges would add up to a square.
        const CRect place(x, y, x + markerWidth, y + markerHeight);
        // While the control sits where it was built, the bitmap offset equals the place's own
        // position, so the matching part of the page background is drawn.
        fieldBackground_->draw(context, place,
                               CPoint(origin_.h - size_.left + place.left, origin_.v - size_.top + place.top));
        marker_->draw(context, place, CPoint(0, step == current ? 0 : markerHeight));
        x += markerWidth;
      }
      char texts[2][8] = {};
      int32_t count = 0;
      // A note byte of 61 prints as 060. A velocity of 0 prints as Off, 128 as Tie.
      if (noteField_) std::snprintf(texts[count++], sizeof(texts[0]), "%03d", Byte(pattern_, 2 + 2 * step) - 1);
      if (velocityField_) {
        const int32_t v = Byte(pattern_, 3 + 2 * step) - 1;
        if (v == 0) {
          std::snprintf(texts[count++], sizeof(texts[0]), "Off");
        } else if (v == kTie) {
          std::snprintf(texts[count++], sizeof(texts[0]), "Tie");
        } else {
          std::snprintf(texts[count++], sizeof(texts[0]), "%03d", v);
        }
      }
      for (int32_t f = 0; f < count; ++f) {
        const CRect field(x + f * fieldWidth, y, x + (f + 1) * fieldWidth, y + height);
        fieldBackground_->draw(context, field,
                               CPoint(origin_.h - size_.left + field.left, origin_.v - size_.top + field.top));
        context->setFontColor(step < length ? textColour_ : dimmed);
        context->setFont(kNormalFontSmall, 0, 0);
        context->drawString(texts[f], field, false, kCenterText);
      }
    }
  }
}

CStepSeqZu::Hit CStepSeqZu::HitTest(const CPoint& point) const {
  const CCoord pitch = std::max<CCoord>(1, ColumnPitch());
  const CCoord height = std::max<CCoord>(1, RowHeight());
  const int32_t column = (point.h - size_.left) / pitch;
  const int32_t row = (point.v - size_.top) / height;
  Hit hit{column * rows_ + row, velocityField_ ? false : noteField_};
  if (noteField_ && velocityField_) {
    const CCoord marker = markers_ ? height / 2 : 0;
    // With both fields, half a row height counts as the marker and the rest of the column is split
    // in half: pitch 60 and row height 20 split at 35 pixels.
    hit.note = (point.h - size_.left - column * pitch) < marker + (pitch - marker) / 2;
  }
  if (!velocityField_) hit.note = true;
  return hit;
}

void CStepSeqZu::Write(CDrawContext* context, const Hit& hit, int32_t x) {
  const int32_t step = std::clamp(hit.step, 0, kSteps - 1);
  x = std::clamp(x, 0, hit.note ? 127 : kTie);
  // Each write starts again from the engine's last pattern, so the edit carries the engine's
  // latest running step.
  std::memcpy(send_, pattern_, kPatternLength + 1);
  // A pattern that has not arrived yet gives nothing to send.
  if (std::strlen(send_) == kPatternLength) {
    // Storing x + 1 keeps the byte in 1..129 and never zero, so the text keeps all 258 bytes.
    send_[(hit.note ? 2 : 3) + 2 * step] = static_cast<char>(x + 1);
    textValue_ = send_;
    if (std::strlen(send_) == kPatternLength) NotifyListener(context);
  }
  doIdleStuff();
}

bool CStepSeqZu::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  // A disabled grid shows no steps, so there is nothing under the wheel.
  if (!enabled_) return true;
  const Hit hit = HitTest(where);
  const int32_t start = FieldValue(hit.step, hit.note);
  Write(context, hit, distance > 0.0f ? start + 1 : start - 1);
  return true;
}

void CStepSeqZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  if (!enabled_) return;
  int32_t held = buttons != -1 ? buttons : context->getMouseButtons();
  CPoint point;
  getMouseLocation(context, point);
  const Hit hit = HitTest(point);
  const int32_t start = FieldValue(hit.step, hit.note);
  const CCoord centre = size_.top + (std::clamp(hit.step, 0, kSteps - 1) % rows_) * RowHeight() + RowHeight() / 2;
  if (held & kControl) {
    Write(context, hit, hit.note ? kDefaultNote : kDefaultVelocity);
    return;
  }
  if ((held & kAlt) && ButtonDown(held)) {
    // With Alt, the value steps once up when the pointer is at or above the row's centre and once
    // down otherwise; x is fixed at the press.
    const int32_t x = point.v <= centre ? start + 1 : start - 1;
    // Held: the same one-step change again every five pauses, never further.
    do {
      Write(context, hit, x);
      for (int32_t i = 0; i < kRepeatPauses; ++i) {
        held = context->getMouseButtons();
        if (!ButtonDown(held)) break;
        Pause(kPauseMs);
        doIdleStuff();
      }
    } while (ButtonDown(held));
    return;
  }
  while (ButtonDown(held)) {
    // A plain drag changes the value by one unit per two pixels from the row centre, counted from
    // the value at the press: 10 pixels above with 60 gives 65.
    Write(context, hit, start + (centre - point.v) / 2);
    held = context->getMouseButtons();
    getMouseLocation(context, point);
  }
}
