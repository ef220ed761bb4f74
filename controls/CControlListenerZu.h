// The editor's listener interface for its controls: valueChanged (after every
// change the editor must take), controlModifierClicked (answers 0) and
// ControlClicked, called at the start of every press a control handles.
#pragma once

#include "platform/gui/CControl.h"

class CControlListenerZu : public CControlListener {
 public:
  int32_t controlModifierClicked(CDrawContext* /*context*/, CControl* /*control*/, int32_t /*button*/) override {
    return 0;
  }
  virtual void ControlClicked(CDrawContext* context, CControl* control, bool rightButton) = 0;
};
