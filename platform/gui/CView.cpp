/*
 * Holds a view's rectangle in parent coordinates, its parent and frame links, a reference-counted
 * background bitmap and the dirty flag. Points are converted between parent and frame coordinates
 * by walking the parent chain.
 */
#include "platform/gui/CView.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

CView::~CView() {
  if (background_ != nullptr) background_->forget();
}

void CView::draw(CDrawContext* context) {
  if (background_ != nullptr) background_->draw(context, size_);
  setDirty(false);
}

void CView::setViewSize(const CRect& rect) {
  size_ = rect;
  // Resizing also resets the hit area to the new size, replacing any custom mouseable area.
  mouseableArea_ = rect;
  setDirty();
}

void CView::setBackground(CBitmap* background) {
  if (background == background_) return;
  // The new bitmap's reference is taken before the old one is dropped.
  if (background != nullptr) background->remember();
  if (background_ != nullptr) background_->forget();
  background_ = background;
  setDirty();
}

bool CView::attached(CView* parent) {
  parentView_ = parent;
  return true;
}

bool CView::removed(CView* /*parent*/) {
  parentView_ = nullptr;
  return true;
}

CPoint& CView::localToFrame(CPoint& point) const {
  // Adds each ancestor's top-left. A point (5,5) whose parent sits at (10,20) inside a root at
  // (0,0) becomes (15,25).
  for (const CView* p = parentView_; p != nullptr; p = p->getParentView()) {
    point.offset(p->getViewSize().left, p->getViewSize().top);
  }
  return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
  for (const CView* p = parentView_; p != nullptr; p = p->getParentView()) {
    point.offset(-p->getViewSize().left, -p->getViewSize().top);
  }
  return point;
}

void CView::getMouseLocation(CDrawContext* /*context*/, CPoint& point) {
  FramePlatform_i* platform = frame_ != nullptr ? frame_->getPlatform() : nullptr;
  // Without a frame platform, the location is a default-constructed point.
  if (platform == nullptr) {
    point = CPoint();
    return;
  }
  point = platform->GetMouseLocation();
  // The platform reports frame coordinates; this brings the point back to parent coordinates.
  frameToLocal(point);
}
