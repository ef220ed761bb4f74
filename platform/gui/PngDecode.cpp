/*
 * Reads PNG data through libpng's simplified memory API. PngSize reads only the header. DecodePng
 * also decodes straight into the pixel buffer of a new cairo ARGB32 surface, then premultiplies
 * each row, because libpng delivers straight alpha and cairo expects premultiplied alpha. Both
 * functions apply the same size rule, and every failure path frees the png_image, and the surface
 * where one exists, before returning.
 */
#include "platform/gui/PngDecode.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace gui {

namespace {

// cairo keeps ARGB32 as native 32-bit words; on a little-endian machine the
// bytes are blue, green, red, alpha, with colour premultiplied by alpha.
void PremultiplyRow(unsigned char* row, int width) {
  for (int x = 0; x < width; ++x) {
    unsigned char* p = row + 4 * x;
    const unsigned alpha = p[3];
    // Opaque pixels already equal their premultiplied form. Alpha 0 turns every colour channel
    // into 0.
    if (alpha == 255) continue;
    // Rounds to the nearest value: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * alpha + 127) / 255);
  }
}

bool SizeAccepted(const png_image& image) {
  // A zero side is refused as well, so a surface is never created with no pixels.
  return image.width != 0 && image.height != 0 && image.width <= kMaxPictureSide && image.height <= kMaxPictureSide;
}

}  // namespace

bool PngSize(const unsigned char* data, size_t size, int& width, int& height) {
  if (data == nullptr || size == 0) return false;
  png_image image;
  // The simplified API requires a zeroed struct with its version set before begin_read.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, size) == 0) return false;
  const bool accepted = SizeAccepted(image);
  if (accepted) {
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
  }
  png_image_free(&image);
  return accepted;
}

cairo_surface_t* DecodePng(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, size) == 0) return nullptr;
  if (!SizeAccepted(image)) {
    png_image_free(&image);
    return nullptr;
  }
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel byte order assumes little endian");
  // On little endian, BGRA bytes form exactly cairo's native ARGB32 word, so libpng can write the
  // surface's pixel buffer directly.
  image.format = PNG_FORMAT_BGRA;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports a failed creation through the surface's status rather than a null pointer, so
  // the status is checked and the error surface destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    png_image_free(&image);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Rows are written at cairo's stride, which can exceed width*4. The null background keeps the
  // alpha channel.
  if (png_image_finish_read(&image, nullptr, pixels, stride, nullptr) == 0) {
    cairo_surface_destroy(surface);
    png_image_free(&image);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) PremultiplyRow(pixels + static_cast<ptrdiff_t>(y) * stride, width);
  // Tells cairo its pixel buffer was changed directly, after the flush before writing.
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace gui
