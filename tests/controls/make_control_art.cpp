// Draws the control tests' pictures at build time (control_art.h says what
// each holds): make_control_art <folder> writes one PNG per picture there.
#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/controls/control_art.h"

using namespace controlart;

namespace {

// Sets the source from 0–255 components by dividing each by 255, since cairo takes colour channels
// in the range 0 to 1, then fills the rectangle. Because Write turns antialiasing off, a rectangle
// at whole-pixel coordinates covers exactly its pixels with exactly this colour.
void Fill(cairo_t* cr, int x, int y, int w, int h, int red, int green, int blue) {
  cairo_set_source_rgb(cr, red / 255.0, green / 255.0, blue / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Only the red, green and blue fields of the colour are passed on, so its alpha has no effect and
// every fill is opaque.
void Fill(cairo_t* cr, int x, int y, int w, int h, CColor c) {
  Fill(cr, x, y, w, h, c.red, c.green, c.blue);
}

// Makes a w by h ARGB32 image, lets paint draw on it, and saves it as folder/name in PNG format.
// It returns false and prints the path when the write does not succeed. The surface is released on
// both outcomes, and the drawing context is released before the write.
bool Write(const std::string& folder, const char* name, int w, int h, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // Edge blending would mix neighbouring colours along rectangle borders, and the tests read exact
  // pixel colours back out of these pictures.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  paint(cr);
  cairo_destroy(cr);
  const std::string path = folder + "/" + name;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make_control_art: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

// Exits with 2 when the argument count is wrong, with 1 when any picture failed to write, and with
// 0 otherwise. Because the results are combined with &= instead of returning early, a failed
// picture does not stop the remaining ones from being written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_control_art <folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  // Each page pixel (x, y) gets red x, green y and blue kPageBlue, so its colour gives its own
  // position; for example, (20, 69) is drawn as (20, 69, kPageBlue).
  ok &= Write(out, "page.png", kPageWidth, kPageHeight, [](cairo_t* cr) {
    for (int y = 0; y < kPageHeight; ++y) {
      for (int x = 0; x < kPageWidth; ++x) Fill(cr, x, y, 1, 1, x, y, kPageBlue);
    }
  });
  // Frames are stacked downwards, each kKnobSize high, and frame k takes its red from IndexRed(k).
  ok &= Write(out, "knob_strip.png", kKnobSize, kKnobSize * kKnobFrames, [](cairo_t* cr) {
    for (int k = 0; k < kKnobFrames; ++k)
      Fill(cr, 0, k * kKnobSize, kKnobSize, kKnobSize, IndexRed(k), kKnobGreen, 140);
  });
  ok &= Write(out, "knob_handle.png", kKnobHandleSize, kKnobHandleSize,
              [](cairo_t* cr) { Fill(cr, 0, 0, kKnobHandleSize, kKnobHandleSize, kKnobHandleColour); });
  ok &= Write(out, "button_strip.png", kButtonWidth, kButtonHeight * kButtonFrames, [](cairo_t* cr) {
    for (int k = 0; k < kButtonFrames; ++k) {
      Fill(cr, 0, k * kButtonHeight, kButtonWidth, kButtonHeight, IndexRed(k), kButtonGreen, 40);
    }
  });
  // The off cell fills the top half and the on cell fills the bottom half; each half is kBarHeight
  // rows high.
  ok &= Write(out, "bar_cell.png", kBarCellWidth, 2 * kBarHeight, [](cairo_t* cr) {
    Fill(cr, 0, 0, kBarCellWidth, kBarHeight, kBarOffColour);
    Fill(cr, 0, kBarHeight, kBarCellWidth, kBarHeight, kBarOnColour);
  });
  const int gridWidth = kGridColumns * kGridCellWidth;
  const int gridHeight = kGridRows * kGridCellHeight;
  // The top half holds the whole grid in the unselected colour. The bottom half holds one cell per
  // position, whose red comes from its row-by-row number row * kGridColumns + column. The lambda
  // captures by reference so that it can use gridWidth and gridHeight.
  ok &= Write(out, "radio_grid.png", gridWidth, 2 * gridHeight, [&](cairo_t* cr) {
    Fill(cr, 0, 0, gridWidth, gridHeight, kGridUnselected);
    for (int row = 0; row < kGridRows; ++row) {
      for (int column = 0; column < kGridColumns; ++column) {
        Fill(cr, column * kGridCellWidth, gridHeight + row * kGridCellHeight, kGridCellWidth, kGridCellHeight,
             IndexRed(row * kGridColumns + column), kGridGreen, 200);
      }
    }
  });
  ok &= Write(out, "radio_strip.png", kStripWidth, kStripHeight * kStripChoices, [](cairo_t* cr) {
    for (int k = 0; k < kStripChoices; ++k) {
      Fill(cr, 0, k * kStripHeight, kStripWidth, kStripHeight, IndexRed(k), kStripGreen, 220);
    }
  });
  ok &= Write(out, "slider_handle.png", kSliderHandleWidth, kSliderHandleHeight,
              [](cairo_t* cr) { Fill(cr, 0, 0, kSliderHandleWidth, kSliderHandleHeight, kSliderHandleColour); });
  // The picture is one row high per pixel of travel plus the handle, and row r has red
  // kDrawbarRowStep * r.
  ok &= Write(out, "drawbar_handle.png", kDrawbarWidth, kDrawbarTravel + kDrawbarHandle, [](cairo_t* cr) {
    for (int r = 0; r < kDrawbarTravel + kDrawbarHandle; ++r) {
      Fill(cr, 0, r, kDrawbarWidth, 1, kDrawbarRowStep * r, 10, kDrawbarBlue);
    }
  });
  // Six key pictures sit side by side, and picture i takes its red from IndexRed(i).
  ok &= Write(out, "keys_left.png", 6 * kKeysLeftWidth, kKeysHeight, [](cairo_t* cr) {
    for (int i = 0; i < 6; ++i)
      Fill(cr, i * kKeysLeftWidth, 0, kKeysLeftWidth, kKeysHeight, IndexRed(i), kKeysLeftGreen, 90);
  });
  ok &= Write(out, "keys_right.png", 6 * kKeysRightWidth, kKeysHeight, [](cairo_t* cr) {
    for (int i = 0; i < 6; ++i) {
      Fill(cr, i * kKeysRightWidth, 0, kKeysRightWidth, kKeysHeight, IndexRed(i), kKeysRightGreen, 90);
    }
  });
  return ok ? 0 : 1;
}
