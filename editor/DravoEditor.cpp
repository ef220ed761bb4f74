/*
 * The concrete editor. It sets colours and caches its art at construction, builds its pages on
 * open and frees its sub-frames on close. FlipFrame moves to the setup page because there is no
 * back frame. A change in a shared effect-type slot places the shared panels again before the
 * normal update.
 */
#include "editor/DravoEditor.h"

#include <algorithm>

#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"

DravoEditor_c::DravoEditor_c(EditorEngine_i* engine)
    : SynthEditor_c(engine, kControlSlots, dravoart::kWindow, kNoBackFrame) {
  ResetControlTable();
  SetTextColour(kTextColour.red, kTextColour.green, kTextColour.blue, kTextColour.alpha);
  secondColour_ = kTrackLabelColour;
  // Caches one bitmap per art id, in the order of dravoart::kIds, which GetArt searches.
  for (int32_t i = 0; i < dravoart::kIdCount; ++i) art_[i] = GetBitmap(dravoart::kIds[i]);
  SetKnobModeParameter(kKnobModeParameter);
}

DravoEditor_c::~DravoEditor_c() {
  BeginTeardown();
}

CBitmap* DravoEditor_c::GetArt(int32_t id) const {
  // The window id maps to the editor background rather than to a cached entry. An id that is not
  // in the table gives null.
  if (id == dravoart::kWindow) return GetBackgroundBitmap();
  for (int32_t i = 0; i < dravoart::kIdCount; ++i) {
    if (dravoart::kIds[i] == id) return art_[i];
  }
  return nullptr;
}

bool DravoEditor_c::open(void* ptr) {
  EditorEngine_i* engine = GetEngine();
  // Refuses to open until the engine exists and reports ready, before the base class opens
  // anything.
  if (engine == nullptr || !engine->IsReady()) return false;
  if (!SynthEditor_c::open(ptr)) return false;
  EditorCallScope scope(this);
  EngineCallScope busy(engine);
  // Every shared-panel record is cleared to kNoPanel before the pages are built.
  std::fill(std::begin(shownEffectTypes_), std::end(shownEffectTypes_), kNoPanel);
  BuildPages();
  SetOpenFlag(true);
  ApplyKnobMode();
  RefreshModulationRows();
  // The pages exist and the open flag is set before the page and lower-area parameters are applied
  // and the whole view is refreshed.
  ParameterChanged(kEditPage, false);
  ParameterChanged(kLowerArea, false);
  RequestFullRefresh();
  UpdateControl(kVersionText, true);
  return true;
}

void DravoEditor_c::close() {
  EditorCallScope scope(this);
  // Sub-frames are detached only when the editor was open, and before the base class closes.
  if (IsEditorOpen()) {
    SetOpenFlag(false);
    DetachAllSubFrames(kSubFrameBound);
  }
  SynthEditor_c::close();
}

void DravoEditor_c::FlipFrame(int32_t instrument) {
  // No back frame: the setup page stands in for it.
  if (EditorEngine_i* engine = GetEngine()) engine->SetParameterInt(kEditPage, kSetupPage);
}

void DravoEditor_c::UpdateAllControls() {
  SynthEditor_c::UpdateAllControls();
  RefreshModulationRows();
}

void DravoEditor_c::UpdateControl(int32_t slot, bool applyRules) {
  // Only slots in the shared effect-type range trigger a new placement, and only when an engine is
  // present.
  if (slot >= kFirstSharedType && slot < kFirstSharedType + kSharedPanelSlots && GetEngine() != nullptr) {
    PlaceSharedEffectPanels();
  }
  SynthEditor_c::UpdateControl(slot, applyRules);
}
