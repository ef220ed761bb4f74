#include "platform/gui/X11DisplayClose.h"

#include <cairo-xlib.h>

#include "platform/gui/X11ErrorTrap.h"

namespace gui {

namespace {
// Below this many bytes cairo makes no shared-memory image.
constexpr int kReapSide = 64;
}  // namespace

void CloseDrawnDisplay(Display* display, Window window, cairo_surface_t* target) {
  cairo_device_t* device = target != nullptr ? cairo_device_reference(cairo_surface_get_device(target)) : nullptr;
  if (device != nullptr && display != nullptr) {
    // An upload whose source cairo has let go while the server still read it
    // leaves a record that cairo frees only when it next makes a
    // shared-memory image, once the server has answered; finishing the
    // device drops the ones still waiting. So: every answer first, then one
    // such image made and dropped, which frees them all.
    // A server that refuses the shared memory (another machine, another
    // memory namespace) answers with an error, which must not end the host.
    XErrorTrap trap(display);
    XSync(display, False);
    cairo_surface_destroy(cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, kReapSide, kReapSide));
    trap.Failed();
  }
  if (target != nullptr) cairo_surface_destroy(target);
  if (device != nullptr) {
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
  if (display == nullptr) return;
  if (window != 0) XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace gui
