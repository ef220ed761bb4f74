#include "product/editor/DravoEditor.h"

#include <algorithm>
#include <iterator>

#include "controls/CControlZu.h"
#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"

DravoEditor_c::DravoEditor_c(EditorEngine_i* engine)
    : SynthEditor_c(engine, kControlSlots, dravoart::kWindow, kNoBackFrame) {
  ResetControlTable();
  SetTextColour(kTextColour.red, kTextColour.green, kTextColour.blue, kTextColour.alpha);
  secondColour_ = kTrackLabelColour;
  SetKnobModeParameter(kKnobModeParameter);
}

DravoEditor_c::~DravoEditor_c() {
  BeginTeardown();
}

CBitmap* DravoEditor_c::GetArt(int32_t id) const {
  if (id == dravoart::kWindow) return GetBackgroundBitmap();
  for (int32_t i = 0; i < dravoart::kIdCount; ++i) {
    if (dravoart::kIds[i] == id) return art_[i];
  }
  return nullptr;
}

bool DravoEditor_c::open(void* ptr) {
  EditorEngine_i* engine = GetEngine();
  if (engine == nullptr || !engine->IsReady()) return false;
  if (!SynthEditor_c::open(ptr)) return false;
  EditorCallScope scope(this);
  EngineCallScope busy(engine);
  // The pictures are decoded by the first open of any instance's editor and
  // shared from then on (EditorBitmapCache).
  for (int32_t i = 0; i < dravoart::kIdCount; ++i) {
    if (art_[i] == nullptr) art_[i] = GetBitmap(dravoart::kIds[i]);
  }
  std::fill(std::begin(shownEffectTypes_), std::end(shownEffectTypes_), kNoPanel);
  BuildPages();
  SetOpenFlag(true);
  ApplyKnobMode();
  RefreshModulationRows();
  ParameterChanged(kEditPage, false);
  ParameterChanged(kLowerArea, false);
  RequestFullRefresh();
  UpdateControl(kVersionText, true);
  return true;
}

void DravoEditor_c::close() {
  EditorCallScope scope(this);
  if (IsEditorOpen()) {
    SetOpenFlag(false);
    DetachAllSubFrames(kSubFrameBound);
  }
  SynthEditor_c::close();
}

void DravoEditor_c::FlipFrame(int32_t /*instrument*/) {
  // No back frame: the setup page stands in for it.
  if (EditorEngine_i* engine = GetEngine()) engine->SetParameterInt(kEditPage, kSetupPage);
}

void DravoEditor_c::UpdateAllControls() {
  SynthEditor_c::UpdateAllControls();
  RefreshModulationRows();
}

namespace {

// Main-page switches that lie under a neighbouring knob, by the knob's slot.
struct UnderKnob {
  int32_t knob;
  int32_t switchSlot;
};

using namespace dravo_map;

constexpr UnderKnob kUnderKnob[] = {
    {kGenDetune, kGenOnOff},         {kGenDetune + 1, kGenOnOff + 1}, {kGenDetune + 2, kGenOnOff + 2},
    {kGenDetune + 3, kGenOnOff + 3}, {kFilCutoff, kFilOnOff},         {kFilReson, kFilOnOff},
    {kFilCutoff + 1, kFilOnOff + 1}, {kFilReson + 1, kFilOnOff + 1},  {kFxWetMain, kFxOnOff},
    {kFxWetMain + 1, kFxOnOff + 1},
};

// The type mirrors of the generator panels are one run of indices.
constexpr int32_t kLastTypeMirror = kGenTypeMirrors[0] + static_cast<int32_t>(std::size(kGenTypeMirrors)) - 1;

bool Within(int32_t slot, int32_t first, int32_t last) {
  return slot >= first && slot <= last;
}

}  // namespace

void DravoEditor_c::UpdateControl(int32_t slot, bool applyRules) {
  React(slot, applyRules);
  SynthEditor_c::UpdateControl(slot, applyRules);
}

// The engine tells only the index it changed, while each type shows on two
// pages, and a rack-X type moved there moves any other it met (the engine
// keeps the four distinct): every type control reads its type again. A full
// refresh, and the building of a page, update every control anyway.
void DravoEditor_c::FollowEffectTypes(int32_t changedSlot) {
  for (const int32_t first : {kFirstEffectType, kFirstMainEffectType}) {
    for (int32_t k = 0; k < kEffectSlots; ++k) {
      if (first + k != changedSlot) SynthEditor_c::UpdateControl(first + k, true);
    }
  }
}

void DravoEditor_c::React(int32_t slot, bool notice) {
  const bool fxPageType = Within(slot, kFirstEffectType, kFirstEffectType + kEffectSlots - 1);
  const bool mainPageType = Within(slot, kFirstMainEffectType, kFirstMainEffectType + kEffectSlots - 1);
  if ((fxPageType || mainPageType) && GetEngine() != nullptr) {
    if (notice) FollowEffectTypes(slot);
    const int32_t effectSlot = slot - (fxPageType ? kFirstEffectType : kFirstMainEffectType);
    if (effectSlot >= kFirstSharedType - kFirstEffectType) PlaceSharedEffectPanels();
  }
  // A generator's type changes which panels and controls stand for it.
  if (Within(slot, kGenTypeMirrors[0], kLastTypeMirror)) RequestFullRefresh();
  for (const UnderKnob& u : kUnderKnob) {
    if (u.knob != slot) continue;
    if (const ControlSlot* entry = GetControlSlot(u.switchSlot); entry != nullptr && entry->bound != nullptr) {
      entry->bound->setDirty(true);
    }
  }
  if (Within(slot, kModDestinationRows, kModDestinationRows + kModRowsShown - 1)) RefreshModulationRows();
  // The seventh source's own switch redraws through its position-map slot.
  if (Within(slot, kSourceOnOff, kSourceOnOff + 5) || Within(slot, kSurroundMix, kPositionOnOff + 6)) RequestFullRefresh();
}
