// CKeyboard2: the keyboard of the pages: five octaves from key 36 and a
// closing C, drawn from two strip bitmaps of six sub-images each. Every white
// key is a left strip and a right strip; a strip beside a black key also
// shows its half of that black key (sub-image 2 + black down + 2 white down,
// else 0 up or 1 down). The velocity grows with the depth of the press on
// the key, reaching 127 five pixels above the black keys' lower end.
#pragma once

#include "controls/CKeyboardBase.h"

class CKeyboard2 : public CKeyboardBase {
 public:
  static constexpr int32_t kBaseOctave = 3;
  static constexpr int32_t kOctaves = 5;
  static constexpr int32_t kSubImages = 6;

  CKeyboard2(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* leftStrip, CBitmap* rightStrip,
             EditorEngine_i* engine, CCoord whiteWidth, CCoord whiteHeight, CCoord blackWidth, CCoord blackHeight,
             CCoord firstBlackOffset);
  ~CKeyboard2() override;

  void draw(CDrawContext* context) override;
  bool KeyFromPoint(CCoord x, CCoord y, Note_c& note) override;

  CCoord GetOctaveWidth() const { return octaveWidth_; }
  // Kept for the pages; drawing and hit tests use the strips' height.
  CCoord GetWhiteKeyHeight() const { return whiteHeight_; }

 private:
  // 1 when the key sounds.
  int32_t Down(int32_t key) const { return GetKeyState(key) != 0 ? 1 : 0; }
  // Draws sub-image index of a strip at x; answers the x after it.
  CCoord DrawStrip(CDrawContext* context, CBitmap* strip, CCoord x, int32_t index);

  CBitmap* leftStrip_;
  CBitmap* rightStrip_;
  CCoord whiteWidth_;
  CCoord whiteHeight_;
  CCoord blackWidth_;
  CCoord blackHeight_;
  CCoord firstBlackOffset_;
  CCoord octaveWidth_;
};
