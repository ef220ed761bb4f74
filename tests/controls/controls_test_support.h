// A frame on a scripted platform with a listener that takes reports the way
// the editor does: every changed entry, steps, defaults and the right button.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "controls/CControlZu.h"
#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/ScriptedPlatform.h"

namespace controlstest {

struct Report {
  int32_t tag;
  float value;
  int step;  // +1, -1 or 0
  bool isDefault;
  bool right;
};

class TakingListener : public CControlListenerZu {
 public:
  void valueChanged(CDrawContext*, CControl* control) override {
    ++notifications;
    auto* c = dynamic_cast<CControlZu*>(control);
    if (c == nullptr) return;
    const int step = c->IsStepUp() ? 1 : c->IsStepDown() ? -1 : 0;
    if (step != 0) {
      reports.push_back({c->getTag(), 0.0f, step, false, c->IsRightButton()});
      return;
    }
    int32_t tag = -1;
    float value = 0.0f;
    while (c->GetChangedEntry(&tag, &value)) {
      reports.push_back({tag, value, 0, c->IsDefault(), c->IsRightButton()});
      parameters[tag] = value;
    }
  }
  void ControlClicked(CDrawContext*, CControl*, bool rightButton) override { clicks.push_back(rightButton); }

  int notifications = 0;
  std::vector<Report> reports;
  std::vector<bool> clicks;
  std::map<int32_t, float> parameters;
};

// Records the host notices and the idle passes of gestures.
class RecordingEditor : public AEffGUIEditor {
 public:
  RecordingEditor() : AEffGUIEditor(nullptr) {}
  void beginEdit(VstInt32 index) override { edits.push_back(index); }
  void endEdit(VstInt32 index) override { edits.push_back(-1 - index); }
  void doIdleStuff() override {
    ++idles;
    if (onIdle) onIdle();
  }
  std::vector<int32_t> edits;
  int idles = 0;
  std::function<void()> onIdle;
};

struct FrameFixture : testing::Test {
  ScriptedPlatform platform;
  RecordingEditor editor;
  TakingListener listener;
  CFrame* frame = new CFrame(CRect(0, 0, 300, 200), &platform, &editor);
  ~FrameFixture() override { frame->forget(); }
};

}  // namespace controlstest
