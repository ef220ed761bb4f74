/*
 * Wraps one cairo context over a caller's surface and keeps its own drawing state (colours, line
 * width and style, font, pen, offset), which each drawing call applies to cairo. Shapes are drawn
 * without anti-aliasing; drawString turns on grey anti-aliasing only inside a save/restore pair,
 * so shapes stay sharp. Clipping and offsets act on cairo's state directly: setClipRect pushes a
 * cairo save that resetClipRect pops, and moveOffset translates the matrix while tracking the
 * total in offset_. Mouse queries go through the frame's platform and are shifted by offset_ into
 * the current drawing space.
 */
#include "platform/gui/CDrawContext.h"

#include <cmath>
#include <string>

#include "platform/gui/CFrame.h"
#include "platform/gui/FramePlatform.h"

namespace {

// Sizes indexed by standard font number; standardFontSize answers kSystemFont's entry for numbers
// out of range.
constexpr CCoord kFontSizes[kNumStandardFonts] = {12, 18, 14, 12, 11, 10, 9, 13};

}  // namespace

CDrawContext::CDrawContext(CFrame* frame, cairo_surface_t* surface) : frame_(frame), surface_(surface) {
  if (surface_ == nullptr) return;
  cairo_ = cairo_create(surface_);
  // A failed context leaves cairo_ null, so isValid is false and every drawing call returns at
  // once.
  if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cairo_);
    cairo_ = nullptr;
    return;
  }
  cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
  setFont(kSystemFont);
}

CDrawContext::~CDrawContext() {
  if (cairo_ != nullptr) cairo_destroy(cairo_);
}

CCoord CDrawContext::standardFontSize(int32_t font) {
  return font >= 0 && font < kNumStandardFonts ? kFontSizes[font] : kFontSizes[kSystemFont];
}

void CDrawContext::setLineWidth(CCoord width) {
  // Widths below 1 become 1; for example, 0 or -3 both draw as 1.
  lineWidth_ = width < 1 ? 1 : width;
}

void CDrawContext::setFont(int32_t font, CCoord size, int32_t style) {
  font_ = font >= 0 && font < kNumStandardFonts ? font : kSystemFont;
  // A size of 0 or less takes the standard size of the font actually chosen, after an invalid font
  // has fallen back to kSystemFont.
  fontSize_ = size > 0 ? size : standardFontSize(font_);
  fontStyle_ = style;
}

void CDrawContext::setSourceColour(const CColor& c) {
  cairo_set_source_rgba(cairo_, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CDrawContext::applyFont() {
  const char* face = font_ == kSymbolFont ? "serif" : "sans-serif";
  cairo_select_font_face(cairo_, face, (fontStyle_ & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         (fontStyle_ & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo_, fontSize_);
}

// Pixel centres lie at +0.5; square caps reach both end pixels. Dashes use
// flat caps so the gaps stay open.
void CDrawContext::strokeLine(const CPoint& from, const CPoint& to) {
  if (cairo_ == nullptr) return;
  if (from == to) {
    // cairo draws no caps on a segment without length.
    setSourceColour(frameColour_);
    // The point is drawn as a square of the line's width: width 3 gives half 1 and covers from.h-1
    // to from.h+1.
    const CCoord half = (lineWidth_ - 1) / 2;
    cairo_rectangle(cairo_, from.h - half, from.v - half, lineWidth_, lineWidth_);
    cairo_fill(cairo_);
    return;
  }
  cairo_save(cairo_);
  setSourceColour(frameColour_);
  cairo_set_line_width(cairo_, lineWidth_);
  if (lineStyle_ == kLineOnOffDash) {
    // On and off lengths are twice the width, so width 1 draws 2 pixels and skips 2.
    const double dash[] = {2.0 * lineWidth_, 2.0 * lineWidth_};
    cairo_set_dash(cairo_, dash, 2, 0.0);
    cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
  } else {
    cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_SQUARE);
  }
  // Odd widths centre the stroke on pixel centres: width 1 from (0,0) to (3,0) runs at y 0.5 and,
  // with its caps, covers row 0, columns 0 to 3. Even widths already cover whole rows at integer
  // positions.
  const double half = (lineWidth_ % 2 == 1) ? 0.5 : 0.0;
  cairo_move_to(cairo_, from.h + half, from.v + half);
  cairo_line_to(cairo_, to.h + half, to.v + half);
  cairo_stroke(cairo_);
  cairo_restore(cairo_);
}

void CDrawContext::lineTo(const CPoint& point) {
  strokeLine(pen_, point);
  pen_ = point;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
  strokeLine(from, to);
  pen_ = to;
}

void CDrawContext::fillRect(const CRect& rect) {
  if (cairo_ == nullptr || rect.isEmpty()) return;
  setSourceColour(fillColour_);
  cairo_rectangle(cairo_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cairo_);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
  if (cairo_ == nullptr || rect.isEmpty()) return;
  if (style != kDrawStroked) fillRect(rect);
  if (style == kDrawFilled) return;
  cairo_save(cairo_);
  setSourceColour(frameColour_);
  const double w = lineWidth_;
  cairo_set_line_width(cairo_, w);
  cairo_set_line_join(cairo_, CAIRO_LINE_JOIN_MITER);
  // The path runs w/2 inside the edges so the stroke stays within rect: width 1 on (0,0,10,10)
  // strokes 0.5 to 9.5 and covers only pixels 0 to 9.
  cairo_rectangle(cairo_, rect.left + w / 2, rect.top + w / 2, rect.width() - w, rect.height() - w);
  cairo_stroke(cairo_);
  cairo_restore(cairo_);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& colour) {
  if (cairo_ == nullptr) return;
  setSourceColour(colour);
  cairo_rectangle(cairo_, point.h, point.v, 1, 1);
  cairo_fill(cairo_);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
  if (cairo_ == nullptr || text == nullptr || rect.isEmpty()) return;
  // The fill happens even for empty text, which then draws nothing else.
  if (opaque) fillRect(rect);
  if (*text == 0) return;
  cairo_save(cairo_);
  cairo_rectangle(cairo_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cairo_);
  cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_GRAY);
  applyFont();
  cairo_font_extents_t font;
  cairo_font_extents(cairo_, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_, text, &extents);
  std::string shortened;
  if (extents.x_advance > rect.width()) {
    // The shortened text fits, so it is left-aligned to keep its start in view.
    shortened = FittedText(text, rect.width());
    text = shortened.c_str();
    cairo_text_extents(cairo_, text, &extents);
    align = kLeftText;
  }
  double x = rect.left;
  if (align == kCenterText) {
    x = rect.left + (rect.width() - extents.x_advance) / 2.0;
  } else if (align == kRightText) {
    x = rect.right - extents.x_advance;
  }
  // Centres the ascent-minus-descent box: height 20, ascent 10 and descent 2 put the baseline 14
  // below top. The floor below keeps text on whole pixels.
  const double baseline = rect.top + (rect.height() + font.ascent - font.descent) / 2.0;
  setSourceColour(fontColour_);
  cairo_move_to(cairo_, std::floor(x), std::floor(baseline));
  cairo_show_text(cairo_, text);
  cairo_restore(cairo_);
}

// Cut on whole UTF-8 characters: the longest start that fits with the
// ellipsis after it.
std::string CDrawContext::FittedText(const char* text, CCoord width) {
  static constexpr char kEllipsis[] = "\u2026";
  std::string fitted(text);
  while (!fitted.empty()) {
    // The last character: its continuation bytes, then its first byte.
    while ((static_cast<unsigned char>(fitted.back()) & 0xC0) == 0x80 && fitted.size() > 1) fitted.pop_back();
    fitted.pop_back();
    const std::string candidate = fitted + kEllipsis;
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, candidate.c_str(), &extents);
    // If not even one character plus the ellipsis fits, the loop empties the text and a bare
    // ellipsis is returned.
    if (extents.x_advance <= width) return candidate;
  }
  return kEllipsis;
}

CCoord CDrawContext::getStringWidth(const char* text) {
  if (cairo_ == nullptr || text == nullptr || *text == 0) return 0;
  cairo_save(cairo_);
  applyFont();
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_, text, &extents);
  cairo_restore(cairo_);
  // Rounded up, so a rectangle sized from this width does not cut the text.
  return static_cast<CCoord>(std::ceil(extents.x_advance));
}

void CDrawContext::setClipRect(const CRect& rect) {
  if (cairo_ == nullptr) return;
  // Each clip saves cairo's state, and resetClipRect restores it. The restore also undoes any
  // cairo translation made since, so a moveOffset in between must be reversed before the reset to
  // keep offset_ and cairo in step.
  cairo_save(cairo_);
  ++clipDepth_;
  cairo_rectangle(cairo_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cairo_);
}

void CDrawContext::resetClipRect() {
  // An unbalanced reset is ignored rather than popping a save this class did not make.
  if (cairo_ == nullptr || clipDepth_ == 0) return;
  --clipDepth_;
  cairo_restore(cairo_);
}

void CDrawContext::moveOffset(CCoord dx, CCoord dy) {
  offset_.offset(dx, dy);
  if (cairo_ != nullptr) cairo_translate(cairo_, dx, dy);
}

FramePlatform_i* CDrawContext::platform() {
  return frame_ != nullptr ? frame_->getPlatform() : nullptr;
}

int32_t CDrawContext::getMouseButtons() {
  FramePlatform_i* p = platform();
  return p != nullptr ? p->GetMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& point) {
  FramePlatform_i* p = platform();
  point = p != nullptr ? p->GetMouseLocation() : CPoint();
  // Shifts the platform's point by -offset_ into the space that containers set with moveOffset.
  point.offset(-offset_.h, -offset_.v);
}

bool CDrawContext::waitDoubleClick() {
  FramePlatform_i* p = platform();
  return p != nullptr && p->WaitDoubleClick();
}
