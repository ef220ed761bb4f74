// CTouchAreaZu: an invisible area that sends an editor command with two
// values to the engine when pressed. With the repeat flag it fires again
// while the button is held: first after about 480 ms, then 40 ms sooner each
// time down to every 200 ms. It passes no data pointer: nothing it could
// hand over would outlive the call in its keeping.
#pragma once

#include "controls/CControlZu.h"

class EditorEngine_i;

class CTouchAreaZu : public CControlZu {
 public:
  static constexpr int32_t kFirstWaitPauses = 12;
  static constexpr int32_t kShortestWaitPauses = 5;

  CTouchAreaZu(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine, int32_t command,
               int32_t first, int32_t second, bool repeat);
  ~CTouchAreaZu() override;

  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  void Fire();

  int32_t GetCommand() const { return command_; }

 private:
  EditorEngine_i* engine_;
  int32_t command_;
  int32_t first_;
  int32_t second_;
  bool repeat_;
};
