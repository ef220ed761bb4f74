// Leak-checker settings of this test program: its editors run popups and
// dialogs on an X server.
#define DRAVO_XLIB_SHM_LEAKS
#include "tests/platform/gui/FontconfigLeaks.h"
