/*
 * Fills the per-column minimum and maximum tables from sample runs and paints them. Derived views
 * call ColumnMinMax or ColumnSlopeRange for each column and then DrawWaveform, which shapes each
 * pair, joins it to its neighbour and strokes it with DrawColumn. The tables hold width +
 * kSpareColumns entries.
 */
#include "controls/CSampleDisplayBase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/gui/CDrawContext.h"

CSampleDisplayBase_c::CSampleDisplayBase_c(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t tags)
    : CControlZu(size, listener, tag, tags) {
  // A negative width is taken as 0, which still leaves the spare columns.
  const int32_t columns = std::max(0, size.width()) + kSpareColumns;
  minima_ = new (std::nothrow) float[static_cast<size_t>(columns)]();
  maxima_ = new (std::nothrow) float[static_cast<size_t>(columns)]();
  // Without both tables the view simply has no columns to fill or draw.
  if (minima_ != nullptr && maxima_ != nullptr) columns_ = columns;
}

CSampleDisplayBase_c::~CSampleDisplayBase_c() {
  delete[] minima_;
  delete[] maxima_;
}

void CSampleDisplayBase_c::setValue(float value) {
  CControlZu::setValue(value);
  setDirty();
}

void CSampleDisplayBase_c::SetValueByTag(int32_t tag, float value) {
  CControlZu::SetValueByTag(tag, value);
  setDirty();
}

CColor CSampleDisplayBase_c::GetColour(int32_t /*column*/) {
  return colour_;
}

void CSampleDisplayBase_c::ColumnMinMax(const float* values, int32_t first, int32_t last, int32_t column) {
  if (values == nullptr || column < 0 || column >= columns_) return;
  float lo = 1.0f, hi = -1.0f;
  // The loop runs at least once, so last < first reads values[first] alone. Because lo starts at 1
  // and hi at -1, any value in -1..1 replaces them. For example, 0.2, -0.5, 0.3 give lo -0.5 and
  // hi 0.3.
  for (int32_t k = first; k <= std::max(last, first); ++k) {
    lo = std::min(lo, values[k]);
    hi = std::max(hi, values[k]);
  }
  minima_[column] = lo;
  maxima_[column] = hi;
}

void CSampleDisplayBase_c::ColumnSlopeRange(const float* values, int32_t first, int32_t last, int32_t column) {
  if (values == nullptr || column < 0 || column >= columns_) return;
  float lo = 1.0f, hi = -1.0f;
  // At least one step, values[first + 1] - values[first], is always read.
  for (int32_t k = first + 1; k <= std::max(last, first + 1); ++k) {
    const float step = values[k] - values[k - 1];
    hi = std::clamp(std::max(hi, step), -1.0f, 1.001f);
    lo = std::clamp(std::min(lo, step), -1.001f, 1.0f);
  }
  minima_[column] = lo;
  maxima_[column] = hi;
}

void CSampleDisplayBase_c::DrawColumn(CDrawContext* context, CCoord x, CCoord y1, CCoord y2, const CColor& colour) {
  if (y1 == y2) {
    context->drawPoint(CPoint(x, y1), colour);
    return;
  }
  // Our lines cover both ends; the stroke stops one pixel short of y2.
  context->setFrameColor(colour);
  // For example, y1 = 10 and y2 = 4 give a stroke from 10 to 5.
  const CCoord end = y2 > y1 ? y2 - 1 : y2 + 1;
  context->moveTo(CPoint(x, y1));
  context->lineTo(CPoint(x, end));
}

void CSampleDisplayBase_c::ShapeSample(float& value) {
  const float v = std::clamp(value, -1.0f, 1.0f);
  if (v > 0.0f) {
    // Both ends and the centre stay fixed (1, 0 and -1 map to themselves). For v = 0.5, (0.5 + 1 -
    // 0.25) * 0.5 = 0.625, and v = -0.5 gives -0.625.
    value = (v + 1.0f - (1.0f - v) * (1.0f - v)) * 0.5f;
  } else {
    value = ((v + 1.0f) * (v + 1.0f) + v - 1.0f) * 0.5f;
  }
}

void CSampleDisplayBase_c::DrawWaveform(CDrawContext* context, const CRect& rect, bool join, bool dots) {
  if (context == nullptr || columns_ == 0) return;
  const float half = static_cast<float>(rect.height() - 1) * 0.5f;
  const float centre = static_cast<float>(rect.top) + half;
  // With join, the first column is joined to its own values; without it, the first column is drawn
  // from the centre line.
  float previousLo = join ? minima_[0] : 0.0f;
  float previousHi = join ? maxima_[0] : 0.0f;
  for (CCoord x = rect.left; x < rect.right; ++x) {
    const int32_t c = x - rect.left;
    // Drawing stops where the tables end, even if rect is wider.
    if (c >= columns_) break;
    float lo = minima_[c], hi = maxima_[c];
    ShapeSample(lo);
    ShapeSample(hi);
    // Each stroke is stretched to reach the previous column. For example, a previous column of
    // 0.2..0.4 and this one of 0.6..0.8 give lo 0.4, so the stroke covers 0.4..0.8. The shaped and
    // stretched values are kept for the next column.
    hi = std::clamp(std::max(hi, previousLo), -1.0f, 1.0f);
    lo = std::clamp(std::min(lo, previousHi), -1.0f, 1.0f);
    const CColor colour = GetColour(c);
    // Points on odd columns form a dotted centre line.
    if (dots && (x & 1) != 0) context->drawPoint(CPoint(x, static_cast<CCoord>(centre)), colour);
    // A value of 1 maps to rect.top and -1 to rect.top + height - 1.
    DrawColumn(context, x, static_cast<CCoord>(std::trunc(centre - lo * half)),
               static_cast<CCoord>(std::trunc(centre - hi * half)), colour);
    previousLo = lo;
    previousHi = hi;
  }
}
