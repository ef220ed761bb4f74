// The step grid: what each step shows for the engine's pattern, and the
// pattern text a press, drag or wheel sends back.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "controls/CStepSeqZu.h"
#include "platform/gui/CDrawContext.h"
#include "tests/controls/controls_test_support.h"

namespace step_grid_test {

using controlstest::FrameFixture;

namespace {

constexpr int32_t kTag = 648;
// Colour the grid draws its field texts in; ShowsText draws the expected text in it too.
constexpr CColor kText{255, 255, 0, 255};
// Top band of the marker bitmap, which the tests expect beside the current step.
constexpr CColor kRunning{0, 200, 255, 255};
// Bottom band of the marker bitmap, expected beside every other step.
constexpr CColor kResting{90, 0, 90, 255};
// 224 x 104 like the product's grid: 4 columns of 56, 8 rows of 13.
const CRect kGridRect(10, 10, 234, 114);
// Column pitch, row height, the gap handed to the grid, and the marker width; a step's field
// starts kGap + kMarker into its column.
constexpr CCoord kPitch = 56, kRow = 13, kGap = 16, kMarker = 8;

// Makes a w x h ARGB32 bitmap painted black, then filled top down with each band's colour over its
// number of rows; an empty list leaves it all black, and the colour's alpha is not used.
CBitmap* Solid(int w, int h, std::initializer_list<std::pair<int, CColor>> bands) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  int y = 0;
  for (const auto& [rows, c] : bands) {
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_rectangle(cr, 0, y, w, rows);
    cairo_fill(cr);
    y += rows;
  }
  cairo_destroy(cr);
  return new CBitmap(s);
}

// The pattern text: current step, length, then note and velocity per step.
std::string Pattern(int current, int length, int note = 60, int velocity = 100) {
  // Every value is stored plus one, so for values 0..254 no byte is zero and c_str() carries the
  // whole pattern; step s keeps its note at byte 2 + 2s and its velocity at 3 + 2s, so step 9 uses
  // bytes 20 and 21.
  std::string p(CStepSeqZu::kPatternLength, '\0');
  p[0] = static_cast<char>(current + 1);
  p[1] = static_cast<char>(length + 1);
  for (int s = 0; s < CStepSeqZu::kSteps; ++s) {
    p[2 + 2 * s] = static_cast<char>(note + 1);
    p[3 + 2 * s] = static_cast<char>(velocity + 1);
  }
  return p;
}
// The unsigned char cast makes stored bytes above 127 decode right, e.g. a tie of 128 stored as
// 129.
int Field(const std::string& p, int step, bool note) {
  return static_cast<unsigned char>(p[(note ? 2 : 3) + 2 * step]) - 1;
}

// By default only the velocity field is on, over an all-black field bitmap and the two-band
// marker.
struct GridFixture : FrameFixture {
  CBitmap* field = Solid(300, 200, {});
  CBitmap* marker = Solid(kMarker, 24, {{12, kRunning}, {12, kResting}});
  CStepSeqZu* grid = nullptr;
  GridFixture() { Make(false, true); }
  ~GridFixture() override {
    field->forget();
    marker->forget();
  }
  // Builds a grid of 4 columns and 8 rows with the chosen fields, taking any earlier grid out of
  // the frame first so the frame never holds two.
  void Make(bool noteField, bool velocityField) {
    if (grid != nullptr) frame->removeView(grid);
    grid = new CStepSeqZu(kGridRect, &listener, kTag, field, marker, kText, 4, 8, kGap, noteField, velocityField, true,
                          true);
    frame->addView(grid);
  }
  // Where a step's first field starts and the row's centre.
  static CPoint FieldOrigin(int step) {
    // Steps run down each column: step / 8 picks the column and step % 8 the row, so step 9 starts
    // at x = 10 + 16 + 56 + 8 = 90, y = 10 + 13 = 23. The 8 is fixed, so this only fits grids
    // built with 8 rows.
    return CPoint(kGridRect.left + kGap + (step / 8) * kPitch + kMarker, kGridRect.top + (step % 8) * kRow);
  }
  static CCoord RowCentre(int step) { return kGridRect.top + (step % 8) * kRow + kRow / 2; }
  // Newest pattern text the listener got, or an empty string when none came.
  std::string LastSent() const { return listener.texts.empty() ? std::string() : listener.texts.back(); }
  // The brightest red in a rectangle of the frame.
  int BrightestRed(const CRect& r) {
    int best = 0;
    for (CCoord y = r.top; y < r.bottom; ++y)
      for (CCoord x = r.left; x < r.right; ++x) best = std::max<int>(best, gui::PixelAt(frame->getBuffer(), x, y).red);
    return best;
  }
  // Whether the frame shows exactly this text, drawn as the grid draws its fields.
  bool ShowsText(const CRect& field, const char* text) {
    // Draws the frame first so its buffer holds the grid's current look.
    frame->update();
    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, field.width(), field.height());
    {
      CDrawContext context(nullptr, expected);
      // Black, like the field bitmap behind each text.
      context.setFillColor(kBlackCColor);
      context.fillRect(CRect(0, 0, field.width(), field.height()));
      context.setFontColor(kText);
      context.setFont(kNormalFontSmall, 0, 0);
      context.drawString(text, CRect(0, 0, field.width(), field.height()), false, kCenterText);
    }
    cairo_surface_flush(expected);
    bool same = true;
    // Compares pixel by pixel at the field's offset in the frame and stops at the first mismatch.
    for (CCoord y = 0; y < field.height() && same; ++y) {
      for (CCoord x = 0; x < field.width() && same; ++x) {
        same = gui::PixelAt(expected, x, y) == gui::PixelAt(frame->getBuffer(), field.left + x, field.top + y);
      }
    }
    cairo_surface_destroy(expected);
    return same;
  }
};

// 56 - 16 - 8 - 5 = 27 pixels; with both fields on it splits into two of 13.
constexpr CCoord kFieldWidth = (kPitch - kGap - kMarker - 5);  // one field shown

TEST_F(GridFixture, InitialPatternLightsTheFirstSixteenStepsAndStepZerosMarker) {
  grid->SetDisplayText(Pattern(0, 16).c_str());
  frame->update();
  // Length 16 of 32 steps: steps inside the length must light brightly, the rest show dimmer, and
  // only the current step 0 shows the running band.
  for (int step = 0; step < 32; ++step) {
    const CPoint o = FieldOrigin(step);
    // Three pixels into the marker column, which ends where the field begins.
    const CColor marker = gui::PixelAt(frame->getBuffer(), o.h - kMarker + 3, o.v + 5);
    EXPECT_EQ(marker, step == 0 ? kRunning : kResting) << step;
    const int red = BrightestRed(CRect(o.h, o.v, o.h + kFieldWidth, o.v + kRow));
    if (step < 16) {
      EXPECT_GT(red, 200) << step;
    } else {
      EXPECT_GT(red, 60) << step;
      EXPECT_LE(red, 127) << step;
    }
  }
  const CPoint o = FieldOrigin(5);
  // With only the velocity field on, step 5 shows its velocity as three digits.
  EXPECT_TRUE(ShowsText(CRect(o.h, o.v, o.h + kFieldWidth, o.v + kRow), "100"));
}

// A marker with soft (half transparent) pixels looks the same after any
// number of redraws: each is drawn on the background, not on the last one.
TEST_F(GridFixture, SoftMarkersKeepTheirLookOverRedraws) {
  cairo_surface_t* soft = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMarker, 24);
  cairo_t* cr = cairo_create(soft);
  // A uniform 40 percent white marker, so any blending over an earlier frame would brighten it.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto* softMarker = new CBitmap(soft);
  frame->removeView(grid);
  grid = new CStepSeqZu(kGridRect, &listener, kTag, field, softMarker, kText, 4, 8, kGap, false, true, true, true);
  frame->addView(grid);
  const CPoint o = FieldOrigin(3);
  grid->SetDisplayText(Pattern(0, 16).c_str());
  frame->update();
  const CColor first = gui::PixelAt(frame->getBuffer(), o.h - kMarker + 3, o.v + 5);
  EXPECT_GT(first.red, 60);
  for (int edit = 1; edit <= 6; ++edit) {
    // Each pass changes a velocity so the pattern differs, and setDirty forces the grid to redraw.
    grid->SetDisplayText(Pattern(0, 16, 60, 100 + edit).c_str());
    grid->setDirty();
    frame->update();
  }
  EXPECT_EQ(gui::PixelAt(frame->getBuffer(), o.h - kMarker + 3, o.v + 5), first);
  softMarker->forget();
}

TEST_F(GridFixture, FieldTextsForRestsTiesAndSmallValues) {
  Make(true, true);
  // Length 128 so every tested step is inside the pattern.
  std::string p = Pattern(0, 128);
  const struct {
    int step;
    bool note;
    int value;
    const char* text;
  } cases[] = {{1, false, 128, "Tie"}, {2, false, 0, "Off"}, {3, false, 5, "005"}, {4, true, 0, "000"}};
  // Writes each case's value into its field, plus one as Pattern does; velocity 128 reads Tie,
  // velocity 0 Off, small values pad to three digits, and a note of 0 stays a number.
  for (const auto& c : cases) p[(c.note ? 2 : 3) + 2 * c.step] = static_cast<char>(c.value + 1);
  grid->SetDisplayText(p.c_str());
  // Two fields: each (56 - 16 - 8 - 5) / 2 = 13 wide, the note first.
  for (const auto& c : cases) {
    const CPoint o = FieldOrigin(c.step);
    // The note field sits at the origin, the velocity field 13 pixels right of it.
    const CCoord x = o.h + (c.note ? 0 : 13);
    EXPECT_TRUE(ShowsText(CRect(x, o.v, x + 13, o.v + kRow), c.text)) << c.text;
  }
}

struct WheelCase {
  const char* name;
  bool note;
  int start;
  float distance;
  int sent;
};

class GridWheel : public GridFixture, public testing::WithParamInterface<WheelCase> {};

TEST_P(GridWheel, StepsByOneWithinTheFieldsRange) {
  const WheelCase& c = GetParam();
  Make(true, true);
  // Puts the start value in the tested field and leaves the other field at its usual value.
  grid->SetDisplayText(Pattern(0, 16, c.note ? c.start : 60, c.note ? 100 : c.start).c_str());
  const CPoint o = FieldOrigin(9);
  // x lands 2 pixels into the note field or 17 into the velocity field of step 9.
  grid->onWheel(nullptr, CPoint(o.h - kMarker + (c.note ? 10 : 25), o.v + 4), c.distance);
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(Field(LastSent(), 9, c.note), c.sent);
  EXPECT_EQ(Field(LastSent(), 8, c.note), c.start);  // neighbours untouched
}

// Ties, rests and the top note hold under the wheel, and a distance of 2 still moves only one
// step.
INSTANTIATE_TEST_SUITE_P(Wheel, GridWheel,
                         testing::Values(WheelCase{"TieStaysTie", false, 128, 1.0f, 128},
                                         WheelCase{"RestStaysRest", false, 0, -1.0f, 0},
                                         WheelCase{"TopNoteStays", true, 127, 1.0f, 127},
                                         WheelCase{"VelocityDown", false, 100, -1.0f, 99},
                                         WheelCase{"NoteUp", true, 64, 2.0f, 65}),
                         [](const testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

// Control click resets just the clicked field: the note goes to 60 while its velocity stays 20,
// then the velocity goes to 100.
TEST_F(GridFixture, ControlClickSendsTheFieldsDefault) {
  Make(true, true);
  grid->SetDisplayText(Pattern(0, 16, 40, 20).c_str());
  const CPoint o = FieldOrigin(3);
  Click(CPoint(o.h - kMarker + 10, o.v + 4), kLButton | kControl);
  Click(CPoint(o.h - kMarker + 25, o.v + 4), kLButton | kControl);
  ASSERT_EQ(listener.texts.size(), 2u);
  EXPECT_EQ(Field(listener.texts[0], 3, true), 60);
  EXPECT_EQ(Field(listener.texts[0], 3, false), 20);
  EXPECT_EQ(Field(listener.texts[1], 3, false), 100);
}

TEST_F(GridFixture, PressAboveTheRowCentreRaisesTwoPixelsPerStep) {
  // Two rows of 52 pixels, so the press stays within its step's row.
  frame->removeView(grid);
  // Two rows of 104 / 2 = 52 pixels; with 2 rows, step = column x 2 + row.
  grid = new CStepSeqZu(kGridRect, &listener, kTag, field, marker, kText, 4, 2, kGap, false, true, true, true);
  frame->addView(grid);
  grid->SetDisplayText(Pattern(0, 16).c_str());
  // x = 10 + 56 + 16 + 8 + 5 = 95.
  const CCoord x = kGridRect.left + kPitch + kGap + kMarker + 5;  // step 2: column 1, row 0
  const CCoord centre = kGridRect.top + 52 / 2;
  // Nine pixels above the centre at two pixels per step adds 9 / 2 = 4 whole steps: 100 becomes
  // 104.
  Click(CPoint(x, centre - 9));
  ASSERT_FALSE(listener.texts.empty());
  EXPECT_EQ(Field(LastSent(), 2, false), 104);
  // Dragging below the centre lowers it from the press value.
  listener.texts.clear();
  // Pressed on the centre and moved 30 pixels down: from the pattern's 100, 30 / 2 = 15 steps give
  // 85.
  platform.Press(CPoint(x, centre), kLButton).Move(CPoint(x, centre + 30), 20).Release(20);
  platform.Dispatch(*frame);
  EXPECT_EQ(Field(LastSent(), 2, false), 85);
}

TEST_F(GridFixture, ThirdColumnFirstRowIsStepSixteen) {
  grid->SetDisplayText(Pattern(0, 32).c_str());
  const CPoint o = FieldOrigin(16);
  // Column 2's left edge is 10 + 2 x 56 = 122, and the field origin is kGap + kMarker right of it.
  ASSERT_EQ(o.h - kMarker - kGap, kGridRect.left + 2 * kPitch);
  grid->onWheel(nullptr, CPoint(o.h + 5, o.v + 3), 1.0f);
  ASSERT_EQ(listener.texts.size(), 1u);
  for (int step = 0; step < 32; ++step) EXPECT_EQ(Field(LastSent(), step, false), step == 16 ? 101 : 100) << step;
}

TEST_F(GridFixture, WritesStartFromTheEnginesLatestPattern) {
  grid->SetDisplayText(Pattern(5, 16).c_str());
  // The engine moves the running step while the user drags.
  editor.onIdle = [&] { grid->SetDisplayText(Pattern(7, 16).c_str()); };
  const CPoint o = FieldOrigin(1);
  // A drag from the row centre to 4 pixels above it, which gives 100 + 2 = 102.
  platform.Press(CPoint(o.h + 5, RowCentre(1)), kLButton).Move(CPoint(o.h + 5, RowCentre(1) - 4), 20).Release(20);
  platform.Dispatch(*frame);
  // Cleared so later passes stop replacing the pattern.
  editor.onIdle = nullptr;
  ASSERT_GE(listener.texts.size(), 2u);
  // The first text still carries current step 5; the last was built on the newer pattern with step
  // 7 and keeps the edit.
  EXPECT_EQ(static_cast<unsigned char>(listener.texts.front()[0]) - 1, 5);
  EXPECT_EQ(static_cast<unsigned char>(LastSent()[0]) - 1, 7);
  EXPECT_EQ(Field(LastSent(), 1, false), 102);
}

TEST_F(GridFixture, TakesOnlyWholePatternsAndSendsNothingBeforeOne) {
  // A pattern cut to 257 bytes is refused, leaving the stored pattern empty, so the wheel below
  // sends nothing.
  grid->SetDisplayText(Pattern(0, 16).substr(0, 257).c_str());
  EXPECT_STREQ(grid->GetPattern(), "");
  grid->onWheel(nullptr, CPoint(FieldOrigin(0).h + 3, FieldOrigin(0).v + 3), 1.0f);
  EXPECT_TRUE(listener.texts.empty());
  const std::string whole = Pattern(0, 16);
  grid->SetDisplayText(whole.c_str());
  EXPECT_EQ(std::string(grid->GetPattern()), whole);
}

TEST_F(GridFixture, WithoutItsMarkerBitmapTheGridDrawsNothing) {
  frame->update();
  const CPoint o = FieldOrigin(0);
  // A pixel in step 0's marker column, taken before the marker-less grid exists.
  const CColor before = gui::PixelAt(frame->getBuffer(), o.h - 5, o.v + 5);
  frame->removeView(grid);
  grid = new CStepSeqZu(kGridRect, &listener, kTag, field, nullptr, kText, 4, 8, kGap, false, true, true, true);
  frame->addView(grid);
  grid->SetDisplayText(Pattern(0, 16).c_str());
  frame->update();
  EXPECT_FALSE(grid->IsReady());
  EXPECT_EQ(gui::PixelAt(frame->getBuffer(), o.h - 5, o.v + 5), before);
}

}  // namespace

}  // namespace step_grid_test
