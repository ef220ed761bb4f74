// What a CFrame needs of the window system: the mouse, time, event delivery,
// a place to show its picture and popup windows.
//
// Two implementations exist: the X11 one (X11Platform.h: a child window of the
// host's window, pumped from the editor's idle) and the scripted one
// (ScriptedPlatform.h: no display; tests script the mouse and the clock and
// read the frame's off-screen picture). Every position here is in frame
// coordinates, also when the pointer is outside the frame (popups may lie
// outside it).
//
// The frame always draws into its own off-screen picture (CFrame::getBuffer);
// Present copies a changed area of it to the screen.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class CFrame;

// A window of our own over everything else (menus); made by the platform,
// deleted by the caller.
class PopupWindow_i {
 public:
  virtual ~PopupWindow_i() = default;
  // The picture the popup shows: draw into it, then Present.
  virtual cairo_surface_t* GetSurface() = 0;
  // Where the popup lies, in frame coordinates.
  virtual CRect GetRect() const = 0;
  virtual void Present() = 0;
};

class FramePlatform_i {
 public:
  // How long a second press may follow the first to count as a double click.
  static constexpr uint32_t kDoubleClickMs = 400;

  virtual ~FramePlatform_i() = default;

  // The mouse buttons held now and the modifier keys (CButton bits).
  virtual int32_t GetMouseButtons() = 0;
  // The pointer now, in frame coordinates.
  virtual CPoint GetMouseLocation() = 0;
  // Whether the pointer is over the frame's window (hover needs it).
  virtual bool IsPointerInside() { return true; }
  // Waits up to kDoubleClickMs for another press; true when one came.
  virtual bool WaitDoubleClick() = 0;
  // Pauses of the gesture loops and the modal popups.
  virtual void SleepMs(int32_t ms) = 0;
  virtual uint32_t NowMs() = 0;
  // True once no further input can come (a script played to its end), so
  // modal loops that wait for a choice give up.
  virtual bool InputEnded() { return false; }
  // True once the user asked to leave a modal popup (Escape).
  virtual bool CancelRequested() { return false; }

  // Delivers pending window events to the frame (mouse, wheel, keys,
  // exposure). Runs on the GUI thread from CFrame::idle.
  virtual void PumpEvents(CFrame& /*frame*/) {}
  // Shows an area of the frame's picture on the screen.
  virtual void Present(cairo_surface_t* /*buffer*/, const CRect& /*area*/) {}
  // The frame changed its size.
  virtual void SetSize(CCoord /*width*/, CCoord /*height*/) {}
  // The screen, in frame coordinates (popups are kept inside it).
  virtual CRect GetScreenRect() { return CRect(-32768, -32768, 32767, 32767); }
  // A popup over the given area; null when none can be made.
  virtual PopupWindow_i* CreatePopup(const CRect& rect) = 0;
  // A text field starts editing: keys should reach the frame.
  virtual void TakeKeyboardFocus() {}
  // The window the frame lives in (an X11 Window), or null.
  virtual void* GetSystemHandle() { return nullptr; }
};
