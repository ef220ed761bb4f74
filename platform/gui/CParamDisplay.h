// CParamDisplay: a control that shows a text: the value as a number by
// default, the current entry for option menus, the text for text fields.
//
// Drawing: the background bitmap from the background offset, or the back
// colour unless the display is transparent; the text in the font, font colour
// and alignment; a frame in the frame colour unless the style has kNoFrame
// or the display is transparent (the text then keeps a margin off it). The
// style kNoDrawStyle draws nothing and kNoTextStyle no text.
#pragma once

#include "platform/gui/CControl.h"

class CParamDisplay : public CControl {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
  ~CParamDisplay() override;

  void draw(CDrawContext* context) override;

  virtual void setFont(int32_t font) {
    font_ = font;
    setDirty();
  }
  int32_t getFont() const { return font_; }
  virtual void setFontColor(const CColor& colour);
  CColor getFontColor() const { return fontColour_; }
  virtual void setBackColor(const CColor& colour);
  CColor getBackColor() const { return backColour_; }
  virtual void setFrameColor(const CColor& colour);
  CColor getFrameColor() const { return frameColour_; }
  virtual void setHoriAlign(CHoriTxtAlign align);
  // Columns at either side the text keeps clear of (a menu's arrow drawn in
  // its background).
  virtual void setTextInset(CCoord left, CCoord right) {
    insetLeft_ = left;
    insetRight_ = right;
    setDirty();
  }
  CHoriTxtAlign getHoriAlign() const { return align_; }
  virtual void setTxtFace(int32_t face) {
    face_ = face;
    setDirty();
  }
  int32_t getTxtFace() const { return face_; }
  virtual void setStyle(int32_t style) {
    style_ = style;
    setDirty();
  }
  int32_t getStyle() const { return style_; }
  void setBackOffset(const CPoint& offset) {
    backOffset_ = offset;
    setDirty();
  }
  const CPoint& getBackOffset() const { return backOffset_; }

 protected:
  // The text to show; the base writes the value with two decimals.
  virtual void getDisplayText(char* text, int32_t size) const;
  void drawBack(CDrawContext* context);
  void drawText(CDrawContext* context, const char* text, const CRect& rect);
  // Where the text goes: inside a drawn frame, a margin keeps it off the
  // frame's lines.
  CRect textArea() const;
  bool framed() const { return !transparent_ && (style_ & kNoFrame) == 0; }

  int32_t font_ = kSystemFont;
  int32_t face_ = kNormalFace;
  CColor fontColour_ = kWhiteCColor;
  CColor backColour_ = kBlackCColor;
  CColor frameColour_ = kBlackCColor;
  CHoriTxtAlign align_ = kCenterText;
  int32_t style_;
  CPoint backOffset_;
  CCoord insetLeft_ = 0;
  CCoord insetRight_ = 0;
};
