// CView: the base of everything that lies in the editor window.
//
// Coordinates (GuiTypes.h): the size rectangle is in the parent container's
// coordinates, and so are the points that mouse, onWheel and
// getMouseLocation deal in. The mouseable area (the size by default) is what
// hit tests use.
//
// Drawing is deferred: a view that changes calls setDirty, and the frame's
// next update (CFrame::idle, or doIdleStuff inside a gesture) redraws every
// dirty view, after drawing its parent's background under it when the view
// is transparent. draw always paints the whole view.
//
// Views are reference counted; the container a view is added to holds its
// reference (CViewContainer::addView) and releases it on removal.
#pragma once

#include <cstdint>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"
#include "platform/vst/VstInterface.h"

class CBitmap;
class CDrawContext;
class CFrame;

class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  virtual void draw(CDrawContext* context);
  // Called with the area that needs drawing; views draw all of themselves.
  virtual void drawRect(CDrawContext* context, const CRect& /*updateRect*/) { draw(context); }
  // A press: buttons are CButton bits, -1 = read them from the context.
  virtual void mouse(CDrawContext* /*context*/, CPoint& /*where*/, int32_t /*buttons*/ = -1) {}
  // True when the view used the wheel.
  virtual bool onWheel(CDrawContext* /*context*/, const CPoint& /*where*/, float /*distance*/) { return false; }
  // 1 when the key was used, -1 otherwise.
  virtual int32_t onKeyDown(VstKeyCode& /*key*/) { return -1; }
  virtual int32_t onKeyUp(VstKeyCode& /*key*/) { return -1; }

  virtual void setDirty(bool state = true) { dirty_ = state; }
  virtual bool isDirty() const { return dirty_; }
  virtual bool hitTest(const CPoint& where, int32_t /*buttons*/ = -1) { return mouseableArea_.pointInside(where); }

  virtual void setViewSize(const CRect& rect);
  const CRect& getViewSize() const { return size_; }
  CRect& getViewSize(CRect& rect) const {
    rect = size_;
    return rect;
  }
  CCoord getWidth() const { return size_.width(); }
  CCoord getHeight() const { return size_.height(); }
  virtual void setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
  const CRect& getMouseableArea() const { return mouseableArea_; }
  void setMouseEnabled(bool state) { mouseEnabled_ = state; }
  bool getMouseEnabled() const { return mouseEnabled_; }
  void setTransparency(bool state) { transparent_ = state; }
  bool getTransparency() const { return transparent_; }

  virtual void setBackground(CBitmap* background);
  virtual CBitmap* getBackground() const { return background_; }

  // The container and the frame the view lives in (set by addView).
  virtual bool attached(CView* parent);
  virtual bool removed(CView* parent);
  bool isAttached() const { return parentView_ != nullptr; }
  void setParentView(CView* parent) { parentView_ = parent; }
  CView* getParentView() const { return parentView_; }
  // Containers pass the frame on to their children.
  virtual void setFrame(CFrame* frame) { frame_ = frame; }
  CFrame* getFrame() const { return frame_; }

  // Keyboard focus (text fields take it).
  virtual void takeFocus() {}
  virtual void looseFocus() {}

  // The pointer now, in this view's parent coordinates.
  void getMouseLocation(CDrawContext* context, CPoint& point);
  // A point in this view's parent coordinates to frame coordinates and back.
  CPoint& localToFrame(CPoint& point) const;
  CPoint& frameToLocal(CPoint& point) const;

 protected:
  CRect size_;
  CRect mouseableArea_;
  CFrame* frame_ = nullptr;
  CView* parentView_ = nullptr;
  CBitmap* background_ = nullptr;
  bool dirty_ = true;
  bool mouseEnabled_ = true;
  bool transparent_ = false;
};
