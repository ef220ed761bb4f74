// The effect panels: one table of rows per effect type. Every parameter has
// three consecutive map indices, one per rack, so a panel for rack r binds
// each control to the rack-0 index + r (DravoMapIndex.h names them by rack
// 0's). Row n lies at y = 10 + 13 n.
#include <algorithm>
#include <iterator>

#include "editor/CModulFrameZu.h"
#include "product/editor/DravoEditor.h"
#include "editor/ControlSlot.h"
#include "editor/Edit.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CParamDisplay.h"

namespace {

enum class RowKind {
  kKnob,     // caption, small knob, value label, optional extra control
  kSwitch,   // caption and an on/off button (a labelled switch)
  kPattern,  // caption and a row of 16 on/off cells
  kChoice,   // caption and a mode menu
};

enum class Extra { kNone, kSyncMenu, kModeMenu, kSwitch };

struct PanelRow {
  int32_t row;
  const char* caption;
  int32_t slot;  // rack 0
  RowKind kind = RowKind::kKnob;
  Extra extra = Extra::kNone;
  int32_t extraSlot = -1;  // rack 0
  CCoord extraX = 0;
  CCoord extraY = -1;  // -1: the row's own y
  int32_t extraBitmap = 0;
};

constexpr CCoord RowY(int32_t row) {
  return 10 + 13 * row;
}

// The panels' menu pictures end in an arrow this wide.
constexpr CCoord kMenuArrow = 8;

constexpr PanelRow Sync(int32_t row, const char* caption, int32_t slot, int32_t menu) {
  return {row, caption, slot, RowKind::kKnob, Extra::kSyncMenu, menu, 177, -1, dravoart::kSyncMenu};
}
constexpr PanelRow Mode(int32_t row, const char* caption, int32_t slot, int32_t menu) {
  return {row, caption, slot, RowKind::kKnob, Extra::kModeMenu, menu, 181, -1, dravoart::kModeMenu};
}

using namespace dravo_map;

constexpr PanelRow kDelay[] = {
    Sync(0, "Time", kDelayTime, kDelaySync),
    {1, "Feedback", kDelayFeedback},
    {2, "Filter", kDelayFilter},
    Sync(3, "Mod Rate", kDelayRate, kDelayModSync),
    {4, "Mod Depth", kDelayDepth},
};
constexpr PanelRow kStereoDelay[] = {
    Sync(0, "Time Left", kStDelayTimeLeft, kStDelaySyncLeft),
    Sync(1, "Time Right", kStDelayTimeRight, kStDelaySyncRight),
    {2, "Feedback", kStDelayFeedback},
    {3, "Highpass", kStDelayFilterHp},
    {4, "Lowpass", kStDelayFilterLp},
    {5, "Link L+R", kStDelayLink, RowKind::kSwitch},
};
constexpr PanelRow kPingPong[] = {
    Sync(0, "Time Cen", kPingPongTimeCenter, kPingPongSyncCenter),
    Sync(1, "Time Left", kPingPongTimeLeft, kPingPongSyncLeft),
    Sync(2, "Time Right", kPingPongTimeRight, kPingPongSyncRight),
    {3, "Feedback", kPingPongFeedback},
    {4, "Bal Cen/LR", kPingPongBalance},
    {5, "Pan Left", kPingPongPanLeft},
    {6, "Pan Right", kPingPongPanRight},
};
constexpr PanelRow kChorus[] = {
    {0, "Time", kChorusTime},           {1, "Rate", kChorusRate}, {2, "Time Spr", kChorusTimeSpread},
    {3, "Rate Spr", kChorusRateSpread}, {4, "Dry", kChorusDry},   {5, "Stereo", kChorusStereo},
};
constexpr PanelRow kPhaser[] = {
    Sync(0, "Rate", kPhaserRate, kPhaserSync),
    {1, "Depth", kPhaserDepth},
    {2, "Feedback", kPhaserFeedback, RowKind::kKnob, Extra::kSwitch, kPhaserInverse, 177, 36, dravoart::kPhaserInverse},
    {3, "Center", kPhaserCenter},
    {4, "Stages", kPhaserStages},
    {5, "Stereo", kPhaserStereo},
};
constexpr PanelRow kFilter[] = {
    {0, "Drive", kFxFilterSaturation},
    Mode(1, "Cutoff", kFxFilterCutoff, kFxFilterType),
    {2, "Resonance", kFxFilterResonance},
    {3, "Mod Depth", kFxFilterModDepth},
    Sync(4, "Mod Rate", kFxFilterModRate, kFxFilterSync),
    {5, "Level", kFxFilterLevel},
};
constexpr PanelRow kReverb[] = {
    {0, "Roomsize", kReverbRoom},
    Sync(1, "Predelay", kReverbPreDelay, kReverbSync),
    {2, "Damp", kReverbDamp},
    {3, "Modulation", kReverbMod, RowKind::kKnob, Extra::kSwitch, kReverbModOp, 175, 49, dravoart::kSourceSwitch},
};
constexpr PanelRow kFlanger[] = {
    {0, "Time", kFlangerTime},
    {1, "Feedback", kFlangerFeedback},
    {2, "Invert", kFlangerInvert, RowKind::kSwitch},
    Sync(3, "Mod Rate", kFlangerRate, kFlangerSync),
    {4, "Mod Depth", kFlangerDepth},
    {5, "Pan Depth", kFlangerPanDepth},
};
constexpr PanelRow kGator[] = {
    {0, "Smooth", kGatorSmooth},
    {1, "L", kGatorLeft, RowKind::kPattern},
    {2, "R", kGatorRight, RowKind::kPattern},
    {3, "Link L+R", kGatorLink, RowKind::kChoice},
    {4, "Sync", kGatorSync, RowKind::kChoice},
};
constexpr PanelRow kStereoEnhancer[] = {{0, "Room", kEnhancerRoom}, {1, "Width", kEnhancerWidth}};
// Row 3 stays empty between the two bands.
constexpr PanelRow kEq[] = {
    {0, "Freq 1", kEqFreq1}, {1, "Gain 1", kEqGain1}, {2, "Q 1", kEqQ1},
    {4, "Freq 2", kEqFreq2}, {5, "Gain 2", kEqGain2}, {6, "Q 2", kEqQ2},
};
constexpr PanelRow kCrush[] = {
    {0, "Bits", kCrushBits},
    Mode(1, "Cutoff", kCrushCutoff, kCrushFilter),
    {2, "Resonance", kCrushResonance},
    Mode(3, "Divider", kCrushDivider, kCrushMode),
    {4, "Fil Post Div", kCrushFilterPost, RowKind::kSwitch},
    {5, "Smoother", kCrushSmoother, RowKind::kSwitch},
};

struct PanelTable {
  const PanelRow* rows;
  int32_t count;
};
template <size_t N>
constexpr PanelTable Table(const PanelRow (&rows)[N]) {
  return {rows, static_cast<int32_t>(N)};
}

// By effect type, in the order of the type list.
constexpr PanelTable kPanels[DravoEditor_c::kEffectTypes] = {
    Table(kDelay),  Table(kStereoDelay), Table(kPingPong), Table(kChorus),         Table(kPhaser), Table(kFilter),
    Table(kReverb), Table(kFlanger),     Table(kGator),    Table(kStereoEnhancer), Table(kEq),     Table(kCrush),
};

// The places of effect slots 3 to 6 on the effects page.
const CPoint kSharedPlaces[DravoEditor_c::kSharedPanelSlots] = {{265, 31}, {265, 149}, {505, 31}, {505, 149}};
// The panel whose size every place takes (the rack-1 delay panel).
constexpr int32_t kSizePanel = 29;
static_assert(DravoEditor_c::kRacks == kRackRun);

}  // namespace

namespace {

// A menu on a picture with an arrow: its text keeps clear of the arrow.
void AddArrowMenu(DravoEditor_c& editor, CViewContainer* frame, int32_t art, int32_t slot, CCoord x, CCoord y) {
  editor.AddBitmapMenuPlain(frame, editor.GetTextColour(), editor.GetArt(art), slot, x, y, true, true);
  const ControlSlot* entry = editor.GetControlSlot(editor.ClampSlot(slot));
  if (auto* menu = entry != nullptr ? dynamic_cast<CParamDisplay*>(entry->special) : nullptr) {
    menu->setTextInset(0, kMenuArrow);
  }
}

void BuildPanel(DravoEditor_c& editor, CViewContainer* frame, int32_t rack, const PanelTable& table) {
  if (frame == nullptr) return;
  rack = std::clamp(rack, 0, DravoEditor_c::kRacks - 1);
  const CColor text = editor.GetTextColour();
  // The knob rows' captions read in one size: the one their widest fits.
  int32_t font = kNormalFontSmall;
  for (int32_t i = 0; i < table.count; ++i) {
    if (table.rows[i].kind == RowKind::kKnob) font = std::max(font, DravoEditor_c::CaptionFont(table.rows[i].caption, 55));
  }
  for (int32_t i = 0; i < table.count; ++i) {
    const PanelRow& row = table.rows[i];
    const CCoord y = RowY(row.row);
    const int32_t slot = row.slot + rack;
    switch (row.kind) {
      case RowKind::kSwitch:
        editor.AddLabelledSwitch(frame, slot, row.row, row.caption);
        continue;
      case RowKind::kPattern:
        // The pattern's cells start at 25: its caption ends there.
        editor.AddCaption(frame, row.caption, CRect(12, y, 25, y + 11));
        editor.AddOnOffBar(frame, slot, y, editor.GetArt(dravoart::kGateCell));
        continue;
      case RowKind::kChoice:
        editor.AddCaption(frame, row.caption, CRect(12, y, 67, y + 11));
        AddArrowMenu(editor, frame, dravoart::kModeMenu, slot, 74, y);
        continue;
      case RowKind::kKnob:
        break;
    }
    editor.AddCaption(frame, row.caption, CRect(12, y, 67, y + 11), kLeftText, font);
    editor.AddSmallKnob(frame, slot, 70, y);
    if (Edit* edit = editor.GetEdit(editor.ClampSlot(slot))) edit->AddValueLabel(157, y + 6, 40, 11, text);
    const CCoord extraY = row.extraY >= 0 ? row.extraY : y;
    switch (row.extra) {
      case Extra::kSyncMenu:
      case Extra::kModeMenu:
        AddArrowMenu(editor, frame, row.extraBitmap, row.extraSlot + rack, row.extraX, extraY);
        break;
      case Extra::kSwitch:
        editor.AddOnOffButton(frame, row.extraSlot + rack, row.extraX, extraY, editor.GetArt(row.extraBitmap), false);
        break;
      case Extra::kNone:
        break;
    }
  }
}

}  // namespace


// The table is in the order of the type list, so type e's panels are its row.
void DravoEditor_c::BuildEffectPanels() {
  for (int32_t e = 0; e < kEffectTypes; ++e) {
    for (int32_t r = 0; r < kRacks; ++r) {
      BuildPanel(*this, GetSubFrame(kFirstEffectPanel + kRacks * e + r), r, kPanels[e]);
    }
  }
}

int32_t DravoEditor_c::GetShownEffectType(int32_t place) const {
  return place >= 0 && place < kSharedPanelSlots ? shownEffectTypes_[place] : kNoPanel;
}

void DravoEditor_c::PlaceSharedEffectPanels() {
  EditorEngine_i* engine = GetEngine();
  CModulFrameZu* page = GetSubFrame(kFxPage);
  CModulFrameZu* sizePanel = GetSubFrame(kSizePanel);
  if (engine == nullptr || page == nullptr || sizePanel == nullptr) return;
  const CCoord w = sizePanel->getWidth(), h = sizePanel->getHeight();
  int32_t types[kSharedPanelSlots];
  for (int32_t j = 0; j < kSharedPanelSlots; ++j) {
    // A stored type outside the list would name another panel's sub-frame.
    types[j] = std::clamp(engine->GetParameterInt(kFirstSharedType + j), 0, kEffectTypes - 1);
  }
  // All removals first, so a type that moves from one place to another is
  // taken away and placed again.
  for (int32_t j = 0; j < kSharedPanelSlots; ++j) {
    if (shownEffectTypes_[j] == kNoPanel || shownEffectTypes_[j] == types[j]) continue;
    CModulFrameZu* panel = GetSubFrame(kFirstEffectPanel + 2 + kRacks * shownEffectTypes_[j]);
    if (panel == nullptr) return;
    if (page->isChild(panel)) page->removeView(panel, false);
    shownEffectTypes_[j] = kNoPanel;
  }
  for (int32_t j = 0; j < kSharedPanelSlots; ++j) {
    if (types[j] == shownEffectTypes_[j]) continue;
    // A panel stands in one place only: a type already placed stays there.
    bool placed = false;
    for (int32_t k = 0; k < kSharedPanelSlots; ++k) placed = placed || (k != j && shownEffectTypes_[k] == types[j]);
    if (placed) continue;
    CModulFrameZu* panel = GetSubFrame(kFirstEffectPanel + 2 + kRacks * types[j]);
    if (panel == nullptr) return;
    const CRect place(kSharedPlaces[j].h, kSharedPlaces[j].v, kSharedPlaces[j].h + w, kSharedPlaces[j].v + h);
    panel->setViewSize(place);
    panel->setMouseableArea(place);
    page->addView(panel);
    panel->setDirty();
    shownEffectTypes_[j] = types[j];
  }
  RequestFullRefresh();
}
