// A fake engine for the product editor: parameters by map index with their
// integer values, ranges and display texts, editor commands and the values
// the editor sends; frames on scripted platforms.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "controls/EditorEngine.h"
#include "product/editor/DravoEditor.h"
#include "editor/Edit.h"
#include "editor/EditorLinkRelay.h"
#include "platform/gui/ScriptedPlatform.h"

namespace producteditortest {

class ProductEngine : public EditorEngine_i {
 public:
  bool IsReady() override { return ready; }
  void EnterEditorCall() override { ++busy; }
  void LeaveEditorCall() override { --busy; }
  float GetParameterValue(int32_t index) override {
    auto it = values.find(index);
    return it != values.end() ? it->second : 0.0f;
  }
  int32_t GetParameterInt(int32_t index) override {
    auto it = ints.find(index);
    return it != ints.end() ? it->second : 0;
  }
  void SetParameterInt(int32_t index, int32_t value) override {
    ints[index] = value;
    stored.push_back({index, value});
  }
  int32_t GetParameterMin(int32_t /*index*/) override { return 0; }
  int32_t GetParameterMax(int32_t index) override {
    auto it = maxima.find(index);
    return it != maxima.end() ? it->second : 1;
  }
  void GetParameterDisplayText(int32_t index, char* text, int32_t capacity) override {
    if (text == nullptr || capacity <= 0) return;
    auto it = texts.find(index);
    const std::string t = it != texts.end() ? it->second : std::to_string(index);
    std::snprintf(text, static_cast<size_t>(capacity), "%s", t.c_str());
  }
  int32_t GetHostParameterCount() override { return 602; }
  void GetParameterText(int32_t index, char* text, int32_t capacity) override {
    if (text == nullptr || capacity <= 0) return;
    auto it = paths.find(index);
    std::snprintf(text, static_cast<size_t>(capacity), "%s", it != paths.end() ? it->second.c_str() : "");
  }
  void SetParameterAutomated(int32_t index, float value) override {
    automated.push_back({index, value});
    values[index] = value;
  }
  void SetParameterFromText(int32_t index, const char* text) override {
    fromText.push_back({index, text != nullptr ? text : ""});
  }
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void*) override {
    commands.push_back({code, a, b});
    return true;
  }
  void AttachEditor(SynthEditor_c* editor) override { relay.Attach(editor); }
  void DetachEditor(SynthEditor_c*) override { relay.Detach(); }

  bool ready = true;
  int busy = 0;
  std::map<int32_t, float> values;
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, int32_t> maxima;
  std::map<int32_t, std::string> texts;
  // Stored texts (whole paths) by map index.
  std::map<int32_t, std::string> paths;
  std::vector<std::pair<int32_t, int32_t>> stored;
  std::vector<std::pair<int32_t, float>> automated;
  std::vector<std::pair<int32_t, std::string>> fromText;
  std::vector<std::array<int32_t, 3>> commands;
  EditorLinkRelay_c relay;
};

class ScriptedFactory : public FramePlatformFactory_i {
 public:
  FramePlatform_i* CreatePlatform(void*, const CRect&) override {
    latest = new ScriptedPlatform();
    return latest;
  }
  ScriptedPlatform* latest = nullptr;
};

// The control a slot shows: its Edit's control, its menu or its bound control.
inline CView* ControlOf(DravoEditor_c& editor, int32_t slot) {
  if (Edit* edit = editor.GetEdit(slot); edit != nullptr && edit->GetControl() != nullptr) return edit->GetControl();
  const ControlSlot* entry = editor.GetControlSlot(slot);
  if (entry == nullptr) return nullptr;
  return entry->special != nullptr ? entry->special : entry->bound;
}

template <typename T>
bool Is(const CView* v) {
  return dynamic_cast<const T*>(v) != nullptr;
}

// A control of a slot: its class, the sub-frame it lies on (87: the main
// frame) and its rectangle (empty: a place of our own layout).
struct Placed {
  int32_t slot;
  int32_t subFrame;
  bool (*is)(const CView*);
  const char* kind;
  CRect rect;
};

inline void PrintTo(const Placed& p, std::ostream* os) {
  *os << "slot " << p.slot;
}

inline std::string PlacedName(const testing::TestParamInfo<Placed>& info) {
  return "slot" + std::to_string(info.param.slot);
}

inline void ExpectPlaced(DravoEditor_c& editor, const Placed& p) {
  CView* control = ControlOf(editor, p.slot);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(p.is(control)) << "not a " << p.kind << ": " << typeid(*control).name();
  EXPECT_EQ(control->getParentView(), editor.GetSubFrame(p.subFrame));
  if (!p.rect.isEmpty()) {
    EXPECT_EQ(control->getViewSize(), p.rect);
  }
}

// An editor opened off-screen on the fake engine.
struct OpenEditor : testing::Test {
  ProductEngine engine;
  ScriptedFactory factory;
  DravoEditor_c* editor = nullptr;
  OpenEditor() {
    // Gate patterns are texts of sixteen cells.
    for (int32_t i = 420; i <= 425; ++i) engine.texts[i] = "1010110000000001";
    editor = new DravoEditor_c(&engine);
    editor->setPlatformFactory(&factory);
  }
  ~OpenEditor() override { delete editor; }
  bool Open() { return editor->open(reinterpret_cast<void*>(1)); }
  // One host idle pass: queued updates, rules and a redraw.
  void Idle() { editor->idle(); }
};

}  // namespace producteditortest
