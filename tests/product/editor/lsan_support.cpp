// Leak-checker settings of this test program: its editors run popups and
// dialogs on an X server, and draw text.
#include "tests/platform/gui/FontconfigLeaks.h"
