// CNumberDisplayZu: what the two numeric value displays (CVarDisplay,
// CModDepthDisp) share: the parameter's integer range and decimals read once
// from the engine for the parameter of the control's tag, the page
// background under the text, font, alignment and box colour, and the
// number text of a normalised value.
//
// Texts are made in a buffer of kTextSize characters; longer ones are cut
// there. Decimals are taken as 0..kMaxDecimals, so a damaged descriptor
// cannot make a bad format.
#pragma once

#include "controls/CControlZu.h"

class EditorEngine_i;

class CNumberDisplayZu : public CControlZu {
 public:
  static constexpr int32_t kTextSize = 32;
  static constexpr int32_t kMaxDecimals = 9;

  CNumberDisplayZu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                   CBitmap* background, int32_t kind);
  ~CNumberDisplayZu() override;

  virtual void SetFont(int32_t font) { font_ = font; }
  virtual void SetTextColour(const CColor& colour) { boxColour_ = colour; }
  virtual void SetTextAlignment(CHoriTxtAlign align) { align_ = align; }

  // The text drawn now.
  virtual void MakeText(char* text, int32_t size) const = 0;

  int32_t GetMin() const { return min_; }
  int32_t GetMax() const { return max_; }
  int32_t GetDecimals() const { return decimals_; }
  int32_t GetFont() const { return font_; }
  CHoriTxtAlign GetAlignment() const { return align_; }
  CColor GetBoxColour() const { return boxColour_; }

 protected:
  // The value shown as the parameter's number with its decimals.
  void NumberText(char* text, int32_t size) const;
  // Background, then the text in the control colour; restores the context's
  // font colour when asked.
  void DrawText(CDrawContext* context, bool restoreFontColour);

  int32_t min_ = 0;
  int32_t max_ = 0;
  int32_t decimals_ = 0;
  CBitmap* background_;
  CPoint backgroundOffset_;
  int32_t font_ = kSystemFont;
  CHoriTxtAlign align_ = kCenterText;
  CColor boxColour_{255, 255, 255, 255};
};
