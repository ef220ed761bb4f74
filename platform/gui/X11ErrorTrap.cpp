/*
 * Counts Xlib errors in one counter shared by every trap; Failed syncs first, so errors from
 * requests already sent get counted.
 */
#include "platform/gui/X11ErrorTrap.h"

namespace gui {

namespace {

int gXErrors = 0;

int CountXError(Display*, XErrorEvent*) {
  ++gXErrors;
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  gXErrors = 0;
  previous_ = XSetErrorHandler(&CountXError);
}

XErrorTrap::~XErrorTrap() {
  XSetErrorHandler(previous_);
}

bool XErrorTrap::Failed() {
  XSync(display_, False);
  return gXErrors != 0;
}

}  // namespace gui
