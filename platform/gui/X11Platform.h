// The X11 frame platform: the editor's window as a child of the host's window.
//
// Each frame opens a display connection of its own (from $DISPLAY), so its
// calls never meet the host's; the editor's GUI lock keeps them on one
// thread at a time. The window gets its events pumped from the editor's
// idle (PumpEvents): presses, releases and the wheel (buttons 4 and 5) go to
// the frame, exposure shows the frame's picture again, keys go to the focus
// view. Gestures and popups read the pointer directly (XQueryPointer);
// popups are override-redirect windows with the pointer and keyboard grabbed
// while any is open.
#pragma once

#include "platform/gui/FramePlatform.h"

class Lock_c;

namespace gui {

// A platform for a frame in the X11 window systemWindow; null without a
// display, without a parent window or when the window cannot be made.
// guiLock: the lock that keeps the frame's calls on one thread at a time (its
// editor's GUI lock), or null when only the making thread drives the frame.
FramePlatform_i* CreateX11Platform(void* systemWindow, const CRect& size, Lock_c* guiLock = nullptr);

// While a modal dialog of ours runs on a thread, the frames that thread may
// drive show their pictures again where the dialog uncovered them (their
// other events wait for the editor's idle). A thread may drive a frame while
// it holds, or can take at once, the frame's GUI lock: the host's GUI thread
// inside a host call, the editor's idle timer when the host gives no idle
// calls, another thread while the editor is idle. A frame without a GUI lock
// is driven by the thread that made it.
void RepaintFramesUnderDialog();
// The window of the newest frame this thread may drive, or null: the window
// a message box without an owner is shown over.
void* DialogOwnerWindow();

}  // namespace gui
