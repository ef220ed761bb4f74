// The message boxes of our dialogs: a caption, a text (broken into lines at
// its line ends and at about kLineChars characters) and either an OK button
// (errors) or Yes and No. Return answers the default (OK, Yes), Escape and
// closing the window answer No (or OK for an error), the keys Y and N answer
// as their buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/DialogModel.h"

class MessageBoxModel final : public DialogModel_i {
 public:
  static constexpr size_t kLineChars = 60;
  static constexpr int32_t kMaxLines = 30;

  MessageBoxModel(const char* caption, const char* text, bool yesNo);

  const char* Title() const override { return caption_.c_str(); }
  CCoord Width() const override { return 420; }
  CCoord Height() const override;
  void Draw(CDrawContext& context) override;
  void OnPress(const CPoint& where, bool doubleClick) override;
  void OnKey(const VstKeyCode& key) override;
  void Cancel() override;
  bool Done() const override { return done_; }

  // True for OK or Yes.
  bool Answer() const { return answer_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  CRect YesButton() const;
  CRect NoButton() const;

 private:
  void Finish(bool answer);

  std::string caption_;
  std::vector<std::string> lines_;
  bool yesNo_;
  bool done_ = false;
  bool answer_ = false;
};
