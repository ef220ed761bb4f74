// DravoEditor_c: the instrument's own editor, a window of 762 x 477 drawn
// entirely from the library's pictures (DravoArt.h).
//
// Construction decodes no picture and builds no view. open fetches the
// pictures through the shared bitmap cache (decoded by the first editor of
// the process that opens), builds the pages (BuildPages), sets the open flag,
// applies the knob mode of the system settings (the host's knob-mode request
// changes nothing) and queues the page and area selectors and a full
// refresh, so the first idle pass draws every control and attaches the right
// page, lower area and panels. close detaches every numbered sub-frame
// first, so each is released exactly once, then tears the frames down.
//
// Factories (DravoEditorFactories.cpp) make the product's controls on a
// sub-frame, keeping the sub-frame's background so each control repaints its
// own piece of the panel art under it. The effect panels
// (DravoEffectPanels.cpp) are one table of rows per effect type, built for
// racks 0, 1 and X; the rack-X panels are moved to the places of effect slots 3 to
// 6 as their types change.
#pragma once

#include <cstdint>

#include "product/editor/DravoMapIndex.h"
#include "product/editor/DravoArt.h"
#include "editor/SynthEditor.h"

class CBitmap;
class CViewContainer;

class DravoEditor_c : public SynthEditor_c {
 public:
  static constexpr int32_t kControlSlots = 967;
  static constexpr int32_t kNoBackFrame = -1;
  static constexpr CColor kTextColour{210, 210, 210, 255};
  static constexpr CColor kTrackLabelColour{106, 95, 35, 255};
  static constexpr CColor kMainMenuColour{252, 250, 240, 255};
  static constexpr CColor kFxMenuColour{154, 155, 151, 255};
  // Second colours of the level pads: generators 1 and 2 and filter 1, then
  // generators 3 and 4 and filter 2.
  static constexpr CColor kPadColourA{35, 50, 45, 255};
  static constexpr CColor kPadColourB{60, 80, 75, 255};
  static constexpr int32_t kKnobModeParameter = dravo_map::kKnobMode;
  // Parameters and sub-frames the editor itself uses.
  static constexpr int32_t kEditPage = dravo_map::kEditPage;
  static constexpr int32_t kLowerArea = dravo_map::kLowerArea;
  static constexpr int32_t kVersionText = dravo_map::kVersionText;
  static constexpr int32_t kSetupPage = 7;
  static constexpr int32_t kMainFrameNumber = 87;
  static constexpr int32_t kSubFrameBound = 88;
  static constexpr int32_t kFxPage = 5;
  // Effect panels: sub-frame 28 + 3 type + rack.
  static constexpr int32_t kEffectTypes = 12;
  static constexpr int32_t kRacks = 3;
  static constexpr int32_t kFirstEffectPanel = 28;
  static constexpr int32_t kSharedPanelSlots = 4;
  static constexpr int32_t kFirstSharedType = dravo_map::kEffectType + 2;  // "Effect 3 Type"
  // The six effect types, shown twice: on the "fx" page ("Effect 1 Type"
  // on) and on the "main" page (their twins).
  static constexpr int32_t kEffectSlots = 6;
  static constexpr int32_t kFirstEffectType = dravo_map::kEffectType;
  static constexpr int32_t kFirstMainEffectType = dravo_map::kMainEffectTypes;
  static constexpr int32_t kNoPanel = -1;
  static constexpr int32_t kDisplayTextSize = 320;

  explicit DravoEditor_c(EditorEngine_i* engine);
  ~DravoEditor_c() override;

  bool open(void* ptr) override;
  void close() override;
  // The drag mode follows the system setting alone.
  bool setKnobMode(VstInt32 /*mode*/) override { return true; }
  void FlipFrame(int32_t instrument) override;
  void UpdateAllControls() override;
  void UpdateControl(int32_t slot, bool applyRules) override;
  // Where a file button's chooser opens (DravoFileWork.cpp).
  std::string FileWorkPath(int32_t slot) override;

  // --- Factories (DravoEditorFactories.cpp) -------------------------------------
  void AddParameterLabel(CViewContainer* frame, int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height);
  void AddKnob(int32_t style, CViewContainer* frame, int32_t slot, CCoord centreX, CCoord centreY, CCoord labelOffset,
               const CColor& labelColour);
  void AddPlusMinusDisplay(CViewContainer* frame, int32_t slot, CCoord x, CCoord y, bool wide);
  void AddDrawbars(CViewContainer* frame, int32_t firstSlot);
  void AddSmallKnob(CViewContainer* frame, int32_t slot, CCoord x, CCoord y);
  void AddLabelledSwitch(CViewContainer* frame, int32_t slot, int32_t row, const char* caption);
  void AddOnOffBar(CViewContainer* frame, int32_t slot, CCoord y, CBitmap* cell);
  // What a changed slot does beyond its own control: shared panels placed,
  // a switch under a knob redrawn, depth ranges, full refreshes; with
  // notice (the engine reported the change, UpdateControl with its rules),
  // the effect-type controls of both pages follow a type change.
  void React(int32_t slot, bool notice = false);
  // Every effect-type control but the changed one's follows the engine.
  void FollowEffectTypes(int32_t changedSlot);
  // A caption on the frame's background, bound to no slot, in the given
  // font or (kFitFont) the largest small font in which it fits.
  static constexpr int32_t kFitFont = -1;
  void AddCaption(CViewContainer* frame, const char* caption, const CRect& rect, CHoriTxtAlign align = kLeftText,
                  int32_t font = kFitFont);
  // The small font, or the largest smaller one in which a caption fits a
  // width.
  static int32_t CaptionFont(const char* caption, CCoord width);

  // --- Effect panels (DravoEffectPanels.cpp) ---------------------------------------
  // Builds every effect type's panel (one table per type) for the three
  // racks.
  void BuildEffectPanels();
  // Moves the rack-X panels to the places of effect slots 3 to 6.
  void PlaceSharedEffectPanels();
  int32_t GetShownEffectType(int32_t place) const;

  // --- Pages (DravoEditorFrames.cpp, DravoMainPage.cpp) ------------------------------
  void BuildPages();
  void BuildMainPage(CViewContainer* frame);
  void AddPresetButtons(CViewContainer* frame);
  void BuildKeysPage(CViewContainer* frame);
  void BuildPartsPage(CViewContainer* frame);
  void BuildSetupPage(CViewContainer* frame);
  // A pad of size x size editing xSlot across and ySlot up.
  void AddLevelPad(CViewContainer* frame, int32_t xSlot, int32_t ySlot, CCoord x, CCoord y, CCoord size,
                   const CColor& second);
  void BuildPageFrames();
  // Generator pages (DravoGeneratorPages.cpp).
  void AddGeneratorTypeMenus();
  void BuildPanelHeader(CViewContainer* frame, int32_t firstGenerator);
  void BuildGeneratorPanels();
  void BuildOscillatorPanel(CViewContainer* frame, int32_t g);
  void BuildTimeSamplerPanel(CViewContainer* frame, int32_t g);
  void BuildWavetablePanel(CViewContainer* frame, int32_t g);
  void BuildLoopSamplerDisplay(CViewContainer* frame, int32_t g);
  void BuildLoopSamplerPanel(CViewContainer* frame, int32_t g);
  // Filter page (DravoFilterPage.cpp): the page, then the type panels and
  // the envelope drawbars.
  void BuildFilterPage(CViewContainer* frame);
  void BuildFilterTypePanels();
  // Effects page (DravoEffectsPage.cpp).
  void BuildEffectsPage();
  // Modulation page (DravoModulationPage.cpp).
  void BuildModulationSelectors(CViewContainer* frame);
  void BuildLfoPanels(CViewContainer* frame, int32_t l);
  void BuildStepSequencerPanel(CViewContainer* frame);
  void BuildModulationRows(CViewContainer* frame);
  void RefreshModulationRows();
  int32_t ModulationDepthRange(int32_t firstIndex, int32_t row, int32_t depth);

  // The picture of a resource id (null when it did not load or is not ours).
  CBitmap* GetArt(int32_t id) const;
  // The stereo build folds the 5.1 mix into its two outputs: the parts area
  // says so (set before the first open).
  void SetStereoBuild(bool stereo) { stereoBuild_ = stereo; }
  CColor GetTrackLabelColour() const { return secondColour_; }

 private:
  // A sampler panel's file row: previous, load, next, the file's name, unload
  // and export, with the start and end frames below the name.
  struct SampleFileRow {
    int32_t previousSlot;
    int32_t previousCommand;
    int32_t loadSlot;
    const char* loadDescription;
    const char* const* loadTypes;
    const char* loadFolder;
    int32_t nextSlot;
    int32_t nextCommand;
    int32_t unloadSlot;
    int32_t unloadCommand;
    const char* unloadCaption;
    int32_t nameSlot;
    CCoord nameWidth;
    int32_t exportSlot;
    int32_t startSlot;
    int32_t endSlot;
    CCoord frameWidth;
    // The commands' two values.
    int32_t commandFirst;
    int32_t commandSecond;
  };
  void AddSampleFileRow(CViewContainer* frame, const SampleFileRow& row, CCoord y);
  // Plus/minus displays one above the other at the panel's left.
  void AddTuningColumn(CViewContainer* frame, const int32_t* slots, int32_t count, CCoord top);

  CBitmap* art_[dravoart::kIdCount] = {};
  int32_t shownEffectTypes_[kSharedPanelSlots] = {kNoPanel, kNoPanel, kNoPanel, kNoPanel};
  CColor mainMenuColour_ = kMainMenuColour;
  CColor fxMenuColour_ = kFxMenuColour;
  bool stereoBuild_ = false;
};
