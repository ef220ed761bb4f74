// CLabelZu: a text on its part of the page background, in the control colour
// and a standard font. It takes no clicks unless its creator enables the
// mouse; then each click toggles its value between 0 and 1, starting from
// the last value it made itself, whatever the engine shows.
#pragma once

#include "controls/CControlZu.h"

class CLabelZu : public CControlZu {
 public:
  CLabelZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background, int32_t font,
           const CColor& colour, CHoriTxtAlign align);
  ~CLabelZu() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  int32_t GetFont() const { return font_; }
  CHoriTxtAlign GetAlignment() const { return align_; }

 private:
  CBitmap* background_;
  CPoint backgroundOffset_;
  int32_t font_;
  CHoriTxtAlign align_;
};
