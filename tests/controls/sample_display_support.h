// Shared by the sample display tests: the display's place, its colours, a
// background picture, samples filled in memory, and the sine sox made at
// build time.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/gui/CBitmap.h"
#include "platform/gui/ScriptedPlatform.h"
#include "waves/WaveSample.h"

namespace sampledisplaytest {

constexpr int32_t kFirstTag = 40;
constexpr int32_t kDisplayWidth = 200;
constexpr int32_t kDisplayHeight = 80;
inline CRect DisplayRect() {
  return CRect(20, 30, 20 + kDisplayWidth, 30 + kDisplayHeight);
}

constexpr CColor kNormal{240, 240, 245, 255};
constexpr CColor kBeforeStart{100, 100, 100, 255};
constexpr CColor kLoop{120, 245, 125, 255};
constexpr CColor kBackground{10, 20, 30, 255};

inline bool Same(const CColor& a, const CColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline const char* SineWavPath() {
  return DRAVO_SINE_WAV;
}

// A background the size of the test frame, in one colour.
struct Pictures {
  Pictures() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, kBackground.red / 255.0, kBackground.green / 255.0, kBackground.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    background = new CBitmap(s);
  }
  ~Pictures() { background->forget(); }
  CBitmap* background;
};

// Mono data of frames values at a rate; the sample frees it.
inline void FillSample(WaveSample_c& sample, int32_t frames, int32_t rate, const std::function<float(int32_t)>& value) {
  sample.Clear();
  float* data = WaveSample_c::AllocArray(frames);
  ASSERT_NE(data, nullptr);
  for (int32_t k = 0; k < frames; ++k) data[k] = value(k);
  sample.channelCount_ = 1;
  sample.sampleRate_ = rate;
  sample.data1_ = data;
  sample.frameCount_ = frames;
}

struct Extent {
  CCoord top = -1;
  CCoord bottom = -1;
};
// The highest and lowest pixel of a column that is not background.
inline Extent ColumnExtent(cairo_surface_t* surface, CCoord x, const CRect& rect) {
  Extent e;
  for (CCoord y = rect.top; y < rect.bottom; ++y) {
    if (Same(gui::PixelAt(surface, x, y), kBackground)) continue;
    if (e.top < 0) e.top = y;
    e.bottom = y;
  }
  return e;
}

}  // namespace sampledisplaytest
