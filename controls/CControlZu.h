// CControlZu: the base of every editor control.
//
// A control carries one or more parameter tags, each with a ControlTagEntry
// that keeps apart what the engine sent (shown), what was drawn last
// (drawn), what the user's gesture made (edited), what the editor already
// took (reported) and a default. The editor never reads a single value from
// a control: after valueChanged it asks GetChangedEntry for every entry
// whose edited value differs from its reported one, so a value is sent once
// however often valueChanged is called for it.
//
// Gestures (mouse): a modal loop on the GUI thread while a button is held. It
// reads the buttons and the pointer from the draw context, asks the subclass
// for a value (ValueFromDrag), tells the listener and calls doIdleStuff on
// every pass so the editor keeps drawing and taking engine changes. Control
// resets to the default, Alt steps up or down about every 200 ms (five
// 40 ms pauses) by the press point's half of the control, Shift drags finely,
// a double click (where enabled) runs OnDoubleClick. The wheel is one step
// per event. Step flags, the default flag and the right-button flag tell the
// editor how to take a report.
//
// Inverted controls show 1 - v for an engine value v and report 1 - x for a
// gesture value x. Values are normalised 0..1; min and max are not used.
#pragma once

#include <cstdint>

#include "controls/CControlListenerZu.h"
#include "platform/gui/CControl.h"

struct ControlTagEntry {
  int32_t tag = -1;
  float edited = 0.0f;
  float reported = 0.0f;
  float shown = 0.0f;
  float drawn = 0.0f;
  float defaultValue = 0.5f;
};

class CControlZu : public CControl {
 public:
  // Kind codes the base sets (subclasses set their own).
  static constexpr int32_t kKindPlain = 0;
  static constexpr int32_t kKindMultiTag = 19;
  // Kinds whose wheel events are consumed without effect.
  static constexpr int32_t kKindNoWheel = 16;
  static constexpr int32_t kPauseMs = 40;
  static constexpr int32_t kRepeatPauses = 5;
  // Press value before the first press.
  static constexpr float kNoPressValue = -9.9f;

  CControlZu(const CRect& size, CControlListenerZu* listener, int32_t tag);
  CControlZu(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t entries);
  ~CControlZu() override;

  // --- CControl ------------------------------------------------------------
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  void setBackground(CBitmap* /*background*/) override {}
  CBitmap* getBackground() const override { return nullptr; }
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  void setValue(float value) override;
  // Entry 0's edited value; the editor has taken it from then on.
  float getValue() const override;
  void setMin(float) override {}
  float getMin() const override { return 0.0f; }
  void setMax(float) override {}
  float getMax() const override { return 0.0f; }
  void setOldValue(float) override {}
  float getOldValue() const override { return 0.0f; }
  void setDefaultValue(float value) override;
  float getDefaultValue() const override { return 0.0f; }
  int32_t getTag() const override;

  // --- Own operations --------------------------------------------------------
  virtual void SetValueByTag(int32_t tag, float value);
  virtual bool GetChangedEntry(int32_t* tag, float* value);
  virtual void SetCircularMode(bool circular);
  virtual void LockKnobMode(bool lock) { modeLock_ = lock; }
  virtual void SetTagAt(int32_t index, int32_t tag);
  virtual int32_t SetDefaultByTag(int32_t tag, float value);
  virtual void EnableDoubleClick(bool enable) { doubleClick_ = enable; }
  virtual void OnDoubleClick() {}
  virtual void OnMouseOver() {}
  virtual void OnMouseExit() {}
  virtual float ValueFromDrag(const CPoint& point, bool fine) { return ValueFromPoint(point, fine); }
  virtual float ValueFromPoint(const CPoint& /*point*/, bool /*fine*/) { return 0.0f; }
  virtual bool OnPress(const CPoint& /*point*/) { return false; }
  virtual void GetTextValue(const char** text) const;
  virtual void SetDisplayText(const char* text);
  virtual void SetFirstTag(int32_t tag) { SetTagAt(0, tag); }
  virtual bool IsTracking() const { return tracking_; }
  virtual void SetKind(int32_t kind) { kind_ = kind; }
  virtual void SetColour(const CColor& colour);

  void InitEntries(int32_t entries);
  void SetEditedValueByTag(int32_t tag, float value);
  float GetValueAt(int32_t index) const;
  int32_t GetTagAt(int32_t index) const;
  float GetEditedValue() const;
  float GetShownValue() const;
  void ReportEditedValue(CDrawContext* context, int32_t index, float value);
  void CommitShownValues();
  void BeginEditTag(int32_t tag);
  void EndEditTag(int32_t tag);
  void Pause(int32_t ms);

  int32_t GetEntryCount() const { return count_; }
  const ControlTagEntry* GetEntry(int32_t index) const;
  int32_t GetKind() const { return kind_; }
  const char* GetDisplayText() const { return displayText_; }
  CColor GetColour() const { return colour_; }
  CPoint GetPressPoint() const { return pressPoint_; }
  CPoint GetPreviousPoint() const { return previousPoint_; }
  float GetPressValue() const { return pressValue_; }
  CControlListenerZu* GetListenerZu() const { return listenerZu_; }

  // Flags.
  bool IsStepUp() const { return stepUp_; }
  bool IsStepDown() const { return stepDown_; }
  bool IsRightButton() const { return rightButton_; }
  bool IsDefault() const { return defaultFlag_; }
  bool IsCircular() const { return circular_; }
  bool IsModeLocked() const { return modeLock_; }
  bool IsTextValued() const { return textValued_; }
  bool HasHover() const { return hover_; }
  bool IsDoubleClickEnabled() const { return doubleClick_; }
  void SetTextValued(bool on) { textValued_ = on; }
  void SetRepeatPress(bool on) { repeatPress_ = on; }
  void SetKeepText(bool on) { keepText_ = on; }
  void SetTransparent(bool on) { transparentFlag_ = on; }
  bool IsTransparent() const { return transparentFlag_; }
  void SetInverted(bool on) { inverted_ = on; }
  bool IsInverted() const { return inverted_; }

 protected:
  // Tells the listener that the editor has something to take.
  void NotifyListener(CDrawContext* context);
  bool ButtonDown(int32_t buttons) const { return (buttons & (kLButton | kRButton)) != 0; }
  ControlTagEntry* FindTag(int32_t tag) const;

  ControlTagEntry* entries_ = nullptr;
  int32_t count_ = 0;
  int32_t kind_ = kKindPlain;
  CControlListenerZu* listenerZu_;
  // Text-valued subclasses point this at a buffer of their own.
  const char* textValue_;
  char* displayText_;
  CColor colour_{255, 0, 0, 255};
  CPoint pressPoint_;
  CPoint previousPoint_;
  float pressValue_ = kNoPressValue;
  bool stepDown_ = false;
  bool stepUp_ = false;
  bool textValued_ = false;
  bool repeatPress_ = false;
  bool keepText_ = false;
  bool transparentFlag_ = false;
  bool inverted_ = false;
  bool rightButton_ = false;
  bool defaultFlag_ = false;
  bool circular_ = true;
  bool modeLock_ = false;
  bool doubleClick_ = false;
  bool hover_ = true;
  bool tracking_ = false;

 private:
  void RunAltRepeat(CDrawContext* context, int32_t buttons);
  void RunDrag(CDrawContext* context, int32_t buttons, CPoint point);
};
