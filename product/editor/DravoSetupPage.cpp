// The product editor's setup page: the version, the start-up preset, tuning,
// pitch-bend ranges, velocity curve and the save-folder switch. Positions
// match the page picture's two wells and their captions.
#include "product/editor/DravoEditor.h"

namespace {

constexpr CColor kBlack{0, 0, 0, 255};
constexpr const char* kSetupPresetTypes[] = {"*.FXP", nullptr};
constexpr const char* kTuningTypes[] = {"*.TUN", nullptr};

}  // namespace

void DravoEditor_c::BuildSetupPage(CViewContainer* frame) {
  if (frame == nullptr) return;
  InitEdit(dravo_map::kSetupReserved);
  AddTextEdit(frame, kVersionText, 30, 44, 150, 12, kBlack, 0, kLeftText, false, false);
  SetControlEnabled(kVersionText, false);
  AddParameterLabel(frame, dravo_map::kStartupPreset, 30, 84, 116, 13);
  AddFileDialogButton(frame, dravo_map::kStartupPresetSet, "Set Startup Preset", "FXP format", kSetupPresetTypes, "Velmot 3 Preset", 0, 150, 82, 36,
                      17);
  InitEdit(kKnobModeParameter);
  AddPlusMinusDisplay(frame, dravo_map::kGlobalTune, 30, 124, true);
  AddOnOffButton(frame, dravo_map::kJumpToSaveFolder, 30, 164, GetArt(dravoart::kJumpKey), false);
  AddKnob(0, frame, dravo_map::kVelocityCurve, 46, 220, 0, GetTextColour());
  AddPlusMinusDisplay(frame, dravo_map::kBendUp, 404, 44, true);
  AddPlusMinusDisplay(frame, dravo_map::kBendDown, 404, 84, true);
  AddParameterLabel(frame, dravo_map::kTuningFile, 404, 124, 120, 14);
  AddFileDialogButton(frame, dravo_map::kTuningLoad, "Load Microtuning Definition", "TUN format", kTuningTypes, "NoteFreqTables", 0, 530,
                      123, 38, 16);
}
