/*
 * Binds one editor parameter to a control and moves values both ways. Bind, or one of the Create
 * methods, records the slot, the engine and the range. AttachControl then sets the control's
 * default and current value and adds it to the container. The control reports through valueChanged
 * to SendValue, which steps the parameter, sends its text or sends its value. ShowValue and
 * Refresh carry the engine's value and text back out. Radio buttons whose choice count differs
 * from the parameter's integer count are mapped both ways by ChoiceToParameter and
 * ParameterToChoice.
 */
#include "editor/Edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "controls/CControlZu.h"
#include "controls/CLabelZu.h"
#include "controls/CModDepthDisp.h"
#include "controls/CRadioButtonZu.h"
#include "controls/EditorEngine.h"
#include "editor/ControlSlot.h"
#include "editor/GroupDeltaValue.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CViewContainer.h"

namespace {

// Curve factors this close to 0 are straight.
constexpr float kStraightCurve = 0.01f;

}  // namespace

void Edit::ShowInfinity(char* text, size_t capacity) {
  // Only the exact text "oo" is replaced. The sign takes three bytes in UTF-8, so the capacity
  // must be at least 4.
  if (std::strcmp(text, "oo") == 0) std::snprintf(text, capacity, "%s", "\u221e");
}

void Edit::Bind(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CViewContainer* container) {
  // A null container leaves the whole binding as it was.
  if (container == nullptr) return;
  parameter_ = slot;
  kind_ = ControlKind::kEditBound;
  editor_ = editor;
  engine_ = engine;
  container_ = container;
  // The old control and label are dropped, not released, because their container owns them.
  control_ = nullptr;
  label_ = nullptr;
  if (engine_ == nullptr) return;
  // Range, default and curve are read only when an engine is present. Otherwise they keep their
  // earlier values.
  min_ = engine_->GetParameterMin(slot);
  max_ = engine_->GetParameterMax(slot);
  default_ = engine_->GetParameterDefault(slot);
  curve_ = engine_->GetParameterCurve(slot);
}

// The container goes with the views: a label added after a close must not
// reach it.
void Edit::ForgetControls() {
  control_ = nullptr;
  label_ = nullptr;
  container_ = nullptr;
}

bool Edit::AddToContainer(CControlZu* view) {
  if (container_ != nullptr && container_->addView(view)) return true;
  // On a failed add the view is released, so the caller must not use it afterwards.
  view->forget();
  return false;
}

float Edit::ApplyCurve(float fraction) const {
  // A default outside the range is taken at the nearer end.
  const float x = std::clamp(fraction, 0.0f, 1.0f);
  if (curve_ >= -kStraightCurve && curve_ <= kStraightCurve) return x;
  const double a = curve_;
  // Maps 0 to 0 and 1 to 1 for any nonzero a. For example, a 2 and x 0.5 give ln(6.389 × 0.5 + 1)
  // / 2, which is about 0.717.
  return static_cast<float>(std::log((std::exp(a) - 1.0) * x + 1.0) / a);
}

void Edit::AttachControl(CControlZu* control) {
  if (control == nullptr) return;
  if (engine_ == nullptr || container_ == nullptr) {
    control->forget();
    return;
  }
  // control_ is set before ParameterToChoice runs, because MapsChoices reads the choice count from
  // control_.
  control_ = control;
  // A range such as min 0, max 10, default 5 gives a fraction of 0.5. An empty range falls back to
  // 0.5.
  const float fraction = max_ > min_ ? static_cast<float>(default_ - min_) / static_cast<float>(max_ - min_) : 0.5f;
  control_->setDefaultValue(ParameterToChoice(ApplyCurve(fraction)));
  ShowValue(engine_->GetParameterValue(parameter_));
  // When the add fails, the view has already been released, so the pointer is cleared.
  if (!AddToContainer(control_)) control_ = nullptr;
}

void Edit::CreateRadioButtons(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CCoord x, CCoord y,
                              int32_t columns, int32_t rows, bool rowMajor, CBitmap* bitmap,
                              CViewContainer* container) {
  if (columns <= 0 || engine == nullptr || editor == nullptr || bitmap == nullptr || container == nullptr) return;
  Bind(slot, editor, engine, container);
  kind_ = ControlKind::kEditRadioButtons;
  bitmap_ = bitmap;
  // A negative rows value sets the bitmap's division to -columns * rows; otherwise it is 2. For
  // example, columns 3 and rows -2 divide a 120-pixel bitmap into rows 20 pixels high.
  const int32_t divisor = rows < 0 ? -columns * rows : 2;
  const CRect rect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight() / divisor);
  auto* buttons = new (std::nothrow) CRadioButtonZu(rect, this, slot, columns, rows, rowMajor, bitmap);
  if (buttons != nullptr) AttachControl(buttons);
}

void Edit::CreateModDepthDisplay(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CCoord x, CCoord y,
                                 CCoord width, CCoord height, const CColor& colour, CBitmap* background,
                                 CViewContainer* container) {
  if (engine == nullptr || container == nullptr) return;
  Bind(slot, editor, engine, container);
  kind_ = ControlKind::kEditDepthDisplay;
  auto* display = new (std::nothrow) CModDepthDisp(CRect(x, y, x + width, y + height), this, slot, engine, background);
  if (display == nullptr) return;
  AttachControl(display);
  // Styles the display only if it was added; after a failed add it has already been released.
  if (control_ != display) return;
  display->SetFont(kNormalFontSmall);
  display->SetTextColour(valueTextColour_);
  display->SetColour(colour);
  display->SetTextAlignment(kCenterText);
}

void Edit::BindModDepthControl(CControlZu* control, int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine,
                               CViewContainer* container) {
  if (control == nullptr) return;
  // A control that cannot be bound is released, so the caller never keeps one that nobody owns.
  if (editor == nullptr || engine == nullptr || container == nullptr) {
    control->forget();
    return;
  }
  Bind(slot, editor, engine, container);
  kind_ = ControlKind::kEditControl;
  AttachControl(control);
}

void Edit::AddValueLabel(CCoord centreX, CCoord centreY, CCoord width, CCoord height, const CColor& colour,
                         bool overControl, int32_t font) {
  if (engine_ == nullptr || container_ == nullptr || editor_ == nullptr) return;
  char text[kLabelTextSize];
  // The label text is limited to 24 characters.
  engine_->GetParameterDisplayText(parameter_, text, kLabelTextSize);
  ShowInfinity(text, sizeof text);
  const CRect rect(centreX - width / 2, centreY - height / 2, centreX + width / 2, centreY + height / 2);
  // A label over its control gets no background (see the header).
  CBitmap* background = overControl ? nullptr : container_->getBackground();
  auto* label = new (std::nothrow) CLabelZu(rect, this, 0, background, font, colour, kCenterText);
  if (label == nullptr) return;
  label->SetDisplayText(text);
  // The label ignores the mouse, so clicks reach the control under it.
  label->setMouseEnabled(false);
  // label_ is set only for a label that was actually added.
  if (AddToContainer(label)) label_ = label;
}

bool Edit::MapsChoices() const {
  // Mapping applies only to radio buttons with a non-empty, straight range.
  if (kind_ != ControlKind::kEditRadioButtons || max_ <= min_ || curve_ < -kStraightCurve || curve_ > kStraightCurve) {
    return false;
  }
  const auto* buttons = dynamic_cast<const CRadioButtonZu*>(control_);
  // Also needs more than one choice and a choice count that differs from the number of integers.
  // For example, 3 choices over 0..4 are mapped, while 5 choices over 0..4 are not.
  return buttons != nullptr && buttons->GetChoiceCount() > 1 && buttons->GetChoiceCount() - 1 != max_ - min_;
}

float Edit::ChoiceToParameter(float value) const {
  if (!MapsChoices()) return value;
  const float last = static_cast<float>(static_cast<const CRadioButtonZu*>(control_)->GetChoiceCount() - 1);
  // With 3 choices over 0..4, value 0.5 gives choice 1, sent as 1/4 = 0.25, which is the integer
  // 1.
  const float choice = std::round(std::clamp(value, 0.0f, 1.0f) * last);
  return std::clamp(choice / static_cast<float>(max_ - min_), 0.0f, 1.0f);
}

float Edit::ParameterToChoice(float value) const {
  if (!MapsChoices()) return value;
  const float last = static_cast<float>(static_cast<const CRadioButtonZu*>(control_)->GetChoiceCount() - 1);
  // With 3 choices over 0..4, 0.75 gives integer 3. 3/2 is then clamped to 1, so integers past the
  // last choice show the last choice.
  const float integer = std::round(std::clamp(value, 0.0f, 1.0f) * static_cast<float>(max_ - min_));
  return std::clamp(integer / last, 0.0f, 1.0f);
}

bool Edit::ShowsControl() const {
  return kind_ == ControlKind::kEditRadioButtons || kind_ == ControlKind::kEditDepthDisplay ||
         kind_ == ControlKind::kEditControl;
}

void Edit::ShowValue(float value) {
  if (engine_ == nullptr) return;
  char text[kTextSize] = "- - -";
  // An unbound Edit shows "- - -" and a zero value.
  if (parameter_ < 0) {
    value = 0.0f;
  } else {
    EngineCallScope busy(engine_);
    engine_->GetParameterDisplayText(parameter_, text, kTextSize);
  }
  ShowInfinity(text, sizeof text);
  // The text is prepared even for kinds that display nothing, but only control kinds pass it on.
  if (!ShowsControl()) return;
  if (label_ != nullptr) {
    label_->SetDisplayText(text);
    label_->setDirty();
  }
  if (control_ != nullptr) {
    // The control receives its own choice scale, while the text shows the engine's text unchanged.
    control_->setValue(ParameterToChoice(value));
    control_->SetDisplayText(text);
    control_->setDirty();
  }
}

void Edit::Refresh() {
  if (engine_ != nullptr) ShowValue(engine_->GetParameterValue(parameter_));
}

void Edit::Redraw() {
  if (!ShowsControl()) return;
  if (label_ != nullptr) label_->setDirty();
  if (control_ != nullptr) control_->setDirty();
}

void Edit::SetDisplayRange(int32_t range) {
  if (kind_ != ControlKind::kEditDepthDisplay || control_ == nullptr) return;
  // The cast skips any control that is not a depth display.
  if (auto* display = dynamic_cast<CModDepthDisp*>(control_)) display->SetScale(range);
}

void Edit::valueChanged(CDrawContext* /*context*/, CControl* control) {
  if (control == nullptr) return;
  SendValue(control->getValue());
  // Marks the control and label for redraw after the engine has been told.
  Redraw();
}

void Edit::ControlClicked(CDrawContext* /*context*/, CControl* /*control*/, bool rightButton) {
  if (engine_ != nullptr) engine_->ParameterClicked(parameter_, rightButton);
}

void Edit::SendValue(float value) {
  // Only the control kinds send values; a plain binding ignores the call.
  if (engine_ == nullptr || !ShowsControl()) return;
  // Plus and minus clicks and wheel turns step the parameter (radio buttons
  // too, so the wheel moves them one choice at a time).
  if (control_ != nullptr && (control_->IsStepUp() || control_->IsStepDown())) {
    EngineCallScope busy(engine_);
    // The value before the step is kept so that the group gets the difference the step made.
    const float before = engine_->GetParameterValue(parameter_);
    engine_->StepParameter(parameter_, control_->IsStepUp() ? 1 : -1);
    SendGroupDelta(control_, parameter_, before);
    return;
  }
  value = std::clamp(value, 0.0f, 1.0f);
  // A text-valued control sends its text instead of the number, and no group delta follows. A null
  // text is sent as empty.
  if (kind_ == ControlKind::kEditControl && control_ != nullptr && control_->IsTextValued()) {
    const char* text = nullptr;
    control_->GetTextValue(&text);
    EngineCallScope busy(engine_);
    engine_->SetParameterFromText(parameter_, text != nullptr ? text : "");
    return;
  }
  EngineCallScope busy(engine_);
  const float before = engine_->GetParameterValue(parameter_);
  // The control's value is sent through the choice mapping, so the engine always receives the
  // parameter's own normalised scale.
  engine_->SetParameterAutomated(parameter_, ChoiceToParameter(value));
  SendGroupDelta(control_, parameter_, before);
}

void Edit::SendGroupDelta(CControlZu* control, int32_t parameter, float before) {
  if (engine_ == nullptr || control == nullptr) return;
  // The delta is the engine's value after the change minus the value before it: 0.3 moving to 0.45
  // gives 0.15.
  GroupDeltaValue_c delta(engine_->GetParameterValue(parameter) - before);
  // Only a right-button gesture reaches the group.
  if (!control->IsRightButton()) return;
  // A gesture that returned the control to its default sends null, which means reset, instead of
  // the delta.
  engine_->HandleUpdateData(parameter, control->IsDefault() ? nullptr : &delta);
}
