// C51Map: sound sources placed in the 5.1 field. Three entries per source:
// left-right (0 left .. 1 right), front-rear (0 top .. 1 bottom) and
// visibility (shown above 0.5). Each visible source is drawn as its own
// handle picture (one per source, stacked in one bitmap); a drag moves the
// nearest visible source, keeping the handle where it was grabbed; a Ctrl
// click puts it back in the middle. The map never changes a visibility.
//
// Between gestures the edited values follow the engine (SetValueByTag), so
// no stale entry is reported by the next gesture; during a gesture the
// engine's echoes move only the drawing.
#pragma once

#include "controls/CControlZu.h"

class CBitmap;

class C51Map : public CControlZu {
 public:
  static constexpr int32_t kEntriesPerSource = 3;
  static constexpr float kMinMove = 0.001f;
  static constexpr float kNoDistance = 99999.9f;

  C51Map(const CRect& size, CControlListenerZu* listener, int32_t firstTag, int32_t sources);
  ~C51Map() override;

  // The handle pictures; without them the map draws nothing and sets no
  // geometry.
  void SetHandles(CBitmap* handles);

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  void SetValueByTag(int32_t tag, float value) override;

  // The visible source whose handle corner lies nearest (ties: the lower
  // number); index keeps its value when none is visible, then is clamped.
  virtual void NearestSource(const CPoint& point, int32_t* index);
  // Moves a source to the point; true when it moved by more than kMinMove.
  virtual bool DragSource(const CPoint& point, int32_t index);

  int32_t GetSourceCount() const { return sources_; }
  CCoord GetHandleWidth() const { return handleWidth_; }
  CCoord GetHandleHeight() const { return handleHeight_; }
  CCoord GetRangeX() const { return rangeX_; }
  CCoord GetRangeY() const { return rangeY_; }
  bool IsVisible(int32_t source) const;
  bool IsDragging() const { return dragging_; }

 private:
  float ShownX(int32_t source) const { return GetValueAt(kEntriesPerSource * source); }
  float ShownY(int32_t source) const { return GetValueAt(kEntriesPerSource * source + 1); }
  int32_t ClampSource(int32_t index) const;

  CBitmap* handles_ = nullptr;
  int32_t sources_;
  CCoord handleWidth_ = 0;
  CCoord handleHeight_ = 0;
  CCoord rangeX_ = 0;
  CCoord rangeY_ = 0;
  float scaleX_ = 0.0f;
  float scaleY_ = 0.0f;
  float grabX_ = 0.0f;
  float grabY_ = 0.0f;
  bool dragging_ = false;
};
