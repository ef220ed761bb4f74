/*
 * Draws and drags the handles of sound sources laid out in a two-axis field, each source taking
 * three consecutive control entries: x, y and a visibility flag. SetHandles derives all geometry
 * from the stacked handle bitmap and must run before draw or mouse place anything. A gesture picks
 * the nearest visible source with NearestSource, writes edited x and y through DragSource or the
 * Ctrl reset, and brackets them with BeginEditTag and EndEditTag. dragging_ is true only during
 * mouse, and while it is set SetValueByTag leaves the edited values to the gesture.
 */
#include "controls/C51Map.h"

#include <algorithm>
#include <cmath>

#include "framework/SafeDivide.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

// A negative source count is taken as zero, and the control then holds no entries.
C51Map::C51Map(const CRect& size, CControlListenerZu* listener, int32_t firstTag, int32_t sources)
    : CControlZu(size, listener, firstTag, kEntriesPerSource * std::max(0, sources)), sources_(std::max(0, sources)) {}

C51Map::~C51Map() = default;

// On the early return any earlier geometry stays. The bitmap holds one picture per source stacked
// vertically, so a 120 px bitmap for 4 sources gives 30 px handles.
void C51Map::SetHandles(CBitmap* handles) {
  if (handles == nullptr || sources_ == 0) return;
  handles_ = handles;
  handleWidth_ = handles->getWidth();
  handleHeight_ = handles->getHeight() / sources_;
  // A value of 1 puts the handle flush against the right or bottom edge.
  rangeX_ = size_.width() - handleWidth_;
  rangeY_ = size_.height() - handleHeight_;
  scaleX_ = SafeDivide(1.0f, static_cast<float>(rangeX_));
  scaleY_ = SafeDivide(1.0f, static_cast<float>(rangeY_));
  dragging_ = false;
  kind_ = kKindMultiTag;
  setDirty();
}

bool C51Map::IsVisible(int32_t source) const {
  return source >= 0 && source < sources_ && GetValueAt(kEntriesPerSource * source + 2) > 0.5f;
}

int32_t C51Map::ClampSource(int32_t index) const {
  // The upper bound is floored at 0, so with no sources every index clamps to 0.
  return std::clamp(index, 0, std::max(0, sources_ - 1));
}

void C51Map::SetValueByTag(int32_t tag, float value) {
  CControlZu::SetValueByTag(tag, value);
  if (!dragging_) SetEditedValueByTag(tag, std::clamp(value, 0.0f, 1.0f));
  setDirty();
}

void C51Map::draw(CDrawContext* context) {
  if (handles_ != nullptr) {
    for (int32_t k = 0; k < sources_; ++k) {
      if (!IsVisible(k)) continue;
      const CCoord x = size_.left + static_cast<CCoord>(static_cast<float>(rangeX_) * ShownX(k));
      const CCoord y = size_.top + static_cast<CCoord>(static_cast<float>(rangeY_) * ShownY(k));
      handles_->drawTransparent(context, CRect(x, y, x + handleWidth_, y + handleHeight_),
                                CPoint(0, k * handleHeight_));
    }
  }
  CControlZu::draw(context);
}

// Distances are measured to each handle's top-left corner, and the strict < keeps the lower number
// on ties. A caller passing -1 with nothing visible gets 0.
void C51Map::NearestSource(const CPoint& point, int32_t* index) {
  if (index == nullptr) return;
  float best = kNoDistance;
  for (int32_t k = 0; k < sources_; ++k) {
    if (!IsVisible(k)) continue;
    const float dx = static_cast<float>(rangeX_) * ShownX(k) - static_cast<float>(point.h - size_.left);
    const float dy = static_cast<float>(rangeY_) * ShownY(k) - static_cast<float>(point.v - size_.top);
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < best) {
      best = d;
      *index = k;
    }
  }
  *index = ClampSource(*index);
}

bool C51Map::DragSource(const CPoint& point, int32_t index) {
  index = ClampSource(index);
  // The half handle makes the pointer stand for the handle's centre: with left 0, handle width 20,
  // rangeX 100 and no grab offset, point.h 60 gives (60 - 10) * 0.01 = 0.5.
  const float x =
      std::clamp(static_cast<float>(point.h - handleWidth_ / 2 - size_.left) * scaleX_ + grabX_, 0.0f, 1.0f);
  const float y =
      std::clamp(static_cast<float>(point.v - handleHeight_ / 2 - size_.top) * scaleY_ + grabY_, 0.0f, 1.0f);
  if (count_ < kEntriesPerSource * (index + 1)) return false;
  entries_[kEntriesPerSource * index].edited = x;
  entries_[kEntriesPerSource * index + 1].edited = y;
  // Compared against the shown values, so no change is reported until the pointer moves past
  // kMinMove.
  return std::fabs(x - ShownX(index)) > kMinMove || std::fabs(y - ShownY(index)) > kMinMove;
}

void C51Map::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  dragging_ = true;
  CommitShownValues();
  int32_t held = buttons != -1 ? buttons : context->getMouseButtons();
  CPoint point;
  getMouseLocation(context, point);
  stepUp_ = stepDown_ = false;
  int32_t picked = -1;
  // A Ctrl click recentres the nearest source's x and y and leaves its visibility as it is.
  if (held & kControl) {
    NearestSource(point, &picked);
    if (count_ >= kEntriesPerSource * (picked + 1)) {
      BeginEditTag(GetTagAt(kEntriesPerSource * picked));
      BeginEditTag(GetTagAt(kEntriesPerSource * picked + 1));
      entries_[kEntriesPerSource * picked].edited = 0.5f;
      entries_[kEntriesPerSource * picked + 1].edited = 0.5f;
      NotifyListener(context);
    } else {
      picked = -1;
    }
  } else {
    while (ButtonDown(held)) {
      // The source is picked once, on the first pass, so the whole drag moves that one source.
      if (picked < 0) {
        NearestSource(point, &picked);
        BeginEditTag(GetTagAt(kEntriesPerSource * picked));
        BeginEditTag(GetTagAt(kEntriesPerSource * picked + 1));
        // Keep the handle under the pointer where it was grabbed.
        grabX_ = ShownX(picked) - static_cast<float>(point.h - handleWidth_ / 2 - size_.left) * scaleX_;
        grabY_ = ShownY(picked) - static_cast<float>(point.v - handleHeight_ / 2 - size_.top) * scaleY_;
      }
      if (DragSource(point, picked)) NotifyListener(context);
      doIdleStuff();
      held = context->getMouseButtons();
      getMouseLocation(context, point);
    }
  }
  // Each BeginEditTag above gets its EndEditTag here; picked stays -1 only when the Ctrl reset
  // found too few entries or the button was already up.
  if (picked >= 0) {
    EndEditTag(GetTagAt(kEntriesPerSource * picked));
    EndEditTag(GetTagAt(kEntriesPerSource * picked + 1));
  }
  dragging_ = false;
}
