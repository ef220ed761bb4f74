// PNG bytes to a cairo image surface (premultiplied ARGB32, the format every
// drawing of the layer uses).
#pragma once

#include <cairo.h>

#include <cstddef>

namespace gui {

// Pictures wider or higher than this are refused.
constexpr int kMaxPictureSide = 16384;

// A new surface with its own reference, or null for damaged data or a
// picture too large.
cairo_surface_t* DecodePng(const unsigned char* data, size_t size);
// The picture's size from its header alone (nothing decoded): false for data
// whose header is damaged or a picture DecodePng would refuse for its size.
bool PngSize(const unsigned char* data, size_t size, int& width, int& height);

}  // namespace gui
