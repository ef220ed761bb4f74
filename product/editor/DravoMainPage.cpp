// The product editor's first page and the two lower areas: what a user sees
// on opening. The main page gathers one control per section (each
// generator's level and balance pad, detune and switch; each filter's pad,
// cutoff, resonance and switch; glide; the program browser; every effect
// slot's switch, type and wet level), and small areas that lead to the pages
// of their section. The keys area holds the keyboard with chord memory and
// controller learning; the parts area the 5.1 mixer and the position map.
//
// Positions are in the coordinates of the frame that receives the control;
// they match the wells and captions of the pages' pictures.
#include <new>

#include "controls/C51Map.h"
#include "controls/CKeyboard2.h"
#include "controls/CXYZu.h"
#include "editor/CModulFrameZu.h"
#include "framework/Disk.h"
#include "product/editor/DravoMapIndex.h"
#include "product/editor/DravoEditor.h"
#include "product/editor/DravoUserBank.h"
#include "platform/gui/CBitmap.h"

namespace {

using namespace dravo_map;

constexpr CCoord kPadSize = 40;
constexpr int32_t kMainShowPageCommand = 94;
constexpr int32_t kNextProgramCommand = 15;
constexpr int32_t kPreviousProgramCommand = 16;

// A knob with the on/off switch of its section drawn in its middle.
struct KnobWithSwitch {
  int32_t knobSlot;
  int32_t style;
  CCoord centreX;
  CCoord centreY;
  int32_t switchSlot;  // -1: none in the middle
  int32_t switchArt;
};

// Generators 1 to 4 (detune around their switch) and the filters (cutoff,
// then resonance; the switch lies between the two).
constexpr KnobWithSwitch kSectionKnobs[] = {
    {kGenDetune, 7, 118, 55, kGenOnOff, dravoart::kGen1Switch},
    {kGenDetune + 1, 8, 338, 55, kGenOnOff + 1, dravoart::kGen1Switch + 1},
    {kGenDetune + 2, 9, 118, 122, kGenOnOff + 2, dravoart::kGen1Switch + 2},
    {kGenDetune + 3, 10, 338, 122, kGenOnOff + 3, dravoart::kGen1Switch + 3},
    {kFilCutoff, 11, 585, 55, -1, 0},
    {kFilReson, 12, 710, 55, -1, 0},
    {kFilCutoff + 1, 13, 585, 122, -1, 0},
    {kFilReson + 1, 14, 710, 122, -1, 0},
};

struct Pad {
  int32_t xSlot;
  int32_t ySlot;
  CCoord x;
  CCoord y;
  CColor second;
};

// Level pads: horizontal balance or cutoff, vertical volume or resonance.
constexpr Pad kPads[] = {
    {kMainGenPads, kMainGenPads + 1, 46, 35, DravoEditor_c::kPadColourA},
    {kMainGenPads + 2, kMainGenPads + 3, 266, 35, DravoEditor_c::kPadColourA},
    {kMainGenPads + 4, kMainGenPads + 5, 46, 102, DravoEditor_c::kPadColourB},
    {kMainGenPads + 6, kMainGenPads + 7, 266, 102, DravoEditor_c::kPadColourB},
    {kMainFilterPads, kMainFilterPads + 1, 511, 35, DravoEditor_c::kPadColourA},
    {kMainFilterPads + 2, kMainFilterPads + 3, 511, 102, DravoEditor_c::kPadColourB},
};

struct PageLink {
  int32_t slot;
  int32_t page;
  CCoord x;
  CCoord y;
  CCoord width;
  CCoord height;
};

constexpr PageLink kPageLinks[] = {
    {kPageKeys, 1, 161, 74, 29, 14},     {kPageKeys + 1, 2, 161, 89, 29, 14},
    {kPageKeys + 2, 3, 406, 74, 30, 30}, {kPageKeys + 3, 4, 649, 74, 30, 30},
    {kPageKeys + 4, 4, 363, 252, 32, 18},
};

// Effect slots 1 and 2 beside the four shared ones.
struct EffectColumn {
  int32_t wetSlot;
  int32_t style;
  CCoord knobX;
  int32_t switchSlot;
  int32_t switchArt;
  CCoord switchX;
  int32_t typeSlot;
  CCoord typeX;
};

// The wet knobs take the shared slots' style: the filters' large styles (4
// and 5) have boxes that reach over the type names above them and into each
// other, so each redraw of a knob would erase a name.
constexpr EffectColumn kOwnEffects[] = {
    {kFxWetMain, 2, 612, kFxOnOff, dravoart::kLargeSwitch1, 589, kMainEffectTypes, 580},
    {kFxWetMain + 1, 2, 702, kFxOnOff + 1, dravoart::kLargeSwitch2, 679, kMainEffectTypes + 1, 670},
};

constexpr const char* kPresetTypes[] = {"*.fxp", nullptr};

}  // namespace

void DravoEditor_c::AddPresetButtons(CViewContainer* frame) {
  AddFileListMenu(frame, kBankList, 0, 21, 194, 138, 14, true, false, "- - -");
  AddFileListMenu(frame, kProgramList, 0, 21, 211, 138, 14, false, false, "- - -");
  AddTouchArea(frame, kPreviousProgram, kPreviousProgramCommand, -1, 0, 21, 228, 38, 15, false);
  AddFileDialogButton(frame, kPresetLoadPath, "Import Sound Program", "Standard FXP format", kPresetTypes, "VelmotPresets", 0, 59,
                      228, 38, 15);
  AddTouchArea(frame, kNextProgram, kNextProgramCommand, -1, 0, 97, 228, 38, 15, false);
  // SAVE starts in the user's own bank, which the user can always write.
  char mine[kPathSize];
  const bool haveMine = dravo_user_bank::Make(mine, kPathSize);
  AddFileDialogButton(frame, kPresetSavePath, "Export Sound Program", "Standard FXP format", kPresetTypes, "VelmotPresets", 1, 135,
                      228, 38, 15, haveMine ? mine : nullptr);
}

void DravoEditor_c::AddLevelPad(CViewContainer* frame, int32_t xSlot, int32_t ySlot, CCoord x, CCoord y, CCoord size,
                                const CColor& second) {
  if (frame == nullptr || GetEngine() == nullptr) return;
  auto* pad = new (std::nothrow)
      CXYZu(CRect(x, y, x + size, y + size), this, xSlot, frame->getBackground(), GetTextColour(), second);
  if (pad == nullptr) return;
  const int32_t slots[] = {xSlot, ySlot};
  BindMultiParameterControl(pad, slots, 2, frame);
  SetSlotKind(xSlot, ControlKind::kMultiParameter);
}

void DravoEditor_c::BuildMainPage(CViewContainer* frame) {
  AddSmallKnob(GetMainContainer(), kMainVolume, 503, 333);
  if (frame == nullptr) return;
  InitEdit(kProgramName);
  AddPresetButtons(frame);
  // Glide between the generators and the filters.
  AddKnob(0, frame, kGlideTime, 426, 46, 0, GetTextColour());
  AddOnOffButton(frame, kGlideMode, 382, 112, GetArt(dravoart::kGlideModes), false);
  AddPlusMinusDisplay(frame, kGlideBend, 398, 140, false);
  AddOnOffButton(frame, kGlideTimeRate, 434, 115, GetArt(dravoart::kTimeRateKey), false);
  AddCaption(frame, "Time", CRect(444, 41, 472, 52));
  AddCaption(frame, "Bend", CRect(398, 156, 454, 166), kCenterText);
  for (const KnobWithSwitch& k : kSectionKnobs) {
    AddKnob(k.style, frame, k.knobSlot, k.centreX, k.centreY, 0, GetTextColour());
    // The switch joins after its knob, so it is drawn (and pressed) over it.
    if (k.switchSlot >= 0)
      AddOnOffButton(frame, k.switchSlot, k.centreX - 16, k.centreY - 16, GetArt(k.switchArt), true);
  }
  AddOnOffButton(frame, kFilOnOff, 624, 44, GetArt(dravoart::kLargeSwitch1), true);
  AddOnOffButton(frame, kFilOnOff + 1, 624, 111, GetArt(dravoart::kLargeSwitch2), true);
  for (const EffectColumn& e : kOwnEffects) {
    AddKnob(e.style, frame, e.wetSlot, e.knobX, 253, 0, GetTextColour());
    AddOnOffButton(frame, e.switchSlot, e.switchX, 194, GetArt(e.switchArt), true);
    AddMenuPlain(frame, kMainMenuColour, e.typeSlot, e.typeX, 217, 64, 11, true, true, 0, kCenterText);
  }
  for (int32_t i = 0; i < kSharedPanelSlots; ++i) {
    AddKnob(2, frame, kFxWetMain + 2 + i, 250 + 86 * i, 247, 0, GetTextColour());
    AddOnOffButton(frame, kFxOnOff + 2 + i, 226 + 86 * i, 194, GetArt(dravoart::kFxSwitch), true);
    AddMenuPlain(frame, kMainMenuColour, kMainEffectTypes + 2 + i, 219 + 86 * i, 217, 64, 11, true, true, 0, kCenterText);
  }
  for (const PageLink& link : kPageLinks) {
    AddTouchArea(frame, link.slot, kMainShowPageCommand, -1, link.page, link.x, link.y, link.width, link.height, false);
  }
  // Wide: "mono" would run under the plus key of the narrow form.
  AddPlusMinusDisplay(frame, kVoices, 21, 262, true);
  AddPlusMinusDisplay(frame, kPrecision, 110, 262, false);
  for (const Pad& p : kPads) AddLevelPad(frame, p.xSlot, p.ySlot, p.x, p.y, kPadSize, p.second);
}

void DravoEditor_c::BuildKeysPage(CViewContainer* frame) {
  EditorEngine_i* engine = GetEngine();
  if (frame == nullptr || engine == nullptr || GetArt(dravoart::kKeyboardArea) == nullptr) return;
  auto* keyboard = new (std::nothrow)
      CKeyboard2(CRect(58, 34, 706, 129), this, kKeyboard, GetArt(dravoart::kWhiteKeys), GetArt(dravoart::kBlackKeys), engine, 18, 95, 10, 60, 13);
  if (keyboard != nullptr) {
    BindControl(keyboard, kKeyboard, frame);
    // Bound: the frame owns it and the engine's notes show on it.
    if (GetControlSlot(kKeyboard) != nullptr && GetControlSlot(kKeyboard)->bound == keyboard) AttachNoteDisplay(0, keyboard);
  }
  // Controller learning on the left, chord memory on the right.
  AddOnOffButton(frame, kLearnOnOff, 20, 56, GetArt(dravoart::kLearnSwitch), false);
  AddMenuPlain(frame, GetTextColour(), kLearnMode, 13, 76, 31, 16, false, false, 0, kCenterText);
  AddOnOffButton(frame, kChordOnOff, 726, 56, GetArt(dravoart::kChordSwitch), false);
  AddMenuPlain(frame, GetTextColour(), kChordMode, 719, 76, 31, 19, true, false, 0, kCenterText);
}

void DravoEditor_c::BuildPartsPage(CViewContainer* frame) {
  if (frame == nullptr) return;
  constexpr int32_t kSources = 7;
  for (int32_t k = 0; k < kSources; ++k) {
    const CCoord y = 24 + 15 * k;
    AddOnOffButton(frame, kSourceOnOff + k, 97, y - 1, GetArt(dravoart::kSourceSwitch), true);
    for (int32_t c = 0; c < 5; ++c) {
      const CCoord x = 117 + 79 * c;
      AddSlider(kSurroundMix + kSurroundRun * c + k, x, y - 4, 72, 10, x + 4, y, 64, 2, GetArt(dravoart::kSliderHandle), frame->getBackground(), frame);
    }
  }
  if (stereoBuild_) {
    // Every control here still acts (centre, LFE and rear are folded into
    // left and right), but not as its 5.1 caption says.
    static constexpr const char* kFoldDown[] = {"Stereo build:", "centre, LFE", "and rear fold", "into left", "and right"};
    for (int32_t i = 0; i < 5; ++i) AddCaption(frame, kFoldDown[i], CRect(668, 24 + 12 * i, 758, 35 + 12 * i));
  }
  CBitmap* handles = GetArt(dravoart::kPositionHandles);
  if (handles == nullptr || GetEngine() == nullptr) return;
  auto* map = new (std::nothrow) C51Map(CRect(510, 21, 662, 128), this, kPositionLeftRight, kSources);
  if (map == nullptr) return;
  map->SetHandles(handles);
  // Per source: left-right, front-rear, and the source's switch.
  int32_t slots[3 * kSources];
  for (int32_t k = 0; k < kSources; ++k) {
    slots[3 * k] = kPositionLeftRight + k;
    slots[3 * k + 1] = kPositionFrontRear + k;
    slots[3 * k + 2] = kPositionOnOff + k;
  }
  BindMultiParameterControl(map, slots, 3 * kSources, frame);
  SetSlotKind(kPositionLeftRight, ControlKind::kMultiParameter);
}
