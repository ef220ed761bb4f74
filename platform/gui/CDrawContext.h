// CDrawContext: drawing into a cairo surface and the mouse queries of the
// gesture loops.
//
// Drawing: coordinates are those of the current drawing space, whose origin
// lies at getOffset() in the frame (containers move it to their own origin
// while they draw or hand the mouse to their children). Lines, rectangles and
// points are drawn without anti-aliasing on whole pixels: a line covers both
// its end points, fillRect covers exactly the pixels of the rectangle,
// drawRect frames its outermost ring. Text is anti-aliased, in the standard
// fonts (CFont) of the system's sans-serif face, centred vertically in its
// rectangle.
//
// Input: getMouseButtons, getMouseLocation and waitDoubleClick ask the frame's
// platform (the X11 pointer, or a test's script); without a frame they answer
// no buttons and (0, 0).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"

class CFrame;
class FramePlatform_i;

class CDrawContext {
 public:
  // The context draws into the surface (not owned, must outlive it). The
  // frame supplies the mouse; it may be null.
  CDrawContext(CFrame* frame, cairo_surface_t* surface);
  ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  bool isValid() const { return cairo_ != nullptr; }
  cairo_t* getCairo() { return cairo_; }
  cairo_surface_t* getSurface() { return surface_; }
  CFrame* getFrame() { return frame_; }

  // --- Drawing state ---------------------------------------------------------
  void setLineWidth(CCoord width);
  CCoord getLineWidth() const { return lineWidth_; }
  void setLineStyle(CLineStyle style) { lineStyle_ = style; }
  CLineStyle getLineStyle() const { return lineStyle_; }
  void setFrameColor(const CColor& colour) { frameColour_ = colour; }
  CColor getFrameColor() const { return frameColour_; }
  void setFillColor(const CColor& colour) { fillColour_ = colour; }
  CColor getFillColor() const { return fillColour_; }
  void setFontColor(const CColor& colour) { fontColour_ = colour; }
  CColor getFontColor() const { return fontColour_; }
  // size 0 takes the font's standard size; style is CTxtFace bits.
  void setFont(int32_t font, CCoord size = 0, int32_t style = 0);
  int32_t getFont() const { return font_; }
  CCoord getFontSize() const { return fontSize_; }
  static CCoord standardFontSize(int32_t font);

  // --- Shapes ------------------------------------------------------------------
  void moveTo(const CPoint& point) { pen_ = point; }
  CPoint getPenPosition() const { return pen_; }
  // A line from the pen to the point in the frame colour; the pen moves there.
  void lineTo(const CPoint& point);
  void drawLine(const CPoint& from, const CPoint& to);
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void fillRect(const CRect& rect);
  void drawPoint(const CPoint& point, const CColor& colour);
  // Opaque fills the rectangle with the fill colour first. The text is cut
  // at the rectangle's edges; a text wider than its rectangle keeps its
  // start (a program's number, a name's first word) and ends in an ellipsis
  // where it is cut, whatever the alignment, so a reader sees both what it
  // is and that it goes on.
  void drawString(const char* text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
  CCoord getStringWidth(const char* text);

  // Restricts drawing to the rectangle (current coordinates) until reset.
  void setClipRect(const CRect& rect);
  void resetClipRect();

  // --- Offset ------------------------------------------------------------------
  const CPoint& getOffset() const { return offset_; }
  // Moves the origin of the drawing space by (dx, dy).
  void moveOffset(CCoord dx, CCoord dy);

  // --- Mouse ---------------------------------------------------------------------
  int32_t getMouseButtons();
  // The pointer in the current drawing space.
  void getMouseLocation(CPoint& point);
  bool waitDoubleClick();

 private:
  void setSourceColour(const CColor& colour);
  void applyFont();
  void strokeLine(const CPoint& from, const CPoint& to);
  std::string FittedText(const char* text, CCoord width);
  FramePlatform_i* platform();

  CFrame* frame_;
  cairo_surface_t* surface_;
  cairo_t* cairo_ = nullptr;
  CPoint offset_;
  CPoint pen_;
  CCoord lineWidth_ = 1;
  CLineStyle lineStyle_ = kLineSolid;
  CColor frameColour_ = kBlackCColor;
  CColor fillColour_ = kWhiteCColor;
  CColor fontColour_ = kWhiteCColor;
  int32_t font_ = kSystemFont;
  CCoord fontSize_ = 12;
  int32_t fontStyle_ = 0;
  int32_t clipDepth_ = 0;
};
