/*
 * Maps pointer positions to a key and a velocity, and draws every octave as fourteen strip images
 * whose sub-images follow the key states. KeyFromPoint looks for a white key first and lets a
 * black key override it in the upper rows. draw walks the octaves left to right, each DrawStrip
 * answering the x where the next strip starts.
 */
#include "controls/CKeyboard2.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"

namespace {

constexpr int32_t kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
// Black keys by their place after white key j; -1 between E and F.
constexpr int32_t kBlackKeys[6] = {1, 3, -1, 6, 8, 10};
// The velocity is full this many pixels above the black keys' lower end.
constexpr CCoord kVelocityMargin = 5;

}  // namespace

CKeyboard2::CKeyboard2(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* leftStrip,
                       CBitmap* rightStrip, EditorEngine_i* engine, CCoord whiteWidth, CCoord whiteHeight,
                       CCoord blackWidth, CCoord blackHeight, CCoord firstBlackOffset)
    : CKeyboardBase(size, listener, tag, engine, kBaseOctave, kOctaves),
      leftStrip_(leftStrip),
      rightStrip_(rightStrip),
      whiteWidth_(whiteWidth),
      whiteHeight_(whiteHeight),
      blackWidth_(blackWidth),
      blackHeight_(blackHeight),
      firstBlackOffset_(firstBlackOffset),
      octaveWidth_(7 * whiteWidth) {}

CKeyboard2::~CKeyboard2() = default;

bool CKeyboard2::KeyFromPoint(CCoord x, CCoord y, Note_c& note) {
  // With whiteWidth 10 the octave is 70 wide, so x 150 is octave 2 with first key (2 + 3) × 12 =
  // 60; the 10 pixels left over fall on white key 1, giving key 62.
  const int32_t octave = octaveWidth_ > 0 ? x / octaveWidth_ : 0;
  const CCoord left = octave * octaveWidth_;
  const int32_t first = (octave + GetBaseOctave()) * 12;
  int32_t key = first;
  for (int32_t i = 0; i < 7; ++i) {
    if (left + i * whiteWidth_ <= x && x < left + (i + 1) * whiteWidth_) {
      key = first + kWhiteKeys[i];
      break;
    }
  }
  // Only rows above blackHeight_ can hit a black key; the slot between E and F counts as a hit but
  // keeps the white key.
  for (int32_t j = 0; j < 6; ++j) {
    const CCoord blackLeft = left + firstBlackOffset_ + j * whiteWidth_;
    if (blackLeft <= x && x < blackLeft + blackWidth_ && y < blackHeight_) {
      if (kBlackKeys[j] >= 0) key = first + kBlackKeys[j];
      break;
    }
  }
  // Keys too short for the margin play every depth at full velocity.
  const CCoord depth = std::max<CCoord>(blackHeight_ - kVelocityMargin, 1);
  note.key = std::clamp(key, 0, 127);
  // Velocity grows with y: blackHeight 50 gives depth 45, so y 9 gives 25, y 45 and deeper give
  // 127, and y 0 gives 1.
  note.velocity = std::clamp(y * 127 / depth, 1, 127);
  return true;
}

CCoord CKeyboard2::DrawStrip(CDrawContext* context, CBitmap* strip, CCoord x, int32_t index) {
  if (strip == nullptr) return x;
  // The sub-images lie side by side: a 120-wide bitmap gives 20-wide images, and sub-image 3
  // starts at x 60.
  const CCoord width = strip->getWidth() / kSubImages;
  strip->draw(context, CRect(x, size_.top, x + width, size_.top + strip->getHeight()), CPoint(width * index, 0));
  return x + width;
}

void CKeyboard2::draw(CDrawContext* context) {
  TakeKeyChanges();
  CControlZu::draw(context);
  for (int32_t i = 0; i < GetOctaveCount(); ++i) {
    const int32_t g = (i + GetBaseOctave()) * 12;
    auto s = [&](int32_t k) { return Down(g + k); };
    CCoord x = size_.left + i * octaveWidth_;
    // The left strips of C and F and the right strips of E and B touch no black key and use 0 or
    // 1. The others use 2 + black down + 2 × white down, so D down with C# up gives sub-image 4.
    x = DrawStrip(context, leftStrip_, x, s(0));
    x = DrawStrip(context, rightStrip_, x, 2 + s(1) + 2 * s(0));
    x = DrawStrip(context, leftStrip_, x, 2 + s(1) + 2 * s(2));
    x = DrawStrip(context, rightStrip_, x, 2 + s(3) + 2 * s(2));
    x = DrawStrip(context, leftStrip_, x, 2 + s(3) + 2 * s(4));
    x = DrawStrip(context, rightStrip_, x, s(4));
    x = DrawStrip(context, leftStrip_, x, s(5));
    x = DrawStrip(context, rightStrip_, x, 2 + s(6) + 2 * s(5));
    x = DrawStrip(context, leftStrip_, x, 2 + s(6) + 2 * s(7));
    x = DrawStrip(context, rightStrip_, x, 2 + s(8) + 2 * s(7));
    x = DrawStrip(context, leftStrip_, x, 2 + s(8) + 2 * s(9));
    x = DrawStrip(context, rightStrip_, x, 2 + s(10) + 2 * s(9));
    x = DrawStrip(context, leftStrip_, x, 2 + s(10) + 2 * s(11));
    DrawStrip(context, rightStrip_, x, s(11));
  }
  // The closing C after the last octave draws as both strips of a single key, each plainly up or
  // down.
  const int32_t closing = (GetOctaveCount() + GetBaseOctave()) * 12;
  const CCoord x = DrawStrip(context, leftStrip_, size_.left + GetOctaveCount() * octaveWidth_, Down(closing));
  DrawStrip(context, rightStrip_, x, Down(closing));
}
