// ControlSlot: what the editor keeps per control slot (slot i edits editor
// parameter i): the control bound to it directly, its menu, file-list menu or
// text field (the special control), and the kind that tells how a change from
// them travels and how an engine value reaches them.
//
// Kinds of a slot: kPlain (bound control; also sliders, touch areas, file
// dialogs), kOnOffButton and kValueDisplay (recorded, otherwise plain),
// kMenu, kFileListMenu, kDepthDisplay (the slot's Edit holds the control),
// kParameterText and kFreeText (text fields).
//
// Kinds of an Edit: kEditUnbound (constructed), kEditBound (bound to a
// parameter, no control), kEditRadioButtons, kEditDepthDisplay (a display it
// made), kEditControl (a control the page made). A control whose own kind is
// kFlipFrameControl flips the editor's panels instead of sending a value.
#pragma once

#include <cstdint>

class CControl;
class CControlZu;

namespace ControlKind {

constexpr int32_t kPlain = 0;
constexpr int32_t kOnOffButton = 5;
constexpr int32_t kMenu = 9;
constexpr int32_t kFileListMenu = 10;
constexpr int32_t kValueDisplay = 11;
constexpr int32_t kDepthDisplay = 13;
// The first slot of a control that edits several parameters (a pad, the
// position map); otherwise plain.
constexpr int32_t kMultiParameter = 14;
constexpr int32_t kParameterText = 17;
constexpr int32_t kFreeText = 18;

constexpr int32_t kEditUnbound = 0;
constexpr int32_t kEditBound = 1;
constexpr int32_t kEditRadioButtons = 6;
constexpr int32_t kEditDepthDisplay = 10;
constexpr int32_t kEditControl = 13;

constexpr int32_t kFlipFrameControl = 15;

}  // namespace ControlKind

struct ControlSlot {
  CControlZu* bound = nullptr;
  CControl* special = nullptr;
  int32_t kind = ControlKind::kPlain;
  // A menu drawn in a colour of its own, not the editor's text colour.
  bool ownColour = false;
};
