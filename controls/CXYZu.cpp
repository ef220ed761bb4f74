/*
 * Draws a two-value pad as a bitmap with a cross-hair and edits both values in one drag. The
 * constructor fixes the pixel ranges. CrossHairCentre turns entries 0 and 1 into a point. draw
 * paints the background and then the lines around that point. mouse opens edits on both tags,
 * reports each value only when it changes while the button is held, and closes both edits at the
 * end.
 */
#include "controls/CXYZu.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace {

// Half-lengths of the five lines, outermost first; their colours run from
// 0.2 of the first colour to the first colour itself.
constexpr CCoord kHalfLengths[5] = {28, 25, 22, 18, 14};
// The mix weights of the first colour, matched index for index to kHalfLengths.
constexpr float kMixes[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

// A linear blend of one channel: f 1 gives first, f 0 gives second, and f 0.2 gives 0.8 of second
// plus 0.2 of first.
uint8_t MixChannel(uint8_t first, uint8_t second, float f) {
  return static_cast<uint8_t>(static_cast<float>(second) * (1.0f - f) + static_cast<float>(first) * f);
}

}  // namespace

CXYZu::CXYZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, const CColor& first,
             const CColor& second)
    : CControlZu(size, listener, tag, 2),
      background_(background),
      first_(first),
      second_(second),
      rangeX_(static_cast<float>(size.width()) * 0.9999f),
      rangeY_(static_cast<float>(size.height()) * 0.9999f) {
  SetKind(kKind);
}

CXYZu::~CXYZu() = default;

CPoint CXYZu::CrossHairCentre() const {
  // Entry 1 grows upward from the bottom row: 0 lands on bottom - 1, and with height 100 a value
  // of 1 lands on bottom - 100.
  return CPoint(size_.left + static_cast<CCoord>(GetValueAt(0) * rangeX_),
                size_.bottom - static_cast<CCoord>(GetValueAt(1) * rangeY_) - 1);
}

void CXYZu::draw(CDrawContext* context) {
  CControlZu::draw(context);
  // Without a background only the base class draws; no cross-hair appears.
  if (background_ == nullptr) return;
  background_->draw(context, size_, CPoint(size_.left, size_.top));
  context->setLineWidth(1);
  context->setLineStyle(kLineSolid);
  const CPoint centre = CrossHairCentre();
  auto clampX = [&](CCoord x) { return std::clamp(x, size_.left, size_.right - 1); };
  auto clampY = [&](CCoord y) { return std::clamp(y, size_.top, size_.bottom - 1); };
  auto colourOf = [&](int i) {
    return CColor{MixChannel(first_.red, second_.red, kMixes[i]), MixChannel(first_.green, second_.green, kMixes[i]),
                  MixChannel(first_.blue, second_.blue, kMixes[i]), 255};
  };
  // The longest lines come first, so each shorter, stronger-coloured line is drawn over the one
  // before. The innermost line uses the first colour itself.
  for (int i = 0; i < 5; ++i) {
    context->setFrameColor(i == 4 ? CColor{first_.red, first_.green, first_.blue, 255} : colourOf(i));
    // Every end point is clamped to the control's rectangle, so near an edge the lines are cut
    // short rather than drawn outside.
    context->moveTo(CPoint(clampX(centre.h), clampY(centre.v - kHalfLengths[i])));
    context->lineTo(CPoint(clampX(centre.h), clampY(centre.v + kHalfLengths[i])));
  }
  for (int i = 0; i < 5; ++i) {
    context->setFrameColor(i == 4 ? CColor{first_.red, first_.green, first_.blue, 255} : colourOf(i));
    context->moveTo(CPoint(clampX(centre.h - kHalfLengths[i]), clampY(centre.v)));
    context->lineTo(CPoint(clampX(centre.h + kHalfLengths[i]), clampY(centre.v)));
  }
}

void CXYZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t /*buttons*/) {
  // Pending shown values are committed before the start values are read. The step flags are
  // cleared so that this drag is never taken as a plus or minus click.
  CommitShownValues();
  stepUp_ = stepDown_ = false;
  const int32_t tagX = GetTagAt(0);
  const int32_t tagY = GetTagAt(1);
  BeginEditTag(tagX);
  BeginEditTag(tagY);
  int32_t held = context->getMouseButtons();
  CPoint press;
  getMouseLocation(context, press);
  const float x0 = GetValueAt(0);
  const float y0 = GetValueAt(1);
  // The edited copies are seeded with the start values, so nothing is reported until the pointer
  // actually moves. The count_ check skips entries that do not exist.
  for (int32_t i = 0; i < 2 && i < count_; ++i) entries_[i].edited = i == 0 ? x0 : y0;
  while (ButtonDown(held)) {
    CPoint point;
    getMouseLocation(context, point);
    // The values are measured from the press, not from the last point, so rounding does not build
    // up. 150 pixels cover 0..1, and moving up raises the vertical value.
    const float values[2] = {
        std::clamp(x0 + static_cast<float>(point.h - press.h) * kDragStep, 0.0f, 1.0f),
        std::clamp(y0 + static_cast<float>(press.v - point.v) * kDragStep, 0.0f, 1.0f),
    };
    for (int32_t i = 0; i < 2 && i < count_; ++i) {
      if (values[i] != entries_[i].edited) ReportEditedValue(context, i, values[i]);
    }
    // Lets the GUI go on redrawing while this loop holds the mouse.
    doIdleStuff();
    held = context->getMouseButtons();
  }
  // Both edits are closed in the same order they were opened, after the button is released.
  EndEditTag(tagX);
  EndEditTag(tagY);
}
