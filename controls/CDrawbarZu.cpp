/*
 * Lays out the drawbar's track from its rectangle and handle height, draws the handle bitmap cut
 * to the shown value, and maps pointer rows to values. The track runs half a handle inside each
 * end: top 0, bottom 200 and handle 40 give a track from 20 to 180 with travel 160.
 */
#include "controls/CDrawbarZu.h"

#include "platform/gui/CBitmap.h"

CDrawbarZu::CDrawbarZu(const CRect& size, CCoord handleHeight, CControlListenerZu* listener, int32_t tag,
                       CBitmap* handle, CBitmap* background)
    : CControlZu(size, listener, tag) {
  // Without both bitmaps every geometry member stays 0 and the kind stays plain, which also leaves
  // the wheel without effect.
  if (handle == nullptr || background == nullptr) return;
  backgroundRect_ = size;
  backgroundOffset_ = CPoint(size.left, size.top);
  trackTop_ = size.top + handleHeight / 2;
  trackBottom_ = size.bottom - handleHeight / 2;
  travel_ = trackBottom_ - trackTop_;
  handle_ = handle;
  background_ = background;
  handleHeight_ = handleHeight;
  SetKind(kKind);
}

CDrawbarZu::~CDrawbarZu() = default;

void CDrawbarZu::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, backgroundRect_, backgroundOffset_);
  if (handle_ != nullptr) {
    // With travel 160 and handle 40, value 0.5 gives p 80: a rectangle 120 rows high drawn from
    // bitmap row 80.
    const auto p = static_cast<CCoord>(GetShownValue() * static_cast<float>(travel_));
    const CRect shown(size_.left, size_.top, size_.right, size_.top + handleHeight_ + p);
    if (IsTransparent()) {
      handle_->drawTransparent(context, shown, CPoint(0, travel_ - p));
    } else {
      handle_->draw(context, shown, CPoint(0, travel_ - p));
    }
  }
  CControlZu::draw(context);
}

float CDrawbarZu::ValueFromPoint(const CPoint& point, bool /*fine*/) {
  // Without travel only the two ends remain.
  if (travel_ <= 0) return point.v < trackTop_ ? 0.0f : 1.0f;
  // Not clamped here; RunDrag clamps, so a point above the track reaches 0.
  return static_cast<float>(point.v - trackTop_) / static_cast<float>(trackBottom_ - trackTop_);
}
