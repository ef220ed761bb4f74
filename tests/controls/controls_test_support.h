// A frame on a scripted platform with a listener that takes reports the way
// the editor does: every changed entry, steps, defaults and the right button.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/CControlZu.h"
#include "controls/EditorEngine.h"
#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/controls/control_art.h"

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
    if (c->IsTextValued()) {
      const char* text = nullptr;
      c->GetTextValue(&text);
      texts.emplace_back(text != nullptr ? text : "");
    }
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
  std::vector<std::string> texts;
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

// The pictures of control_art.h, loaded by resource id for a test.
class ArtBitmaps {
 public:
  ~ArtBitmaps() {
    for (auto& [id, bitmap] : bitmaps_) bitmap->forget();
  }
  CBitmap* Get(int32_t id) {
    auto it = bitmaps_.find(id);
    if (it != bitmaps_.end()) return it->second;
    auto* bitmap = new CBitmap(id);
    EXPECT_TRUE(bitmap->isLoaded()) << "picture " << id;
    bitmaps_[id] = bitmap;
    return bitmap;
  }

 private:
  std::map<int32_t, CBitmap*> bitmaps_;
};

// Records the editor commands a control sends, with the scripted clock.
class CommandEngine : public EditorEngine_i {
 public:
  struct Command {
    int32_t code;
    int32_t a;
    int32_t b;
    bool withData;
    int32_t key;
    int32_t velocity;
    uint32_t timeMs;
  };
  explicit CommandEngine(ScriptedPlatform* clock = nullptr) : clock_(clock) {}
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) override {
    Command c{code, a, b, data != nullptr, -1, -1, clock_ != nullptr ? clock_->Now() : 0u};
    if (code == 61 && data != nullptr) {
      const auto* note = static_cast<const Note_c*>(data);
      c.key = note->key;
      c.velocity = note->velocity;
    }
    commands.push_back(c);
    return true;
  }
  std::vector<Command> commands;

 private:
  ScriptedPlatform* clock_;
};

struct FrameFixture : testing::Test {
  ScriptedPlatform platform;
  RecordingEditor editor;
  TakingListener listener;
  ArtBitmaps art;
  CFrame* frame = new CFrame(CRect(0, 0, 300, 200), &platform, &editor);
  ~FrameFixture() override { frame->forget(); }

  // Redraws what changed and reads a pixel of the frame's picture.
  CColor Pixel(CCoord x, CCoord y) {
    frame->update();
    return gui::PixelAt(frame->getBuffer(), x, y);
  }
  // The strip index a pixel shows (its red channel), or -1.
  int IndexAt(CCoord x, CCoord y) { return controlart::IndexOfRed(Pixel(x, y).red); }
  // Plays a press and release at a point.
  void Click(const CPoint& where, int32_t buttons = kLButton) {
    platform.Press(where, buttons).Release(20);
    platform.Dispatch(*frame);
  }
};

}  // namespace controlstest
