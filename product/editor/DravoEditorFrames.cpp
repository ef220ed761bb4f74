// The product editor's tree of numbered sub-frames, the controls of the main
// frame that every page shows, the effect panels and the frame-switch rules
// that pick the shown page, lower area and panels. The pages' own controls
// are made by the page builders between the frames and the rules.
#include <algorithm>

#include "editor/CModulFrameZu.h"
#include "product/editor/DravoEditor.h"
#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"

namespace {

struct SubFrame {
  int32_t number;
  CCoord x;
  CCoord y;
  int32_t bitmap;
  const char* name;
};

// In the order they are made: lower areas, pages, then the panels.
constexpr SubFrame kFrameTable[] = {
    {8, 0, 348, dravoart::kPartsArea, "parts"},
    {9, 0, 348, dravoart::kKeysArea, "keys"},
    {1, 0, 37, dravoart::kPages, "main"},
    {7, 0, 37, dravoart::kPages + 6, "setup"},
    {2, 0, 37, dravoart::kPages + 1, "gen01"},
    {3, 0, 37, dravoart::kPages + 2, "gen23"},
    {4, 0, 37, dravoart::kPages + 3, "filter"},
    {5, 0, 37, dravoart::kPages + 4, "fx"},
    {6, 0, 37, dravoart::kPages + 5, "modulation"},
    // Generator panels: oscillator, time sampler, wavetable (generators 1 to
    // 4), loop sampler (generators 1 and 2).
    {14, 126, 0, dravoart::kGeneratorPanels + 0, ""},
    {15, 126, 145, dravoart::kGeneratorPanels + 1, ""},
    {16, 126, 0, dravoart::kGeneratorPanels + 0, ""},
    {17, 126, 145, dravoart::kGeneratorPanels + 1, ""},
    {18, 126, 0, dravoart::kGeneratorPanels + 2, ""},
    {19, 126, 145, dravoart::kGeneratorPanels + 3, ""},
    {20, 126, 0, dravoart::kGeneratorPanels + 2, ""},
    {21, 126, 145, dravoart::kGeneratorPanels + 3, ""},
    {22, 126, 0, dravoart::kGeneratorPanels + 4, ""},
    {23, 126, 145, dravoart::kGeneratorPanels + 5, ""},
    {24, 126, 0, dravoart::kGeneratorPanels + 4, ""},
    {25, 126, 145, dravoart::kGeneratorPanels + 5, ""},
    {26, 126, 0, dravoart::kGeneratorPanels + 6, ""},
    {27, 126, 145, dravoart::kGeneratorPanels + 7, ""},
    // Filter types, then the filter envelopes' drawbars and their empty panels.
    {10, 276, 11, dravoart::kFilterPanels + 0, ""},
    {11, 276, 149, dravoart::kFilterPanels + 0, ""},
    {12, 276, 11, dravoart::kFilterPanels + 1, ""},
    {13, 276, 149, dravoart::kFilterPanels + 1, ""},
    {68, 497, 12, dravoart::kFilter1Drawbars, ""},
    {69, 497, 150, dravoart::kFilter2Drawbars, ""},
    {70, 497, 12, dravoart::kEmptyDrawbars, ""},
    {71, 497, 150, dravoart::kEmptyDrawbars, ""},
    // LFOs and the modulation page's envelopes with their drawbars.
    {64, 388, 41, dravoart::kLfoPanel, ""},
    {65, 388, 41, dravoart::kLfoPanel, ""},
    {66, 388, 41, dravoart::kLfoPanel, ""},
    {67, 388, 41, dravoart::kLfoPanel, ""},
    {72, 116, 11, dravoart::kEnvelopePanel, ""},
    {73, 116, 11, dravoart::kEnvelopePanel, ""},
    {74, 116, 11, dravoart::kEnvelopePanel, ""},
    {75, 116, 11, dravoart::kEnvelopePanel, ""},
    {76, 116, 11, dravoart::kEnvelopePanel, ""},
    {77, 42, 1, dravoart::kEnvelopeDrawbars, ""},
    {78, 42, 1, dravoart::kEnvelopeDrawbars, ""},
    {79, 42, 1, dravoart::kEnvelopeDrawbars, ""},
    {80, 42, 1, dravoart::kEnvelopeDrawbars, ""},
    {81, 42, 1, dravoart::kEnvelopeDrawbars, ""},
    {82, 42, 1, dravoart::kEmptyDrawbars, ""},
    {83, 42, 1, dravoart::kEmptyDrawbars, ""},
    {84, 42, 1, dravoart::kEmptyDrawbars, ""},
    {85, 42, 1, dravoart::kEmptyDrawbars, ""},
    {86, 42, 1, dravoart::kEmptyDrawbars, ""},
};

struct Rule {
  int32_t parameter;
  int32_t group;
  std::initializer_list<int32_t> frames;
};

// In the order they are registered.
const Rule kRules[] = {
    {dravo_map::kEditPage, 87, {1, 2, 3, 4, 5, 6, 7}},
    {dravo_map::kLowerArea, 87, {8, 9}},
    {dravo_map::kGenTypeMirrors[0], 2, {14, 18, 22, 26}},
    {dravo_map::kGenTypeMirrors[1], 2, {15, 19, 23, 27}},
    {dravo_map::kGenTypeMirrors[2], 3, {16, 20, 24}},
    {dravo_map::kGenTypeMirrors[3], 3, {17, 21, 25}},
    {dravo_map::kEffectType, 5, {28, 31, 34, 37, 40, 43, 46, 49, 52, 55, 58, 61}},
    {dravo_map::kEffectType + 1, 5, {29, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59, 62}},
    {dravo_map::kFilterKind, 4, {10, 12}},
    {dravo_map::kFilterKind + 1, 4, {11, 13}},
    {dravo_map::kLfoSelect, 6, {64, 65, 66, 67}},
    {dravo_map::kFilterEnvelopeView, 4, {68, 70}},
    {dravo_map::kFilterEnvelopeView + 1, 4, {69, 71}},
    {dravo_map::kEnvelopeSelect, 6, {72, 73, 74, 75, 76}},
    {dravo_map::kEnvelopeView, 72, {77, 82}},
    {dravo_map::kEnvelopeView + 1, 73, {78, 83}},
    {dravo_map::kEnvelopeView + 2, 74, {79, 84}},
    {dravo_map::kEnvelopeView + 3, 75, {80, 85}},
    {dravo_map::kEnvelopeView + 4, 76, {81, 86}},
};

// Effect panels of slots 1 and 2 lie at these places; the rack-X panels are
// placed with the slots' types.
const CPoint kRack0Place{20, 31};
const CPoint kRack1Place{20, 149};
// The first sub-frame made after the generator panels.
constexpr int32_t kFirstFilterPanel = 10;
constexpr int32_t kModulationPage = 6;
// Editor command 94 shows the page of its second value.
constexpr int32_t kShowPageCommand = 94;
constexpr int32_t kSetupPageIndex = 6;

// The pitch destinations of generators 1 to 4 and the main pitch.
bool IsPitchDestination(int32_t d) {
  return d == 1 || d == 6 || d == 11 || d == 15 || d == 31;
}
// The destinations that scale the depth of modulation row 0 to 3.
bool IsDepthDestination(int32_t d) {
  return d >= 32 && d <= 35;
}

}  // namespace

void DravoEditor_c::BuildPages() {
  for (int32_t slot : dravo_map::kNoControlSlots) InitEdit(slot);
  CModulFrameZu* main = GetMainContainer();
  AddRadioButtons(main, kEditPage, 0, 0, 7, 1, GetArt(dravoart::kPageTabs), true);
  AddRadioButtons(main, kLowerArea, 613, 327, 2, 1, GetArt(dravoart::kAreaSelector), true);
  AddTouchArea(main, dravo_map::kSetupTouchAreas, kShowPageCommand, -1, kSetupPageIndex, 75, 327, 150, 22, false);
  AddTouchArea(main, dravo_map::kSetupTouchAreas + 1, kShowPageCommand, -1, kSetupPageIndex, 300, 327, 160, 22, false);
  InitEdit(dravo_map::kLastNoControlSlot);
  BuildPageFrames();
  BuildSetupPage(GetSubFrame(kSetupPage));
  BuildModulationRows(GetSubFrame(kModulationPage));
  // The routing of each page's first generator pair.
  AddRadioButtons(GetSubFrame(2), dravo_map::kOscRouting, 82, 86, 1, 3, GetArt(dravoart::kRouting), true);
  AddRadioButtons(GetSubFrame(3), dravo_map::kOscRouting + 1, 82, 86, 1, 3, GetArt(dravoart::kRouting), true);
  BuildKeysPage(GetSubFrame(9));
  BuildPartsPage(GetSubFrame(8));
  BuildMainPage(GetSubFrame(1));
  for (const Rule& rule : kRules) AddFrameSwitchRule(rule.parameter, rule.group, rule.frames);
}

void DravoEditor_c::BuildPageFrames() {
  subFrames_[kMainFrameNumber] = GetMainContainer();
  for (const SubFrame& s : kFrameTable) {
    if (s.number == kFirstFilterPanel) {
      // The generator panels are all made: each gets its type menu, each
      // page its left column, then the panels their controls.
      AddGeneratorTypeMenus();
      BuildPanelHeader(GetSubFrame(2), 0);
      BuildPanelHeader(GetSubFrame(3), 2);
      BuildGeneratorPanels();
    }
    AddSubFrame(s.number, s.x, s.y, GetArt(s.bitmap), s.name);
  }
  BuildFilterTypePanels();
  BuildFilterPage(GetSubFrame(4));
  for (int32_t e = 0; e < kEffectTypes; ++e) {
    const int32_t first = kFirstEffectPanel + kRacks * e;
    AddSubFrame(first, kRack0Place.h, kRack0Place.v, GetArt(dravoart::kEffectPanel), "");
    AddSubFrame(first + 1, kRack1Place.h, kRack1Place.v, GetArt(dravoart::kEffectPanel), "");
    AddSubFrame(first + 2, 0, 0, GetArt(dravoart::kEffectPanel), "");
  }
  BuildEffectsPage();
  BuildEffectPanels();
  BuildModulationSelectors(GetSubFrame(kModulationPage));
  BuildStepSequencerPanel(GetSubFrame(kModulationPage));
  ApplyFrameSwitchRules(-1);
  if (GetEngine() != nullptr) PlaceSharedEffectPanels();
}

void DravoEditor_c::RefreshModulationRows() {
  EditorEngine_i* engine = GetEngine();
  if (!IsEditorOpen() || engine == nullptr) return;
  constexpr int32_t kDestinations = dravo_map::kModDestinationRows, kDepths = dravo_map::kModAmountRows;
  constexpr int32_t kRows = dravo_map::kModRowsShown;
  for (int32_t i = 0; i < kRows; ++i) {
    const int32_t d = engine->GetParameterInt(kDestinations + i);
    int32_t range = 0;
    if (IsPitchDestination(d)) {
      range = 48;
    } else if (IsDepthDestination(d)) {
      range = ModulationDepthRange(kDestinations, d - 32, 1);
    }
    if (Edit* edit = GetEdit(kDepths + i)) {
      edit->SetDisplayRange(range);
      edit->Refresh();
    }
  }
}

int32_t DravoEditor_c::ModulationDepthRange(int32_t firstIndex, int32_t row, int32_t depth) {
  EditorEngine_i* engine = GetEngine();
  if (engine == nullptr) return 0;
  // A chain of depth destinations is followed for four rows at most, so rows
  // pointing at each other end.
  while (depth <= 4) {
    const int32_t d = engine->GetParameterInt(firstIndex + row);
    if (IsPitchDestination(d)) return 48;
    if (!IsDepthDestination(d)) return 0;
    row = d - 32;
    ++depth;
  }
  return 0;
}
