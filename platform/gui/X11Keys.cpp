/*
 * Turns X key events into VstKeyCode values. XLookupString gives the keysym and any text, a linear
 * table maps keysyms to virtual keys, and a printable single byte with no virtual key becomes the
 * character. The modifier bits come from the event's state.
 */
#include "platform/gui/X11Keys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace gui {

namespace {

struct KeyMap {
  unsigned long keysym;
  unsigned char virt;
};

// Several keysyms may share one virtual key, as both Shift keys give VKEY_SHIFT; a keysym missing
// here gives 0.
constexpr KeyMap kKeys[] = {
    {XK_BackSpace, VKEY_BACK},
    {XK_Tab, VKEY_TAB},
    {XK_Clear, VKEY_CLEAR},
    {XK_Return, VKEY_RETURN},
    {XK_Pause, VKEY_PAUSE},
    {XK_Escape, VKEY_ESCAPE},
    {XK_space, VKEY_SPACE},
    {XK_Next, VKEY_NEXT},
    {XK_End, VKEY_END},
    {XK_Home, VKEY_HOME},
    {XK_Left, VKEY_LEFT},
    {XK_Up, VKEY_UP},
    {XK_Right, VKEY_RIGHT},
    {XK_Down, VKEY_DOWN},
    {XK_Select, VKEY_SELECT},
    {XK_Print, VKEY_PRINT},
    {XK_KP_Enter, VKEY_ENTER},
    {XK_Insert, VKEY_INSERT},
    {XK_Delete, VKEY_DELETE},
    {XK_Help, VKEY_HELP},
    {XK_KP_0, VKEY_NUMPAD0},
    {XK_KP_1, VKEY_NUMPAD1},
    {XK_KP_2, VKEY_NUMPAD2},
    {XK_KP_3, VKEY_NUMPAD3},
    {XK_KP_4, VKEY_NUMPAD4},
    {XK_KP_5, VKEY_NUMPAD5},
    {XK_KP_6, VKEY_NUMPAD6},
    {XK_KP_7, VKEY_NUMPAD7},
    {XK_KP_8, VKEY_NUMPAD8},
    {XK_KP_9, VKEY_NUMPAD9},
    {XK_KP_Multiply, VKEY_MULTIPLY},
    {XK_KP_Add, VKEY_ADD},
    {XK_KP_Separator, VKEY_SEPARATOR},
    {XK_KP_Subtract, VKEY_SUBTRACT},
    {XK_KP_Decimal, VKEY_DECIMAL},
    {XK_KP_Divide, VKEY_DIVIDE},
    {XK_F1, VKEY_F1},
    {XK_F2, VKEY_F2},
    {XK_F3, VKEY_F3},
    {XK_F4, VKEY_F4},
    {XK_F5, VKEY_F5},
    {XK_F6, VKEY_F6},
    {XK_F7, VKEY_F7},
    {XK_F8, VKEY_F8},
    {XK_F9, VKEY_F9},
    {XK_F10, VKEY_F10},
    {XK_F11, VKEY_F11},
    {XK_F12, VKEY_F12},
    {XK_Num_Lock, VKEY_NUMLOCK},
    {XK_Scroll_Lock, VKEY_SCROLL},
    {XK_Shift_L, VKEY_SHIFT},
    {XK_Shift_R, VKEY_SHIFT},
    {XK_Control_L, VKEY_CONTROL},
    {XK_Control_R, VKEY_CONTROL},
    {XK_Alt_L, VKEY_ALT},
    {XK_Alt_R, VKEY_ALT},
    {XK_KP_Equal, VKEY_EQUALS},
    {XK_Page_Up, VKEY_PAGEUP},
    {XK_Page_Down, VKEY_PAGEDOWN},
};

}  // namespace

// Linear scan where the first match wins; it returns 0 when no entry matches, and callers read
// that as no virtual key.
unsigned char VirtualKeyOf(unsigned long keysym) {
  for (const KeyMap& k : kKeys) {
    if (k.keysym == keysym) return k.virt;
  }
  return 0;
}

bool TranslateKey(XKeyEvent& event, VstKeyCode& key) {
  char text[8] = {};
  KeySym keysym = 0;
  // The 8-byte buffer receives the text and length counts the bytes written, so a multi-byte
  // result never becomes a character.
  const int length = XLookupString(&event, text, sizeof(text), &keysym, nullptr);
  key.virt = VirtualKeyOf(keysym);
  key.character = 0;
  // Printable characters travel as themselves; space and the rest as keys.
  if (key.virt == 0 && length == 1 && static_cast<unsigned char>(text[0]) >= 0x21) {
    key.character = static_cast<unsigned char>(text[0]);
  }
  key.modifier = 0;
  // Mod1 is taken as Alt.
  if (event.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
  if (event.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
  if (event.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
  return key.virt != 0 || key.character != 0;
}

}  // namespace gui
