// The editor's artwork, drawn at build time by make_editor_art and embedded
// in the plug-in by resource id. Each group writes its pictures as
// <folder>/<id>.png and answers false when one could not be written.
#pragma once

#include <string>

namespace art {

// Knob strips, the small effect knob, drawbar and slider handles.
bool DrawKnobs(const std::string& folder);
// Switches, radio groups, menus, markers, map handles and keyboard strips.
bool DrawSwitches(const std::string& folder);
// The window, page and area backgrounds and every panel.
bool DrawPanels(const std::string& folder);

}  // namespace art
