// CSampleDisplayDv_c: the loop sampler's waveform display. Six entries: start,
// loop start, loop end, loop modulation range (fractions of the sample's
// duration), zoom (2^(13 v) frames per column) and scroll position. It reads
// the shown sample through a holder (the address of the pointer the plug-in
// keeps for the shown zone) at every draw, so a sample change needs no call;
// it colours each column by region, marks start and loop points, and lets
// the mouse drag the nearest marker (or, in the top strip, the loop
// modulation range).
//
// Threads: drawing and dragging run on the GUI thread, sample loads on other
// threads under the sample's lock. A draw reads the sample only inside that
// lock's try-enter and copies what it needs into its own column tables; a
// busy sample draws the background alone and leaves the display dirty, so
// the next idle pass tries again. Every index into the sample is held to its
// last frame.
#pragma once

#include <atomic>

#include "controls/CSampleDisplayBase.h"

class CBitmap;
class WaveSample_c;

class CSampleDisplayDv_c : public CSampleDisplayBase_c {
 public:
  static constexpr int32_t kEntries = 6;
  enum Entry : int32_t { kStart = 0, kLoopStart = 1, kLoopEnd = 2, kModRange = 3, kZoom = 4, kScroll = 5 };
  // Rates at or below this are no sample to show.
  static constexpr int32_t kMinRate = 1000;
  // The top strip (where the range boxes lie) drags the modulation range.
  static constexpr CCoord kRangeStrip = 12;
  static constexpr CColor kStartMarker{32, 255, 8, 255};
  static constexpr CColor kLoopStartMarker{255, 64, 0, 255};
  static constexpr CColor kLoopEndMarker{160, 0, 64, 255};

  struct Range {
    float start = 0.0f;
    float end = 0.0f;
    float length = 0.0f;
  };

  CSampleDisplayDv_c(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* background);
  ~CSampleDisplayDv_c() override;

  // Called once, right after construction.
  void SetSource(const std::atomic<WaveSample_c*>* holder, bool difference, const CColor& normal,
                 const CColor& beforeStart, const CColor& loop);

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  void setValue(float value) override;
  void SetValueByTag(int32_t tag, float value) override;
  // Also while a draw found the sample busy: the next pass draws it.
  bool isDirty() const override { return CSampleDisplayBase_c::isDirty() || retry_; }

  // The visible part of the sample for the current zoom and scroll, in seconds.
  Range VisibleRange() const;
  // The region colour at a time (seconds).
  CColor ColourAt(float time) const;

  float GetDuration() const { return duration_; }
  int32_t GetFrameCount() const { return frameCount_; }
  bool IsDragging() const { return dragging_; }
  int32_t GetDisplayWidth() const { return width_; }
  float GetShownColumnMinimum(int32_t column) const;
  float GetShownColumnMaximum(int32_t column) const;

 private:
  // Reads the sample under its try-lock; false when it is busy.
  bool ReadSample(const WaveSample_c& sample, bool& shown);
  void ComputeColumns(const float* data, int32_t frames, int32_t rate, const Range& range);
  void DrawColumns(CDrawContext* context, const Range& range);
  void DrawMarkers(CDrawContext* context, const Range& range);
  CCoord TimeToX(float time, const Range& range) const;
  float PointToFraction(const CPoint& point, const Range& range) const;
  int32_t PickEntry(const CPoint& point, float at) const;

  const std::atomic<WaveSample_c*>* holder_ = nullptr;
  bool difference_ = false;
  CColor normal_{240, 240, 245, 255};
  CColor beforeStart_{100, 100, 100, 255};
  CColor loop_{120, 245, 125, 255};
  int32_t width_;
  CBitmap* background_;
  CPoint backgroundOffset_;
  float* shownMaxima_ = nullptr;
  float* shownMinima_ = nullptr;
  float rate_ = 44100.0f;
  int32_t frameCount_ = 0;
  float duration_ = 0.0f;
  float visibleLength_ = 0.0f;
  bool dragging_ = false;
  bool retry_ = false;
};
