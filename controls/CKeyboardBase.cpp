/*
 * Keeps a velocity for each key in atomics that SetKey and ClearKeys write and drawing reads, and
 * runs a press loop that sends note commands to the engine. A key-state change makes the control
 * dirty even when the base control is not.
 */
#include "controls/CKeyboardBase.h"

#include <algorithm>

#include "controls/EditorEngine.h"
#include "platform/gui/CDrawContext.h"

CKeyboardBase::CKeyboardBase(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                             int32_t baseOctave, int32_t octaves)
    : CControlZu(size, listener, tag), engine_(engine), baseOctave_(baseOctave), octaves_(octaves) {
  for (auto& key : keys_) key.store(0);
}

CKeyboardBase::~CKeyboardBase() = default;

bool CKeyboardBase::isDirty() const {
  return CControlZu::isDirty() || keysChanged_.load();
}

int32_t CKeyboardBase::GetKeyState(int32_t key) const {
  return key >= 0 && key < kKeys ? keys_[key].load() : 0;
}

void CKeyboardBase::SetKey(int32_t key, int32_t velocity) {
  key = std::clamp(key, 0, kKeys - 1);
  velocity = std::clamp(velocity, 0, 127);
  // Only a different velocity marks a change; keys out of range are clamped, so key 200 sets key
  // 127.
  if (keys_[key].exchange(velocity) != velocity) keysChanged_.store(true);
}

void CKeyboardBase::ClearKeys() {
  for (auto& key : keys_) key.store(0);
  keysChanged_.store(true);
}

void CKeyboardBase::Send(const Note_c& note) {
  Note_c copy(note.key, note.velocity);
  engine_->HandleEditorCommand(kPlayCommand, GetTagAt(0), 0, &copy);
}

void CKeyboardBase::mouse(CDrawContext* context, CPoint& /*where*/, int32_t /*buttons*/) {
  if (context == nullptr || engine_ == nullptr) return;
  CommitShownValues();
  stepUp_ = stepDown_ = false;
  Note_c playing(-1, -1);
  Note_c candidate(-1, -1);
  for (;;) {
    CPoint point;
    getMouseLocation(context, point);
    const int32_t held = context->getMouseButtons();
    // The loop polls the buttons itself; releasing the left button sends velocity 0 for the key
    // that is sounding.
    if ((held & kLButton) == 0) {
      if (playing.key >= 0) Send(Note_c(playing.key, 0));
      return;
    }
    // A new key sounds before the old one is released, and staying on the same key sends nothing.
    // Outside the horizontal bounds the current note keeps sounding.
    if (point.h >= size_.left && point.h <= size_.right &&
        KeyFromPoint(point.h - size_.left, point.v - size_.top, candidate) && candidate.key != playing.key) {
      Send(candidate);
      if (playing.key >= 0) Send(Note_c(playing.key, 0));
      playing = Note_c(candidate.key, candidate.velocity);
    }
    doIdleStuff();
  }
}
