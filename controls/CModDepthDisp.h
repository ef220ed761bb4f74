// CModDepthDisp: the modulation-depth display. Without a scale it shows the
// parameter's number; with one it shows the value mapped to -scale..+scale
// as whole units and hundredths ("6:00", "-5:96"). Its drag is absolute from
// the middle line: linear without a scale (300 pixels a range), accelerating
// with one (the slope doubles every 30 pixels, one pixel a hundredth near
// the line). A double click jumps to the middle value and a second one back
// to the value before, unless a drag or another engine value came between.
#pragma once

#include "controls/CNumberDisplayZu.h"

class CModDepthDisp : public CNumberDisplayZu {
 public:
  static constexpr int32_t kKind = 13;
  static constexpr float kNoRestore = -1.0f;

  CModDepthDisp(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                CBitmap* background);
  ~CModDepthDisp() override;

  void draw(CDrawContext* context) override;
  void setValue(float value) override;
  void OnDoubleClick() override;
  float ValueFromPoint(const CPoint& point, bool fine) override;
  void MakeText(char* text, int32_t size) const override;

  void SetScale(int32_t scale) {
    if (scale != scale_) scale_ = scale;
  }
  int32_t GetScale() const { return scale_; }
  // The shown value in hundredths of -scale..+scale, halves away from zero.
  int32_t GetScaledValue() const;
  float GetRestoreValue() const { return restore_; }

 private:
  float LinearDragValue(const CPoint& point) const;
  float ScaledDragValue(const CPoint& point) const;

  int32_t scale_ = 0;
  float restore_ = kNoRestore;
};
