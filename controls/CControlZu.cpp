/*
 * Implements the base control's entry table and its gesture loops. Engine values arrive through
 * setValue and SetValueByTag as an entry's shown value, and draw copies shown into drawn. A press
 * first commits shown into edited and reported, so only what the gesture changes afterwards counts
 * as new. mouse picks one gesture path from the control's flags and the held keys, and each path
 * sets the step, default and right-button flags before NotifyListener. tracking_ stops a second
 * press from re-entering while a loop runs.
 */
#include "controls/CControlZu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/os/OsLib.h"

namespace {

// Shared placeholder for both text pointers; displayText_ is freed only when it points somewhere
// else, so this buffer is never deleted.
char kEmptyText[1] = {0};

}  // namespace

CControlZu::CControlZu(const CRect& size, CControlListenerZu* listener, int32_t tag)
    : CControl(size, listener, tag, nullptr), listenerZu_(listener), textValue_(kEmptyText), displayText_(kEmptyText) {
  setWheelInc(0.1f);
  // With a failed allocation count_ stays 0, entry 0 is not written and getTag answers -1 instead
  // of the tag.
  InitEntries(1);
  if (count_ > 0) entries_[0].tag = tag;
  kind_ = kKindPlain;
}

// Entries after index 0 keep tag -1 until SetTagAt names them; a count of 0 or less leaves the
// control without a table.
CControlZu::CControlZu(const CRect& size, CControlListenerZu* listener, int32_t tag, int32_t entries)
    : CControl(size, listener, tag, nullptr), listenerZu_(listener), textValue_(kEmptyText), displayText_(kEmptyText) {
  setWheelInc(0.1f);
  InitEntries(entries);
  if (count_ > 0) entries_[0].tag = tag;
  kind_ = kKindMultiTag;
}

CControlZu::~CControlZu() {
  delete[] entries_;
  if (displayText_ != kEmptyText) delete[] displayText_;
}

// May run again after construction, so the old display copy and table are freed first; a failed
// allocation leaves count_ at 0 rather than at the requested size.
void CControlZu::InitEntries(int32_t entries) {
  textValue_ = kEmptyText;
  if (displayText_ != kEmptyText) delete[] displayText_;
  displayText_ = kEmptyText;
  pressValue_ = kNoPressValue;
  stepDown_ = stepUp_ = textValued_ = repeatPress_ = keepText_ = false;
  transparentFlag_ = inverted_ = rightButton_ = defaultFlag_ = modeLock_ = doubleClick_ = tracking_ = false;
  circular_ = true;
  hover_ = true;
  pressPoint_ = previousPoint_ = CPoint();
  delete[] entries_;
  entries_ = nullptr;
  count_ = 0;
  // Without a table the control simply has no entries: every entry operation
  // then does nothing and answers its neutral value.
  if (entries > 0) {
    entries_ = new (std::nothrow) ControlTagEntry[static_cast<size_t>(entries)];
    if (entries_ != nullptr) count_ = entries;
  }
  setDirty();
}

// The first entry with the tag wins, so a duplicate tag further on is never reached here, whereas
// SetEditedValueByTag writes every match.
ControlTagEntry* CControlZu::FindTag(int32_t tag) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].tag == tag) return &entries_[i];
  }
  return nullptr;
}

const ControlTagEntry* CControlZu::GetEntry(int32_t index) const {
  return index >= 0 && index < count_ ? &entries_[index] : nullptr;
}

void CControlZu::draw(CDrawContext* /*context*/) {
  // The base draws nothing itself; it records that shown is now on screen, which setValue and
  // SetValueByTag compare against before asking for a redraw.
  for (int32_t i = 0; i < count_; ++i) entries_[i].drawn = entries_[i].shown;
  setDirty(false);
}

void CControlZu::setValue(float value) {
  if (count_ == 0) return;
  // Not clamped, unlike SetValueByTag: an inverted control given 1.2 shows -0.2.
  entries_[0].shown = inverted_ ? 1.0f - value : value;
  if (entries_[0].shown != entries_[0].drawn) setDirty();
}

float CControlZu::getValue() const {
  if (count_ == 0) return 0.0f;
  // Reading marks entry 0 as taken, so GetChangedEntry skips it until a gesture changes edited
  // again.
  entries_[0].reported = entries_[0].edited;
  return entries_[0].edited;
}

void CControlZu::setDefaultValue(float value) {
  if (count_ > 0) entries_[0].defaultValue = std::clamp(value, 0.0f, 1.0f);
}

int32_t CControlZu::getTag() const {
  return count_ > 0 ? entries_[0].tag : -1;
}

void CControlZu::SetValueByTag(int32_t tag, float value) {
  ControlTagEntry* entry = FindTag(tag);
  if (entry == nullptr) return;
  // Clamped before inversion: 1.3 on an inverted control becomes 1 and is shown as 0.
  value = std::clamp(value, 0.0f, 1.0f);
  entry->shown = inverted_ ? 1.0f - value : value;
  if (entry->drawn != entry->shown) setDirty();
}

// Answers one changed entry per call, lowest index first, and marks it reported, so the editor
// calls it until it answers false. With edited 0.3 and 0.7 against reported 0.3 and 0.5, the first
// call yields entry 1 and the second answers false.
bool CControlZu::GetChangedEntry(int32_t* tag, float* value) {
  for (int32_t i = 0; i < count_; ++i) {
    ControlTagEntry& entry = entries_[i];
    if (entry.edited == entry.reported) continue;
    if (tag != nullptr) *tag = entry.tag;
    if (value != nullptr) *value = entry.edited;
    entry.reported = entry.edited;
    return true;
  }
  return false;
}

void CControlZu::SetCircularMode(bool circular) {
  // While LockKnobMode holds the lock, requests are dropped, not kept for later.
  if (!modeLock_) circular_ = circular;
}

void CControlZu::SetTagAt(int32_t index, int32_t tag) {
  if (entries_ == nullptr || index < 0 || index >= count_) return;
  entries_[index].tag = tag;
}

// Answers the first matching index, count_ when nothing matches and 0 for an empty table, so 0
// covers both a match at index 0 and no entries.
int32_t CControlZu::SetDefaultByTag(int32_t tag, float value) {
  if (count_ <= 0) return 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].tag != tag) continue;
    entries_[i].defaultValue = std::clamp(value, 0.0f, 1.0f);
    return i;
  }
  return count_;
}

void CControlZu::GetTextValue(const char** text) const {
  if (text != nullptr) *text = textValue_;
}

void CControlZu::SetDisplayText(const char* text) {
  // Only text-valued or text-keeping controls take display text; equal text changes nothing and
  // asks for no redraw.
  if (text == nullptr || (!textValued_ && !keepText_)) return;
  if (std::strcmp(text, displayText_) == 0) return;
  // The old copy is freed first; if the new copy cannot be made the control falls back to empty
  // text.
  if (displayText_ != kEmptyText) delete[] displayText_;
  const size_t length = std::strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) {
    std::memcpy(copy, text, length + 1);
    displayText_ = copy;
  } else {
    displayText_ = kEmptyText;
  }
  setDirty();
}

void CControlZu::SetColour(const CColor& colour) {
  // Compared before assigning, so only a real change asks for a redraw.
  if (colour != colour_) setDirty();
  colour_ = colour;
}

// Writes every entry with the tag, with no clamping, inversion or notification; GetChangedEntry
// later reports it if it differs from reported.
void CControlZu::SetEditedValueByTag(int32_t tag, float value) {
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].tag == tag) entries_[i].edited = value;
  }
}

float CControlZu::GetValueAt(int32_t index) const {
  if (count_ == 0) return 0.0f;
  // Out-of-range indices go to the nearest entry: with three entries, index -2 reads entry 0 and
  // index 9 reads entry 2.
  return entries_[std::clamp(index, 0, count_ - 1)].shown;
}

int32_t CControlZu::GetTagAt(int32_t index) const {
  if (count_ == 0) return -1;
  return entries_[std::clamp(index, 0, count_ - 1)].tag;
}

float CControlZu::GetEditedValue() const {
  return count_ > 0 ? entries_[0].edited : 0.0f;
}

float CControlZu::GetShownValue() const {
  return count_ > 0 ? entries_[0].shown : 0.0f;
}

void CControlZu::NotifyListener(CDrawContext* context) {
  if (listener_ != nullptr) listener_->valueChanged(context, this);
}

// Lets a subclass report any entry; an out-of-range index neither writes nor notifies.
void CControlZu::ReportEditedValue(CDrawContext* context, int32_t index, float value) {
  if (index < 0 || index >= count_) return;
  entries_[index].edited = value;
  NotifyListener(context);
}

// Edited follows too: an entry the gesture does not touch (a scroll bar's
// thumb size) must not look changed against its new reported value.
void CControlZu::CommitShownValues() {
  for (int32_t i = 0; i < count_; ++i) entries_[i].edited = entries_[i].reported = entries_[i].shown;
}

void CControlZu::BeginEditTag(int32_t tag) {
  // Without a frame neither focus nor an edit begins, and EndEditTag does nothing either.
  if (frame_ == nullptr) return;
  frame_->setFocusView(this);
  frame_->beginEdit(tag);
}

void CControlZu::EndEditTag(int32_t tag) {
  if (frame_ != nullptr) frame_->endEdit(tag);
}

void CControlZu::Pause(int32_t ms) {
  // The frame's platform sleep is preferred; the OS sleep covers a control without a frame or
  // platform.
  FramePlatform_i* platform = frame_ != nullptr ? frame_->getPlatform() : nullptr;
  if (platform != nullptr) {
    platform->SleepMs(ms);
  } else {
    OsLib_c::SleepMs(ms);
  }
}

void CControlZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  // The flag is cleared only at the very end, so a press during any loop below returns at once.
  if (tracking_) return;
  tracking_ = true;
  // The press's own buttons when the event carries them: a quick click may
  // already be released by the time the pointer is read.
  int32_t held = buttons != -1 ? buttons : context->getMouseButtons();
  // The listener hears of the press before any entry changes, so it still sees the values from
  // before the gesture.
  if (listenerZu_ != nullptr) listenerZu_->ControlClicked(context, this, (held & kRButton) != 0);
  // Commits pending engine changes so that GetChangedEntry does not report them as this gesture's
  // edits.
  CommitShownValues();
  const bool doubleClicked = doubleClick_ && context->waitDoubleClick();
  CPoint point;
  getMouseLocation(context, point);
  pressPoint_ = previousPoint_ = point;
  if (count_ > 0) {
    // The start is the shown value in gesture terms: an inverted control showing 0.8 starts at
    // 0.2, with edited equal to reported so nothing looks changed yet.
    const float start = inverted_ ? 1.0f - entries_[0].shown : entries_[0].shown;
    entries_[0].edited = entries_[0].reported = start;
    pressValue_ = start;
  }
  stepDown_ = stepUp_ = defaultFlag_ = rightButton_ = false;
  const int32_t tag = getTag();
  // Text-valued controls skip the frame's edit bracket; all others open one here, even for a press
  // that takes none of the paths.
  if (!textValued_) BeginEditTag(tag);

  // Paths are tried in order: text with repeat, single text press, Control for default, double
  // click, Alt stepping, plain drag. Control therefore wins over Alt when both are held.
  if (textValued_ && repeatPress_) {
    while (ButtonDown(held)) {
      OnPress(point);
      rightButton_ = (held & kRButton) != 0;
      NotifyListener(context);
      doIdleStuff();
      held = context->getMouseButtons();
      getMouseLocation(context, point);
    }
  } else if (textValued_) {
    // A single text press notifies only when OnPress answers true.
    if (OnPress(point)) {
      rightButton_ = (held & kRButton) != 0;
      NotifyListener(context);
    }
  } else if (held & kControl) {
    // The default goes into edited without inversion, so an inverted control reports the default
    // itself.
    if (count_ > 0) entries_[0].edited = entries_[0].defaultValue;
    defaultFlag_ = true;
    rightButton_ = (held & kRButton) != 0;
    NotifyListener(context);
  } else if (doubleClicked) {
    OnDoubleClick();
    NotifyListener(context);
  } else if ((held & kAlt) && ButtonDown(held)) {
    RunAltRepeat(context, held);
  } else if (ButtonDown(held)) {
    RunDrag(context, held, point);
  }

  if (!textValued_) EndEditTag(tag);
  tracking_ = false;
}

// The direction comes from the press point for the whole gesture.
void CControlZu::RunAltRepeat(CDrawContext* context, int32_t held) {
  // A pointer above the vertical middle steps up: for a control from 100 to 140, a press at 115
  // steps up and one at 120 steps down.
  const bool up = pressPoint_.v < (size_.top + size_.bottom) / 2;
  do {
    stepUp_ = up;
    stepDown_ = !up;
    rightButton_ = (held & kRButton) != 0;
    NotifyListener(context);
    // Five 40 ms checks pace each step; after release the remaining checks skip the pause and the
    // loop ends.
    for (int32_t i = 0; i < kRepeatPauses; ++i) {
      held = context->getMouseButtons();
      if (ButtonDown(held)) {
        Pause(kPauseMs);
        doIdleStuff();
      }
    }
  } while (ButtonDown(held));
}

void CControlZu::RunDrag(CDrawContext* context, int32_t held, CPoint point) {
  do {
    // Clamped before inversion: a subclass answering 0.25 on an inverted control edits 0.75. The
    // first pass uses the press point itself.
    const float x = std::clamp(ValueFromDrag(point, (held & kShift) != 0), 0.0f, 1.0f);
    if (count_ > 0) entries_[0].edited = inverted_ ? 1.0f - x : x;
    rightButton_ = (held & kRButton) != 0;
    // Passes that leave edited at the reported value stay quiet unless a step flag is set; the
    // listener's GetChangedEntry moves reported along.
    const bool changed = count_ > 0 && entries_[0].edited != entries_[0].reported;
    if (changed || stepUp_ || stepDown_) NotifyListener(context);
    doIdleStuff();
    // A step flag set during the drag gets the same pacing as Alt stepping, cut short once every
    // button is released.
    for (int32_t i = 0; i < kRepeatPauses && (stepUp_ || stepDown_) && context->getMouseButtons() != 0; ++i) {
      Pause(kPauseMs);
    }
    // On each pass previousPoint_ holds the point used on the pass before.
    previousPoint_ = point;
    held = context->getMouseButtons();
    getMouseLocation(context, point);
  } while (ButtonDown(held));
}

bool CControlZu::onWheel(CDrawContext* context, const CPoint& /*where*/, float distance) {
  // Plain and no-wheel kinds swallow the event. Others turn the sign of distance into one step
  // flag and notify once inside an edit bracket; a zero distance clears both flags but still
  // notifies.
  if (kind_ == kKindPlain || kind_ == kKindNoWheel) return true;
  stepUp_ = distance > 0.0f;
  stepDown_ = distance < 0.0f;
  const int32_t tag = getTag();
  BeginEditTag(tag);
  NotifyListener(context);
  doIdleStuff();
  EndEditTag(tag);
  return true;
}
