/*
 * Runs a frame's lifetime and event routing. Construction gets a platform and an ARGB32 back
 * buffer, and idle pumps events, then repaints. The event entry points turn platform calls into
 * mouse, wheel and key dispatch on the view tree, each with a fresh draw context over the buffer.
 * Focus changes and edit notices pass on to the views and the editor, and drawing happens only
 * while both platform and buffer exist.
 */
#include "platform/gui/CFrame.h"

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CDrawContext.h"

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(CRect(0, 0, size.width(), size.height()), this), editor_(editor), systemWindow_(systemWindow) {
  // createPlatform may answer null, which leaves the frame closed; a platform made here is deleted
  // with the frame.
  if (editor_ != nullptr) platform_ = editor_->createPlatform(systemWindow, size_);
  ownsPlatform_ = true;
  if (platform_ != nullptr) makeBuffer(size_.width(), size_.height());
}

CFrame::CFrame(const CRect& size, FramePlatform_i* platform, AEffGUIEditor* editor)
    : CViewContainer(CRect(0, 0, size.width(), size.height()), this), platform_(platform), editor_(editor) {
  if (platform_ != nullptr) makeBuffer(size_.width(), size_.height());
}

CFrame::~CFrame() {
  focusView_ = nullptr;
  // Focus is dropped first, so focusView_ never points at a released child.
  removeAll(true);
  if (ownsPlatform_) delete platform_;
  platform_ = nullptr;
  if (buffer_ != nullptr) cairo_surface_destroy(buffer_);
}

bool CFrame::makeBuffer(CCoord width, CCoord height) {
  // The new surface is made before the old one is destroyed, so a failure keeps the previous
  // buffer.
  if (width <= 0 || height <= 0) return false;
  cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(buffer) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(buffer);
    return false;
  }
  if (buffer_ != nullptr) cairo_surface_destroy(buffer_);
  buffer_ = buffer;
  // A fresh surface is blank, so everything is marked for redraw.
  setDirty();
  return true;
}

void CFrame::idle() {
  if (platform_ != nullptr) platform_->PumpEvents(*this);
  update();
}

void CFrame::update() {
  if (!isOpen() || !isDirty()) return;
  CDrawContext context(this, buffer_);
  if (!context.isValid()) return;
  CRect changed;
  // changed collects the area actually redrawn; the flush makes cairo's pending pixels visible to
  // the platform before Present.
  redrawDirty(&context, changed);
  cairo_surface_flush(buffer_);
  // isOpen above ensures that platform_ is set.
  if (!changed.isEmpty()) platform_->Present(buffer_, changed);
}

void CFrame::doIdleStuff() {
  if (editor_ != nullptr) {
    editor_->doIdleStuff();
  } else {
    update();
  }
}

void CFrame::onMouseDown(const CPoint& where, int32_t buttons) {
  if (!isOpen()) return;
  if (focusView_ != nullptr) {
    CPoint inFocus(where);
    focusView_->frameToLocal(inFocus);
    // A click outside the focus view takes its focus away (looseFocus) before the click is
    // dispatched.
    if (!focusView_->getViewSize().pointInside(inFocus)) setFocusView(nullptr);
  }
  CDrawContext context(this, buffer_);
  CPoint point(where);
  mouse(&context, point, buttons);
}

bool CFrame::onWheelEvent(const CPoint& where, float distance) {
  if (!isOpen()) return false;
  CDrawContext context(this, buffer_);
  return onWheel(&context, where, distance);
}

int32_t CFrame::onKeyDownEvent(VstKeyCode& key) {
  // -1 means no view has focus and the key is not taken.
  return focusView_ != nullptr ? focusView_->onKeyDown(key) : -1;
}

int32_t CFrame::onKeyUpEvent(VstKeyCode& key) {
  return focusView_ != nullptr ? focusView_->onKeyUp(key) : -1;
}

void CFrame::exposed(const CRect& area) {
  if (isOpen()) platform_->Present(buffer_, area);
}

bool CFrame::setSize(CCoord width, CCoord height) {
  if (width <= 0 || height <= 0) return false;
  // The same size needs no new buffer.
  if (width == size_.width() && height == size_.height()) return true;
  // The buffer is remade first; on failure the frame keeps its old size and picture.
  if (platform_ != nullptr && !makeBuffer(width, height)) return false;
  size_ = CRect(0, 0, width, height);
  mouseableArea_ = size_;
  if (platform_ != nullptr) platform_->SetSize(width, height);
  setDirty();
  return true;
}

void CFrame::setFocusView(CView* view) {
  if (view == focusView_) return;
  CView* previous = focusView_;
  focusView_ = view;
  // focusView_ is set before these callbacks run, so looseFocus and takeFocus already see the new
  // focus.
  if (previous != nullptr) previous->looseFocus();
  if (focusView_ != nullptr) focusView_->takeFocus();
}

void CFrame::beginEdit(int32_t tag) {
  if (editor_ != nullptr) editor_->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
  if (editor_ != nullptr) editor_->endEdit(tag);
}

void CFrame::viewRemoved(CView* view, bool released) {
  if (editor_ != nullptr) editor_->viewRemoved(view, released);
  // The focus view may lie anywhere inside the removed view.
  for (CView* v = focusView_; v != nullptr; v = v->getParentView()) {
    if (v == view) {
      focusView_ = nullptr;
      return;
    }
  }
}
