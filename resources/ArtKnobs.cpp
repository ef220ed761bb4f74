// Knob strips: one column of equally sized images, image k for the value
// k / (count - 1). The styles share the knob of ArtPainter; the accent tells
// the sections apart (teal for generators and general values, amber for
// filters, a cool blue for effects).
#include <cairo.h>

#include <cmath>
#include <numbers>

#include "resources/ArtPainter.h"
#include "resources/EditorArt.h"

namespace art {

namespace {

constexpr Rgb kFilterAccent{232, 150, 60};
constexpr Rgb kEffectAccent{110, 150, 230};

struct Strip {
  int32_t id;
  int width;
  int height;
  int images;
  Rgb accent;
  bool endless;
  // A value label this many pixels below (above, when negative) the centre
  // of the control: the knob keeps clear of it; 0 for none.
  int labelOffset = 0;
  // A wide meter over the upper half instead of a round knob: the value
  // label below the centre then reads under its needle.
  bool meter = false;
};

// The label is 10 pixels high about its centre; the control's centre lies at
// the image's (integer) middle.
constexpr int kLabelHalf = 5;

// Resource, image size, image count (the knob styles), accent.
constexpr Strip kStrips[] = {
    {350, 33, 33, 71, kTeal, false},          {353, 78, 38, 53, kTeal, false, 0, true},
    {352, 73, 36, 51, kEffectAccent, false},  {354, 114, 114, 83, kTeal, false},
    {356, 120, 57, 41, kEffectAccent, false, 17}, {355, 120, 57, 41, kEffectAccent, false, -16},
    {357, 107, 107, 80, kFilterAccent, true}, {360, 58, 57, 42, kTeal, false},
    {361, 58, 57, 42, kTeal, false},          {362, 58, 57, 42, kTeal, false},
    {363, 58, 57, 42, kTeal, false},          {364, 58, 57, 42, kFilterAccent, false},
    {365, 58, 57, 42, kFilterAccent, false},  {366, 58, 57, 42, kFilterAccent, false},
    {367, 58, 57, 42, kFilterAccent, false},
};

// One meter image: a flat arc over the needle's hub, value 0 at its left
// end and 1 at its right.
void Meter(cairo_t* cr, double cx, double hubY, double rx, double ry, double value, Rgb accent) {
  constexpr double kPi = std::numbers::pi;
  constexpr double kSpan = 140 * kPi / 180;
  const double start = kPi + (kPi - kSpan) / 2;
  const double angle = start + value * kSpan;
  auto arc = [&](double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, cx, hubY);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 3);
  SetColour(cr, kPanelEdge);
  arc(start, start + kSpan);
  cairo_stroke(cr);
  // Ticks at both ends and the middle, outside the arc.
  cairo_set_line_width(cr, 1);
  SetColour(cr, kDim);
  for (const double t : {0.0, 0.5, 1.0}) {
    const double a = start + t * kSpan;
    cairo_move_to(cr, cx + (rx + 2) * std::cos(a), hubY + (ry + 2) * std::sin(a));
    cairo_line_to(cr, cx + (rx + 4) * std::cos(a), hubY + (ry + 4) * std::sin(a));
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 3);
  SetColour(cr, accent);
  arc(start, std::fmax(angle, start + 0.001));
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.6);
  SetColour(cr, {236, 238, 240});
  cairo_move_to(cr, cx, hubY);
  cairo_line_to(cr, cx + (rx - 4) * std::cos(angle), hubY + (ry - 3) * std::sin(angle));
  cairo_stroke(cr);
  cairo_arc(cr, cx, hubY, 2.5, 0, 2 * kPi);
  SetColour(cr, {150, 156, 164});
  cairo_fill(cr);
}

bool DrawStrip(const std::string& folder, const Strip& s) {
  return WritePng(folder, s.id, s.width, s.height * s.images, [&](cairo_t* cr) {
    if (s.meter) {
      // The hub and its dot lie above the centre row, the label's first.
      const double hub = s.height / 2 - 3;
      for (int k = 0; k < s.images; ++k) {
        Meter(cr, s.width / 2.0, k * s.height + hub, s.width / 2.0 - 7, hub - 4, k / double(s.images - 1), s.accent);
      }
      return;
    }
    double radius = std::fmin(s.width, s.height) / 2.0 - 1;
    double centre = s.height / 2.0;
    // The knob takes the rows on the far side of its label.
    if (s.labelOffset > 0) {
      const int free = s.height / 2 + s.labelOffset - kLabelHalf - 1;
      centre = free / 2.0;
      radius = std::fmin(radius, free / 2.0 - 0.5);
    } else if (s.labelOffset < 0) {
      const int first = s.height / 2 + s.labelOffset + kLabelHalf + 1;
      centre = (first + s.height) / 2.0;
      radius = std::fmin(radius, (s.height - first) / 2.0 - 0.5);
    }
    for (int k = 0; k < s.images; ++k) {
      cairo_save(cr);
      cairo_rectangle(cr, 0, k * s.height, s.width, s.height);
      cairo_clip(cr);
      Knob(cr, s.width / 2.0, k * s.height + centre, radius, k / double(s.images - 1), {s.accent, s.endless});
      cairo_restore(cr);
    }
  });
}

// The effect panels' small knob: a horizontal bar filled from the left.
bool DrawSmallKnob(const std::string& folder) {
  constexpr int kWidth = 65, kHeight = 11, kImages = 33;
  return WritePng(folder, 374, kWidth, kHeight * kImages, [](cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int k = 0; k < kImages; ++k) {
      const int top = k * kHeight;
      FillRect(cr, 1, top + 3, kWidth - 2, 5, kWell);
      FillRect(cr, 1, top + 3, kWidth - 2, 1, {12, 13, 15});
      // 61 pixels over 32 steps: every image is at least one pixel longer.
      const int fill = 1 + (61 * k) / 32;
      FillRect(cr, 2, top + 4, fill, 3, kEffectAccent);
      FillRect(cr, 1 + fill, top + 1, 2, 9, kCaption);
    }
  });
}

// A drawbar: the shaft above, the handle of handleHeight rows at the bottom.
bool DrawDrawbar(const std::string& folder, int32_t id, int width, int height, int handleHeight, Rgb cap) {
  return WritePng(folder, id, width, height, [=](cairo_t* cr) {
    const double shaft = std::fmax(2, width / 3.0);
    Gradient(cr, (width - shaft) / 2, 0, shaft, height - handleHeight, {90, 96, 104}, {150, 156, 164});
    RoundedRect(cr, 0.5, height - handleHeight + 0.5, width - 1, handleHeight - 1, 2);
    SetColour(cr, cap);
    cairo_fill_preserve(cr);
    SetColour(cr, {12, 13, 15});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    FillRect(cr, 2, height - handleHeight / 2.0 - 0.5, width - 4, 1, {20, 20, 20});
  });
}

}  // namespace

bool DrawKnobs(const std::string& folder) {
  bool ok = true;
  for (const Strip& s : kStrips) ok = DrawStrip(folder, s) && ok;
  ok = DrawSmallKnob(folder) && ok;
  ok = DrawDrawbar(folder, 376, 19, 86, 10, kTeal) && ok;
  ok = DrawDrawbar(folder, 377, 10, 73, 8, kEffectAccent) && ok;
  ok = WritePng(folder, 373, 10, 13,
                [](cairo_t* cr) {
                  RoundedRect(cr, 0.5, 0.5, 9, 12, 2);
                  SetColour(cr, kCaption);
                  cairo_fill_preserve(cr);
                  SetColour(cr, {12, 13, 15});
                  cairo_set_line_width(cr, 1);
                  cairo_stroke(cr);
                  FillRect(cr, 4, 2, 2, 9, kTeal);
                }) &&
       ok;
  return ok;
}

}  // namespace art
