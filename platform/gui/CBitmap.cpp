/*
 * Builds a bitmap either by decoding a PNG resource or by taking over a ready cairo image surface,
 * then paints rectangular cut-outs of it through a CDrawContext's cairo context. draw and
 * drawTransparent share paint and differ only in their source: the original surface, or a copy in
 * which key-colour pixels are cleared. That copy is built on the first transparent draw and kept
 * until destruction, so later changes to the original do not reach it.
 */
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/PngDecode.h"
#include "platform/gui/PngResources.h"

CBitmap::CBitmap(int32_t resourceId) : resourceId_(resourceId) {
  const PngResource* resource = gui::FindPngResource(resourceId);
  // With no resource, surface_ stays null and the size stays 0 x 0. A null answer from DecodePng
  // is handled the same way by the check below.
  if (resource == nullptr) return;
  surface_ = gui::DecodePng(resource->data, resource->size);
  if (surface_ != nullptr) {
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
  }
}

CBitmap::CBitmap(cairo_surface_t* surface) {
  // Anything but a valid image surface is refused. The constructor already owns the passed
  // reference, so it destroys it here to avoid a leak.
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    if (surface != nullptr) cairo_surface_destroy(surface);
    return;
  }
  surface_ = surface;
  width_ = cairo_image_surface_get_width(surface_);
  height_ = cairo_image_surface_get_height(surface_);
}

CBitmap::~CBitmap() {
  if (keyed_ != nullptr) cairo_surface_destroy(keyed_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void CBitmap::paint(CDrawContext* context, cairo_surface_t* source, const CRect& rect, const CPoint& offset) {
  if (context == nullptr || !context->isValid() || source == nullptr || rect.isEmpty()) return;
  // Only the part of the picture that exists is drawn.
  const CCoord w = std::min(rect.width(), width_ - offset.h);
  const CCoord h = std::min(rect.height(), height_ - offset.v);
  // A negative offset, or one at or beyond the picture's edge, draws nothing.
  if (w <= 0 || h <= 0 || offset.h < 0 || offset.v < 0) return;
  cairo_t* cr = context->getCairo();
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, w, h);
  cairo_clip(cr);
  // The source is placed so that pixel (offset.h, offset.v) lands on rect's top-left corner; the
  // clip keeps the rest out.
  cairo_set_source_surface(cr, source, rect.left - offset.h, rect.top - offset.v);
  // Nearest filtering copies pixels without blending in their neighbours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  paint(context, surface_, rect, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  paint(context, keyedSurface(), rect, offset);
}

cairo_surface_t* CBitmap::keyedSurface() {
  // Returns the cached copy, or null when there is no picture.
  if (keyed_ != nullptr || surface_ == nullptr) return keyed_;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  // Raw pixel access needs both surfaces flushed first; mark_dirty afterwards tells cairo that the
  // copy's pixels changed.
  cairo_surface_flush(surface_);
  cairo_surface_flush(copy);
  const int fromStride = cairo_image_surface_get_stride(surface_);
  const int toStride = cairo_image_surface_get_stride(copy);
  const unsigned char* from = cairo_image_surface_get_data(surface_);
  unsigned char* to = cairo_image_surface_get_data(copy);
  // The key as an opaque ARGB32 word. cairo stores premultiplied native-endian words, and full
  // alpha leaves the colour unchanged, so an opaque key pixel compares equal to this value.
  constexpr uint32_t kKey = 0xFF000000u | (uint32_t{kTransparentKeyCColor.red} << 16) |
                            (uint32_t{kTransparentKeyCColor.green} << 8) | kTransparentKeyCColor.blue;
  for (CCoord y = 0; y < height_; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(from + static_cast<ptrdiff_t>(y) * fromStride);
    auto* dst = reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(y) * toStride);
    // Only exact matches are cleared; 0 is fully transparent in premultiplied ARGB32.
    for (CCoord x = 0; x < width_; ++x) dst[x] = src[x] == kKey ? 0u : src[x];
  }
  cairo_surface_mark_dirty(copy);
  keyed_ = copy;
  return keyed_;
}
