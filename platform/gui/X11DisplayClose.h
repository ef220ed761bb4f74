// CloseDrawnDisplay: closes a display connection that cairo has drawn on.
//
// cairo keeps a device per connection, with records of the shared-memory
// uploads the server may not have finished yet; an upload made just before
// the connection closes leaves its record behind unless the device is
// finished while the connection still works. Every window of ours that
// opens a connection of its own (the editor, the dialogs) closes it here.
// GUI thread only.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

namespace gui {

// Destroys `target` (a surface on `display`, or null), finishes the device
// it drew through, destroys `window` (0 for none) and closes `display`.
void CloseDrawnDisplay(Display* display, Window window, cairo_surface_t* target);

}  // namespace gui
