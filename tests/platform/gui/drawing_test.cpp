// Off-screen drawing of the GUI layer: bitmaps from PNG resources, shapes on
// whole pixels, text inside its rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cairo.h>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/PngDecode.h"
#include "tests/platform/gui/gui_test_support.h"

using gui::PixelAt;
using guitest::SameColour;

namespace {

// The canvas starts in a colour no test draws in, so any pixel that differs from it was drawn.
constexpr CColor kMarker{1, 2, 3, 255};

class Canvas {
 public:
  // Fills the whole surface with the marker through a context that is destroyed at the end of the
  // constructor, before any test draws.
  Canvas(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
    CDrawContext context(nullptr, surface_);
    context.setFillColor(kMarker);
    context.fillRect(CRect(0, 0, w, h));
  }
  ~Canvas() { cairo_surface_destroy(surface_); }
  cairo_surface_t* get() { return surface_; }
  // Reads one pixel as a `CColor`, for comparison with `SameColour`.
  CColor at(int x, int y) { return PixelAt(surface_, x, y); }

 private:
  cairo_surface_t* surface_;
};

// Left half red, right half blue, with one magenta pixel column at x = 3.
std::vector<unsigned char> TwoHalves() {
  return guitest::DrawPng(8, 4, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 4, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 4, 0, 4, 4);
    cairo_fill(cr);
    // The magenta column is drawn last, over the red half's last column at x = 3;
    // `drawTransparent` below leaves that colour out.
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_rectangle(cr, 3, 0, 1, 4);
    cairo_fill(cr);
  });
}

TEST(Bitmap, LoadsByResourceIdWithItsSize) {
  guitest::TestResources resources;
  // The picture is registered under id 7, so the `CBitmap(7)` constructor can load and decode it.
  resources.Add(7, TwoHalves());
  resources.Register();
  CBitmap* bitmap = new CBitmap(7);
  ASSERT_TRUE(bitmap->isLoaded());
  EXPECT_EQ(bitmap->getWidth(), 8);
  EXPECT_EQ(bitmap->getHeight(), 4);
  EXPECT_EQ(bitmap->getResourceID(), 7);
  bitmap->forget();
}

TEST(Bitmap, MissingOrDamagedResourceIsNotLoaded) {
  guitest::TestResources resources;
  std::vector<unsigned char> damaged = TwoHalves();
  // Half a PNG keeps a valid start but loses its image data; id 9 is not a PNG at all, and 4711
  // was never registered.
  damaged.resize(damaged.size() / 2);
  resources.Add(8, damaged);
  resources.Add(9, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  resources.Register();
  for (int id : {8, 9, 4711}) {
    CBitmap* bitmap = new CBitmap(id);
    EXPECT_FALSE(bitmap->isLoaded()) << id;
    EXPECT_EQ(bitmap->getWidth(), 0) << id;
    Canvas canvas(4, 4);
    CDrawContext context(nullptr, canvas.get());
    // Drawing an unloaded bitmap is a no-op: the marker stays.
    bitmap->draw(&context, CRect(0, 0, 4, 4));
    EXPECT_TRUE(SameColour(canvas.at(1, 1), kMarker)) << id;
    bitmap->forget();
  }
}

// The editor learns its size before any picture is decoded.
TEST(Bitmap, SizeComesFromTheHeaderAloneAndDamagedHeadersGiveNone) {
  const std::vector<unsigned char> png = guitest::SolidPng(37, 11, kRedCColor);
  std::vector<unsigned char> body = png;
  // Cutting the last 20 bytes keeps the header, so the size can still be read.
  body.resize(body.size() - 20);
  // Only the 8-byte signature, with no size.
  const std::vector<unsigned char> header(png.begin(), png.begin() + 8);
  // A valid header whose width is one past the limit is refused, as if unknown.
  const std::vector<unsigned char> big = guitest::DrawPng(gui::kMaxPictureSide + 1, 1, [](cairo_t*) {});
  struct Case {
    const std::vector<unsigned char>* data;
    bool known;
  };
  for (const Case& c : {Case{&png, true}, Case{&body, true}, Case{&header, false}, Case{&big, false}}) {
    int width = -1;
    int height = -1;
    // On failure, width and height stay untouched at -1.
    EXPECT_EQ(gui::PngSize(c.data->data(), c.data->size(), width, height), c.known) << c.data->size();
    EXPECT_EQ(width, c.known ? 37 : -1);
    EXPECT_EQ(height, c.known ? 11 : -1);
  }
  // The cut file gives a size but no picture: decoding needs the whole stream.
  cairo_surface_t* damaged = gui::DecodePng(body.data(), body.size());
  EXPECT_EQ(damaged, nullptr);
  if (damaged != nullptr) cairo_surface_destroy(damaged);
}

TEST(Bitmap, PictureLargerThanTheLimitIsRefused) {
  // The decoder refuses the oversized picture too, not only the size reader.
  const std::vector<unsigned char> big = guitest::DrawPng(gui::kMaxPictureSide + 1, 1, [](cairo_t*) {});
  cairo_surface_t* surface = gui::DecodePng(big.data(), big.size());
  EXPECT_EQ(surface, nullptr);
  if (surface != nullptr) cairo_surface_destroy(surface);
}

TEST(Bitmap, DrawCopiesThePartAtTheOffsetAndTransparentLeavesTheKeyOut) {
  guitest::TestResources resources;
  resources.Add(7, TwoHalves());
  resources.Register();
  CBitmap* bitmap = new CBitmap(7);
  ASSERT_TRUE(bitmap->isLoaded());
  {
    Canvas canvas(10, 10);
    CDrawContext context(nullptr, canvas.get());
    // Offset (2, 0): columns 2..7 of the picture land at 5..10, cut at the picture's end.
    bitmap->draw(&context, CRect(5, 5, 10, 9), CPoint(2, 0));
    EXPECT_TRUE(SameColour(canvas.at(4, 5), kMarker));
    EXPECT_TRUE(SameColour(canvas.at(5, 5), kRedCColor));
    EXPECT_TRUE(SameColour(canvas.at(6, 6), CColor{255, 0, 255, 255}));
    // Row 8 is picture row 3, still inside the bitmap. Row 9 is the rectangle's exclusive bottom,
    // so it stays marker.
    EXPECT_TRUE(SameColour(canvas.at(7, 8), kBlueCColor));
    EXPECT_TRUE(SameColour(canvas.at(7, 9), kMarker));
  }
  {
    Canvas canvas(10, 10);
    CDrawContext context(nullptr, canvas.get());
    bitmap->drawTransparent(&context, CRect(0, 0, 8, 4));
    EXPECT_TRUE(SameColour(canvas.at(2, 1), kRedCColor));
    // The magenta column is left out, and its red and blue neighbours are drawn.
    EXPECT_TRUE(SameColour(canvas.at(3, 1), kMarker));
    EXPECT_TRUE(SameColour(canvas.at(4, 1), kBlueCColor));
  }
  bitmap->forget();
}

TEST(DrawContext, FillRectCoversExactlyItsPixels) {
  Canvas canvas(12, 12);
  CDrawContext context(nullptr, canvas.get());
  context.setFillColor(kGreenCColor);
  // The rectangle is half-open: x 2..5 and y 3..4, 8 pixels, with no soft edge pixels.
  context.fillRect(CRect(2, 3, 6, 5));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_TRUE(SameColour(canvas.at(x, y), inside ? kGreenCColor : kMarker)) << x << "," << y;
    }
  }
}

TEST(DrawContext, DrawRectFramesTheOuterRing) {
  Canvas canvas(12, 12);
  CDrawContext context(nullptr, canvas.get());
  context.setFrameColor(kRedCColor);
  // The frame is the outermost pixels inside the half-open rectangle: columns 2 and 7, rows 2 and
  // 6. Nothing is drawn inside or outside it.
  context.drawRect(CRect(2, 2, 8, 7));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inBox = x >= 2 && x < 8 && y >= 2 && y < 7;
      const bool ring = inBox && (x == 2 || x == 7 || y == 2 || y == 6);
      EXPECT_TRUE(SameColour(canvas.at(x, y), ring ? kRedCColor : kMarker)) << x << "," << y;
    }
  }
}

struct LineCase {
  const char* name;
  CPoint from;
  CPoint to;
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, CoversBothEndsAndStaysOnItsAxis) {
  const LineCase& c = GetParam();
  Canvas canvas(12, 12);
  CDrawContext context(nullptr, canvas.get());
  context.setFrameColor(kBlueCColor);
  context.moveTo(c.from);
  context.lineTo(c.to);
  // After `lineTo`, the pen sits at the line's end.
  EXPECT_EQ(context.getPenPosition(), c.to);
  EXPECT_TRUE(SameColour(canvas.at(c.from.h, c.from.v), kBlueCColor));
  EXPECT_TRUE(SameColour(canvas.at(c.to.h, c.to.v), kBlueCColor));
  int inked = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (SameColour(canvas.at(x, y), kMarker)) continue;
      ++inked;
      EXPECT_TRUE(x >= std::min(c.from.h, c.to.h) && x <= std::max(c.from.h, c.to.h)) << x;
      EXPECT_TRUE(y >= std::min(c.from.v, c.to.v) && y <= std::max(c.from.v, c.to.v)) << y;
    }
  }
  // A pixel line covers both ends: Horizontal 2..9 inks 8 pixels, and OnePixel inks exactly 1.
  const int length = std::max(std::abs(c.to.h - c.from.h), std::abs(c.to.v - c.from.v)) + 1;
  EXPECT_EQ(inked, length);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest,
                         testing::Values(LineCase{"Horizontal", {2, 5}, {9, 5}}, LineCase{"Vertical", {4, 1}, {4, 10}},
                                         LineCase{"Backwards", {9, 3}, {1, 3}}, LineCase{"OnePixel", {6, 6}, {6, 6}}),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(DrawContext, TextInksInsideItsRectangleOnly) {
  Canvas canvas(120, 40);
  CDrawContext context(nullptr, canvas.get());
  context.setFontColor(kWhiteCColor);
  // Each font has to measure a real width before text in it can be placed.
  for (int32_t font : {kNormalFont, kNormalFontSmall, kNormalFontVerySmall}) {
    context.setFont(font);
    EXPECT_GT(context.getStringWidth("Filter"), 0);
  }
  context.setFont(kNormalFontSmall);
  const CRect box(10, 10, 40, 26);
  // Twelve W's are far wider than the 30-pixel box, so the text has to be clipped.
  context.drawString("WWWWWWWWWWWW", box, false, kLeftText);
  int inside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (SameColour(canvas.at(x, y), kMarker)) continue;
      EXPECT_TRUE(box.pointInside(CPoint(x, y))) << x << "," << y;
      ++inside;
    }
  }
  // Some ink must land inside, so clipping does not hide everything.
  EXPECT_GT(inside, 20);
}

// The columns of a box that hold ink.
std::vector<bool> InkedColumns(Canvas& canvas, const CRect& box) {
  // One flag per column of the box, indexed from `box.left`.
  std::vector<bool> inked(static_cast<size_t>(box.width()), false);
  for (CCoord x = box.left; x < box.right; ++x) {
    for (CCoord y = box.top; y < box.bottom; ++y) {
      if (!SameColour(canvas.at(x, y), kMarker)) inked[static_cast<size_t>(x - box.left)] = true;
    }
  }
  return inked;
}

// A text too wide for its box, in any alignment, starts at the box's left
// as its first word alone would and ends inside the box (an ellipsis, not
// a glyph cut in half); one that fits keeps its alignment.
TEST(DrawContext, TooLongTextKeepsItsStartAndEndsInsideTheBox) {
  const CRect box(10, 4, 70, 20);
  const char* const kLong = "12 A very long program name";
  for (const CHoriTxtAlign align : {kLeftText, kCenterText, kRightText}) {
    Canvas alone(80, 24);
    CDrawContext first(nullptr, alone.get());
    first.setFontColor(kWhiteCColor);
    first.setFont(kNormalFontSmall);
    // The reference: the first word, drawn alone at the box's left.
    first.drawString("12", box, false, kLeftText);
    Canvas canvas(80, 24);
    CDrawContext context(nullptr, canvas.get());
    context.setFontColor(kWhiteCColor);
    context.setFont(kNormalFontSmall);
    const CCoord numberWidth = context.getStringWidth("12");
    context.drawString(kLong, box, false, align);
    const std::vector<bool> expected = InkedColumns(alone, box), inked = InkedColumns(canvas, box);
    // The long text's first columns match the reference in every alignment, so overflowing text
    // starts at the left, not at its centred or right-aligned place.
    for (CCoord x = 0; x < numberWidth; ++x) EXPECT_EQ(inked[x], expected[x]) << "align " << align << " column " << x;
    // The box's last column is blank, so the text stops before the edge rather than cutting a
    // glyph.
    EXPECT_FALSE(inked.back()) << "align " << align;
    // Ink more than 4 columns past the number shows more than the first word was drawn.
    EXPECT_TRUE(std::find(inked.begin() + numberWidth + 4, inked.end(), true) != inked.end()) << "align " << align;
  }
  // Characters of several bytes are cut whole: the text still draws.
  Canvas accents(80, 24);
  CDrawContext context(nullptr, accents.get());
  context.setFontColor(kWhiteCColor);
  context.setFont(kNormalFontSmall);
  // Each é takes two bytes in UTF-8. Cutting between a character's two bytes would leave invalid
  // text, and then nothing would be drawn.
  context.drawString("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", CRect(10, 4, 40, 20), false,
                     kCenterText);
  const std::vector<bool> inked = InkedColumns(accents, CRect(10, 4, 40, 20));
  // Ink near the box's left shows the cut text still drew, from the start.
  EXPECT_TRUE(inked[1] || inked[2]);
  // A text that fits stays centred: as much room on either side.
  Canvas fits(80, 24);
  CDrawContext centred(nullptr, fits.get());
  centred.setFontColor(kWhiteCColor);
  centred.setFont(kNormalFontSmall);
  centred.drawString("OK", box, false, kCenterText);
  const std::vector<bool> ok = InkedColumns(fits, box);
  // The blank columns before the first ink and after the last must match within 2 pixels.
  const auto left = std::find(ok.begin(), ok.end(), true) - ok.begin();
  const auto right = std::find(ok.rbegin(), ok.rend(), true) - ok.rbegin();
  EXPECT_NEAR(left, right, 2);
}

TEST(DrawContext, OffsetMovesDrawingAndMouseSpace) {
  Canvas canvas(20, 20);
  CDrawContext context(nullptr, canvas.get());
  // The offset shifts drawing: a rectangle at (0, 0) lands at (5, 7).
  context.moveOffset(5, 7);
  context.setFillColor(kRedCColor);
  context.fillRect(CRect(0, 0, 2, 2));
  EXPECT_TRUE(SameColour(canvas.at(5, 7), kRedCColor));
  EXPECT_TRUE(SameColour(canvas.at(4, 7), kMarker));
  EXPECT_EQ(context.getOffset(), CPoint(5, 7));
  CPoint p;
  // Mouse positions come back in offset space, so the frame's (0, 0) reads as (-5, -7).
  context.getMouseLocation(p);  // no frame: (0, 0) in frame space
  EXPECT_EQ(p, CPoint(-5, -7));
}

}  // namespace
