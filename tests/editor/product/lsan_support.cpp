// Leak-checker settings of this test program.
#include "tests/platform/gui/FontconfigLeaks.h"
