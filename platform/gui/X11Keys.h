// X11 key events to the host's key codes (VstKeyCode): printable keys give
// their character, the others a virtual key, and the modifiers their bits.
#pragma once

#include <X11/Xlib.h>

#include "platform/vst/VstInterface.h"

namespace gui {

// False for keys that have neither (a lone modifier gives its virtual key).
bool TranslateKey(XKeyEvent& event, VstKeyCode& key);

// The virtual key of a keysym, 0 when it has none.
unsigned char VirtualKeyOf(unsigned long keysym);

}  // namespace gui
