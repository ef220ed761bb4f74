/*
 * Cairo drawing helpers for the editor artwork, ending in the writer that saves each picture as a
 * PNG. Colours arrive as 0–255 channels and are scaled for cairo. RoundedRect only adds a path,
 * and Panel, Well and MenuKey fill and stroke it. Text helpers save and restore the context, so a
 * font choice made for one caption does not carry over to later drawing. WritePng refuses any id
 * missing from artids::kAll, then gives the paint callback a fresh context on a transparent ARGB32
 * surface of the requested size and writes the result as <folder>/<id>.png.
 */
#include "resources/ArtPainter.h"

#include <cmath>
#include <cstdio>

#include "resources/ArtIds.h"

namespace art {

namespace {

constexpr double kPi = 3.14159265358979;

// Scales one channel into cairo's 0–1 range: 255 gives 1.0, 128 about 0.502.
double Unit(uint8_t v) {
  return v / 255.0;
}

void Text(cairo_t* cr, const char* text, double x, double cy, double size, Rgb c, bool bold, bool centred) {
  cairo_save(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  // Centring works on the inked extent rather than the advance: for x 50, ink width 20 and bearing
  // 1, the text starts at 39.
  const double left = centred ? x - extents.width / 2 - extents.x_bearing : x;
  // Cap height is about 0.72 of the size: centre the capitals on cy.
  cairo_move_to(cr, std::round(left), std::round(cy + size * 0.36));
  // Set inside the save, so the caller's source colour comes back at the restore.
  SetColour(cr, c);
  cairo_show_text(cr, text);
  cairo_restore(cr);
}

}  // namespace

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, Unit(c.r), Unit(c.g), Unit(c.b), alpha);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  SetColour(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Clamped to half the shorter side so opposite corners never overlap: an 11 by 5 box asked for
  // radius 4 gets 2.5.
  radius = std::fmin(radius, std::fmin(w, h) / 2);
  // A new sub-path stops the first arc joining a line from any earlier current point; the four
  // arcs run clockwise from the top right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void Gradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
  // The gradient runs straight down from y to y + h, so only the vertical position of a pixel sets
  // its colour.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(pattern, 0, Unit(top.r), Unit(top.g), Unit(top.b));
  cairo_pattern_add_color_stop_rgb(pattern, 1, Unit(bottom.r), Unit(bottom.g), Unit(bottom.b));
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

void Panel(cairo_t* cr, double x, double y, double w, double h, Rgb fill) {
  // The half-pixel inset puts the 1-pixel outline on whole pixel rows instead of blurring it
  // across two.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 4);
  SetColour(cr, fill);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColour(cr, kPanelEdge);
  cairo_stroke(cr);
  // The lit top edge.
  SetColour(cr, kPanelLight);
  cairo_move_to(cr, x + 4, y + 1.5);
  cairo_line_to(cr, x + w - 4, y + 1.5);
  cairo_stroke(cr);
}

void Well(cairo_t* cr, double x, double y, double w, double h) {
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
  SetColour(cr, kWell);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColour(cr, {12, 13, 15});
  cairo_stroke(cr);
  // The bottom highlight is the panel light at 60% opacity, drawn 3 pixels in from each side.
  SetColour(cr, kPanelLight, 0.6);
  cairo_move_to(cr, x + 3, y + h - 0.5);
  cairo_line_to(cr, x + w - 3, y + h - 0.5);
  cairo_stroke(cr);
}

void TextCentred(cairo_t* cr, const char* text, double cx, double cy, double size, Rgb c, bool bold) {
  Text(cr, text, cx, cy, size, c, bold, true);
}

void TextLeft(cairo_t* cr, const char* text, double x, double cy, double size, Rgb c, bool bold) {
  Text(cr, text, x, cy, size, c, bold, false);
}

double TextWidth(cairo_t* cr, const char* text, double size, bool bold) {
  cairo_save(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  cairo_restore(cr);
  // The advance includes spacing after the last glyph; Heading places its rule from it.
  return extents.x_advance;
}

void MenuMark(cairo_t* cr, double cx, double cy, Rgb c) {
  cairo_move_to(cr, cx - 3.5, cy - 2);
  cairo_line_to(cr, cx + 3.5, cy - 2);
  cairo_line_to(cr, cx, cy + 2);
  cairo_close_path(cr);
  SetColour(cr, c);
  cairo_fill(cr);
}

void MenuKey(cairo_t* cr, double x, double y, double w, double h, const char* caption) {
  Panel(cr, x, y, w, h, kPanelLight);
  if (caption == nullptr) {
    // Without a caption the mark sits in the middle; with one, the caption starts 4 pixels in and
    // the mark sits 7 pixels from the right edge.
    MenuMark(cr, x + w / 2.0, y + h / 2.0);
    return;
  }
  TextLeft(cr, caption, x + 4, y + h / 2.0, 7, kCaption, true);
  MenuMark(cr, x + w - 7, y + h / 2.0);
}

void Heading(cairo_t* cr, const char* text, double x, double y, double width) {
  TextLeft(cr, text, x, y, 9, kTeal, true);
  // The rule starts 6 pixels past the heading and is drawn only when that start still lies inside
  // the given width.
  const double start = x + TextWidth(cr, text, 9, true) + 6;
  if (start < x + width) FillRect(cr, start, std::round(y), x + width - start, 1, kPanelEdge);
}

void Led(cairo_t* cr, double cx, double cy, double radius, bool on, Rgb lit) {
  if (on) {
    // The glow spreads to 2.2 times the LED radius, fading from 0.55 opacity to none, and is
    // painted before the dot so the dot stays solid on top.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius * 2.2);
    cairo_pattern_add_color_stop_rgba(glow, 0, Unit(lit.r), Unit(lit.g), Unit(lit.b), 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, Unit(lit.r), Unit(lit.g), Unit(lit.b), 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, radius * 2.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
  SetColour(cr, on ? lit : kLedOff);
  cairo_fill(cr);
}

void Knob(cairo_t* cr, double cx, double cy, double radius, double value, const KnobLook& look) {
  // 0 lies 150 degrees left of the top, 1 150 degrees right of it.
  const double start = -kPi / 2 - 150 * kPi / 180;
  // Cairo angles grow clockwise with y pointing down, so value 0.5 gives start plus 150 degrees,
  // which points straight up.
  const double angle = start + value * 300 * kPi / 180;
  const double track = radius - 1.5;
  // The track is 12% of the radius but at least 1.5 wide: radius 16 gives 1.92.
  const double lineWidth = std::fmax(1.5, radius * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (look.endless) {
    // Endless knobs show 24 dots 15 degrees apart instead of a value arc, since their value has no
    // ends.
    for (int i = 0; i < 24; ++i) {
      const double a = i * 2 * kPi / 24;
      cairo_arc(cr, cx + track * std::cos(a), cy + track * std::sin(a), std::fmax(0.8, radius * 0.03), 0, 2 * kPi);
      SetColour(cr, kDim);
      cairo_fill(cr);
    }
  } else {
    cairo_set_line_width(cr, lineWidth);
    SetColour(cr, kWell);
    cairo_arc(cr, cx, cy, track - lineWidth / 2, start, start + 300 * kPi / 180);
    cairo_stroke(cr);
    SetColour(cr, look.accent);
    // Keeping the arc at least 0.001 radians long means value 0 still strokes a round-capped dot
    // at the start.
    cairo_arc(cr, cx, cy, track - lineWidth / 2, start, std::fmax(angle, start + 0.001));
    cairo_stroke(cr);
  }
  // The body: a soft dome with a dark rim.
  const double body = radius * 0.7;
  // The dome's bright focus sits up and to the left of the centre, so the body looks lit from the
  // top left.
  cairo_pattern_t* dome = cairo_pattern_create_radial(cx - body * 0.3, cy - body * 0.4, body * 0.1, cx, cy, body);
  cairo_pattern_add_color_stop_rgb(dome, 0, 0.34, 0.36, 0.40);
  cairo_pattern_add_color_stop_rgb(dome, 1, 0.13, 0.14, 0.16);
  cairo_arc(cr, cx, cy, body, 0, 2 * kPi);
  cairo_set_source(cr, dome);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(dome);
  cairo_set_line_width(cr, 1);
  SetColour(cr, {10, 11, 12});
  cairo_stroke(cr);
  // The pointer.
  cairo_set_line_width(cr, std::fmax(1.4, radius * 0.08));
  SetColour(cr, look.endless ? look.accent : Rgb{236, 238, 240});
  // The pointer runs from a quarter to nine tenths of the body radius, leaving the hub and rim
  // clear.
  cairo_move_to(cr, cx + body * 0.25 * std::cos(angle), cy + body * 0.25 * std::sin(angle));
  cairo_line_to(cr, cx + body * 0.9 * std::cos(angle), cy + body * 0.9 * std::sin(angle));
  cairo_stroke(cr);
}

bool WritePng(const std::string& folder, int32_t id, int w, int h, const std::function<void(cairo_t*)>& paint) {
  // A picture the list leaves out would be neither embedded nor fetched.
  if (!artids::IsListed(id)) {
    std::fprintf(stderr, "make_editor_art: picture %d is not in ArtIds.h\n", id);
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The context is destroyed before the write, once paint has returned.
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  // For folder "out" and id 350 the file is out/350.png.
  const std::string path = folder + "/" + std::to_string(id) + ".png";
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  // The surface is freed whether or not the write succeeded; only a failure is reported.
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make_editor_art: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace art
