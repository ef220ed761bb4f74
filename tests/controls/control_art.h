// The pictures the control tests draw with: made at build time by
// make_control_art and embedded by resource id. Every frame, cell and
// sub-image of a strip is filled with a colour whose red channel encodes its
// index (kIndexBase + kIndexStep * index), so a test reads back which part of
// a strip a control drew from the pixels alone. The page background encodes
// its own coordinates (red = x, green = y), so a test sees which part of it
// a control copied.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace controlart {

constexpr int kIndexBase = 10;
constexpr int kIndexStep = 7;

constexpr uint8_t IndexRed(int index) {
  return static_cast<uint8_t>(kIndexBase + kIndexStep * index);
}
// The index a red channel encodes, or -1.
constexpr int IndexOfRed(int red) {
  return red >= kIndexBase && (red - kIndexBase) % kIndexStep == 0 ? (red - kIndexBase) / kIndexStep : -1;
}

// Page: red = x, green = y, blue kPageBlue.
constexpr int32_t kPageId = 300;
constexpr int kPageWidth = 250;
constexpr int kPageHeight = 200;
constexpr uint8_t kPageBlue = 77;

// Film strip of a frame knob: kKnobFrames frames of kKnobSize square, stacked.
constexpr int32_t kKnobStripId = 301;
constexpr int kKnobFrames = 33;
constexpr int kKnobSize = 24;
constexpr uint8_t kKnobGreen = 90;

// Handle of a rotary knob: a solid square.
constexpr int32_t kKnobHandleId = 302;
constexpr int kKnobHandleSize = 6;
constexpr CColor kKnobHandleColour{0, 255, 0, 255};

// Multi-state button: kButtonFrames frames of kButtonWidth x kButtonHeight.
constexpr int32_t kButtonStripId = 303;
constexpr int kButtonFrames = 3;
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 10;
constexpr uint8_t kButtonGreen = 150;

// On/off cell: the off picture above the on picture, one cell wide.
constexpr int32_t kBarCellId = 304;
constexpr int kBarCellWidth = 8;
constexpr int kBarHeight = 10;
constexpr CColor kBarOffColour{0, 0, 200, 255};
constexpr CColor kBarOnColour{200, 0, 0, 255};

// Radio buttons, 2 columns x 3 rows of kGridCell cells: the upper half shows
// every choice unselected, the lower half each cell selected (index row by
// row).
constexpr int32_t kRadioGridId = 305;
constexpr int kGridColumns = 2;
constexpr int kGridRows = 3;
constexpr int kGridCellWidth = 12;
constexpr int kGridCellHeight = 8;
constexpr CColor kGridUnselected{60, 60, 60, 255};
constexpr uint8_t kGridGreen = 200;

// Radio buttons in strip mode: kStripChoices whole pictures stacked.
constexpr int32_t kRadioStripId = 306;
constexpr int kStripChoices = 4;
constexpr int kStripWidth = 20;
constexpr int kStripHeight = 10;
constexpr uint8_t kStripGreen = 30;

// Slider handle.
constexpr int32_t kSliderHandleId = 307;
constexpr int kSliderHandleWidth = 10;
constexpr int kSliderHandleHeight = 6;
constexpr CColor kSliderHandleColour{250, 250, 0, 255};

// Drawbar handle: kDrawbarTravel + kDrawbarHandle rows, row r with red 4 r.
constexpr int32_t kDrawbarHandleId = 308;
constexpr int kDrawbarWidth = 12;
constexpr int kDrawbarHandle = 10;
constexpr int kDrawbarTravel = 50;
constexpr uint8_t kDrawbarBlue = 250;
constexpr int kDrawbarRowStep = 4;

// Keyboard strips: six sub-images each, the full key height.
constexpr int32_t kKeysLeftId = 309;
constexpr int32_t kKeysRightId = 310;
constexpr int kKeysLeftWidth = 10;
constexpr int kKeysRightWidth = 8;
constexpr int kKeysHeight = 95;
constexpr uint8_t kKeysLeftGreen = 30;
constexpr uint8_t kKeysRightGreen = 60;

}  // namespace controlart
