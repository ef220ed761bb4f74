// ArtPainter: the drawing vocabulary of the editor's artwork, shared by every
// picture the art program makes, so all of them share one look: a dark,
// matte panel style, light grey captions, a teal accent for values and an
// amber one for switched-on states.
//
// Pictures are drawn at their final pixel size (no scaling at run time);
// shapes are anti-aliased, rectangles snap to whole pixels. Areas meant to
// let the page show through (knob corners, handles) stay fully transparent.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

namespace art {

struct Rgb {
  uint8_t r, g, b;
};

// The palette.
constexpr Rgb kWindowTop{24, 26, 30};
constexpr Rgb kWindowBottom{16, 17, 20};
constexpr Rgb kPage{30, 33, 37};
constexpr Rgb kPanel{38, 42, 47};
constexpr Rgb kPanelEdge{62, 67, 75};
constexpr Rgb kPanelLight{50, 55, 62};
constexpr Rgb kWell{20, 22, 25};
constexpr Rgb kCaption{200, 204, 210};
constexpr Rgb kDim{120, 126, 134};
constexpr Rgb kTeal{72, 190, 198};
constexpr Rgb kAmber{244, 168, 52};
constexpr Rgb kLedOff{70, 60, 46};

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c);
// A rounded rectangle path.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
// A raised panel: soft fill, a lighter top edge and a one-pixel border.
void Panel(cairo_t* cr, double x, double y, double w, double h, Rgb fill = kPanel);
// A recessed area (displays, wells for panels and tracks).
void Well(cairo_t* cr, double x, double y, double w, double h);
// Vertical gradient over a rectangle.
void Gradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom);
// Text centred on (cx, cy) or starting at x; size in pixels, bold optional.
void TextCentred(cairo_t* cr, const char* text, double cx, double cy, double size, Rgb c, bool bold = false);
void TextLeft(cairo_t* cr, const char* text, double x, double cy, double size, Rgb c, bool bold = false);
// The advance of a text in the sans-serif face at a size.
double TextWidth(cairo_t* cr, const char* text, double size, bool bold = false);
// The mark that tells a menu from a caption or a key: a small triangle
// pointing down, centred on (cx, cy).
void MenuMark(cairo_t* cr, double cx, double cy, Rgb c = kCaption);
// A key that opens a menu: a raised key with an optional caption at the
// left and the menu mark at the right (alone, centred, without caption).
void MenuKey(cairo_t* cr, double x, double y, double w, double h, const char* caption);
// A section heading: caption and a thin rule after it.
void Heading(cairo_t* cr, const char* text, double x, double y, double width);
// An LED dot.
void Led(cairo_t* cr, double cx, double cy, double radius, bool on, Rgb lit = kAmber);

// One knob image: value 0..1 over a 300 degree turn starting bottom left.
struct KnobLook {
  Rgb accent = kTeal;
  bool endless = false;  // a ring of dots instead of a value arc
};
void Knob(cairo_t* cr, double cx, double cy, double radius, double value, const KnobLook& look);

// A picture of w x h pixels painted by paint, written as folder/<id>.png.
bool WritePng(const std::string& folder, int32_t id, int w, int h, const std::function<void(cairo_t*)>& paint);

}  // namespace art
