// The product editor's pictures by resource id, and the knob styles the
// pages place (each a strip of equally sized images, one column, image 0 for
// the value 0).
#pragma once

#include <cstdint>
#include <span>

#include "resources/ArtIds.h"

namespace dravoart {

// Every picture the editor fetches when it is made: the shared list without
// the window background (128), which the editor base fetches.
inline constexpr std::span<const int32_t> kIds = std::span<const int32_t>(artids::kAll).subspan(1);
inline constexpr int32_t kIdCount = static_cast<int32_t>(kIds.size());

constexpr int32_t kWindow = 128;
constexpr int32_t kPages = 200;  // 200 .. 206, "main" to "setup"
constexpr int32_t kPartsArea = 240;
constexpr int32_t kKeysArea = 241;
constexpr int32_t kGeneratorPanels = 220;  // 220 .. 227, upper and lower per type
constexpr int32_t kEffectPanel = 229;
constexpr int32_t kFilterPanels = 242;  // 242, 243
constexpr int32_t kLfoPanel = 244;
constexpr int32_t kEnvelopePanel = 247;
constexpr int32_t kEnvelopeDrawbars = 245;
constexpr int32_t kFilter1Drawbars = 251;
constexpr int32_t kFilter2Drawbars = 239;
constexpr int32_t kEmptyDrawbars = 246;
constexpr int32_t kSmallKnob = 374;
constexpr int32_t kEnvelopeHandle = 376;
constexpr int32_t kWetHandle = 377;
constexpr int32_t kPositionHandles = 396;
constexpr int32_t kStepMarkers = 306;
constexpr int32_t kSyncMenu = 393;
constexpr int32_t kModeMenu = 394;
constexpr int32_t kGateCell = 369;
constexpr int32_t kPageTabs = 320;
constexpr int32_t kAreaSelector = 372;
constexpr int32_t kEnvLogLin = 337;
constexpr int32_t kPanelSwitch = 375;
constexpr int32_t kPhaserInverse = 368;
constexpr int32_t kSourceSwitch = 381;
// The generator pages' switches and keys.
constexpr int32_t kOnOffSwitch = 330;
constexpr int32_t kTrackSwitch = 349;
constexpr int32_t kFreeRunSwitch = 300;
constexpr int32_t kReverseKey = 339;
constexpr int32_t kLoopKey = 250;
constexpr int32_t kTrkSwitch = 348;
constexpr int32_t kSnapKey = 249;
constexpr int32_t kRevKey = 331;
constexpr int32_t kLoopTrackKey = 326;
constexpr int32_t kReleaseLoopKey = 325;
constexpr int32_t kZoneEditMarks = 328;
constexpr int32_t kZonePages = 305;
// The filter page's.
constexpr int32_t kEnvSign = 338;
constexpr int32_t kFilterModes = 322;
constexpr int32_t kFilterSlopes = 340;
// The modulation page's.
constexpr int32_t kLfoSelector = 323;
constexpr int32_t kEnvelopeSelector = 324;
constexpr int32_t kWheelKey = 334;
constexpr int32_t kVolumeKey = 335;
constexpr int32_t kLfoWaves = 248;
constexpr int32_t kMonoKey = 301;
constexpr int32_t kStepOnOffKey = 303;
constexpr int32_t kOctaves = 307;
// The main page's and the lower areas'.
constexpr int32_t kGen1Switch = 341;  // 341 .. 344, generators 1 to 4
// The large on/off switches (the filters' and effect slots 1 and 2).
constexpr int32_t kLargeSwitch1 = 345;
constexpr int32_t kLargeSwitch2 = 346;
constexpr int32_t kFxSwitch = 347;
constexpr int32_t kGlideModes = 371;
constexpr int32_t kTimeRateKey = 333;
constexpr int32_t kKeyboardArea = 321;
constexpr int32_t kWhiteKeys = 382;
constexpr int32_t kBlackKeys = 383;
constexpr int32_t kLearnSwitch = 378;
constexpr int32_t kChordSwitch = 379;
constexpr int32_t kSliderHandle = 373;
constexpr int32_t kRouting = 380;
constexpr int32_t kJumpKey = 302;

struct KnobStyle {
  int32_t resource;
  int32_t width;
  int32_t height;
  int32_t images;
};

// Styles 15 and 16 name the drawbar handles with sizes that do not match
// them; no page uses them.
constexpr KnobStyle kKnobStyles[] = {
    {350, 33, 33, 71},  {353, 78, 38, 53},   {352, 73, 36, 51}, {354, 114, 114, 83}, {356, 120, 57, 41},
    {355, 120, 57, 41}, {357, 107, 107, 80}, {360, 58, 57, 42}, {361, 58, 57, 42},   {362, 58, 57, 42},
    {363, 58, 57, 42},  {364, 58, 57, 42},   {365, 58, 57, 42}, {366, 58, 57, 42},   {367, 58, 57, 42},
    {376, 15, 92, 83},  {377, 15, 76, 68},
};
constexpr int32_t kKnobStyleCount = static_cast<int32_t>(sizeof(kKnobStyles) / sizeof(kKnobStyles[0]));
// Knobs of this style turn without end.
constexpr int32_t kEndlessStyle = 6;

}  // namespace dravoart
