// A modal dialog as a model: what it shows and how it answers the mouse and
// keys, apart from any window. RunDialogWindow (X11Dialog.h) shows a model in
// a window of our own; tests drive models directly and draw them off-screen.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"
#include "platform/vst/VstInterface.h"

class CDrawContext;

class DialogModel_i {
 public:
  virtual ~DialogModel_i() = default;
  virtual const char* Title() const = 0;
  virtual CCoord Width() const = 0;
  virtual CCoord Height() const = 0;
  virtual void Draw(CDrawContext& context) = 0;
  virtual void OnPress(const CPoint& where, bool doubleClick) = 0;
  virtual void OnKey(const VstKeyCode& key) = 0;
  // The pointer moved with the first button held, and the button let go.
  virtual void OnDrag(const CPoint& /*where*/) {}
  virtual void OnRelease() {}
  // The wheel turned: steps > 0 away from the user (up), < 0 towards.
  virtual void OnWheel(int32_t /*steps*/) {}
  // The window was closed by the user: the answer is "cancel" / "no".
  virtual void Cancel() = 0;
  virtual bool Done() const = 0;
};

namespace gui {

// A push button of a dialog: framed, the text centred.
void DrawDialogButton(CDrawContext& context, const CRect& rect, const char* text, bool isDefault);
// The dialog's background and colours.
constexpr CColor kDialogBack{236, 236, 236, 255};
constexpr CColor kDialogInk{0, 0, 0, 255};
constexpr CColor kDialogSelection{50, 100, 200, 255};

}  // namespace gui
