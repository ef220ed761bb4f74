// Switches (one image per value, stacked top to bottom), radio groups (the
// whole group unselected above the whole group selected), the effect
// panels' menu boxes, the step grid's markers, the position map's source
// handles and the keyboard strips.
#include <cairo.h>

#include <cmath>
#include <vector>

#include "resources/ArtPainter.h"
#include "resources/EditorArt.h"

namespace art {

namespace {

constexpr double kSwitchPi = 3.14159265358979;

// One button image in (x, y, w, h): a small rounded key with an LED and an
// optional caption.
void Button(cairo_t* cr, double x, double y, double w, double h, bool on, const char* caption) {
  // The path is inset by 1.5 so the one-pixel outline falls on whole pixels inside the cell, from
  // x + 1 to x + 2.
  RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 3);
  // The gradient runs over this frame's own y range, so each frame stacked in a switch strip gets
  // the same face.
  cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(face, 0, 0.24, 0.26, 0.29);
  cairo_pattern_add_color_stop_rgb(face, 1, 0.15, 0.16, 0.18);
  cairo_set_source(cr, face);
  // Keeping the path lets the same outline be stroked dark after the fill; cairo_set_source holds
  // its own reference, so the pattern can be released before the stroke.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(face);
  SetColour(cr, {10, 11, 12});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The LED radius is 9% of the shorter side, never below 1.5: a 46 x 22 frame gives 1.98.
  const double led = std::fmax(1.5, std::fmin(w, h) * 0.09);
  // With no caption the LED stands alone in the centre, at least 16% of the shorter side: a 35 x
  // 17 frame gives max(1.53, 2.72) = 2.72.
  if (caption == nullptr || caption[0] == 0) {
    Led(cr, x + w / 2, y + h / 2, std::fmax(led, std::fmin(w, h) * 0.16), on);
    return;
  }
  const double size = std::fmin(9.0, h * 0.5);
  // Only keys at least three times as wide as tall fit an LED beside the caption; narrower ones
  // show the caption alone, amber when on. For an 81 x 19 frame: led 1.71, LED centre at x + 6.42,
  // caption centred at x + 43.92, size min(9, 9.5) = 9.
  if (w >= 3 * h) {
    Led(cr, x + 3 + led * 2, y + h / 2, led, on);
    TextCentred(cr, caption, x + w / 2 + led * 2, y + h / 2, size, on ? kCaption : kDim, true);
  } else {
    TextCentred(cr, caption, x + w / 2, y + h / 2, size, on ? kAmber : kDim, true);
  }
}

// One image strip per switch: captions.size() frames of height / captions.size() pixels each,
// first value at the top.
struct Switch {
  int32_t id;
  int width;
  int height;                         // of the whole bitmap
  std::vector<const char*> captions;  // one per value; empty texts: LED only
};

// For example, 371 has four captions in 88 pixels, so four 48 x 22 frames; every entry has at
// least one caption, which DrawSwitch divides by.
const std::vector<Switch>& Switches() {
  static const std::vector<Switch> table = {
      {330, 35, 34, {"", ""}},
      {341, 33, 66, {"", ""}},
      {342, 33, 66, {"", ""}},
      {343, 33, 66, {"", ""}},
      {344, 33, 66, {"", ""}},
      {345, 46, 44, {"OFF", "ON"}},
      {346, 46, 44, {"OFF", "ON"}},
      {347, 50, 42, {"OFF", "ON"}},
      {333, 38, 30, {"TIME", "RATE"}},
      {371, 48, 88, {"OFF", "HELD", "ON", "BEND"}},
      {300, 71, 40, {"FREE", "FREE"}},
      {349, 55, 40, {"TRACK", "TRACK"}},
      {250, 16, 30, {"", ""}},
      {339, 16, 30, {"", ""}},
      {348, 43, 30, {"TRK", "TRK"}},
      {249, 35, 28, {"SNAP", "SNAP"}},
      {325, 81, 38, {"REL LOOP", "REL LOOP"}},
      {326, 48, 38, {"TRACK", "TRACK"}},
      {331, 51, 28, {"REV", "REV"}},
      {301, 37, 32, {"MONO", "MONO"}},
      {303, 33, 24, {"", ""}},
      {334, 37, 32, {"WHL", "WHL"}},
      {335, 39, 32, {"VOL", "VOL"}},
      {302, 10, 20, {"", ""}},
      {368, 32, 24, {"INV", "INV"}},
      {375, 14, 28, {"", ""}},
      {381, 14, 28, {"", ""}},
      {378, 16, 32, {"", ""}},
      {379, 16, 32, {"", ""}},
      {252, 16, 30, {"", ""}},
      {327, 8, 96, {"", ""}},
      {332, 41, 72, {"", ""}},
  };
  return table;
}

bool DrawSwitch(const std::string& folder, const Switch& s) {
  const int frames = static_cast<int>(s.captions.size());
  // Integer division: rows left over when the height is not a multiple of the frame count stay
  // transparent at the foot.
  const int frameHeight = s.height / frames;
  return WritePng(folder, s.id, s.width, s.height, [&](cairo_t* cr) {
    for (int k = 0; k < frames; ++k) {
      // A multi-value switch lights every value but its first.
      Button(cr, 0, k * frameHeight, s.width, frameHeight, k > 0, s.captions[k]);
    }
  });
}

// An icon for the LFO waves, drawn in a cell.
void WaveIcon(cairo_t* cr, int wave, double x, double y, double w, double h) {
  // The wave is drawn 5 pixels in from the sides and 4 from top and bottom; mid is the vertical
  // centre.
  const double left = x + 5, right = x + w - 5, top = y + 4, bottom = y + h - 4, mid = (top + bottom) / 2;
  cairo_set_line_width(cr, 1.2);
  switch (wave) {
    case 0:
      // Twenty-one points make one sine period; the first cairo_line_to, with no current point,
      // acts as a move.
      for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        cairo_line_to(cr, left + t * (right - left), mid - std::sin(t * 2 * kSwitchPi) * (mid - top));
      }
      break;
    case 1:
      cairo_move_to(cr, left, mid);
      // Triangle: up to the top at a quarter, down to the bottom at three quarters, back to the
      // middle.
      cairo_line_to(cr, left + (right - left) / 4, top);
      cairo_line_to(cr, left + 3 * (right - left) / 4, bottom);
      cairo_line_to(cr, right, mid);
      break;
    case 2:
      cairo_move_to(cr, left, bottom);
      // Rising ramp that drops in the last pixel.
      cairo_line_to(cr, right - 1, top);
      cairo_line_to(cr, right, bottom);
      break;
    case 3:
      cairo_move_to(cr, left, bottom);
      cairo_line_to(cr, left, top);
      cairo_line_to(cr, (left + right) / 2, top);
      cairo_line_to(cr, (left + right) / 2, bottom);
      cairo_line_to(cr, right, bottom);
      break;
    // A fixed jagged line of eleven points, each value a fraction of the height from the top, so
    // the icon is the same on every build.
    case 4: {
      static const double kNoise[] = {0.2, 0.9, 0.4, 0.7, 0.1, 0.8, 0.3, 0.6, 0.0, 0.5, 0.95};
      for (int i = 0; i < 11; ++i) cairo_line_to(cr, left + i * (right - left) / 10, top + kNoise[i] * (bottom - top));
      break;
    }
    // Any other index draws four flat steps at the first four heights of kSteps.
    default: {
      static const double kSteps[] = {0.3, 0.8, 0.1, 0.6, 0.3};
      for (int i = 0; i < 4; ++i) {
        const double a = left + i * (right - left) / 4, b = left + (i + 1) * (right - left) / 4;
        cairo_line_to(cr, a, top + kSteps[i] * (bottom - top));
        cairo_line_to(cr, b, top + kSteps[i] * (bottom - top));
      }
      break;
    }
  }
  // Strokes in whatever source the caller set; RadioCell sets teal or dim first.
  cairo_stroke(cr);
}

// Both halves share one layout: columns > 1 puts cells left to right in one row, otherwise top to
// bottom in one column.
struct Radio {
  int32_t id;
  int width;
  int height;  // of the whole bitmap: both halves
  int columns;
  int rows;
  std::vector<const char*> captions;  // by choice; "~n" draws wave icon n
};

// Each entry has columns x rows captions, which DrawRadio indexes by cell.
const std::vector<Radio>& Radios() {
  static const std::vector<Radio> table = {
      {320, 762, 74, 7, 1, {"MAIN", "GEN 1 | 2", "GEN 3 | 4", "FILTER", "EFFECTS", "MODULATION", "SETUP"}},
      {372, 92, 48, 2, 1, {"5.1", "KEYS"}},
      {322, 37, 136, 1, 4, {"LP12", "LP24", "BP", "HP"}},
      {324, 76, 220, 1, 5, {"MOD 1", "MOD 2", "MOD 3", "MOD 4", "AMP"}},
      {323, 120, 44, 4, 1, {"1", "2", "3", "4"}},
      {248, 192, 32, 6, 1, {"~0", "~1", "~2", "~3", "~4", "~5"}},
      {305, 11, 224, 1, 8, {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {328, 8, 192, 1, 8, {"", "", "", "", "", "", "", ""}},
      {307, 14, 112, 1, 4, {"1", "2", "3", "4"}},
      {337, 26, 60, 1, 2, {"LOG", "LIN"}},
      {338, 37, 72, 1, 2, {"+ENV", "-ENV"}},
      {340, 38, 60, 1, 2, {"12dB", "24dB"}},
      {380, 30, 108, 1, 3, {"MIX", "AM", "FM"}},
  };
  return table;
}

void RadioCell(cairo_t* cr, double x, double y, double w, double h, bool on, const char* caption, bool tab) {
  // The tab style: a gradient cell with a thin divider at its right edge and a teal underline when
  // selected.
  if (tab) {
    Gradient(cr, x, y, w, h, on ? Rgb{44, 49, 55} : Rgb{26, 28, 32}, on ? Rgb{30, 33, 37} : Rgb{20, 22, 25});
    FillRect(cr, x + w - 1, y + 6, 1, h - 12, kPanelEdge);
    if (on) FillRect(cr, x + 8, y + h - 3, w - 16, 2, kTeal);
    TextCentred(cr, caption, x + w / 2, y + h / 2 - 1, 10, on ? kCaption : kDim, true);
    return;
  }
  // Corner radius is at most 3 and at most a third of the shorter side: an 8 x 12 cell gets 2.67.
  RoundedRect(cr, x + 1, y + 1, w - 2, h - 2, std::fmin(3.0, std::fmin(w, h) / 3));
  SetColour(cr, on ? Rgb{48, 56, 62} : Rgb{26, 28, 32});
  cairo_fill_preserve(cr);
  SetColour(cr, on ? kTeal : Rgb{12, 13, 15});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // "~n" takes the digit after the tilde as the wave index, so "~5" reaches WaveIcon's stepped
  // default.
  if (caption[0] == '~') {
    SetColour(cr, on ? kTeal : kDim);
    WaveIcon(cr, caption[1] - '0', x, y, w, h);
  } else if (caption[0] != 0) {
    TextCentred(cr, caption, x + w / 2, y + h / 2, std::fmin(9.0, h * 0.6), on ? kTeal : kDim, true);
  } else {
    Led(cr, x + w / 2, y + h / 2, std::fmin(w, h) * 0.2, on, kTeal);
  }
}

bool DrawRadio(const std::string& folder, const Radio& r) {
  // Cell sizes use integer division: group 320 gets 762 / 7 = 108-pixel cells, leaving the last 6
  // columns transparent, and 74 / 2 = 37-pixel rows.
  const int half = r.height / 2;
  const double cw = static_cast<double>(r.width / r.columns), ch = static_cast<double>(half / r.rows);
  return WritePng(folder, r.id, r.width, r.height, [&](cairo_t* cr) {
    for (int on = 0; on < 2; ++on) {
      for (int k = 0; k < r.columns * r.rows; ++k) {
        const int column = r.columns > 1 ? k : 0, row = r.columns > 1 ? 0 : k;
        // The unselected pass fills the upper half, the selected one the lower; only group 320
        // uses the tab style.
        RadioCell(cr, column * cw, on * half + row * ch, cw, ch, on == 1, r.captions[k], r.id == 320);
      }
    }
  });
}

// Keyboard strips: six sub-images side by side. 0 key up, 1 key down; 2..5
// carry half of the neighbouring black key (2 + black down + 2 white down):
// at the left edge of a left strip, at the right edge of a right strip.
bool DrawKeyStrip(const std::string& folder, int32_t id, int width, bool blackOnLeft) {
  constexpr int kHeight = 95, kBlackHeight = 60, kBlackHalf = 5;
  // A 60-pixel strip gives 10-pixel sub-images, a 48-pixel one 8.
  const int sub = width / 6;
  return WritePng(folder, id, width, kHeight, [=](cairo_t* cr) {
    // No anti-aliasing keeps the key edges sharp at these pixel widths.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int i = 0; i < 6; ++i) {
      const int x = i * sub;
      // Sub-image states: 2 both up, 3 black down, 4 white down, 5 both down.
      const bool whiteDown = i == 1 || i >= 4;
      const bool hasBlack = i >= 2;
      const bool blackDown = i == 3 || i == 5;
      Gradient(cr, x, 0, sub, kHeight, whiteDown ? Rgb{196, 200, 204} : Rgb{236, 238, 240},
               whiteDown ? Rgb{170, 174, 180} : Rgb{214, 216, 220});
      // The gap between white keys lies at the left edge of the left strip.
      if (blackOnLeft) FillRect(cr, x, 0, 1, kHeight, {60, 62, 66});
      // The lip at the foot is 4 pixels when up and 2 when down, so a pressed key looks lower.
      FillRect(cr, x, kHeight - (whiteDown ? 2 : 4), sub, whiteDown ? 2 : 4, {120, 124, 130});
      if (hasBlack) {
        // The half black key sits flush with the sub-image's left or right edge: for the 48-pixel
        // strip, image 2 starts at x = 16 and its black half at 16 + 8 - 5 = 19.
        const int bx = blackOnLeft ? x : x + sub - kBlackHalf;
        Gradient(cr, bx, 0, kBlackHalf, kBlackHeight, {20, 21, 24}, blackDown ? Rgb{60, 64, 70} : Rgb{36, 38, 42});
        // A pressed black key gets a 3-pixel teal band at its foot.
        if (blackDown) FillRect(cr, bx, kBlackHeight - 3, kBlackHalf, 3, kTeal);
      }
    }
  });
}

}  // namespace

bool DrawSwitches(const std::string& folder) {
  bool ok = true;
  // The call comes before && ok, so every image is still attempted after one fails.
  for (const Switch& s : Switches()) ok = DrawSwitch(folder, s) && ok;
  for (const Radio& r : Radios()) ok = DrawRadio(folder, r) && ok;
  // The effect panels' menus: a box with an arrow; the menu writes its text.
  for (const auto& [id, width] : {std::pair{393, 40}, std::pair{394, 32}}) {
    ok = WritePng(folder, id, width, 12,
                  [width = width](cairo_t* cr) {
                    Well(cr, 0, 0, width, 12);
                    SetColour(cr, kDim);
                    // A small downward triangle 3 to 8 pixels from the right edge, tip at y = 8.
                    cairo_move_to(cr, width - 8, 4.5);
                    cairo_line_to(cr, width - 3, 4.5);
                    cairo_line_to(cr, width - 5.5, 8);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                  }) &&
         ok;
  }
  // Step markers: the running step above, the others below.
  ok = WritePng(folder, 306, 8, 24,
                [](cairo_t* cr) {
                  // Two 12-pixel cells: a lit teal LED above, an unlit one below.
                  Led(cr, 4, 6, 2.5, true, kTeal);
                  Led(cr, 4, 18, 2, false);
                }) &&
       ok;
  // On/off bar cell: off above on.
  ok = WritePng(folder, 369, 11, 22,
                [](cairo_t* cr) {
                  // Two 11-pixel cells without anti-aliasing: an empty well above, an amber square
                  // with a light top row below.
                  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                  FillRect(cr, 1, 1, 9, 9, kWell);
                  FillRect(cr, 1, 12, 9, 9, kAmber);
                  FillRect(cr, 2, 13, 7, 1, {255, 214, 140});
                }) &&
       ok;
  // Position-map handles: one numbered disc per source, top to bottom.
  ok = WritePng(folder, 396, 12, 84,
                [](cairo_t* cr) {
                  // Seven 12-pixel cells centred at y = 6, 18, ... 78, in the order of the parts
                  // area's source rows; the colour marks the kind of source, the label its number.
                  static const Rgb kSource[] = {{72, 190, 198},  {72, 190, 198},  {232, 150, 60}, {232, 150, 60},
                                                {110, 150, 230}, {110, 150, 230}, {110, 150, 230}};
                  static const char* const kLabel[] = {"1", "2", "1", "2", "1", "4", "6"};
                  for (int k = 0; k < 7; ++k) {
                    cairo_arc(cr, 6, 12 * k + 6, 5.5, 0, 2 * kSwitchPi);
                    SetColour(cr, kSource[k]);
                    cairo_fill_preserve(cr);
                    SetColour(cr, {12, 13, 15});
                    cairo_set_line_width(cr, 1);
                    cairo_stroke(cr);
                    TextCentred(cr, kLabel[k], 6, 12 * k + 6, 8, {16, 17, 20}, true);
                  }
                }) &&
       ok;
  // Key strips: 60 pixels wide with the black half at the left, and 48 wide with it at the right.
  ok = DrawKeyStrip(folder, 382, 60, true) && ok;
  ok = DrawKeyStrip(folder, 383, 48, false) && ok;
  return ok;
}

}  // namespace art
