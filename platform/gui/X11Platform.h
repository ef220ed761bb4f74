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

namespace gui {

// A platform for a frame in the X11 window systemWindow; null without a
// display, without a parent window or when the window cannot be made.
FramePlatform_i* CreateX11Platform(void* systemWindow, const CRect& size);

// While a modal dialog of ours runs on a thread, the frames that thread made
// show their pictures again where the dialog uncovered them (their other
// events wait for the editor's idle).
void RepaintFramesOfThisThread();
// The window of the frame this thread opened last, or null: the window a
// message box without an owner is shown over.
void* FrameWindowOfThisThread();

}  // namespace gui
