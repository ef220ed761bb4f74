/*
 * Keeps child views in a doubly linked list, bottom first, and holds one reference to each.
 * Drawing and input shift between parent and container coordinates by the container's top-left,
 * through the context offset or the point itself. Drawing walks the list head to tail and input
 * walks it tail to head, so the topmost child wins. redrawDirty repaints either the whole
 * container or only its dirty children, adding each repainted area in frame coordinates to the
 * caller's rectangle. setFrame pushes the frame pointer down to every child.
 */
#include "platform/gui/CViewContainer.h"

#include <new>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
  frame_ = frame;
  // setBackground takes the bitmap reference that CView's destructor releases.
  setBackground(background);
}

CViewContainer::~CViewContainer() {
  // Releases every child's reference, last added first.
  removeAll(true);
}

CViewContainer::Node* CViewContainer::findNode(const CView* view) const {
  for (Node* n = head_; n != nullptr; n = n->next) {
    if (n->view == view) return n;
  }
  return nullptr;
}

bool CViewContainer::isChild(const CView* view) const {
  return view != nullptr && findNode(view) != nullptr;
}

bool CViewContainer::addView(CView* view) {
  // A view that already has a parent is refused, so a view sits in at most one container.
  if (view == nullptr || view->getParentView() != nullptr) return false;
  Node* node = new (std::nothrow) Node{view, tail_, nullptr};
  if (node == nullptr) return false;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
  // The frame is set before attached, and containers pass it on to their own children.
  view->setFrame(frame_);
  view->attached(this);
  // A newly added child has not been drawn yet.
  view->setDirty();
  return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  Node* node = findNode(view);
  if (node == nullptr) return false;
  (node->previous != nullptr ? node->previous->next : head_) = node->next;
  (node->next != nullptr ? node->next->previous : tail_) = node->previous;
  --count_;
  delete node;
  // The frame is told while the view still has its parent and its reference.
  if (frame_ != nullptr) frame_->viewRemoved(view, withForget);
  view->removed(this);
  // What lay under the view shows again.
  setDirty();
  // Without withForget, the caller now owns the reference.
  if (withForget) view->forget();
  return true;
}

bool CViewContainer::removeAll(bool withForget) {
  while (tail_ != nullptr) removeView(tail_->view, withForget);
  return true;
}

CView* CViewContainer::getView(int32_t index) const {
  int32_t i = 0;
  for (Node* n = head_; n != nullptr; n = n->next, ++i) {
    // Index 0 is the bottom child; an index out of range returns null.
    if (i == index) return n->view;
  }
  return nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
  for (Node* n = tail_; n != nullptr; n = n->previous) {
    // Tests the size rectangle, whereas mouse and wheel use hitTest.
    if (!n->view->getViewSize().pointInside(where)) continue;
    if (deep) {
      if (auto* container = dynamic_cast<CViewContainer*>(n->view)) {
        CPoint inner(where);
        // A child container keeps its children in its own coordinates: (50,40) inside a container
        // at (30,10) becomes (20,30).
        inner.offset(-container->getViewSize().left, -container->getViewSize().top);
        CView* found = container->getViewAt(inner, true);
        // An empty spot inside a child container returns the container itself.
        return found != nullptr ? found : container;
      }
    }
    return n->view;
  }
  return nullptr;
}

CPoint CViewContainer::originInFrame() const {
  CPoint origin(size_.left, size_.top);
  return localToFrame(origin);
}

CView* CViewContainer::getCurrentView() const {
  FramePlatform_i* platform = frame_ != nullptr ? frame_->getPlatform() : nullptr;
  if (platform == nullptr || !platform->IsPointerInside()) return nullptr;
  CPoint where = platform->GetMouseLocation();
  const CPoint origin = originInFrame();
  where.offset(-origin.h, -origin.v);
  return getViewAt(where, false);
}

void CViewContainer::setBackgroundColor(const CColor& colour) {
  backgroundColour_ = colour;
  setDirty();
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  if (background_ != nullptr) {
    CPoint offset(rect.left + backgroundOffset_.h, rect.top + backgroundOffset_.v);
    background_->draw(context, rect, offset);
  } else if (!transparent_) {
    // The caller's fill colour is restored afterwards.
    const CColor saved = context->getFillColor();
    context->setFillColor(backgroundColour_);
    context->fillRect(rect);
    context->setFillColor(saved);
  }
}

void CViewContainer::draw(CDrawContext* context) {
  drawRect(context, size_);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& /*updateRect*/) {
  // Children draw in container coordinates, so the origin moves to the top-left here and back at
  // the end.
  context->moveOffset(size_.left, size_.top);
  drawBackgroundRect(context, CRect(0, 0, size_.width(), size_.height()));
  for (Node* n = head_; n != nullptr; n = n->next) {
    n->view->drawRect(context, n->view->getViewSize());
    n->view->setDirty(false);
  }
  context->moveOffset(-size_.left, -size_.top);
  dirty_ = false;
}

void CViewContainer::redrawDirty(CDrawContext* context, CRect& changed) {
  // A dirty container repaints everything and reports its whole rectangle; drawRect clears the
  // children's flags.
  if (dirty_) {
    draw(context);
    CPoint origin = originInFrame();
    changed.unite(CRect(origin.h, origin.v, origin.h + size_.width(), origin.v + size_.height()));
    return;
  }
  context->moveOffset(size_.left, size_.top);
  const CPoint origin = originInFrame();
  for (Node* n = head_; n != nullptr; n = n->next) {
    CView* view = n->view;
    if (!view->isDirty()) continue;
    // Nested containers apply their own offset and walk their own children.
    if (auto* container = dynamic_cast<CViewContainer*>(view)) {
      container->redrawDirty(context, changed);
      continue;
    }
    const CRect& r = view->getViewSize();
    // A transparent child gets the container's background painted first, covering the previous
    // image under it.
    if (view->getTransparency()) drawBackgroundRect(context, r);
    view->drawRect(context, r);
    view->setDirty(false);
    CRect inFrame(r);
    // Shifts the child rectangle by the container's frame origin: a child at (5,5,25,15) in a
    // container at (100,50) adds (105,55,125,65).
    changed.unite(inFrame.offset(origin.h, origin.v));
  }
  context->moveOffset(-size_.left, -size_.top);
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  CPoint local(where);
  local.offset(-size_.left, -size_.top);
  // Topmost first; only the first enabled child that passes hitTest gets the press.
  for (Node* n = tail_; n != nullptr; n = n->previous) {
    CView* view = n->view;
    if (!view->getMouseEnabled() || !view->hitTest(local, buttons)) continue;
    context->moveOffset(size_.left, size_.top);
    view->mouse(context, local, buttons);
    context->moveOffset(-size_.left, -size_.top);
    return;
  }
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  CPoint local(where);
  local.offset(-size_.left, -size_.top);
  for (Node* n = tail_; n != nullptr; n = n->previous) {
    CView* view = n->view;
    if (!view->getMouseEnabled() || !view->hitTest(local)) continue;
    context->moveOffset(size_.left, size_.top);
    const bool used = view->onWheel(context, local, distance);
    context->moveOffset(-size_.left, -size_.top);
    // The first eligible child decides; lower children are not asked even when it returns false.
    return used;
  }
  return false;
}

bool CViewContainer::isDirty() const {
  // Dirty when the container itself or any direct child is; nested containers answer for their own
  // children.
  if (dirty_) return true;
  for (Node* n = head_; n != nullptr; n = n->next) {
    if (n->view->isDirty()) return true;
  }
  return false;
}

void CViewContainer::setDirty(bool state) {
  // Sets only the container's own flag; children keep theirs.
  dirty_ = state;
}

void CViewContainer::setFrame(CFrame* frame) {
  frame_ = frame;
  // Pushes the frame down the whole subtree.
  for (Node* n = head_; n != nullptr; n = n->next) n->view->setFrame(frame);
}
