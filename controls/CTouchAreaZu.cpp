/*
 * Sends one fixed editor command to the engine for each press or, with repeat, once per round
 * while a button stays held.
 */
#include "controls/CTouchAreaZu.h"

#include <algorithm>

#include "controls/EditorEngine.h"
#include "platform/gui/CDrawContext.h"

CTouchAreaZu::CTouchAreaZu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                           int32_t command, int32_t first, int32_t second, bool repeat)
    : CControlZu(size, listener, tag),
      engine_(engine),
      command_(command),
      first_(first),
      second_(second),
      repeat_(repeat) {}

CTouchAreaZu::~CTouchAreaZu() = default;

void CTouchAreaZu::Fire() {
  if (engine_ != nullptr) engine_->HandleEditorCommand(command_, first_, second_, nullptr);
}

void CTouchAreaZu::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  if (!repeat_) {
    Fire();
    return;
  }
  int32_t wait = kFirstWaitPauses;
  int32_t held = buttons != -1 ? buttons : context->getMouseButtons();
  while (ButtonDown(held)) {
    Fire();
    for (int32_t i = 0; i < wait; ++i) {
      // A release skips the remaining pauses instead of breaking out, so the round ends at once.
      if (!ButtonDown(context->getMouseButtons())) continue;
      Pause(kPauseMs);
      doIdleStuff();
    }
    // The wait shrinks by one pause each round, from 12 down to 5, then stays there.
    wait = std::max(wait - 1, kShortestWaitPauses);
    held = context->getMouseButtons();
  }
}
