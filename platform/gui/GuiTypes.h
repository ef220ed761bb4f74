// Plain value types of our GUI layer: points, rectangles, colours, mouse
// button bits, text alignment, fonts and draw styles.
//
// Coordinates are whole pixels (CCoord). A rectangle covers the pixels from
// left to right - 1 and from top to bottom - 1, so its width is right - left.
// Every view keeps its size rectangle in the coordinates of its parent
// container; the frame's origin is the top-left pixel of the editor window.
// Mouse points handed to a view (mouse, onWheel, getMouseLocation) are in the
// same coordinates as its size rectangle, so `getViewSize().pointInside(where)`
// is the hit test.
#pragma once

#include <algorithm>
#include <cstdint>

using CCoord = int32_t;

struct CPoint {
  CCoord h = 0;  // x
  CCoord v = 0;  // y

  CPoint() = default;
  CPoint(CCoord x, CCoord y) : h(x), v(y) {}
  CPoint& offset(CCoord dx, CCoord dy) {
    h += dx;
    v += dy;
    return *this;
  }
  bool operator==(const CPoint& other) const { return h == other.h && v == other.v; }
  bool operator!=(const CPoint& other) const { return !(*this == other); }
};

struct CRect {
  CCoord left = 0;
  CCoord top = 0;
  CCoord right = 0;
  CCoord bottom = 0;

  CRect() = default;
  CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}

  CCoord width() const { return right - left; }
  CCoord height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }
  // Inside means on or right of left, above right; edges right and bottom
  // belong to the next rectangle.
  bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  bool rectOverlap(const CRect& r) const {
    return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
  }
  // The common part; empty (0, 0, 0, 0) when they do not overlap.
  CRect& bound(const CRect& r) {
    if (!rectOverlap(r)) {
      *this = CRect();
      return *this;
    }
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::min(right, r.right);
    bottom = std::min(bottom, r.bottom);
    return *this;
  }
  // Grows to hold r as well; an empty rectangle takes r.
  CRect& unite(const CRect& r) {
    if (r.isEmpty()) return *this;
    if (isEmpty()) {
      *this = r;
      return *this;
    }
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
    return *this;
  }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Four bytes red, green, blue, alpha (255 = opaque).
struct CColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;

  bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const CColor& o) const { return !(*this == o); }
};

constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};
constexpr CColor kGreenCColor{0, 255, 0, 255};
constexpr CColor kBlueCColor{0, 0, 255, 255};
constexpr CColor kTransparentCColor{0, 0, 0, 0};
// The key colour that CBitmap::drawTransparent leaves out.
constexpr CColor kTransparentKeyCColor{255, 0, 255, 255};

// Mouse buttons and modifier keys as CDrawContext::getMouseButtons answers them.
enum CButton : int32_t {
  kLButton = 1,
  kMButton = 2,
  kRButton = 4,
  kShift = 8,
  kControl = 16,
  kAlt = 32,
};
constexpr int32_t kAnyMouseButton = kLButton | kMButton | kRButton;

enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

enum CLineStyle : int32_t { kLineSolid = 0, kLineOnOffDash = 1 };

enum CDrawStyle : int32_t { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };

// The standard fonts, by number. Sizes are pixels of the em square; the face
// is the system's sans-serif (the symbol font its serif).
enum CFont : int32_t {
  kSystemFont = 0,
  kNormalFontVeryBig = 1,
  kNormalFontBig = 2,
  kNormalFont = 3,
  kNormalFontSmall = 4,
  kNormalFontSmaller = 5,
  kNormalFontVerySmall = 6,
  kSymbolFont = 7,
  kNumStandardFonts = 8,
};

// Font style bits for CDrawContext::setFont.
enum CTxtFace : int32_t { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2 };

// Style bits of CParamDisplay and its subclasses.
enum CParamDisplayStyle : int32_t {
  kNoFrame = 1 << 0,
  kShadowText = 1 << 2,
  // Option menus: the current entry carries a check mark in the popup.
  kCheckStyle = 1 << 10,
  kNoTextStyle = 1 << 11,
  kNoDrawStyle = 1 << 12,
};
