// The modulation page: the envelope selector and the chosen envelope's
// drawbars at the top left, the LFO selector and the chosen LFO's panel at
// the top right; the step sequencer below the envelopes with its settings
// beside it, the ten rows of the modulation matrix at the bottom right and
// the velocity amounts at the far left.
#include <new>

#include "controls/CStepSeqZu.h"
#include "editor/CModulFrameZu.h"
#include "product/editor/DravoEditor.h"

namespace {

constexpr int32_t kLfos = 4;
constexpr int32_t kFirstLfoPanel = 64;
constexpr int32_t kEnvelopes = 5;
constexpr int32_t kFirstEnvelopeDrawbars = 77;
// The first drawbar of each envelope, in the order of the envelope selector
// (modulation envelopes 1 to 4, then the amplifier's).
constexpr int32_t kEnvelopeFirstSlot[kEnvelopes] = {153, 159, 165, 171, 135};
constexpr int32_t kModulationRows = 10;

}  // namespace

void DravoEditor_c::BuildModulationSelectors(CViewContainer* frame) {
  if (frame == nullptr) return;
  AddRadioButtons(frame, 606, 388, 14, 4, 1, GetArt(323), true);
  AddMenuPlain(frame, GetTextColour(), 642, 515, 17, 60, 16, false, false, 0, kCenterText);
  AddOnOffButton(frame, 617, 600, 17, GetArt(334), false);
  AddOnOffButton(frame, 615, 642, 17, GetArt(335), false);
  for (int32_t l = 0; l < kLfos; ++l) BuildLfoPanels(GetSubFrame(kFirstLfoPanel + l), l);
  AddRadioButtons(frame, 605, 20, 22, 1, 5, GetArt(324), true);
  AddMenuPlain(frame, GetTextColour(), 639, 8, 134, 105, 16, false, false, 0, kCenterText);
  for (int32_t n = 0; n < kEnvelopes; ++n) {
    AddDrawbars(GetSubFrame(kFirstEnvelopeDrawbars + n), kEnvelopeFirstSlot[n]);
    InitEdit(798 + n);
  }
  // The velocity amounts, each captioned below.
  static constexpr const char* kVelocity[] = {"Vel Vol", "Vel Cut 1", "Vel Cut 2"};
  for (int32_t i = 0; i < 3; ++i) {
    const CCoord y = 168 + 45 * i;
    AddKnob(0, frame, 962 + i, 30, y, 0, GetTextColour());
    AddCaption(frame, kVelocity[i], CRect(5, y + 17, 55, y + 27), kCenterText);
  }
}

void DravoEditor_c::BuildLfoPanels(CViewContainer* frame, int32_t l) {
  if (frame == nullptr) return;
  const int32_t rateKnobs[] = {193 + l, 197 + l, 201 + l};
  const int32_t shapeKnobs[] = {177 + l, 181 + l, 185 + l};
  const CCoord rateX[] = {100, 141, 182};
  const CCoord shapeX[] = {235, 276, 317};
  for (int32_t i = 0; i < 3; ++i) {
    AddKnob(0, frame, rateKnobs[i], rateX[i], 66, -25, GetTextColour());
    AddKnob(0, frame, shapeKnobs[i], shapeX[i], 66, -25, GetTextColour());
  }
  AddRadioButtons(frame, 189 + l, 12, 10, 6, 1, GetArt(248), true);
  AddMenuPlain(frame, GetTextColour(), 205 + l, 20, 50, 31, 12, true, true, 0, kCenterText);
  AddOnOffButton(frame, 209 + l, 17, 70, GetArt(301), false);
  static constexpr const char* kRates[] = {"Freq", "Symm", "Phase"};
  static constexpr const char* kShapes[] = {"Delay", "Attack", "Decay"};
  for (int32_t i = 0; i < 3; ++i) {
    AddCaption(frame, kRates[i], CRect(rateX[i] - 20, 84, rateX[i] + 20, 95), kCenterText);
    AddCaption(frame, kShapes[i], CRect(shapeX[i] - 20, 84, shapeX[i] + 20, 95), kCenterText);
  }
}

void DravoEditor_c::BuildStepSequencerPanel(CViewContainer* frame) {
  if (frame == nullptr || GetEngine() == nullptr) return;
  auto* grid =
      new (std::nothrow) CStepSeqZu(CRect(67, 151, 291, 255), this, 648, frame->getBackground(),
                                    GetArt(dravoart::kStepMarkers), GetTextColour(), 4, 8, 16, false, true, true, true);
  if (grid != nullptr) BindControl(grid, 648, frame);
  // The pattern's settings between the grid and the matrix.
  AddMenuPlain(frame, GetTextColour(), 647, 306, 150, 109, 16, false, false, 0, kCenterText);
  AddMenuPlain(frame, GetTextColour(), 649, 306, 172, 54, 12, true, true, 0, kCenterText);
  AddMenuPlain(frame, GetTextColour(), 650, 366, 172, 31, 12, true, true, 0, kCenterText);
  AddOnOffButton(frame, 656, 404, 172, GetArt(303), false);
  // Two rows of knobs, each captioned below.
  static constexpr struct {
    int32_t slot;
    CCoord x;
    CCoord y;
    const char* caption;
  } kKnobs[] = {{652, 324, 203, "Gate"}, {654, 364, 203, "Swing"}, {655, 324, 246, "Velocity"}, {651, 364, 246, "Length"}};
  for (const auto& k : kKnobs) {
    AddKnob(0, frame, k.slot, k.x, k.y, 0, GetTextColour());
    AddCaption(frame, k.caption, CRect(k.x - 20, k.y + 17, k.x + 20, k.y + 27), kCenterText);
  }
  AddRadioButtons(frame, 653, 400, 196, 1, 4, GetArt(307), true);
}

void DravoEditor_c::BuildModulationRows(CViewContainer* frame) {
  if (frame == nullptr) return;
  for (int32_t i = 0; i < kModulationRows; ++i) {
    const CCoord y = 150 + 11 * i;
    AddMenuPlain(frame, GetTextColour(), 660 + i, 466, y, 100, 10, true, true, 1, kCenterText);
    AddModDepthDisplay(frame, 680 + i, 582, y - 1, 40, 11);
    AddMenu(frame, GetTextColour(), 670 + i, 638, y, 100, 10, kLeftText, false, true, true, 0);
  }
}
