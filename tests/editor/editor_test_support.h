// A fake engine and a test editor on the editor base, with their own
// pictures registered as PNG resources and frames on scripted platforms.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/CControlZu.h"
#include "controls/EditorEngine.h"
#include "editor/EditorLinkRelay.h"
#include "editor/SynthEditor.h"
#include "platform/gui/ScriptedPlatform.h"
#include "tests/platform/gui/gui_test_support.h"

namespace editortest {

constexpr int32_t kBackgroundId = 140;
constexpr int32_t kBackFrameId = 141;
constexpr int32_t kMissingId = 142;
constexpr CColor kBackgroundColour{30, 120, 200, 255};
constexpr CColor kBackFrameColour{200, 60, 30, 255};
constexpr int32_t kSlots = 967;
constexpr int32_t kKnobModeParameter = 657;

// The engine side of the tests: parameters as atomics, calls counted.
class FakeEngine : public EditorEngine_i {
 public:
  FakeEngine() {
    for (auto& v : values) v.store(0.0f);
  }
  bool IsReady() override { return ready; }
  void ProcessIdleQueue() override { ++idleDrains; }
  void EnterEditorCall() override { ++busy; }
  void LeaveEditorCall() override { --busy; }
  void ParameterTouched(int32_t index) override { touched.push_back(index); }
  float GetParameterValue(int32_t index) override { return index >= 0 && index < kSlots ? values[index].load() : 0.0f; }
  void SetParameterInt(int32_t index, int32_t value) override { stored.push_back({index, value}); }
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void*) override {
    commands.push_back({code, a, b});
    return consumeKeys;
  }
  void AttachEditor(SynthEditor_c* editor) override { relay.Attach(editor); }
  void DetachEditor(SynthEditor_c*) override { relay.Detach(); }

  bool ready = true;
  bool consumeKeys = false;
  std::atomic<int32_t> busy{0};
  int idleDrains = 0;
  std::vector<int32_t> touched;
  std::vector<std::pair<int32_t, int32_t>> stored;
  struct Command {
    int32_t code;
    int32_t a;
    int32_t b;
  };
  std::vector<Command> commands;
  std::atomic<float> values[kSlots];
  EditorLinkRelay_c relay;
};

// Frames get scripted platforms; the test keeps a pointer to the newest.
class ScriptedFactory : public FramePlatformFactory_i {
 public:
  FramePlatform_i* CreatePlatform(void*, const CRect&) override {
    latest = new ScriptedPlatform();
    ++made;
    return latest;
  }
  ScriptedPlatform* latest = nullptr;
  int made = 0;
};

// The editor base with the binding layer's hooks recorded: each slot's
// control takes the engine's value when updated.
class TestEditor : public SynthEditor_c {
 public:
  TestEditor(FakeEngine* engine, int32_t backFrameId = -1, int32_t backgroundId = kBackgroundId)
      : SynthEditor_c(engine, kSlots, backgroundId, backFrameId), engine_(engine) {
    for (auto& v : shown) v.store(-1.0f);
  }
  ~TestEditor() override { BeginTeardown(); }

  // Builds a page: the test adds its views, then the editor is open.
  bool OpenWithPage(ScriptedFactory& factory, void* window = reinterpret_cast<void*>(1)) {
    setPlatformFactory(&factory);
    if (!open(window)) return false;
    SetOpenFlag(true);
    return true;
  }

  std::vector<int32_t> updates;
  int fullUpdates = 0;
  int resets = 0;
  std::vector<bool> circularModes;
  std::vector<CColor> colours;
  std::map<int32_t, std::vector<int32_t>> dependents;
  std::atomic<float> shown[kSlots];

 protected:
  void UpdateControl(int32_t slot, bool /*applyRules*/) override {
    updates.push_back(slot);
    shown[slot].store(engine_->values[slot].load());
  }
  void UpdateAllControls() override {
    ++fullUpdates;
    for (int32_t i = 0; i < kSlots; ++i) shown[i].store(engine_->values[i].load());
  }
  void ResetControlTable() override { ++resets; }
  void ApplyCircularModeToSlots(bool circular) override { circularModes.push_back(circular); }
  void ApplyTextColourToSlots(const CColor& colour) override { colours.push_back(colour); }
  int32_t GetDependents(int32_t parameter, int32_t* out, int32_t capacity) override {
    auto it = dependents.find(parameter);
    if (it == dependents.end()) return 0;
    int32_t n = 0;
    for (int32_t d : it->second) {
      if (n < capacity) out[n++] = d;
    }
    return n;
  }

 private:
  FakeEngine* engine_;
};

// The editor's pictures: a 40 x 30 background and a 60 x 20 back frame.
struct EditorResources {
  guitest::TestResources resources;
  EditorResources() {
    resources.Add(kBackgroundId, guitest::SolidPng(40, 30, kBackgroundColour));
    resources.Add(kBackFrameId, guitest::SolidPng(60, 20, kBackFrameColour));
    resources.Register();
  }
};

}  // namespace editortest
