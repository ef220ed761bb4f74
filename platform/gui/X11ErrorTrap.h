// XErrorTrap: Xlib reports protocol errors through one process-wide handler,
// whose default ends the process (and the host with it). While we make or
// look at windows that may be gone, a trap catches the errors instead and
// puts the previous handler back when it ends. GUI thread only.
#pragma once

#include <X11/Xlib.h>

namespace gui {

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Waits for the server's answer to everything sent so far.
  bool Failed();

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace gui
