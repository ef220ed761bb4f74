// CSampleDisplayBase_c: the general waveform view. It keeps one minimum and
// one maximum per pixel column, fills them from a run of sample values (the
// plain range, or the range of the steps between neighbours) and draws them
// as vertical strokes, each reaching its neighbour so steep edges leave no
// gaps. Small amplitudes are drawn raised (ShapeSample) so quiet passages
// stay visible.
#pragma once

#include "controls/CControlZu.h"

class CSampleDisplayBase_c : public CControlZu {
 public:
  // Spare entries beyond the construction width.
  static constexpr int32_t kSpareColumns = 6;

  CSampleDisplayBase_c(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t tags);
  ~CSampleDisplayBase_c() override;
  CSampleDisplayBase_c(const CSampleDisplayBase_c&) = delete;
  CSampleDisplayBase_c& operator=(const CSampleDisplayBase_c&) = delete;

  // Both redraw the display whatever the value.
  void setValue(float value) override;
  void SetValueByTag(int32_t tag, float value) override;

  virtual CColor GetColour(int32_t column);
  // Fill one column from values[first .. last] (indices the caller checked).
  virtual void ColumnSlopeRange(const float* values, int32_t first, int32_t last, int32_t column);
  virtual void ColumnMinMax(const float* values, int32_t first, int32_t last, int32_t column);
  // One column from y1 up to, not including, y2; one pixel when they meet.
  virtual void DrawColumn(CDrawContext* context, CCoord x, CCoord y1, CCoord y2, const CColor& colour);
  // (3v - v|v|) / 2 of v clamped to -1..1.
  virtual void ShapeSample(float& value);
  virtual void DrawWaveform(CDrawContext* context, const CRect& rect, bool join, bool dots);

  int32_t GetColumnCount() const { return columns_; }

 protected:
  float* minima_ = nullptr;
  float* maxima_ = nullptr;
  int32_t columns_ = 0;
};
