/*
 * Builds the model behind a message box. The constructor splits the text into at most kMaxLines
 * lines, and Height and the button rectangles are derived from that line count and the fixed
 * width. Draw paints the text and the buttons. OnPress, OnKey and Cancel all end in Finish, which
 * stores the answer and sets done_ for the caller to read through Done and Answer.
 */
#include "platform/gui/MessageBoxModel.h"

#include "platform/gui/CDrawContext.h"

namespace {

constexpr CCoord kLineHeight = 16;
constexpr CCoord kButtonWidth = 80;
constexpr CCoord kButtonHeight = 24;
constexpr CCoord kMargin = 12;

}  // namespace

void gui::DrawDialogButton(CDrawContext& context, const CRect& rect, const char* text, bool isDefault) {
  context.setFillColor(CColor{250, 250, 250, 255});
  context.setFrameColor(kDialogInk);
  // The default button gets a two-pixel frame. The width is set back to 1 afterwards, so later
  // strokes on the same context are not thickened.
  context.setLineWidth(isDefault ? 2 : 1);
  context.drawRect(rect, kDrawFilledAndStroked);
  context.setLineWidth(1);
  context.setFontColor(kDialogInk);
  context.setFont(kNormalFont);
  context.drawString(text, rect, false, kCenterText);
}

MessageBoxModel::MessageBoxModel(const char* caption, const char* text, bool yesNo)
    : caption_(caption != nullptr ? caption : ""), yesNo_(yesNo) {
  std::string line;
  // The loop stops once kMaxLines lines are taken, so the rest of a long text is dropped. Skipping
  // '\r' lets "\r\n" end a line only once.
  for (const char* p = text != nullptr ? text : ""; *p != 0 && static_cast<int32_t>(lines_.size()) < kMaxLines; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      lines_.push_back(line);
      line.clear();
      continue;
    }
    // The break happens before a 61st character is appended. A 60-character line is cut at its
    // last space, and the part after that space carries over as the start of the next line.
    if (line.size() >= kLineChars) {
      // A long line breaks after its last word that fits; a word longer
      // than a line breaks where the line is full.
      const size_t space = line.find_last_of(' ');
      // When the only space is at index 0, no word can be kept, so the full line is taken as it
      // stands.
      if (space != std::string::npos && space > 0) {
        lines_.push_back(line.substr(0, space));
        line.erase(0, space + 1);
      } else {
        lines_.push_back(line);
        line.clear();
      }
      // A space that would open an empty new line is dropped rather than indenting it.
      if (*p == ' ' && line.empty()) continue;
    }
    line += *p;
  }
  // The last line is kept only if it has no line end and there is still room. A text ending in
  // "\n" therefore adds no empty last line.
  if (!line.empty() && static_cast<int32_t>(lines_.size()) < kMaxLines) lines_.push_back(line);
}

CCoord MessageBoxModel::Height() const {
  // Example: 3 lines give 2*12 + 3*16 + 12 + 24 = 108, made up of top and bottom margins, the
  // text, a margin above the buttons and the button row.
  return 2 * kMargin + static_cast<CCoord>(lines_.size()) * kLineHeight + kMargin + kButtonHeight;
}

CRect MessageBoxModel::YesButton() const {
  // With a width of 420, No spans 328..408 and Yes spans 236..316, leaving a kMargin gap between
  // them. A lone OK takes No's place at 328..408.
  const CCoord right = yesNo_ ? Width() - 2 * kMargin - kButtonWidth : Width() - kMargin;
  return CRect(right - kButtonWidth, Height() - kMargin - kButtonHeight, right, Height() - kMargin);
}

CRect MessageBoxModel::NoButton() const {
  if (!yesNo_) return CRect();
  return CRect(Width() - kMargin - kButtonWidth, Height() - kMargin - kButtonHeight, Width() - kMargin,
               Height() - kMargin);
}

void MessageBoxModel::Draw(CDrawContext& context) {
  context.setFillColor(gui::kDialogBack);
  context.fillRect(CRect(0, 0, Width(), Height()));
  context.setFont(kNormalFont);
  context.setFontColor(gui::kDialogInk);
  CCoord y = kMargin;
  for (const std::string& line : lines_) {
    context.drawString(line.c_str(), CRect(kMargin, y, Width() - kMargin, y + kLineHeight), false, kLeftText);
    y += kLineHeight;
  }
  gui::DrawDialogButton(context, YesButton(), yesNo_ ? "Yes" : "OK", true);
  if (yesNo_) gui::DrawDialogButton(context, NoButton(), "No", false);
}

void MessageBoxModel::Finish(bool answer) {
  answer_ = answer;
  done_ = true;
}

void MessageBoxModel::OnPress(const CPoint& where, bool) {
  if (YesButton().pointInside(where)) Finish(true);
  if (yesNo_ && NoButton().pointInside(where)) Finish(false);
}

void MessageBoxModel::OnKey(const VstKeyCode& key) {
  // Each matching check calls Finish, so the last matching check's answer is the one kept. Escape
  // gives the same answer as Cancel.
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) Finish(true);
  if (key.virt == VKEY_ESCAPE) Finish(!yesNo_);
  if (yesNo_ && (key.character == 'y' || key.character == 'Y')) Finish(true);
  if (yesNo_ && (key.character == 'n' || key.character == 'N')) Finish(false);
}

void MessageBoxModel::Cancel() {
  Finish(!yesNo_);
}
