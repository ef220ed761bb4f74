// The filter page: filter 1 above, filter 2 below, each a row of three
// places. At the left the filter's own controls (switch, drive, pad, cutoff
// and resonance); in the middle the panel of its filter type (the classic
// type's mode buttons or the morphing type's endless knob, each with a key
// that turns the filter into the other type) beside the envelope's depth,
// sign and key tracking; at the right the envelope's drawbars, or an empty
// panel while the enhanced envelope is chosen, and the filter's pan and
// level.
#include "editor/CModulFrameZu.h"
#include "product/editor/DravoMapIndex.h"
#include "product/editor/DravoEditor.h"

namespace {

using namespace dravo_map;

// Editor commands 92 and 93 set the type of filter 1 or 2.
constexpr int32_t kFilterTypeCommand = 92;
constexpr CCoord kSecondRow = 138;

}  // namespace

void DravoEditor_c::BuildFilterPage(CViewContainer* frame) {
  if (frame == nullptr) return;
  for (int32_t f = 0; f < 2; ++f) {
    const CCoord dy = f * kSecondRow;
    const CColor& second = f == 0 ? kPadColourA : kPadColourB;
    AddOnOffButton(frame, kFilterOnOff + f, 16, 16 + dy, GetArt(dravoart::kOnOffSwitch), false);
    AddKnob(0, frame, kFilterSaturation + f, 35, 70 + dy, 0, GetTextColour());
    AddMenuPlain(frame, GetTextColour(), kFileIoFilters + f, 16, 112 + dy, 35, 16, false, false, 0, kCenterText);
    AddLevelPad(frame, kFilterPadCutoff + 2 * f, kFilterPadResonance + 2 * f, 67, 45 + dy, 60, second);
    AddKnob(4, frame, kFilterCutoff + f, 200, 45 + dy, 17, GetTextColour());
    AddKnob(5, frame, kFilterResonance + f, 200, 108 + dy, -16, GetTextColour());
    AddKnob(2, frame, kFilterEnvDepth + f, 450, 40 + dy, 0, GetTextColour());
    AddRadioButtons(frame, kFilterEnvInverse + f, 432, 62 + dy, 1, 2, GetArt(dravoart::kEnvSign), true);
    AddKnob(1, frame, kFilterTrack + f, 450, 120 + dy, 5, GetTrackLabelColour());
    AddKnob(0, frame, kFilterPan + f, 720, 40 + dy, 0, GetTextColour());
    AddKnob(0, frame, kFilterLevel + f, 720, 100 + dy, 0, GetTextColour());
    AddCaption(frame, "Drive", CRect(13, 87 + dy, 57, 98 + dy), kCenterText);
    AddCaption(frame, "Pan", CRect(698, 57 + dy, 742, 68 + dy), kCenterText);
    AddCaption(frame, "Level", CRect(698, 117 + dy, 742, 128 + dy), kCenterText);
  }
  for (int32_t f = 0; f < 2; ++f) {
    InitEdit(kFilterKind + f);
    InitEdit(kFilterEnvelopeView + f);
  }
}

void DravoEditor_c::BuildFilterTypePanels() {
  for (int32_t f = 0; f < 2; ++f) {
    if (CModulFrameZu* classic = GetSubFrame(10 + f)) {
      AddRadioButtons(classic, kFilterType + f, 20, 30, 1, 4, GetArt(dravoart::kFilterModes), true);
      AddTouchArea(classic, kFilterMorphKey + f, kFilterTypeCommand + f, 0, 1, 100, 3, 23, 19, false);
    }
    if (CModulFrameZu* morph = GetSubFrame(12 + f)) {
      AddKnob(dravoart::kEndlessStyle, morph, kFilterMorphType + f, 63, 63, 0, GetTextColour());
      AddTouchArea(morph, kFilterClassicKey + f, kFilterTypeCommand + f, 0, 0, 103, 3, 23, 19, false);
      AddRadioButtons(morph, kFilterSlope + f, 88, 97, 1, 2, GetArt(dravoart::kFilterSlopes), true);
    }
  }
  AddDrawbars(GetSubFrame(68), kFilterEnvelope);
  AddDrawbars(GetSubFrame(69), kFilterEnvelope + kFilterEnvelopeRun);
}
