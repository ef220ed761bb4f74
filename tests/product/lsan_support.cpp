// Leak-checker settings of this test program (the product's editor draws
// text).
#include "tests/platform/gui/FontconfigLeaks.h"
