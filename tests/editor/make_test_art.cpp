// Draws the test editor's background at build time: the left half one
// colour, the right half another, so a test can tell where it reads.
#include <cairo.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_art <out.png>\n");
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 30 / 255.0, 120 / 255.0, 200 / 255.0);
  cairo_rectangle(cr, 0, 0, 60, 80);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 220 / 255.0, 180 / 255.0, 40 / 255.0);
  cairo_rectangle(cr, 60, 0, 60, 80);
  cairo_fill(cr);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
