// Edit: the binding of one editor parameter to a control that the Edit
// serves as listener. The page makes the control (or asks the Edit to make
// radio buttons or a depth display), the Edit keeps the parameter's range
// and curve, sends the control's changes to the engine and shows the
// engine's value and text on the control and on an optional value label.
//
// Values travel normalised both ways: the engine applies the parameter's
// curve when it stores a value, so the curve only places the control's
// default. Plus and minus clicks (the control's step flags) step the
// parameter instead of sending a value; text-valued controls send their
// text. Every engine call runs under the engine's busy counter.
//
// Ownership: a control handed to the Edit belongs to the container it is
// added to; when the Edit cannot add it (no engine or container), it
// releases it. Bindings keep parameter, kind and range across a close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/CControlListenerZu.h"
#include "platform/gui/GuiTypes.h"

class CBitmap;
class CControlZu;
class CLabelZu;
class CViewContainer;
class EditorEngine_i;
class SynthEditor_c;

class Edit : public CControlListenerZu {
 public:
  static constexpr int32_t kTextSize = 320;
  static constexpr int32_t kLabelTextSize = 25;
  static constexpr CColor kValueTextColour{172, 255, 177, 255};

  Edit() = default;
  ~Edit() override = default;
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  // --- CControlListenerZu -------------------------------------------------------
  void valueChanged(CDrawContext* context, CControl* control) override;
  void ControlClicked(CDrawContext* context, CControl* control, bool rightButton) override;

  // --- Binding ---------------------------------------------------------------------
  void Bind(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CViewContainer* container);
  // The control takes its default and the engine's value and joins the
  // container (the Edit listens to it only when it was made with the Edit
  // as listener).
  void AttachControl(CControlZu* control);
  void CreateRadioButtons(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CCoord x, CCoord y,
                          int32_t columns, int32_t rows, bool rowMajor, CBitmap* bitmap, CViewContainer* container);
  void CreateModDepthDisplay(int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine, CCoord x, CCoord y,
                             CCoord width, CCoord height, const CColor& colour, CBitmap* background,
                             CViewContainer* container);
  void BindModDepthControl(CControlZu* control, int32_t slot, SynthEditor_c* editor, EditorEngine_i* engine,
                           CViewContainer* container);
  // A label over its control (overControl) draws its text alone: the
  // control, redrawn whenever the label is, lies under it, where a label
  // with the page's background would cut a box out of it.
  // The engine spells an unlimited value "oo" (what a host shows); the
  // editor draws the sign itself, in place in a display text.
  static void ShowInfinity(char* text, size_t capacity);
  void AddValueLabel(CCoord centreX, CCoord centreY, CCoord width, CCoord height, const CColor& colour,
                     bool overControl = false, int32_t font = kNormalFontSmall);
  // The control and label forget their views (the editor closes).
  void ForgetControls();

  // --- Values -------------------------------------------------------------------------
  void ShowValue(float value);
  void Refresh();
  void Redraw();
  void SendValue(float value);
  void SendGroupDelta(CControlZu* control, int32_t parameter, float before);
  // The normalised position of a linear fraction under the parameter's curve.
  float ApplyCurve(float fraction) const;
  // The depth display's range: 0 plain number, n > 0 split value -n..+n.
  void SetDisplayRange(int32_t range);

  int32_t GetParameter() const { return parameter_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetMin() const { return min_; }
  int32_t GetMax() const { return max_; }
  int32_t GetDefault() const { return default_; }
  float GetCurve() const { return curve_; }
  CControlZu* GetControl() const { return control_; }
  CLabelZu* GetValueLabel() const { return label_; }

 private:
  bool ShowsControl() const;
  // Radio buttons give choice k of n as k / (n - 1); a parameter whose range
  // holds another count of integers takes choice k as its k-th integer, and
  // its integers past the last choice show the last one.
  bool MapsChoices() const;
  float ChoiceToParameter(float value) const;
  float ParameterToChoice(float value) const;
  // Adds a view to the container, or releases it when that fails.
  bool AddToContainer(CControlZu* view);

  int32_t parameter_ = -1;
  int32_t kind_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 0;
  int32_t default_ = 0;
  float curve_ = 0.0f;
  CControlZu* control_ = nullptr;
  CLabelZu* label_ = nullptr;
  CViewContainer* container_ = nullptr;
  SynthEditor_c* editor_ = nullptr;
  EditorEngine_i* engine_ = nullptr;
  CBitmap* bitmap_ = nullptr;
  CColor valueTextColour_ = kValueTextColour;
};
