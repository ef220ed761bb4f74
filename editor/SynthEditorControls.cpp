// SynthEditor_c, the control table: slots and their Edits, the creators and
// binders the pages call, the way of a change from a control to the engine
// (valueChanged, SendControlChange) and of an engine value back to the
// controls (UpdateControl).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "controls/CControlZu.h"
#include "controls/CFileDialog3Zu.h"
#include "controls/CMenuFileList.h"
#include "controls/CMenuWithSub.h"
#include "controls/COnOffButtonZu.h"
#include "controls/CSliderZu.h"
#include "controls/CTouchAreaZu.h"
#include "controls/CVarDisplay.h"
#include "editor/CModulFrameZu.h"
#include "editor/GroupDeltaValue.h"
#include "editor/SynthEditor.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CViewContainer.h"

namespace {

// Text fields with a bright font get a dark back, others a light one.
constexpr int32_t kBrightFont = 333;
// Chosen when the font's red, green and blue add up to more than kBrightFont: a white font (765)
// gets this dark back, a black one (0) the light one below.
constexpr CColor kDarkBack{20, 20, 40, 255};
constexpr CColor kLightBack{240, 240, 255, 255};

}  // namespace

// --- Table -------------------------------------------------------------------------

ControlSlot* SynthEditor_c::SlotAt(int32_t slot) {
  // The bounds are the table's full size, kMaxControlSlots, not the slots in use. The answer is
  // null until the first open has made the table.
  if (table_ == nullptr || slot < 0 || slot >= kMaxControlSlots) return nullptr;
  return &table_->slots[slot];
}

// The const twin of SlotAt, with the same bounds and null before the table exists.
const ControlSlot* SynthEditor_c::GetControlSlot(int32_t slot) const {
  if (table_ == nullptr || slot < 0 || slot >= kMaxControlSlots) return nullptr;
  return &table_->slots[slot];
}

// Every slot has an Edit, in use or not; the same bounds apply.
Edit* SynthEditor_c::GetEdit(int32_t slot) {
  if (table_ == nullptr || slot < 0 || slot >= kMaxControlSlots) return nullptr;
  return &table_->edits[slot];
}

// The map turns a slot into an engine parameter. A reset makes it the identity (slot 7 gives
// parameter 7). Without the table the answer is -1.
int32_t SynthEditor_c::GetSlotParameter(int32_t slot) const {
  if (table_ == nullptr || slot < 0 || slot >= kMaxControlSlots) return -1;
  return table_->map[slot];
}

// The compares are on the coordinate itself, so a height of 10.5 or 13.5 gets the normal font.
int32_t SynthEditor_c::FontForHeight(CCoord height) {
  if (height == 10) return kNormalFontVerySmall;
  if (height >= 11 && height <= 13) return kNormalFontSmall;
  return kNormalFont;
}

// On false the view has been released, unless it was null. Callers clear any slot pointer to it
// and must not use it again.
bool SynthEditor_c::AddToContainer(CViewContainer* container, CView* view) {
  if (view == nullptr) return false;
  if (container != nullptr && container->addView(view)) return true;
  view->forget();
  return false;
}

// Lowers the open flag and empties the update queue before any slot is wiped, so no update queued
// for the old bindings outlives the reset.
void SynthEditor_c::ResetControlTable() {
  open_.store(false);
  queue_.Clear();
  ruleCount_ = 0;
  if (table_ != nullptr) {
    // Every table entry is reset, not just the slots in use, and the map goes back to the
    // identity.
    for (int32_t i = 0; i < kMaxControlSlots; ++i) {
      table_->slots[i] = ControlSlot{};
      table_->map[i] = i;
    }
    // Only the Edits of slots in use are told to forget their controls.
    for (int32_t i = 0; i < controlSlots_; ++i) table_->edits[i].ForgetControls();
  }
  // Only the numbered pointers are cleared; no sub-frame is released here.
  for (CModulFrameZu*& sub : subFrames_) sub = nullptr;
  lastSending_ = nullptr;
}

// Writes at most capacity slots into out and answers how many it wrote.
int32_t SynthEditor_c::GetDependents(int32_t parameter, int32_t* out, int32_t capacity) {
  return dependencies_.Collect(parameter, out, capacity);
}

// Both the Edit's control and the bound control of each slot in use change mode.
void SynthEditor_c::ApplyCircularModeToSlots(bool circular) {
  if (table_ == nullptr) return;
  for (int32_t i = 0; i < controlSlots_; ++i) {
    if (CControlZu* control = table_->edits[i].GetControl()) control->SetCircularMode(circular);
    if (CControlZu* control = table_->slots[i].bound) control->SetCircularMode(circular);
  }
}

// Walks the whole table, so a slot past the ones in use is recoloured too if something is bound
// there.
void SynthEditor_c::ApplyTextColourToSlots(const CColor& colour) {
  if (table_ == nullptr) return;
  for (int32_t i = 0; i < kMaxControlSlots; ++i) {
    ControlSlot& slot = table_->slots[i];
    // A bound control wins, and the slot's special or Edit control is then not recoloured. Text
    // fields (kParameterText, kFreeText) match no branch and keep the colour they were made with.
    if (slot.bound != nullptr) {
      slot.bound->SetColour(colour);
    } else if ((slot.kind == ControlKind::kMenu && !slot.ownColour) || slot.kind == ControlKind::kFileListMenu) {
      // A special that is no CParamDisplay is left as it is.
      if (auto* menu = dynamic_cast<CParamDisplay*>(slot.special)) menu->setFontColor(colour);
    } else if (slot.kind == ControlKind::kDepthDisplay) {
      if (CControlZu* control = table_->edits[i].GetControl()) control->SetColour(colour);
    }
  }
}

// --- Engine value to controls ---------------------------------------------------------

void SynthEditor_c::UpdateControl(int32_t slot, bool applyRules) {
  EditorEngine_i* engine = engine_.load();
  // Nothing is shown without an engine or a table. The bounds are the table's size, as in SlotAt.
  if (engine == nullptr || table_ == nullptr || slot < 0 || slot >= kMaxControlSlots) return;
  // When asked, the frame-switch rules keyed to this slot's number run before the value is shown.
  if (applyRules) ApplyFrameSwitchRules(slot);
  const int32_t parameter = table_->map[slot];
  Edit& edit = table_->edits[slot];
  // An Edit tied to a parameter takes over the slot. It shows its own parameter's value, and the
  // slot's bound and special controls are not touched.
  if (edit.GetParameter() >= 0) {
    edit.ShowValue(engine->GetParameterValue(edit.GetParameter()));
    return;
  }
  ControlSlot& entry = table_->slots[slot];
  // A slot with nothing bound returns before the engine is asked for text.
  if (entry.bound == nullptr && entry.special == nullptr) return;
  char text[kDisplayTextSize];
  engine->GetParameterDisplayText(parameter, text, kDisplayTextSize);
  const float value = engine->GetParameterValue(parameter);
  // A slot can hold a special and a bound control at once (AddMenu does not clear bound), so each
  // is updated on its own.
  if (entry.special != nullptr) {
    switch (entry.kind) {
      case ControlKind::kMenu:
        if (auto* menu = dynamic_cast<CMenuSimple*>(entry.special)) menu->SetNormalizedValue(value);
        break;
      case ControlKind::kFileListMenu:
        // A file list is rebuilt from the parameter's integer value, not from the normalized one.
        if (auto* menu = dynamic_cast<CMenuFileList*>(entry.special)) menu->Rebuild(engine->GetParameterInt(parameter));
        break;
      case ControlKind::kParameterText:
      case ControlKind::kFreeText:
        if (auto* field = dynamic_cast<CTextEdit*>(entry.special)) {
          field->setText(text);
          field->setValue(value);
        }
        break;
      default:
        break;
    }
  }
  if (entry.bound != nullptr) {
    // ShowInfinity rewrites the text in place for the bound control only. Specials above have
    // already taken the unchanged text.
    Edit::ShowInfinity(text, sizeof text);
    entry.bound->SetDisplayText(text);
    // Goes by tag, so a control bound to several slots sets only the entry of this slot.
    entry.bound->SetValueByTag(slot, value);
  }
}

// Each slot in use is shown without rules, then all rules run once (-1). With 500 slots that is
// one rule pass instead of 500.
void SynthEditor_c::UpdateAllControls() {
  for (int32_t i = 0; i < controlSlots_; ++i) UpdateControl(i, false);
  ApplyFrameSwitchRules(-1);
  if (knobModeParameter_ >= 0) ApplyKnobMode();
}

// --- Controls to the engine -------------------------------------------------------------

void SynthEditor_c::valueChanged(CDrawContext* context, CControl* control) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || control == nullptr || table_ == nullptr) return;
  // busy lives to the end of the method and spans every engine call below.
  EngineCallScope busy(engine);
  // The tag is clamped into the slots in use. With 100 slots, tag 250 lands on slot 99 and tag -3
  // on slot 0.
  const int32_t slot = ClampSlot(control->getTag());
  const int32_t parameter = table_->map[slot];
  const ControlSlot& entry = table_->slots[slot];
  // The slot's kind, not the control's type, picks the route. Kinds not listed here go to
  // DispatchControl.
  switch (entry.kind) {
    case ControlKind::kMenu: {
      // The menu's normalized value goes to the engine unchanged.
      engine->SetParameterAutomated(parameter, control->getValue());
      // The press is noted by the top menu; a submenu may report the choice.
      auto* top = dynamic_cast<CMenuBase*>(entry.special);
      // A right-button press on the top menu then also sends HandleUpdateData, with no group
      // value.
      if (top != nullptr && top->IsRightButton()) engine->HandleUpdateData(parameter, nullptr);
      break;
    }
    case ControlKind::kFileListMenu: {
      auto* menu = dynamic_cast<CMenuFileList*>(control);
      // The empty folder's placeholder is no file; a single file is one.
      if (menu != nullptr && menu->GetFileCount() > 0) {
        // Entry 127 gives about 1.0, so entries 0..127 fill the normalized range.
        engine->SetParameterAutomated(parameter, static_cast<float>(menu->getCurrent()) * kFileListStep);
      }
      break;
    }
    case ControlKind::kParameterText:
      // The engine parses the field's text into the parameter.
      if (auto* field = dynamic_cast<CTextEdit*>(control)) engine->SetParameterFromText(parameter, field->getText());
      break;
    case ControlKind::kFreeText:
      if (auto* field = dynamic_cast<CTextEdit*>(control)) {
        // TextEntered gets a pointer into this local copy, valid until valueChanged returns.
        const std::string text(field->getText());
        TextEntered(slot, text.c_str());
      }
      break;
    default:
      // A control that is no CControlZu is ignored.
      if (auto* zu = dynamic_cast<CControlZu*>(control)) DispatchControl(context, zu);
      break;
  }
}

void SynthEditor_c::DispatchControl(CDrawContext* /*context*/, CControlZu* control) {
  if (control == nullptr) return;
  // A flip-frame control flips frame 0 and sends no value. Either way the control is marked dirty
  // to be redrawn.
  if (control->GetKind() == ControlKind::kFlipFrameControl) {
    FlipFrame(0);
  } else {
    SendControlChange(control);
  }
  control->setDirty();
}

void SynthEditor_c::SendControlChange(CControlZu* control) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || control == nullptr || table_ == nullptr) return;
  EngineCallScope busy(engine);
  // Recorded before any change is sent, and kept after the method returns.
  lastSending_ = control;
  const int32_t slot = ClampSlot(control->getTag());
  const int32_t parameter = table_->map[slot];
  // Step and text-valued controls change the single parameter of their own tag. Other controls
  // report one or more changed (tag, value) entries.
  if (control->IsStepUp() || control->IsStepDown() || control->IsTextValued()) {
    // The value before the change is kept for SendGroupDelta.
    const float before = engine->GetParameterValue(parameter);
    if (control->IsStepUp()) {
      engine->StepParameter(parameter, 1);
    } else if (control->IsStepDown()) {
      engine->StepParameter(parameter, -1);
    } else {
      const char* text = nullptr;
      control->GetTextValue(&text);
      // A null text is sent as an empty string.
      engine->SetParameterFromText(parameter, text != nullptr ? text : "");
    }
    SendGroupDelta(control, slot, before);
    // Step and text controls return here and are never asked for entries.
    return;
  }
  int32_t tag = 0;
  float value = 0.0f;
  // Drains every changed entry. A multi-parameter control can report several tags in one gesture.
  while (control->GetChangedEntry(&tag, &value)) {
    const int32_t tagSlot = ClampSlot(tag);
    const int32_t tagParameter = table_->map[tagSlot];
    // A value out of range is pinned: 1.2 becomes 1.0 and -0.1 becomes 0.0.
    value = std::clamp(value, 0.0f, 1.0f);
    // Each entry reads its own value before its own set, so every delta belongs to one parameter.
    const float before = engine->GetParameterValue(tagParameter);
    engine->SetParameterAutomated(tagParameter, value);
    SendGroupDelta(control, tagSlot, before);
  }
}

void SynthEditor_c::SendGroupDelta(CControlZu* control, int32_t slot, float before) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || control == nullptr || table_ == nullptr) return;
  const int32_t parameter = table_->map[ClampSlot(slot)];
  // The delta is after minus before: from 0.25 to 0.40 it is 0.15.
  GroupDeltaValue_c delta(engine->GetParameterValue(parameter) - before);
  // Only right-button gestures reach HandleUpdateData. Otherwise the delta is dropped.
  if (!control->IsRightButton()) return;
  // A default gesture (IsDefault) sends null instead of the delta.
  engine->HandleUpdateData(parameter, control->IsDefault() ? nullptr : &delta);
}

void SynthEditor_c::ControlClicked(CDrawContext* /*context*/, CControl* control, bool rightButton) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || control == nullptr || table_ == nullptr) return;
  // The clamped tag is mapped to its parameter, and the engine gets that parameter with the
  // button.
  engine->ParameterClicked(table_->map[ClampSlot(control->getTag())], rightButton);
}

void SynthEditor_c::beginEdit(VstInt32 index) {
  EditorEngine_i* engine = engine_.load();
  // With 100 host parameters, index 150 is an editor-only parameter and stays away from the host.
  // Without an engine nothing reaches the host.
  if (engine != nullptr && index >= 0 && index < engine->GetHostParameterCount()) AEffGUIEditor::beginEdit(index);
}

void SynthEditor_c::endEdit(VstInt32 index) {
  EditorEngine_i* engine = engine_.load();
  if (engine != nullptr && index >= 0 && index < engine->GetHostParameterCount()) AEffGUIEditor::endEdit(index);
}

// --- Binders ---------------------------------------------------------------------------

void SynthEditor_c::PlaceInSlot(CControl* control, bool special, int32_t slot, CViewContainer* container) {
  // A null control has nothing to release.
  if (control == nullptr) return;
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  // Any missing precondition releases the control, since the binder owns the reference it was
  // given.
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1) {
    control->forget();
    return;
  }
  // The clamp is repeated here because slot is still the caller's raw number until now.
  slot = ClampSlot(slot);
  // A special clears the slot's bound control. A bound control leaves the special in place.
  if (special) {
    entry->special = control;
    entry->bound = nullptr;
  } else {
    // The static_cast relies on non-special callers passing a CControlZu, as BindControl does.
    entry->bound = static_cast<CControlZu*>(control);
  }
  // The default is set and the engine value shown before the control joins the container.
  control->setDefaultValue(engine->GetParameterDefaultNormalized(table_->map[slot]));
  UpdateControl(slot, false);
  // On failure the control is already released, so its slot pointer is cleared. A bound control
  // cleared for a special stays cleared.
  if (AddToContainer(container, control)) return;
  if (special) {
    entry->special = nullptr;
  } else {
    entry->bound = nullptr;
  }
}

void SynthEditor_c::BindControl(CControlZu* control, int32_t slot, CViewContainer* container) {
  PlaceInSlot(control, false, slot, container);
}

void SynthEditor_c::BindMultiParameterControl(CControlZu* control, const int32_t* slots, int32_t count,
                                              CViewContainer* container) {
  if (control == nullptr) return;
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || container == nullptr || table_ == nullptr || controlSlots_ < 1 || slots == nullptr) {
    control->forget();
    return;
  }
  // A count of 0 or less binds no slot, yet the control is still added. Clamping can fold several
  // numbers into one slot: with 100 slots, 150 and 200 both become 99.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = ClampSlot(slots[i]);
    // One control, one reference, yet possibly named by several slots' bound pointers.
    table_->slots[slot].bound = control;
    control->SetTagAt(i, slot);
    control->SetDefaultByTag(slot, engine->GetParameterDefaultNormalized(table_->map[slot]));
    UpdateControl(slot, false);
  }
  // On failure, only slots that still point to this control are cleared.
  if (AddToContainer(container, control)) return;
  for (int32_t i = 0; i < count; ++i) {
    ControlSlot& entry = table_->slots[ClampSlot(slots[i])];
    if (entry.bound == control) entry.bound = nullptr;
  }
}

void SynthEditor_c::BindFileListMenu(CMenuFileList* menu, int32_t slot, CViewContainer* container) {
  // Bound as the special, which clears the slot's bound control.
  PlaceInSlot(menu, true, slot, container);
}

// Bound and special controls are switched; an Edit's control is not.
void SynthEditor_c::SetControlEnabled(int32_t slot, bool enabled) {
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (entry == nullptr) return;
  if (entry->bound != nullptr) entry->bound->setMouseEnabled(enabled);
  if (entry->special != nullptr) entry->special->setMouseEnabled(enabled);
}

void SynthEditor_c::SetSlotKind(int32_t slot, int32_t kind) {
  // The kind is stored as given, without a check.
  if (ControlSlot* entry = SlotAt(ClampSlot(slot))) entry->kind = kind;
}

// --- Creators ----------------------------------------------------------------------------

void SynthEditor_c::InitEdit(int32_t slot) {
  Edit* edit = GetEdit(ClampSlot(slot));
  // The Edit is tied to the main container, which is null before open, and the engine may be null.
  if (edit != nullptr && controlSlots_ > 0) edit->Bind(ClampSlot(slot), this, engine_.load(), mainContainer_);
}

void SynthEditor_c::AddRadioButtons(CViewContainer* container, int32_t slot, CCoord x, CCoord y, int32_t columns,
                                    int32_t rows, CBitmap* bitmap, bool rowMajor) {
  // The radio buttons belong to the slot's Edit, not to the slot entry.
  Edit* edit = GetEdit(ClampSlot(slot));
  if (edit == nullptr || controlSlots_ < 1) return;
  edit->CreateRadioButtons(ClampSlot(slot), this, engine_.load(), x, y, columns, rows, rowMajor, bitmap, container);
}

void SynthEditor_c::AddMenu(CViewContainer* container, const CColor& fontColour, int32_t slot, CCoord x, CCoord y,
                            CCoord width, CCoord height, CHoriTxtAlign align, bool submenuText, bool checkStyle,
                            bool drawFlag, int32_t menuOption) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  // Returns before anything is made, so there is nothing to release.
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  auto* menu =
      new (std::nothrow) CMenuWithSub(CRect(x, y, x + width, y + height), this, slot, engine, fontColour, drawFlag,
                                      nullptr, nullptr, checkStyle ? kCheckStyle : 0, submenuText, menuOption, align);
  // If allocation fails, the slot is left untouched.
  if (menu == nullptr) return;
  entry->special = menu;
  entry->kind = ControlKind::kMenu;
  // A menu in a colour of its own keeps it when the text colour is applied.
  entry->ownColour = !(fontColour == textColour_);
  menu->setDefaultValue(engine->GetParameterDefaultNormalized(table_->map[slot]));
  UpdateControl(slot, false);
  // If adding fails, the menu is already released; the slot keeps kind kMenu with no special.
  if (!AddToContainer(container, menu)) entry->special = nullptr;
}

void SynthEditor_c::AddMenuPlain(CViewContainer* container, const CColor& fontColour, int32_t slot, CCoord x, CCoord y,
                                 CCoord width, CCoord height, bool checkStyle, bool drawFlag, int32_t menuOption,
                                 CHoriTxtAlign align) {
  // Passes no submenu text, with align moved to its place in the full call.
  AddMenu(container, fontColour, slot, x, y, width, height, align, false, checkStyle, drawFlag, menuOption);
}

void SynthEditor_c::AddBitmapMenu(CViewContainer* container, const CColor& fontColour, CBitmap* bitmap, int32_t slot,
                                  CCoord x, CCoord y, bool submenuText, bool checkStyle, bool drawFlag,
                                  int32_t menuOption) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (engine == nullptr || container == nullptr || entry == nullptr || bitmap == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  // The menu takes the bitmap's size and always centres its text.
  auto* menu = new (std::nothrow)
      CMenuWithSub(CRect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight()), this, slot, engine, fontColour,
                   drawFlag, bitmap, nullptr, checkStyle ? kCheckStyle : 0, submenuText, menuOption, kCenterText);
  if (menu == nullptr) return;
  // ownColour is left as the slot had it, false after a reset, so such a menu takes later text
  // colours.
  entry->special = menu;
  entry->kind = ControlKind::kMenu;
  menu->setDefaultValue(engine->GetParameterDefaultNormalized(table_->map[slot]));
  UpdateControl(slot, false);
  if (!AddToContainer(container, menu)) entry->special = nullptr;
}

void SynthEditor_c::AddBitmapMenuPlain(CViewContainer* container, const CColor& fontColour, CBitmap* bitmap,
                                       int32_t slot, CCoord x, CCoord y, bool checkStyle, bool drawFlag) {
  // Passes no submenu text and menu option 0.
  AddBitmapMenu(container, fontColour, bitmap, slot, x, y, false, checkStyle, drawFlag, 0);
}

void SynthEditor_c::AddFileListMenu(CViewContainer* container, int32_t slot, int32_t listIndex, CCoord x, CCoord y,
                                    CCoord width, CCoord height, bool folders, bool synthWide, const char* name) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1) return;
  // The list set depends on synthWide and folders; without one, no menu is made.
  FileList_c* const* lists = engine->GetFileLists(synthWide, folders);
  if (lists == nullptr) return;
  int32_t selector = 0;
  if (!synthWide) {
    // An instrument's own list, or the edit instrument's (-1).
    if (listIndex >= engine->GetInstrumentCount() || listIndex < -1) return;
    // Steps the list pointer to that instrument's entry.
    if (listIndex >= 0) lists += listIndex;
    selector = listIndex;
  }
  slot = ClampSlot(slot);
  auto* menu = new (std::nothrow)
      CMenuFileList(CRect(x, y, x + width, y + height), this, slot, nullptr, lists, selector, engine, name);
  if (menu == nullptr) return;
  menu->setFont(kNormalFont);
  menu->setFontColor(GetTextColour());
  // The kind is set before binding, so the update inside PlaceInSlot rebuilds the menu as a file
  // list.
  entry->kind = ControlKind::kFileListMenu;
  BindFileListMenu(menu, slot, container);
}

void SynthEditor_c::AddModDepthDisplay(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width,
                                       CCoord height) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  // The display belongs to the slot's Edit and draws over the container's background.
  table_->edits[slot].CreateModDepthDisplay(slot, this, engine, x, y, width, height, GetTextColour(),
                                            container->getBackground(), container);
  entry->kind = ControlKind::kDepthDisplay;
}

void SynthEditor_c::AddTextEdit(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width,
                                CCoord height, const CColor& fontColour, int32_t face, CHoriTxtAlign align,
                                bool freeText, bool transparent) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  // A width or height of 0 or less makes no field.
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1 || width <= 0 || height <= 0) {
    return;
  }
  slot = ClampSlot(slot);
  auto* field = new (std::nothrow)
      CTextEdit(CRect(x, y, x + width, y + height), this, slot, "", transparent ? nullptr : container->getBackground());
  if (field == nullptr) return;
  if (transparent) field->setTransparency(true);
  // The field becomes the special; any bound control of the slot is kept.
  entry->special = field;
  entry->kind = freeText ? ControlKind::kFreeText : ControlKind::kParameterText;
  UpdateControl(slot, false);
  if (!AddToContainer(container, field)) {
    entry->special = nullptr;
    return;
  }
  // Styling comes after adding, since a failed add has already released the field.
  field->setTxtFace(face);
  field->setFont(FontForHeight(height));
  field->setFontColor(fontColour);
  // The sum runs from 0 to 765 and picks the back colour against kBrightFont.
  const int32_t brightness = fontColour.red + fontColour.green + fontColour.blue;
  field->setBackColor(brightness > kBrightFont ? kDarkBack : kLightBack);
  field->setHoriAlign(align);
  // The back offset is the field's own position, so the container background lines up behind it.
  field->setBackOffset(CPoint(x, y));
  char text[kDisplayTextSize];
  // The text is set again after the font. ShowInfinity is not applied here.
  engine->GetParameterDisplayText(table_->map[slot], text, kDisplayTextSize);
  field->setText(text);
}

void SynthEditor_c::AddValueDisplay(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width,
                                    CCoord height, const CColor& colour) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (engine == nullptr || container == nullptr || entry == nullptr || controlSlots_ < 1 || width <= 0 || height <= 0) {
    return;
  }
  slot = ClampSlot(slot);
  // The display's tag is the slot. It is bound as the slot's bound control.
  auto* display = new (std::nothrow)
      CVarDisplay(CRect(x, y, x + width, y + height), this, slot, engine, container->getBackground());
  if (display == nullptr) return;
  display->SetFont(FontForHeight(height));
  display->SetColour(colour);
  display->SetTextAlignment(kCenterText);
  BindControl(display, slot, container);
  // The kind is set after binding, even when binding failed. The update during binding does not
  // depend on it, since bound controls are shown whatever the kind.
  entry->kind = ControlKind::kValueDisplay;
}

void SynthEditor_c::AddOnOffButton(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CBitmap* bitmap,
                                   bool transparent) {
  EditorEngine_i* engine = engine_.load();
  ControlSlot* entry = SlotAt(ClampSlot(slot));
  if (engine == nullptr || container == nullptr || entry == nullptr || bitmap == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  const int32_t parameter = table_->map[slot];
  // One picture at least, whatever the range says.
  const int32_t frames = std::max(engine->GetParameterMax(parameter) - engine->GetParameterMin(parameter) + 1, 1);
  // The bitmap is a vertical strip of pictures. With 2 pictures, a 40-high strip gives a 20-high
  // button.
  const CRect rect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight() / frames);
  auto* button = new (std::nothrow) COnOffButtonZu(rect, this, slot, bitmap, frames);
  if (button == nullptr) return;
  button->SetTransparent(transparent);
  BindControl(button, slot, container);
  entry->kind = ControlKind::kOnOffButton;
}

void SynthEditor_c::AddTouchArea(CViewContainer* container, int32_t slot, int32_t command, int32_t first,
                                 int32_t second, CCoord x, CCoord y, CCoord width, CCoord height, bool repeat) {
  EditorEngine_i* engine = engine_.load();
  // A touch area needs no slot entry check and leaves the slot's kind unchanged.
  if (engine == nullptr || container == nullptr || table_ == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  auto* area = new (std::nothrow)
      CTouchAreaZu(CRect(x, y, x + width, y + height), this, slot, engine, command, first, second, repeat);
  if (area != nullptr) BindControl(area, slot, container);
}

void SynthEditor_c::AddSlider(int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height, CCoord travelX,
                              CCoord travelY, CCoord travelWidth, CCoord travelHeight, CBitmap* handle,
                              CBitmap* background, CViewContainer* container) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || container == nullptr || table_ == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  // Without a handle, both handle sizes are 0.
  const CCoord handleWidth = handle != nullptr ? handle->getWidth() : 0;
  const CCoord handleHeight = handle != nullptr ? handle->getHeight() : 0;
  CCoord halfWidth;
  CCoord halfHeight;
  // Wider than tall counts as horizontal. A horizontal slider with a 20×30 handle and travel
  // height 10 gets halfWidth 9 and halfHeight 10. Its handle area then runs from travelY-10 to
  // travelY+20.
  if (width > height) {
    halfWidth = (handleWidth - 2) / 2;
    halfHeight = (handleHeight - travelHeight) / 2;
  } else {
    halfWidth = (handleWidth - travelWidth) / 2;
    halfHeight = (handleHeight - 2) / 2;
  }
  const CRect view(travelX - halfWidth, travelY - halfHeight, travelX + halfWidth + travelWidth,
                   travelY + halfHeight + travelHeight);
  // The slider gets its own rectangle, and the handle area derived above separately.
  auto* slider = new (std::nothrow) CSliderZu(CRect(x, y, x + width, y + height), view, this, slot, handle, background);
  if (slider != nullptr) BindControl(slider, slot, container);
}

std::string SynthEditor_c::SlotText(int32_t slot) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || table_ == nullptr || controlSlots_ < 1) return {};
  // The buffer starts zeroed, so the answer is empty if the engine writes nothing. It ends at the
  // first null.
  char text[kPathSize] = {};
  engine->GetParameterText(table_->map[ClampSlot(slot)], text, kPathSize);
  return text;
}

void SynthEditor_c::AddFileDialogButton(CViewContainer* container, int32_t slot, const char* title,
                                        const char* description, const char* const* types, const char* valueName,
                                        int32_t mode, CCoord x, CCoord y, CCoord width, CCoord height,
                                        const char* startFolder) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || container == nullptr || table_ == nullptr || controlSlots_ < 1) return;
  slot = ClampSlot(slot);
  auto* button = new (std::nothrow) CFileDialog3Zu(CRect(x, y, x + width, y + height), this, slot, engine);
  if (button == nullptr) return;
  // Text-valued, so SendControlChange sets the parameter from the button's text.
  button->SetTextValued(true);
  button->SetKeepText(true);
  // The editor answers FileWorkPath, which is empty here unless a product overrides it.
  button->SetWorkSource(this);
  // Without a dialog these settings are skipped, but the button is still bound.
  if (FileDialog_c* dialog = button->GetDialog()) {
    if (title != nullptr) dialog->title = title;
    if (description != nullptr) dialog->description = description;
    // Only mode 1 saves; 0, 2 or any other value opens.
    dialog->mode = mode == 1 ? FileDialog_c::kModeSave : FileDialog_c::kModeOpen;
    button->SetPatterns(types);
    dialog->SetRegistryValueName(valueName);
    dialog->SetDefaultFolder(startFolder);
  }
  // Bound as the slot's bound control; a failed bind releases the button.
  BindControl(button, slot, container);
}
