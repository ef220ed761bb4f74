// CControl: a view with a value (0..1 unless min and max say otherwise), a
// tag (the parameter it stands for) and a listener that is told when the user
// changed the value.
//
// Gestures run as modal loops inside mouse: they read the buttons and the
// pointer from the draw context, change the value, tell the listener and call
// doIdleStuff on every pass so the editor keeps drawing; beginEdit and
// endEdit frame the gesture for the host. A control whose value changes
// marks itself dirty and is redrawn at the next update.
#pragma once

#include <cstdint>

#include "platform/gui/CView.h"

class CControl;

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
  virtual int32_t controlModifierClicked(CDrawContext* /*context*/, CControl* /*control*/, int32_t /*button*/) {
    return 0;
  }
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
  ~CControl() override;

  virtual void setValue(float value);
  virtual float getValue() const { return value_; }
  virtual void setMin(float value) { min_ = value; }
  virtual float getMin() const { return min_; }
  virtual void setMax(float value) { max_ = value; }
  virtual float getMax() const { return max_; }
  virtual void setOldValue(float value) { oldValue_ = value; }
  virtual float getOldValue() const { return oldValue_; }
  virtual void setDefaultValue(float value) { default_ = value; }
  virtual float getDefaultValue() const { return default_; }
  virtual void setTag(int32_t tag) { tag_ = tag; }
  virtual int32_t getTag() const { return tag_; }
  virtual void setListener(CControlListener* listener) { listener_ = listener; }
  CControlListener* getListener() const { return listener_; }
  void setWheelInc(float value) { wheelInc_ = value; }
  float getWheelInc() const { return wheelInc_; }

  // The frame becomes focused on this control, then the host is told that
  // the parameter of the tag is being edited.
  virtual void beginEdit();
  virtual void endEdit();
  // Runs the editor's idle work and redraws (inside gestures).
  virtual void doIdleStuff();

 protected:
  CControlListener* listener_;
  int32_t tag_;
  float value_ = 0.0f;
  float oldValue_ = 1.0f;
  float default_ = 0.5f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float wheelInc_ = 0.1f;
};
