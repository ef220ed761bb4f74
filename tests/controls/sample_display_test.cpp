// The loop sampler's waveform display: which frames each pixel column shows
// for a zoom and scroll, how a sox-made sine looks, region colours, markers,
// and which marker a press drags.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "controls/CSampleDisplayDv.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/sample_display_support.h"
#include "waves/WaveSample.h"

using controlstest::FrameFixture;
using controlstest::Report;
using namespace sampledisplaytest;

namespace {

// The sine sox made at build time: 441 Hz at 44100 Hz, amplitude 0.5, so one
// period is 100 frames.
constexpr float kSineAmplitude = 0.5f;
constexpr int32_t kSinePeriod = 100;

struct DisplayFixture : FrameFixture {
  WaveSample_c sample;
  std::atomic<WaveSample_c*> holder{&sample};
  Pictures pictures;
  CSampleDisplayDv_c* display = MakeDisplay(pictures.background);

  CSampleDisplayDv_c* MakeDisplay(CBitmap* background) {
    auto* d = new CSampleDisplayDv_c(DisplayRect(), &listener, kFirstTag, background);
    for (int32_t e = 1; e < CSampleDisplayDv_c::kEntries; ++e) d->SetTagAt(e, kFirstTag + e);
    d->SetSource(&holder, false, kNormal, kBeforeStart, kLoop);
    frame->addView(d);
    return d;
  }
  void Set(int32_t entry, float value) { display->SetValueByTag(kFirstTag + entry, value); }
  void Draw() { frame->update(); }
};

TEST_F(DisplayFixture, SoxSineShowsItsShapeFrameByFrameAtZoomZero) {
  ASSERT_TRUE(sample.LoadFile(SineWavPath()));
  ASSERT_EQ(sample.sampleRate_, 44100);
  Set(CSampleDisplayDv_c::kZoom, 0.0f);
  Draw();
  // One frame per column: column i holds frame i + 1 alone.
  for (int32_t i = 0; i < kDisplayWidth; ++i) {
    const float expected = kSineAmplitude * std::sin(2.0f * float(M_PI) * float(i + 1) / kSinePeriod);
    EXPECT_NEAR(display->GetShownColumnMaximum(i), expected, 0.002f) << i;
    EXPECT_EQ(display->GetShownColumnMinimum(i), display->GetShownColumnMaximum(i)) << i;
  }
}

TEST_F(DisplayFixture, SoxSineAtCoarseZoomFillsEveryColumnToItsPeaks) {
  ASSERT_TRUE(sample.LoadFile(SineWavPath()));
  // 2^7 = 128 frames per column: more than a period in every column.
  Set(CSampleDisplayDv_c::kZoom, 7.0f / 13.0f);
  Draw();
  const int32_t fullColumns = sample.frameCount_ / 128 - 1;
  ASSERT_GT(fullColumns, 10);
  for (int32_t i = 0; i < fullColumns; ++i) {
    EXPECT_NEAR(display->GetShownColumnMaximum(i), kSineAmplitude, 0.003f) << i;
    EXPECT_NEAR(display->GetShownColumnMinimum(i), -kSineAmplitude, 0.003f) << i;
  }
  // Drawn: the stroke of a full column reaches half the height above and
  // below the centre line (scale = half height - 1).
  const double half = (kDisplayHeight - 1) * 0.5, scale = half - 1;
  const Extent extent = ColumnExtent(frame->getBuffer(), DisplayRect().left + 5, DisplayRect());
  EXPECT_NEAR(extent.top, DisplayRect().top + half - kSineAmplitude * scale, 1.5);
  EXPECT_NEAR(extent.bottom, DisplayRect().top + half + kSineAmplitude * scale, 1.5);
}

TEST_F(DisplayFixture, RunningSumDataInDifferenceModeShowsThePlainWave) {
  ASSERT_TRUE(sample.LoadFile(SineWavPath()));
  // Integrate in place: the differences give the signal back.
  for (int32_t k = 1; k < sample.frameCount_; ++k) sample.data1_[k] += sample.data1_[k - 1];
  display->SetSource(&holder, true, kNormal, kBeforeStart, kLoop);
  Set(CSampleDisplayDv_c::kZoom, 0.0f);
  Draw();
  for (int32_t i = 0; i < kDisplayWidth; ++i) {
    const float expected = kSineAmplitude * std::sin(2.0f * float(M_PI) * float(i + 1) / kSinePeriod);
    EXPECT_NEAR(display->GetShownColumnMaximum(i), expected, 0.002f) << i;
  }
}

TEST_F(DisplayFixture, FullZoomShowsEightThousandFramesPerColumnThenAFlatLine) {
  // A ramp over ten columns' worth of frames at 8192 frames per column.
  constexpr int32_t kFrames = 8192 * 10;
  FillSample(sample, kFrames, 44100, [](int32_t k) { return float(k) / kFrames; });
  Set(CSampleDisplayDv_c::kZoom, 1.0f);
  Set(CSampleDisplayDv_c::kScroll, 0.7f);  // shorter than the view: no effect
  Draw();
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(display->GetShownColumnMaximum(i), float(8192 * (i + 1)) / kFrames, 1e-4f) << i;
    EXPECT_NEAR(display->GetShownColumnMinimum(i), float(8192 * i + 1) / kFrames, 1e-4f) << i;
  }
  for (int32_t i = 11; i < kDisplayWidth; ++i) {
    EXPECT_EQ(display->GetShownColumnMaximum(i), 0.0f) << i;
    EXPECT_EQ(display->GetShownColumnMinimum(i), 0.0f) << i;
  }
}

TEST_F(DisplayFixture, ScrollOneEndsTheViewAtTheSamplesEnd) {
  FillSample(sample, 10000, 10000, [](int32_t /*k*/) { return 0.0f; });
  Set(CSampleDisplayDv_c::kZoom, 0.0f);
  Set(CSampleDisplayDv_c::kScroll, 1.0f);
  Draw();
  const CSampleDisplayDv_c::Range range = display->VisibleRange();
  EXPECT_NEAR(range.end, 1.0f, 1e-5f);
  EXPECT_NEAR(range.length, float(kDisplayWidth) / 10000.0f, 1e-5f);
  Set(CSampleDisplayDv_c::kScroll, 0.0f);
  EXPECT_EQ(display->VisibleRange().start, 0.0f);
}

// A column's colour tells its region: before the start marker, inside the
// loop (loop start up to, not including, loop end), elsewhere.
TEST_F(DisplayFixture, ColumnsTakeTheirRegionsColour) {
  // 200 frames over 200 columns of one frame each.
  FillSample(sample, kDisplayWidth, 10000, [](int32_t k) { return k % 2 == 0 ? 0.8f : -0.8f; });
  Set(CSampleDisplayDv_c::kZoom, 0.0f);
  Set(CSampleDisplayDv_c::kStart, 0.25f);
  Set(CSampleDisplayDv_c::kLoopStart, 0.5f);
  Set(CSampleDisplayDv_c::kLoopEnd, 0.75f);
  Draw();
  const CRect r = DisplayRect();
  // Each column joins its neighbour: the even ones reach below the centre.
  const CCoord below = r.top + r.height() / 2 + 10;
  const struct {
    int32_t column;
    CColor colour;
  } cases[] = {{10, kBeforeStart}, {48, kBeforeStart}, {60, kNormal},  {98, kNormal},
               {102, kLoop},       {148, kLoop},       {152, kNormal}, {190, kNormal}};
  for (const auto& c : cases) {
    const CColor seen = gui::PixelAt(frame->getBuffer(), r.left + c.column, below);
    EXPECT_TRUE(Same(seen, c.colour)) << c.column << ": " << int(seen.red) << "," << int(seen.green) << ","
                                      << int(seen.blue);
  }
}

TEST_F(DisplayFixture, MarkersAndRangeBoxesLieInsideTheView) {
  FillSample(sample, 2000, 10000, [](int32_t) { return 0.0f; });
  Set(CSampleDisplayDv_c::kZoom, 0.0f);        // frames 0..199 shown: 0.1 of the sample
  Set(CSampleDisplayDv_c::kStart, 0.05f);      // frame 100: column 99 (x 0.999)
  Set(CSampleDisplayDv_c::kLoopStart, 0.09f);  // frame 180
  Set(CSampleDisplayDv_c::kLoopEnd, 0.5f);     // outside the view
  Set(CSampleDisplayDv_c::kModRange, 0.02f);   // 40 frames either side
  Draw();
  const CRect r = DisplayRect();
  cairo_surface_t* s = frame->getBuffer();
  EXPECT_TRUE(Same(gui::PixelAt(s, r.left + 99, r.bottom - 5), CSampleDisplayDv_c::kStartMarker));
  EXPECT_TRUE(Same(gui::PixelAt(s, r.left + 179, r.bottom - 5), CSampleDisplayDv_c::kLoopStartMarker));
  // The loop end is not in view; its box would lie right of the view too.
  for (CCoord x = r.left; x < r.right; ++x) {
    EXPECT_FALSE(Same(gui::PixelAt(s, x, r.bottom - 5), CSampleDisplayDv_c::kLoopEndMarker)) << x;
  }
  // The loop start's box spans frames 140..220, cut at the view's last column.
  EXPECT_TRUE(Same(gui::PixelAt(s, r.left + 139, r.top + 3), CSampleDisplayDv_c::kLoopStartMarker));
  EXPECT_TRUE(Same(gui::PixelAt(s, r.left + kDisplayWidth - 1, r.top + 5), CSampleDisplayDv_c::kLoopStartMarker));
  EXPECT_FALSE(Same(gui::PixelAt(s, r.left + 120, r.top + 3), CSampleDisplayDv_c::kLoopStartMarker));
}

TEST_F(DisplayFixture, WithoutSampleOrWithALowRateOnlyTheBackgroundShows) {
  const CRect r = DisplayRect();
  const CPoint centre(r.left + 50, r.top + r.height() / 2);
  holder = nullptr;
  Draw();
  EXPECT_TRUE(Same(gui::PixelAt(frame->getBuffer(), centre.h, centre.v), kBackground));
  holder = &sample;
  FillSample(sample, 1000, 1000, [](int32_t k) { return k % 2 == 0 ? 0.9f : -0.9f; });
  display->setDirty();
  Draw();
  EXPECT_TRUE(Same(gui::PixelAt(frame->getBuffer(), centre.h, centre.v), kBackground));
  sample.sampleRate_ = 1001;
  display->setDirty();
  Draw();
  EXPECT_FALSE(Same(gui::PixelAt(frame->getBuffer(), centre.h + 1, centre.v - 20), kBackground));
}

TEST_F(DisplayFixture, WithoutBackgroundNothingIsDrawn) {
  FillSample(sample, 1000, 44100, [](int32_t) { return 0.9f; });
  frame->removeView(display);
  frame->update();
  const CRect r = DisplayRect();
  const CColor before = gui::PixelAt(frame->getBuffer(), r.left + 50, r.top + 20);
  display = MakeDisplay(nullptr);
  frame->update();
  EXPECT_TRUE(Same(gui::PixelAt(frame->getBuffer(), r.left + 50, r.top + 20), before));
}

TEST(SampleShape, RaisesSmallAmplitudesAndKeepsTheEnds) {
  CSampleDisplayBase_c base(CRect(0, 0, 10, 10), nullptr, 0, 1);
  const struct {
    float in, out;
  } cases[] = {{0.5f, 0.625f}, {-0.5f, -0.625f}, {1.0f, 1.0f},  {-1.0f, -1.0f},
               {0.0f, 0.0f},   {3.0f, 1.0f},     {-7.0f, -1.0f}};
  for (const auto& c : cases) {
    float v = c.in;
    base.ShapeSample(v);
    EXPECT_NEAR(v, c.out, 1e-6f) << c.in;
  }
}

// --- Dragging -------------------------------------------------------------------------

struct DragCase {
  const char* name;
  float start, loopStart, loopEnd, range;
  CCoord x, y;    // press point, relative to the display
  int32_t entry;  // the entry the press drags
  float value;    // the value it reports
};

class MarkerDrag : public DisplayFixture, public testing::WithParamInterface<DragCase> {};

// 200 frames at 10 kHz over 200 columns: column c is the fraction c / 200.
TEST_P(MarkerDrag, PicksTheNearestMarkerOrTheRange) {
  const DragCase& c = GetParam();
  FillSample(sample, kDisplayWidth, 10000, [](int32_t) { return 0.0f; });
  Set(CSampleDisplayDv_c::kZoom, 0.0f);
  Set(CSampleDisplayDv_c::kStart, c.start);
  Set(CSampleDisplayDv_c::kLoopStart, c.loopStart);
  Set(CSampleDisplayDv_c::kLoopEnd, c.loopEnd);
  Set(CSampleDisplayDv_c::kModRange, c.range);
  Draw();
  Click(CPoint(DisplayRect().left + c.x, DisplayRect().top + c.y));
  ASSERT_FALSE(listener.reports.empty());
  EXPECT_EQ(listener.reports.front().tag, kFirstTag + c.entry);
  EXPECT_NEAR(listener.reports.front().value, c.value, 1e-4f);
  EXPECT_FALSE(display->IsDragging());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, MarkerDrag,
    testing::Values(DragCase{"TopStripDragsRangeFromLoopStart", 0.1f, 0.3f, 0.8f, 0.05f, 100, 12, 3, 0.2f},
                    DragCase{"TopStripLeftOfLoopStartGivesZero", 0.1f, 0.3f, 0.8f, 0.05f, 20, 2, 3, 0.0f},
                    DragCase{"NearestIsTheLoopEnd", 0.1f, 0.3f, 0.8f, 0.0f, 150, 40, 2, 0.75f},
                    DragCase{"TieBetweenStartAndLoopStartTakesLoopStart", 0.2f, 0.4f, 0.9f, 0.0f, 60, 40, 1, 0.3f},
                    DragCase{"EqualMarkersRightOfThemDragsLoopStart", 0.5f, 0.5f, 0.9f, 0.0f, 110, 40, 1, 0.55f},
                    DragCase{"EqualMarkersLeftOfThemDragsStart", 0.5f, 0.5f, 0.9f, 0.0f, 90, 40, 0, 0.45f}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(DisplayFixture, EngineValuesDuringADragMoveOnlyTheDrawing) {
  FillSample(sample, kDisplayWidth, 10000, [](int32_t) { return 0.0f; });
  Set(CSampleDisplayDv_c::kLoopEnd, 0.9f);
  Draw();
  // Between gestures an engine value becomes the edited value as well.
  EXPECT_FLOAT_EQ(display->GetEntry(CSampleDisplayDv_c::kLoopEnd)->edited, 0.9f);
  editor.onIdle = [&] { Set(CSampleDisplayDv_c::kLoopStart, 0.33f); };
  platform.Press(CPoint(DisplayRect().left + 150, DisplayRect().top + 40), kLButton)
      .Move(CPoint(DisplayRect().left + 160, DisplayRect().top + 40), 30)
      .Release(30);
  platform.Dispatch(*frame);
  editor.onIdle = nullptr;
  EXPECT_FLOAT_EQ(display->GetValueAt(CSampleDisplayDv_c::kLoopStart), 0.33f);
  EXPECT_NE(display->GetEntry(CSampleDisplayDv_c::kLoopStart)->edited, 0.33f);
  ASSERT_FALSE(listener.reports.empty());
  EXPECT_EQ(listener.reports.back().tag, kFirstTag + CSampleDisplayDv_c::kLoopEnd);
  EXPECT_NEAR(listener.reports.back().value, 0.8f, 1e-4f);
}

}  // namespace
