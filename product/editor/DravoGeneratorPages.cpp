// The generator pages: two pages of two generators each. A page's left
// column holds each generator's switch and levels; to its right, one panel
// per generator type stands in the upper place (generators 1 and 3) or the
// lower place (generators 2 and 4), and the type's rule shows the one the
// generator plays. Every panel carries its own type menu, bound to a mirror
// slot of the generator's type, so the menu stays on whichever panel shows.
//
// The oscillator, time-sampler and wavetable panels share one layout: the
// tuning column at the left, the big knob, then the file row and the small
// knobs and switches; in the lower place everything sits 7 pixels higher so
// the type menu fits below. The loop sampler has a layout of its own around
// its waveform display: zone rows at the left, tuning beside them, the
// display with its scroll bar, switches above and the file row below.
//
// Captions name the knobs, switches and tuning values where the pictures
// leave room beside or below them, and every panel names its generator; the
// panel's picture names its type where its type menu lies (at the top in the
// upper place, at the bottom in the lower one).
#include <iterator>
#include <new>

#include "controls/CLabelZu.h"
#include "controls/CSampleDisplayDv.h"
#include "controls/CScrollbarZu.h"
#include "editor/CModulFrameZu.h"
#include "product/editor/DravoMapIndex.h"
#include "product/editor/DravoEditor.h"
#include "platform/gui/CBitmap.h"

namespace {

using namespace dravo_map;

// Generator g's panel of type t is sub-frame 14 + 4t + g; loop samplers
// (type 3) exist for generators 1 and 2 only.
constexpr int32_t kFirstGeneratorPanel = 14;
constexpr int32_t kLoopSamplerPanel = 26;
constexpr int32_t kGen4WavetablePanel = 25;
constexpr int32_t kGenerators = 4;
constexpr int32_t kPanelTypes = 3;
// Each panel's type menu, by sub-frame number 14 .. 27.
constexpr auto& kTypeMenuSlots = dravo_map::kGenTypeMirrors;
constexpr CCoord kLowerShift = 7;
constexpr CCoord kFileButton = 15;
constexpr CCoord kFileButtonHeight = 19;

// Editor commands of the sample and table rows.
constexpr int32_t kNextSample = 2;
constexpr int32_t kPreviousSample = 3;
constexpr int32_t kUnloadSample = 4;
constexpr int32_t kNextTable = 41;
constexpr int32_t kPreviousTable = 42;
constexpr int32_t kSineTable = 43;
constexpr int32_t kLoopSamplerZones = 10;
// The loop sampler's tuning column: a caption and its value per row.
constexpr CCoord kLoopTuningTop = 24;
constexpr CCoord kLoopTuningRow = 25;

constexpr const char* kSampleTypes[] = {"*.WAV", "*.AIF", "*.AIFF", "*.Q9W", "*.Q9X", nullptr};
constexpr const char* kTableTypes[] = {"*.WAV", "*.AIF", "*.AIFF", "*.Q9W", nullptr};
constexpr const char* kExportTypes[] = {"*.WAV", nullptr};

constexpr CColor kWaveNormal{240, 240, 245, 255};
constexpr CColor kWaveBeforeStart{100, 100, 100, 255};
constexpr CColor kWaveLoop{120, 245, 125, 255};
constexpr CColor kThumb{164, 164, 164, 255};

bool IsUpper(int32_t g) {
  return g % 2 == 0;
}

constexpr const char* kGeneratorNames[kGenerators] = {"GEN 1", "GEN 2", "GEN 3", "GEN 4"};

// A caption for a control of a generator panel, d pixels higher in the lower
// place.
struct Caption {
  const char* text;
  CCoord left;
  CCoord top;
  CCoord right;
  CCoord height = 11;
};

void AddCaptions(DravoEditor_c& editor, CViewContainer* frame, const Caption* captions, size_t count, CCoord d) {
  for (size_t i = 0; i < count; ++i) {
    const Caption& c = captions[i];
    editor.AddCaption(frame, c.text, CRect(c.left, c.top + d, c.right, c.top + d + c.height), kCenterText);
  }
}

// The tuning column's captions, beside the values.
void AddTuningCaptions(DravoEditor_c& editor, CViewContainer* frame, const char* const* texts, int32_t count, CCoord x,
                       CCoord top) {
  for (int32_t i = 0; i < count; ++i) {
    editor.AddCaption(frame, texts[i], CRect(x, top + 18 * i + 2, x + 32, top + 18 * i + 13));
  }
}

constexpr const char* kTuning[] = {"Oct", "Semi", "Cent", "Root"};

// Which generator a panel belongs to: in the upper place at the heading's
// right, in the lower one beside its type menu at the bottom.
void AddGeneratorName(DravoEditor_c& editor, CViewContainer* frame, int32_t g, CCoord x = 590) {
  const CCoord y = IsUpper(g) ? 6 : 127;
  editor.AddCaption(frame, kGeneratorNames[g], CRect(x, y, x + 36, y + 11));
}

}  // namespace

void DravoEditor_c::AddGeneratorTypeMenus() {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTypeMenuSlots)); ++i) {
    const int32_t number = kFirstGeneratorPanel + i;
    // Panels 15, 17, ... lie in the lower place; generator 4's wavetable
    // panel's menu sits lower.
    const bool upper = (number - kFirstGeneratorPanel) % 2 == 0;
    const int32_t slot = kTypeMenuSlots[i];
    const CCoord y = upper ? 10 : (number == kGen4WavetablePanel ? 120 : 116);
    AddMenuPlain(GetSubFrame(number), GetTextColour(), slot, 9, y, 120, 19, false, false, 0, kCenterText);
  }
}

void DravoEditor_c::BuildPanelHeader(CViewContainer* frame, int32_t firstGenerator) {
  if (frame == nullptr) return;
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t g = firstGenerator + k;
    // The lower generator's column starts where the lower panel does.
    const CCoord top = k == 0 ? 0 : 145;
    AddOnOffButton(frame, kOscOperation + g, 90, k == 0 ? 7 : 265, GetArt(dravoart::kOnOffSwitch), false);
    AddKnob(0, frame, kGenVolume + g, 27, top + 48, 0, GetTextColour());
    AddKnob(1, frame, kGenBalance + g, 43, top + 108, 0, GetTextColour());
    AddCaption(frame, "Volume", CRect(46, top + 42, 100, top + 53));
    AddCaption(frame, "Balance", CRect(23, top + 127, 75, top + 138));
    // The generator's switch: at the upper heading's end, at the foot of
    // the lower column, captioned where each has room.
    AddCaption(frame, "On", k == 0 ? CRect(64, 10, 88, 21) : CRect(90, 253, 125, 264),
               k == 0 ? kRightText : kCenterText);
  }
  InitEdit(kFileIoGenerators);
}

void DravoEditor_c::AddTuningColumn(CViewContainer* frame, const int32_t* slots, int32_t count, CCoord top) {
  for (int32_t i = 0; i < count; ++i) AddPlusMinusDisplay(frame, slots[i], 20, top + 18 * i, false);
}

void DravoEditor_c::BuildOscillatorPanel(CViewContainer* frame, int32_t g) {
  if (frame == nullptr) return;
  const CCoord d = IsUpper(g) ? 0 : -kLowerShift;
  const int32_t tuning[] = {kOscOct + g, kOscSemi + g, kOscCent + g};
  AddTuningColumn(frame, tuning, 3, 42 + d);
  AddKnob(3, frame, kOscWave + g, 200, 78 + d, 0, GetTextColour());
  AddKnob(3, frame, kOscSymm + g, 330, 78 + d, 0, GetTextColour());
  AddKnob(1, frame, kOscSpread + g, 470, 55 + d, 0, GetTextColour());
  AddOnOffButton(frame, kOscTrack + g, 420, 95 + d, GetArt(dravoart::kTrackSwitch), false);
  AddOnOffButton(frame, kOscFreerun + g, 490, 95 + d, GetArt(dravoart::kFreeRunSwitch), false);
  AddTuningCaptions(*this, frame, kTuning, 3, 78, 42 + d);
  static constexpr Caption kCaptions[] = {
      {"Wave", 180, 135, 220, 10}, {"Symm", 310, 135, 350, 10}, {"Spread", 442, 75, 500}};
  AddCaptions(*this, frame, kCaptions, std::size(kCaptions), d);
  AddGeneratorName(*this, frame, g);
}

void DravoEditor_c::AddSampleFileRow(CViewContainer* frame, const SampleFileRow& row, CCoord y) {
  // Previous, load and next side by side, the unload area at the row's end.
  AddTouchArea(frame, row.previousSlot, row.previousCommand, row.commandFirst, row.commandSecond, 280, y, kFileButton,
               kFileButtonHeight, false);
  AddFileDialogButton(frame, row.loadSlot, "Load Sample", row.loadDescription, row.loadTypes, row.loadFolder, 0, 295, y,
                      kFileButton, kFileButtonHeight);
  AddTouchArea(frame, row.nextSlot, row.nextCommand, row.commandFirst, row.commandSecond, 310, y, kFileButton,
               kFileButtonHeight, false);
  AddParameterLabel(frame, row.nameSlot, 330, y + 2, row.nameWidth, 15);
  AddTouchArea(frame, row.unloadSlot, row.unloadCommand, row.commandFirst, row.commandSecond, 540, y, kFileButton,
               kFileButtonHeight, false);
  AddFileDialogButton(frame, row.exportSlot, "Trim Sample", "Standard Sample format", kExportTypes,
                      "VelmotExportSamples", 1, 562, y + 4, 10, 10);
  AddValueDisplay(frame, row.startSlot, 330, y + 22, row.frameWidth, 12, GetTextColour());
  AddValueDisplay(frame, row.endSlot, 336 + row.frameWidth, y + 22, row.frameWidth, 12, GetTextColour());
  // What the two frames and the two keys at the row's end are.
  const CCoord rangeLeft = 342 + 2 * row.frameWidth;
  AddCaption(frame, "Range", CRect(rangeLeft, y + 22, rangeLeft + 40, y + 34));
  AddCaption(frame, row.unloadCaption, CRect(510, y + 21, 554, y + 32), kRightText);
  AddCaption(frame, "Trim", CRect(560, y + 21, 586, y + 32), kLeftText);
}

void DravoEditor_c::BuildTimeSamplerPanel(CViewContainer* frame, int32_t g) {
  if (frame == nullptr) return;
  const CCoord d = IsUpper(g) ? 0 : -kLowerShift;
  const int32_t tuning[] = {kTimOctave + g, kTimSemitone + g, kTimCent + g, kTimeSampleRoot + g};
  AddTuningColumn(frame, tuning, 4, 38 + d);
  AddKnob(3, frame, kTimTimescale + g, 200, 78 + d, 15, GetTextColour());
  AddKnob(0, frame, kTimSpread + g, 300, 112 + d, -25, GetTextColour());
  AddKnob(0, frame, kTimTimeTrack + g, 350, 112 + d, -25, GetTextColour());
  AddOnOffButton(frame, kTimReverse + g, 420, 104 + d, GetArt(dravoart::kReverseKey), false);
  AddOnOffButton(frame, kTimLoop + g, 445, 104 + d, GetArt(dravoart::kLoopKey), false);
  AddOnOffButton(frame, kTimPitchTrack + g, 470, 104 + d, GetArt(dravoart::kTrkSwitch), false);
  const SampleFileRow row{.previousSlot = kTimeSamplePrevious + g,
                          .previousCommand = kPreviousSample,
                          .loadSlot = kTimeSampleLoad + g,
                          .loadDescription = "WAV, AIF, Q9W or Q9X format",
                          .loadTypes = kSampleTypes,
                          .loadFolder = "DravoSamples",
                          .nextSlot = kTimeSampleNext + g,
                          .nextCommand = kNextSample,
                          .unloadSlot = kTimeSampleUnload + g,
                          .unloadCommand = kUnloadSample,
                          .unloadCaption = "Unload",
                          .nameSlot = kTimeSampleName + g,
                          .nameWidth = 188,
                          .exportSlot = kTimeSampleExport + g,
                          .startSlot = kTimeSampleStart + g,
                          .endSlot = kTimeSampleEnd + g,
                          .frameWidth = 55,
                          .commandFirst = g,
                          .commandSecond = 0};
  AddSampleFileRow(frame, row, 28 + d);
  AddTuningCaptions(*this, frame, kTuning, 4, 78, 38 + d);
  static constexpr Caption kCaptions[] = {{"Timescale", 173, 135, 227, 10},
                                          {"Spread", 280, 130, 320},
                                          {"Time Trk", 325, 130, 375},
                                          {"Rev", 416, 120, 440},
                                          {"Loop", 441, 120, 465},
                                          {"Key Track", 466, 120, 518}};
  AddCaptions(*this, frame, kCaptions, std::size(kCaptions), d);
  AddGeneratorName(*this, frame, g);
}

void DravoEditor_c::BuildWavetablePanel(CViewContainer* frame, int32_t g) {
  if (frame == nullptr) return;
  const CCoord d = IsUpper(g) ? 0 : -kLowerShift;
  const int32_t tuning[] = {kWtOctave + g, kWtSemitone + g, kWtCent + g, kWavetableRoot + g};
  AddTuningColumn(frame, tuning, 4, 38 + d);
  AddKnob(3, frame, kWtRide + g, 200, 78 + d, 14, GetTextColour());
  AddKnob(0, frame, kWtSpread + g, 300, 112 + d, -25, GetTextColour());
  AddKnob(0, frame, kWtRideTrack + g, 350, 112 + d, -25, GetTextColour());
  AddOnOffButton(frame, kWtTrack + g, 420, 104 + d, GetArt(dravoart::kTrkSwitch), false);
  const SampleFileRow row{.previousSlot = kWavetablePrevious + g,
                          .previousCommand = kPreviousTable,
                          .loadSlot = kWavetableLoad + g,
                          .loadDescription = "WAV, AIF or Q9W format",
                          .loadTypes = kTableTypes,
                          .loadFolder = "DravoTables",
                          .nextSlot = kWavetableNext + g,
                          .nextCommand = kNextTable,
                          .unloadSlot = kWavetableSine + g,
                          .unloadCommand = kSineTable,
                          .unloadCaption = "Sine",
                          .nameSlot = kWavetableShownName + g,
                          .nameWidth = 200,
                          .exportSlot = kWavetableExport + g,
                          .startSlot = kWavetableStart + g,
                          .endSlot = kWavetableEnd + g,
                          .frameWidth = 45,
                          .commandFirst = -1,
                          .commandSecond = g};
  AddSampleFileRow(frame, row, 28 + d);
  AddTuningCaptions(*this, frame, kTuning, 4, 78, 38 + d);
  static constexpr Caption kCaptions[] = {
      {"Ride", 182, 135, 218, 10}, {"Spread", 280, 130, 320}, {"Ride Trk", 325, 130, 375}, {"Key Track", 416, 120, 468}};
  AddCaptions(*this, frame, kCaptions, std::size(kCaptions), d);
  AddGeneratorName(*this, frame, g);
}

void DravoEditor_c::BuildLoopSamplerDisplay(CViewContainer* frame, int32_t g) {
  EditorEngine_i* engine = GetEngine();
  if (frame == nullptr || engine == nullptr) return;
  const bool upper = IsUpper(g);
  // The display and its scroll bar sit 6 pixels higher in the lower place,
  // the switch row at the top and the file row at the bottom move with them.
  const CCoord top = upper ? 0 : -6;
  const CCoord switchRow = upper ? 3 : 0;
  const CCoord fileRow = upper ? 133 : 128;
  // The tuning column stands between the zone rows' page selector and the
  // display, too narrow for captions beside the values: each caption sits
  // above its value.
  const int32_t tuning[] = {kLoopOct + g, kLoopSemi + g, kLoopCent + g, kLoopSmooth + g};
  static constexpr const char* kLoopTuning[] = {"Oct", "Semi", "Cent", "Smooth"};
  for (int32_t i = 0; i < 4; ++i) {
    const CCoord y = top + kLoopTuningTop + kLoopTuningRow * i;
    AddCaption(frame, kLoopTuning[i], CRect(234, y, 290, y + 10));
    AddPlusMinusDisplay(frame, tuning[i], 234, y + 10, false);
  }
  AddOnOffButton(frame, kLoopSnap + g, 303, switchRow, GetArt(dravoart::kSnapKey), false);
  AddOnOffButton(frame, kLoopReverse + g, 342, switchRow, GetArt(dravoart::kRevKey), false);
  AddOnOffButton(frame, kLoopTrack + g, 397, switchRow, GetArt(dravoart::kLoopTrackKey), false);
  AddOnOffButton(frame, kReleaseLoop + g, 449, switchRow, GetArt(dravoart::kReleaseLoopKey), false);
  AddValueDisplay(frame, kLoopRootNote + g, 540, switchRow + 4, 20, 10, GetTextColour());
  AddCaption(frame, "Root", CRect(561, switchRow + 4, 587, switchRow + 14));
  const int32_t zone = kLoopSamplerZones + g;
  AddParameterLabel(frame, kLoopName + g, 303, fileRow + 1, 98, 10);
  AddTouchArea(frame, kLoopPrevious + g, kPreviousSample, zone, 0, 403, fileRow, 14, 11, false);
  AddFileDialogButton(frame, kLoopLoad + g, "Load Sample", "WAV, AIF, Q9W or Q9X format", kSampleTypes, "DravoSamples", 0,
                      417, fileRow, 14, 11);
  AddTouchArea(frame, kLoopNext + g, kNextSample, zone, 0, 431, fileRow, 14, 11, false);
  for (int32_t i = 0; i < 4; ++i) {
    AddValueDisplay(frame, kZoneStartFrame + g + 2 * i, 449 + 42 * i, fileRow, 40, 12, GetTextColour());
  }
  AddTouchArea(frame, kLoopUnload + g, kUnloadSample, zone, 0, 620, fileRow, 14, 11, false);
  // In the lower place the file row takes the bottom right: the name stands
  // beside the type menu.
  AddGeneratorName(*this, frame, g, upper ? 590 : 140);

  auto* display = new (std::nothrow)
      CSampleDisplayDv_c(CRect(303, top + 24, 619, top + 116), this, kLoopStartFrame + g, frame->getBackground());
  if (display != nullptr) {
    const int32_t slots[] = {kLoopStartFrame + g, kLoopStart + g, kLoopEnd + g, kLoopModRange + g, kSdZoomShown + g, kSdScrollShown + g};
    BindMultiParameterControl(display, slots, 6, frame);
    // Bound: the frame owns it and it reads the shown zone's sample.
    if (GetControlSlot(kLoopStartFrame + g) != nullptr && GetControlSlot(kLoopStartFrame + g)->bound == display) {
      display->SetSource(engine->GetShownSampleHolder(g), true, kWaveNormal, kWaveBeforeStart, kWaveLoop);
    }
  }
  AddPlusMinusDisplay(frame, kSdZoom + g, 560, top + 117, false);
  auto* bar = new (std::nothrow)
      CScrollbarZu(CRect(302, top + 120, 556, top + 127), this, kSdScroll + g, frame->getBackground(), 12, kThumb);
  if (bar != nullptr) {
    const int32_t slots[] = {kSdScroll + g, kScrollbarSize + g};
    BindMultiParameterControl(bar, slots, 2, frame);
  }
  BuildLoopSamplerPanel(frame, g);
}

void DravoEditor_c::BuildLoopSamplerPanel(CViewContainer* frame, int32_t g) {
  if (frame == nullptr || frame->getBackground() == nullptr) return;
  // The zone rows, with the page selector beside them and the edited zone's
  // marks at their left; below the type menu in the upper place, above it
  // in the lower one.
  const CCoord first = IsUpper(g) ? 33 : 12;
  AddRadioButtons(frame, kSampleEditingIndex[g], 9, first, 1, 8, GetArt(dravoart::kZoneEditMarks), true);
  AddRadioButtons(frame, kSampleScrollingIndex[g], 219, first - 8, 1, 8, GetArt(dravoart::kZonePages), true);
  InitEdit(kSampleShownIndex[g]);
  for (int32_t z = 0; z < 8; ++z) {
    const int32_t e = kZoneRows + kZoneRowsPerSampler * g + z;
    const CCoord y = first + 12 * z;
    // The small font fits the row's ten pixels; the name ends a few pixels
    // before the first number column, in an ellipsis when it is longer.
    auto* label = new (std::nothrow) CLabelZu(CRect(19, y, 108, y + 10), this, e, frame->getBackground(),
                                              kNormalFontSmall, GetTextColour(), kLeftText);
    if (label != nullptr) {
      label->setMouseEnabled(false);
      BindControl(label, e, frame);
    }
    for (int32_t c = 0; c < 5; ++c) AddValueDisplay(frame, e + kZoneRun * (c + 1), 112 + 21 * c, y, 20, 10, GetTextColour());
  }
}

void DravoEditor_c::BuildGeneratorPanels() {
  for (int32_t t = 0; t < kPanelTypes; ++t) {
    for (int32_t g = 0; g < kGenerators; ++g) {
      CModulFrameZu* panel = GetSubFrame(kFirstGeneratorPanel + kGenerators * t + g);
      if (t == 0) BuildOscillatorPanel(panel, g);
      if (t == 1) BuildTimeSamplerPanel(panel, g);
      if (t == 2) BuildWavetablePanel(panel, g);
    }
  }
  for (int32_t g = 0; g < 2; ++g) BuildLoopSamplerDisplay(GetSubFrame(kLoopSamplerPanel + g), g);
}
