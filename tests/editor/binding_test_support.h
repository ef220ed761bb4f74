// An editor on the editor base with its own control table, an engine that
// logs every call the controls make (with the host's begin and end edit, in
// one order), and a page built on the control tests' pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/CModulFrameZu.h"
#include "editor/GroupDeltaValue.h"
#include "editor/SynthEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/vst/AudioEffectX.h"
#include "tests/controls/control_art.h"
#include "tests/controls/controls_test_support.h"
#include "tests/editor/editor_test_support.h"

namespace bindingtest {

// Parameter count the plug-in object reports, and the slot count the editor is built with.
constexpr int32_t kHostParameters = 602;
constexpr int32_t kSlots = 967;

using Log = std::vector<std::string>;

// Log entry: name, index and the value to four decimals, e.g. "auto 3 0.5000".
inline std::string Entry(const char* what, int32_t index, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%s %d %.4f", what, index, value);
  return text;
}

// The plug-in object the host sees: begin and end edit land in the log.
class EditEffect : public AudioEffectX {
 public:
  // No host callback, one program, kHostParameters parameters; the log it writes to must outlive
  // it.
  explicit EditEffect(Log& log) : AudioEffectX(nullptr, 1, kHostParameters), log_(log) {}
  bool beginEdit(VstInt32 index) override {
    log_.push_back("begin " + std::to_string(index));
    return true;
  }
  bool endEdit(VstInt32 index) override {
    log_.push_back("end " + std::to_string(index));
    return true;
  }
  void processReplacing(float**, float**, VstInt32) override {}

 private:
  Log& log_;
};

// A parameter's integer range, default and curve; unset indices get 0..127.
struct Range {
  int32_t min = 0;
  int32_t max = 127;
  int32_t def = 0;
  float curve = 0.0f;
};

class SlotEngine : public EditorEngine_i {
 public:
  // log is declared before effect, so it exists when effect takes a reference to it.
  SlotEngine() : effect(log) {}
  AudioEffect* GetEffect() override { return &effect; }
  bool IsReady() override { return true; }
  // busy counts how deep the editor's engine calls nest; it is back at 0 once each enter has its
  // leave.
  void EnterEditorCall() override { ++busy; }
  void LeaveEditorCall() override { --busy; }
  int32_t GetHostParameterCount() override { return kHostParameters; }
  // Unset indices read 0 through operator[], which also inserts them.
  float GetParameterValue(int32_t i) override { return values[i]; }
  int32_t GetParameterInt(int32_t i) override {
    auto it = ints.find(i);
    return it != ints.end() ? it->second : 0;
  }
  int32_t GetParameterMin(int32_t i) override { return RangeOf(i).min; }
  int32_t GetParameterMax(int32_t i) override { return RangeOf(i).max; }
  int32_t GetParameterDefault(int32_t i) override { return RangeOf(i).def; }
  float GetParameterCurve(int32_t i) override { return RangeOf(i).curve; }
  float GetParameterDefaultNormalized(int32_t i) override { return defaults[i]; }
  void GetParameterDisplayText(int32_t i, char* text, int32_t capacity) override {
    std::snprintf(text, static_cast<size_t>(capacity), "%s", texts[i].c_str());
  }
  void SetParameterAutomated(int32_t i, float v) override {
    log.push_back(Entry("auto", i, v));
    values[i] = v;
  }
  void StepParameter(int32_t i, int32_t direction) override {
    log.push_back(Entry(direction > 0 ? "step+" : "step-", i, 0.0f));
    // Each step moves the stored value by 0.125 in the given direction.
    values[i] += 0.125f * static_cast<float>(direction);
  }
  void SetParameterFromText(int32_t i, const char* text) override {
    log.push_back("text " + std::to_string(i) + " " + text);
  }
  void HandleUpdateData(int32_t i, PSUData_i* record) override {
    // Any record that isn't a GroupDeltaValue_c, null included, logs as a reset.
    auto* delta = dynamic_cast<GroupDeltaValue_c*>(record);
    log.push_back(delta != nullptr ? Entry("delta", i, delta->GetDelta()) : "reset " + std::to_string(i));
  }
  void ParameterClicked(int32_t i, bool right) override { log.push_back(Entry(right ? "rclick" : "click", i, 0.0f)); }
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) override {
    log.push_back("command " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) +
                  (data != nullptr ? " data" : ""));
    // Commands are logged and never handled.
    return false;
  }
  FileList_c* const* GetFileLists(bool /*synthWide*/, bool /*folders*/) override { return fileLists; }
  bool HostNeedsWholeRedraw() override { return wholeRedraw; }

  Range& RangeOf(int32_t i) { return ranges[i]; }

  Log log;
  EditEffect effect;
  int busy = 0;
  bool wholeRedraw = false;
  std::map<int32_t, float> values;
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, float> defaults;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, Range> ranges;
  FileList_c* const* fileLists = nullptr;
};

// The editor with its real control table; counts rule passes that changed.
class BindingEditor : public SynthEditor_c {
 public:
  explicit BindingEditor(EditorEngine_i* engine) : SynthEditor_c(engine, kSlots, controlart::kPageId, -1) {}
  // Starts the base's teardown before the base destructor runs.
  ~BindingEditor() override { BeginTeardown(); }
  void OnFramesSwitched() override { ++switches; }
  void TextEntered(int32_t slot, const char* text) override { entered.emplace_back(std::to_string(slot) + " " + text); }
  using SynthEditor_c::UpdateControl;
  int switches = 0;
  std::vector<std::string> entered;
};

struct BindingFixture : testing::Test {
  SlotEngine engine;
  editortest::ScriptedFactory factory;
  std::unique_ptr<BindingEditor> editor = std::make_unique<BindingEditor>(&engine);
  CFrame* frame = nullptr;
  CModulFrameZu* page = nullptr;
  ScriptedPlatform* platform = nullptr;
  controlstest::ArtBitmaps art;

  BindingFixture() {
    // The scripted factory must be set before open, which creates the platform read below.
    editor->setPlatformFactory(&factory);
    EXPECT_TRUE(editor->open(reinterpret_cast<void*>(1)));
    editor->SetOpenFlag(true);
    frame = editor->getFrame();
    page = editor->GetMainContainer();
    // The platform the factory created during open, which plays the scripted input.
    platform = factory.latest;
  }
  // Resets the editor before any member is destroyed, so art, factory and engine still exist
  // during its teardown.
  ~BindingFixture() override { editor.reset(); }

  // Plays the input queued on the platform against the frame.
  void Gesture() { platform->Dispatch(*frame); }
  // Runs the idle pass with the engine's queued changes.
  void Idle() { editor->idle(); }
  // Hands back the log so far and leaves the engine's log empty.
  Log TakeLog() {
    Log log;
    log.swap(engine.log);
    return log;
  }
};

}  // namespace bindingtest
