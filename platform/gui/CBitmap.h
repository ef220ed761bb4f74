// CBitmap: a picture from the library's PNG resources (PngResources.h), by id.
//
// A bitmap that cannot be made (no resource with the id, damaged data) exists
// but isLoaded() answers false, has size 0 x 0 and draws nothing; callers
// that need the picture check isLoaded. Bitmaps are reference counted
// (CBaseObject): the editor's bitmap cache holds them, views only point at
// them.
//
// draw copies the part of the picture that starts at `offset` into `rect`
// (rect's size, cut at the picture's edge), blending by the picture's own
// alpha, so fully opaque pictures are copied as they are. drawTransparent does
// the same but also leaves out every pixel of the key colour
// kTransparentKeyCColor (magenta), for artwork drawn without alpha.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"

class CDrawContext;

class CBitmap : public CBaseObject {
 public:
  explicit CBitmap(int32_t resourceId);
  // Takes over the surface's reference (tests and drawn pictures).
  explicit CBitmap(cairo_surface_t* surface);
  ~CBitmap() override;

  bool isLoaded() const { return surface_ != nullptr; }
  int32_t getResourceID() const { return resourceId_; }
  CCoord getWidth() const { return width_; }
  CCoord getHeight() const { return height_; }
  cairo_surface_t* getSurface() const { return surface_; }

  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());

 private:
  void paint(CDrawContext* context, cairo_surface_t* source, const CRect& rect, const CPoint& offset);
  cairo_surface_t* keyedSurface();

  int32_t resourceId_ = -1;
  cairo_surface_t* surface_ = nullptr;
  // The picture with the key colour made transparent, made on first use.
  cairo_surface_t* keyed_ = nullptr;
  CCoord width_ = 0;
  CCoord height_ = 0;
};
