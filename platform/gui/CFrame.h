// CFrame: the top container of an editor; it owns the window (through its
// platform) and the off-screen picture everything is drawn into.
//
// Event flow: the host calls the editor's idle on its GUI thread;
// AEffGUIEditor::idle calls CFrame::idle, which lets the platform deliver
// window events (onMouseDown, onWheelEvent, onKeyDownEvent below; X11
// exposure re-shows the picture) and then redraws the dirty views (update)
// and shows the changed area. A gesture (a control's mouse loop) keeps the
// frame alive through doIdleStuff, which runs the editor's idle work and
// redraws without delivering further events.
//
// The frame lies at (0, 0) of the window; its children use frame
// coordinates. Its picture is a cairo ARGB32 image surface of the frame's
// size (getBuffer): tests read their pixels from it.
#pragma once

#include <cairo.h>

#include "platform/gui/CViewContainer.h"
#include "platform/gui/FramePlatform.h"

class AEffGUIEditor;

class CFrame : public CViewContainer {
 public:
  // A frame in the host's window: the editor makes the platform (an X11
  // child window of systemWindow, or the editor's test platform).
  CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
  // A frame on a platform the caller keeps alive (tests, off-screen use).
  CFrame(const CRect& size, FramePlatform_i* platform, AEffGUIEditor* editor);
  ~CFrame() override;

  // The window and the picture exist.
  bool isOpen() const { return platform_ != nullptr && buffer_ != nullptr; }
  FramePlatform_i* getPlatform() const { return platform_; }
  AEffGUIEditor* getEditor() const { return editor_; }
  cairo_surface_t* getBuffer() const { return buffer_; }
  void* getSystemWindow() const { return systemWindow_; }

  // Events, then drawing (see the top of this file).
  void idle();
  // Redraws the dirty views and shows what changed.
  void update();
  // Inside gestures: the editor's idle work and a redraw, no new events.
  void doIdleStuff();

  // Entry points of the platform's event delivery (frame coordinates).
  void onMouseDown(const CPoint& where, int32_t buttons);
  bool onWheelEvent(const CPoint& where, float distance);
  int32_t onKeyDownEvent(VstKeyCode& key);
  int32_t onKeyUpEvent(VstKeyCode& key);
  // Shows an area of the picture again (the window was covered).
  void exposed(const CRect& area);

  bool setSize(CCoord width, CCoord height);
  void setFocusView(CView* view);
  CView* getFocusView() const { return focusView_; }
  // Begin and end of an edit gesture, passed to the editor (host notices).
  void beginEdit(int32_t tag);
  void endEdit(int32_t tag);
  // A view left its container: the frame forgets it as focus.
  void viewRemoved(CView* view, bool released);

 private:
  bool makeBuffer(CCoord width, CCoord height);

  FramePlatform_i* platform_ = nullptr;
  bool ownsPlatform_ = false;
  AEffGUIEditor* editor_ = nullptr;
  void* systemWindow_ = nullptr;
  cairo_surface_t* buffer_ = nullptr;
  CView* focusView_ = nullptr;
};
