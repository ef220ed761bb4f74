// The modulation page: the envelope selector and the chosen envelope's
// drawbars at the top left, the LFO selector and the chosen LFO's panel at
// the top right; the step sequencer below the envelopes with its settings
// beside it, the ten rows of the modulation matrix at the bottom right and
// the velocity amounts at the far left.
#include <new>

#include "controls/CStepSeqZu.h"
#include "editor/CModulFrameZu.h"
#include "product/editor/DravoMapIndex.h"
#include "product/editor/DravoEditor.h"

namespace {

using namespace dravo_map;

constexpr int32_t kLfos = 4;
constexpr int32_t kFirstLfoPanel = 64;
constexpr int32_t kEnvelopes = 5;
constexpr int32_t kFirstEnvelopeDrawbars = 77;
// The first drawbar of each envelope, in the order of the envelope selector
// (modulation envelopes 1 to 4, then the amplifier's).
constexpr int32_t kEnvelopeFirstSlot[kEnvelopes] = {kGen1Envelope, kGen2Envelope, kMod1Envelope, kMod2Envelope,
                                                    kAmpEnvelope};

}  // namespace

void DravoEditor_c::BuildModulationSelectors(CViewContainer* frame) {
  if (frame == nullptr) return;
  AddRadioButtons(frame, kLfoSelect, 388, 14, 4, 1, GetArt(dravoart::kLfoSelector), true);
  AddMenuPlain(frame, GetTextColour(), kFileIoLfo, 515, 17, 60, 16, false, false, 0, kCenterText);
  AddOnOffButton(frame, kDmWheel, 600, 17, GetArt(dravoart::kWheelKey), false);
  AddOnOffButton(frame, kDmVolume, 642, 17, GetArt(dravoart::kVolumeKey), false);
  for (int32_t l = 0; l < kLfos; ++l) BuildLfoPanels(GetSubFrame(kFirstLfoPanel + l), l);
  AddRadioButtons(frame, kEnvelopeSelect, 20, 22, 1, 5, GetArt(dravoart::kEnvelopeSelector), true);
  AddMenuPlain(frame, GetTextColour(), kFileIoEnvelope, 8, 134, 105, 16, false, false, 0, kCenterText);
  for (int32_t n = 0; n < kEnvelopes; ++n) {
    AddDrawbars(GetSubFrame(kFirstEnvelopeDrawbars + n), kEnvelopeFirstSlot[n]);
    InitEdit(kEnvelopeView + n);
  }
  // The velocity amounts, each captioned below.
  static constexpr const char* kVelocity[] = {"Vel Vol", "Vel Cut 1", "Vel Cut 2"};
  for (int32_t i = 0; i < 3; ++i) {
    const CCoord y = 168 + 45 * i;
    AddKnob(0, frame, kVelocityAmounts + i, 30, y, 0, GetTextColour());
    AddCaption(frame, kVelocity[i], CRect(5, y + 17, 55, y + 27), kCenterText);
  }
}

void DravoEditor_c::BuildLfoPanels(CViewContainer* frame, int32_t l) {
  if (frame == nullptr) return;
  const int32_t rateKnobs[] = {kLfoFrequency + l, kLfoSymmetry + l, kLfoPhase + l};
  const int32_t shapeKnobs[] = {kLfoDelay + l, kLfoAttack + l, kLfoDecay + l};
  const CCoord rateX[] = {100, 141, 182};
  const CCoord shapeX[] = {235, 276, 317};
  for (int32_t i = 0; i < 3; ++i) {
    AddKnob(0, frame, rateKnobs[i], rateX[i], 66, -25, GetTextColour());
    AddKnob(0, frame, shapeKnobs[i], shapeX[i], 66, -25, GetTextColour());
  }
  AddRadioButtons(frame, kLfoWave + l, 12, 10, 6, 1, GetArt(dravoart::kLfoWaves), true);
  AddMenuPlain(frame, GetTextColour(), kLfoSync + l, 20, 50, 31, 12, true, true, 0, kCenterText);
  AddOnOffButton(frame, kLfoMono + l, 17, 70, GetArt(dravoart::kMonoKey), false);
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
      new (std::nothrow) CStepSeqZu(CRect(67, 151, 291, 255), this, kStepDisplayIndex, frame->getBackground(),
                                    GetArt(dravoart::kStepMarkers), GetTextColour(), 4, 8, 16, false, true, true, true);
  if (grid != nullptr) BindControl(grid, kStepDisplayIndex, frame);
  // The pattern's settings between the grid and the matrix.
  AddMenuPlain(frame, GetTextColour(), kStepFileIo, 306, 150, 109, 16, false, false, 0, kCenterText);
  AddMenuPlain(frame, GetTextColour(), kStepOpMode, 306, 172, 54, 12, true, true, 0, kCenterText);
  AddMenuPlain(frame, GetTextColour(), kStepResolution, 366, 172, 31, 12, true, true, 0, kCenterText);
  AddOnOffButton(frame, kStepOnOff, 404, 172, GetArt(dravoart::kStepOnOffKey), false);
  // Two rows of knobs, each captioned below.
  static constexpr struct {
    int32_t slot;
    CCoord x;
    CCoord y;
    const char* caption;
  } kKnobs[] = {{kStepNoteLength, 324, 203, "Gate"},
                {kStepSwing, 364, 203, "Swing"},
                {kStepVelocity, 324, 246, "Velocity"},
                {kStepLength, 364, 246, "Length"}};
  // One size for the four, the one the widest fits: its descenders keep
  // within the ten rows between a knob and the one below.
  const int32_t font = CaptionFont("Velocity", 40);
  for (const auto& k : kKnobs) {
    AddKnob(0, frame, k.slot, k.x, k.y, 0, GetTextColour());
    AddCaption(frame, k.caption, CRect(k.x - 20, k.y + 17, k.x + 20, k.y + 27), kCenterText, font);
  }
  AddRadioButtons(frame, kStepOctaves, 400, 196, 1, 4, GetArt(dravoart::kOctaves), true);
  AddCaption(frame, "Oct", CRect(418, 198, 442, 209));
}

void DravoEditor_c::BuildModulationRows(CViewContainer* frame) {
  if (frame == nullptr) return;
  for (int32_t i = 0; i < kModRowsShown; ++i) {
    const CCoord y = 150 + 11 * i;
    AddMenuPlain(frame, GetTextColour(), kModSourceRows + i, 466, y, 100, 10, true, true, 1, kCenterText);
    AddModDepthDisplay(frame, kModAmountRows + i, 582, y - 1, 40, 11);
    AddMenu(frame, GetTextColour(), kModDestinationRows + i, 638, y, 100, 10, kLeftText, false, true, true, 0);
  }
}
