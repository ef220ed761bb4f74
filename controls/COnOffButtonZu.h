// COnOffButtonZu: a button of m states drawn from m frames stacked in one
// bitmap; the value k / (m - 1) shows frame k. A left click steps to the
// next state (the last wraps to the first), any other button to the
// previous one (the first wraps to the last). The report carries the
// default flag, so a right-button click resets the parameter's group rather
// than moving it by a difference.
#pragma once

#include "controls/CControlZu.h"

class COnOffButtonZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 5;

  COnOffButtonZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* bitmap, int32_t frames);
  ~COnOffButtonZu() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  int32_t GetFrameCount() const { return frames_; }
  // The frame shown for the shown value.
  int32_t ShownFrame() const;

 private:
  CBitmap* bitmap_;
  int32_t frames_;
};
