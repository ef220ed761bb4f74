// CTextEdit: a text field. A press starts editing (the field takes the
// frame's focus and the window the keyboard); typed characters insert at the
// end, Backspace removes the last one, Return or a press elsewhere ends the
// edit and tells the listener valueChanged when the text changed, Escape ends
// it with the old text. Texts are kept to kTextSize - 1 characters.
#pragma once

#include "platform/gui/CParamDisplay.h"

class CTextEdit : public CParamDisplay {
 public:
  static constexpr int32_t kTextSize = 320;

  CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
            CBitmap* background = nullptr, int32_t style = 0);
  ~CTextEdit() override;

  virtual void setText(const char* text);
  // Copies the text (at most kTextSize bytes with the terminator).
  virtual void getText(char* text) const;
  const char* getText() const { return text_; }
  bool isEditing() const { return editing_; }

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  int32_t onKeyDown(VstKeyCode& key) override;
  void takeFocus() override;
  void looseFocus() override;

 protected:
  void getDisplayText(char* text, int32_t size) const override;

 private:
  char text_[kTextSize] = {};
  char original_[kTextSize] = {};
  bool editing_ = false;
  bool cancelled_ = false;
};
