// CDrawbarZu: a vertical drawbar pulled out downwards. The handle bitmap is
// the whole bar (travel + handle height rows); value v shows its lower
// h + trunc(v travel) rows at the top of the control. The value follows the
// pointer's place on the track (the pages make drawbars inverted, so their
// parameter is 1 minus that share). Without both bitmaps it has no geometry
// and draws no bitmap.
#pragma once

#include "controls/CControlZu.h"

class CDrawbarZu : public CControlZu {
 public:
  static constexpr int32_t kKind = 4;

  CDrawbarZu(const CRect& size, CCoord handleHeight, CControlListenerZu* listener, int32_t tag, CBitmap* handle,
             CBitmap* background);
  ~CDrawbarZu() override;

  void draw(CDrawContext* context) override;
  float ValueFromPoint(const CPoint& point, bool fine) override;

  CCoord GetTravel() const { return travel_; }
  CCoord GetTrackTop() const { return trackTop_; }

 private:
  CRect backgroundRect_;
  CPoint backgroundOffset_;
  CCoord trackTop_ = 0;
  CCoord trackBottom_ = 0;
  CCoord travel_ = 0;
  CBitmap* handle_ = nullptr;
  CBitmap* background_ = nullptr;
  CCoord handleHeight_ = 0;
};
