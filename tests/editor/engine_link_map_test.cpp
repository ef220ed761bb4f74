// The editor on a shell with a parameter map, through SynthEngineLink_c: a
// control moved by a gesture reaches the host as begin, automate and end and
// the plug-in then reports that value; a host's change comes back to the
// control through the editor's queue; the editor's own indices change
// quietly; the engine's ranges and texts reach the editor; a played key
// reaches the product's audition; the editor's calls count as host calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/CMIKnob.h"
#include "editor/Edit.h"
#include "editor/SynthEngineLink.h"
#include "platform/gui/CFrame.h"
#include "platform/os/FileDialogBackend.h"
#include "shell/PresetFiles.h"
#include "shell/SynthParts.h"
#include "tests/controls/control_art.h"
#include "tests/editor/binding_test_support.h"
#include "tests/shell/mapsynth_support.h"

namespace {

using controlart::kKnobFrames;
using controlart::kKnobStripId;
using controlart::kPageId;
using map_test::MapSynth;

class LinkedEditor : public map_test::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    synth = MakeMap();
    link = std::make_unique<SynthEngineLink_c>(*synth);
    editor = std::make_unique<bindingtest::BindingEditor>(link.get());
    editor->setPlatformFactory(&factory);
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(1)));
    editor->SetOpenFlag(true);
    platform = factory.latest;
  }
  void TearDown() override {
    editor.reset();
    link.reset();
    synth.reset();
    MapFixture::TearDown();
  }

  // Bound through the slot's Edit, as the product's knobs are.
  CMIKnob* PlaceKnob(int32_t slot) {
    Edit* edit = editor->GetEdit(slot);
    auto* knob = new CMIKnob(CRect(10, 10, 34, 34), edit, slot, art.Get(kPageId), art.Get(kKnobStripId), kKnobFrames,
                             300.0f, 0.0f);
    knob->SetCircularMode(false);
    edit->BindModDepthControl(knob, slot, editor.get(), link.get(), editor->GetMainContainer());
    return knob;
  }
  // A press on the knob dragged up by 60 pixels, as a user makes it.
  void DragUp() {
    platform->Press(CPoint(22, 22), kLButton).Move(CPoint(22, -38), 40).Release(40);
    platform->Dispatch(*editor->getFrame());
  }

  std::unique_ptr<MapSynth> synth;
  std::unique_ptr<SynthEngineLink_c> link;
  std::unique_ptr<bindingtest::BindingEditor> editor;
  editortest::ScriptedFactory factory;
  ScriptedPlatform* platform = nullptr;
  controlstest::ArtBitmaps art;
};

TEST_F(LinkedEditor, AKnobMovedByGestureAutomatesItsHostParameter) {
  PlaceKnob(map_test::kCutoff);
  const float before = synth->getParameter(map_test::kCutoff);
  DragUp();
  std::lock_guard<std::mutex> hold(mapHost_.lock);
  EXPECT_EQ(mapHost_.beginEdits, std::vector<int32_t>{map_test::kCutoff});
  EXPECT_EQ(mapHost_.endEdits, std::vector<int32_t>{map_test::kCutoff});
  ASSERT_FALSE(mapHost_.automated.empty());
  for (const auto& [index, value] : mapHost_.automated) {
    EXPECT_EQ(index, map_test::kCutoff);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
  }
  // What the host was told last is what the plug-in reports now.
  const float sent = mapHost_.automated.back().second;
  EXPECT_GT(sent, before);
  EXPECT_NEAR(synth->getParameter(map_test::kCutoff), sent, 0.011f);
  EXPECT_EQ(synth->Parts().Life().HostCallCount(), 0);
}

TEST_F(LinkedEditor, TheEditorsOwnIndicesChangeWithoutTheHost) {
  PlaceKnob(map_test::kEditorOnly);
  const float before = link->GetParameterValue(map_test::kEditorOnly);
  DragUp();
  EXPECT_GT(link->GetParameterValue(map_test::kEditorOnly), before);
  std::lock_guard<std::mutex> hold(mapHost_.lock);
  EXPECT_TRUE(mapHost_.automated.empty());
  EXPECT_TRUE(mapHost_.beginEdits.empty());
}

TEST_F(LinkedEditor, AHostChangeQueuesTheEditorsNotice) {
  PlaceKnob(map_test::kCutoff);
  editor->idle();
  ASSERT_EQ(editor->GetUpdateQueue().Count(), 0);
  synth->setParameter(map_test::kCutoff, 0.8f);
  EXPECT_EQ(editor->GetUpdateQueue().Count(), 1);
  EXPECT_NEAR(link->GetParameterValue(map_test::kCutoff), synth->getParameter(map_test::kCutoff), 1e-6f);
  editor->idle();
  EXPECT_EQ(editor->GetUpdateQueue().Count(), 0);
}

// The whole way back: the host's setParameter, the shell's notice, the
// editor's queue, the idle pass and the control. The host may call from its
// automation thread or from the GUI thread (inside another host call), and a
// change may reach the control through a mirror or a link list.
TEST_F(LinkedEditor, AHostChangeMovesTheBoundControlAtTheIdlePass) {
  const struct {
    const char* name;
    int32_t hostIndex;
    int32_t shownSlot;
    bool fromOtherThread;
  } cases[] = {
      {"own slot", map_test::kCutoff, map_test::kCutoff, false},
      {"own slot, other thread", map_test::kCutoff, map_test::kCutoff, true},
      {"mirror", map_test::kReso, map_test::kResoCopy, false},
      {"mirror, other thread", map_test::kReso, map_test::kResoCopy, true},
      {"list entry", map_test::kMode, map_test::kMode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMIKnob* knob = PlaceKnob(c.shownSlot);
    editor->idle();
    for (const float sent : {0.75f, 0.25f, 1.0f, 0.0f}) {
      // The control shown somewhere else, so a change that does not arrive shows.
      knob->setValue(0.5f);
      if (c.fromOtherThread) {
        std::thread automation([&] { synth->setParameter(c.hostIndex, sent); });
        automation.join();
      } else {
        EditorCallScope hostCall(editor.get());
        synth->setParameter(c.hostIndex, sent);
      }
      editor->idle();
      const float reported = link->GetParameterValue(c.shownSlot);
      EXPECT_NEAR(reported, synth->getParameter(c.hostIndex), 0.011f) << sent;
      EXPECT_NEAR(knob->GetValueAt(0), reported, 1e-6f) << sent;
      EXPECT_EQ(editor->GetUpdateQueue().Count(), 0);
    }
    editor->GetMainContainer()->removeView(knob, true);
  }
}

// Radio buttons over a parameter with more integers than choices (cutoff,
// 0 .. 100): the host's integer k shows choice k, and one past the last
// choice shows the last; before, the engine's value was read as a fraction
// of the choices and the buttons stayed on the first.
TEST_F(LinkedEditor, RadioButtonsShowTheIntegerTheHostSet) {
  editor->AddRadioButtons(editor->GetMainContainer(), map_test::kCutoff, 130, 10, 2, 3,
                          art.Get(controlart::kRadioGridId), true);
  CControlZu* radio = editor->GetEdit(map_test::kCutoff)->GetControl();
  ASSERT_NE(radio, nullptr);
  editor->idle();
  const struct {
    int32_t integer;
    int32_t choice;
  } cases[] = {{3, 3}, {1, 1}, {5, 5}, {40, 5}, {100, 5}, {0, 0}};
  for (const auto& c : cases) {
    synth->setParameter(map_test::kCutoff, static_cast<float>(c.integer) / 100.0f);
    editor->idle();
    EXPECT_FLOAT_EQ(radio->GetValueAt(0), static_cast<float>(c.choice) / 5.0f) << c.integer;
  }
}

TEST_F(LinkedEditor, RangesTextsAndIntegersComeFromTheMap) {
  // The list "Saw Sqr Tri " has three entries of four characters.
  EXPECT_EQ(link->GetParameterMin(map_test::kMode), 0);
  EXPECT_EQ(link->GetParameterMax(map_test::kMode), 2);
  EXPECT_EQ(link->GetParameterDisplayMode(map_test::kMode), 4);
  ASSERT_NE(link->GetParameterListText(map_test::kMode), nullptr);
  EXPECT_EQ(std::string(link->GetParameterListText(map_test::kMode), 12), "Saw Sqr Tri ");
  link->SetParameterInt(map_test::kMode, 2);
  EXPECT_EQ(link->GetParameterInt(map_test::kMode), 2);
  char text[32] = "marked";
  link->GetParameterDisplayText(map_test::kMode, text, sizeof text);
  EXPECT_STREQ(text, "Tri ");
  // Indices the map does not hold answer neutrally and change nothing.
  for (const int32_t index : std::vector<int32_t>{-1, map_test::kUnmapped, map_test::kTotal, 966}) {
    std::strcpy(text, "marked");
    link->GetParameterDisplayText(index, text, sizeof text);
    EXPECT_STREQ(text, "") << index;
    EXPECT_EQ(link->GetParameterListText(index), nullptr) << index;
    link->SetParameterAutomated(index, 0.5f);
    link->SetParameterInt(index, 1);
  }
  std::lock_guard<std::mutex> hold(mapHost_.lock);
  EXPECT_TRUE(mapHost_.automated.empty());
}

// The editor's texts may be as long as its buffer (a step pattern of 258
// characters with bytes above 127, a long path); the host's display call for
// the same parameter still gets at most 23 characters and its terminator.
TEST_F(LinkedEditor, TextsReachTheEditorWholeAndTheHostWithinItsLimit) {
  std::string pattern{char(1), char(17)};
  for (int s = 0; s < 128; ++s) pattern += {char(61), char(129)};
  const std::string path = "/home/someone/" + std::string(200, 'p') + "/Lead.fxp";
  for (const std::string& text : {pattern, path}) {
    link->SetParameterFromText(map_test::kName, text.c_str());
    char editorText[SynthEditor_c::kDisplayTextSize];
    std::memset(editorText, 'x', sizeof editorText);
    link->GetParameterDisplayText(map_test::kName, editorText, sizeof editorText);
    EXPECT_EQ(std::string(editorText), text);
    // A short buffer gets what fits.
    char shortText[8];
    link->GetParameterDisplayText(map_test::kName, shortText, sizeof shortText);
    EXPECT_EQ(std::string(shortText), text.substr(0, 7));
    char hostText[64];
    std::memset(hostText, 'x', sizeof hostText);
    synth->getParameterDisplay(map_test::kName, hostText);
    EXPECT_EQ(std::string(hostText), text.substr(0, Synth::kParameterTextChars));
    for (size_t i = Synth::kParameterTextChars + 1; i < sizeof hostText; ++i) EXPECT_EQ(hostText[i], 'x') << i;
  }
}

// The file-list menus read the instruments' own bank and program lists; no
// synth-wide list exists.
TEST_F(LinkedEditor, FileListsAreTheInstrumentsBankAndProgramLists) {
  FileList_c* const* banks = link->GetFileLists(false, true);
  FileList_c* const* programs = link->GetFileLists(false, false);
  ASSERT_NE(banks, nullptr);
  ASSERT_NE(programs, nullptr);
  for (int32_t i = 0; i < map_test::kInstruments; ++i) {
    EXPECT_EQ(banks[i], synth->Parts().Presets().GetBankList(i)) << i;
    EXPECT_EQ(programs[i], synth->Parts().Presets().GetProgramList(i)) << i;
    EXPECT_NE(banks[i], programs[i]) << i;
  }
  EXPECT_EQ(link->GetFileLists(true, true), nullptr);
  EXPECT_EQ(link->GetFileLists(true, false), nullptr);
}

TEST_F(LinkedEditor, AnIntegerSetByTheEditorNoticesItsControl) {
  PlaceKnob(map_test::kMode);
  editor->idle();
  link->SetParameterInt(map_test::kMode, 2);
  EXPECT_EQ(editor->GetUpdateQueue().Count(), 1);
  EXPECT_NEAR(link->GetParameterValue(map_test::kMode), 1.0f, 1e-6f);
}

TEST_F(LinkedEditor, APlayedKeyIsAuditionedOnTheFirstInstrument) {
  const Note_c pressed(64, 90);
  EXPECT_TRUE(link->HandleEditorCommand(61, 15, 0, const_cast<Note_c*>(&pressed)));
  EXPECT_EQ(synth->auditions, std::vector<int32_t>{64});
}

TEST_F(LinkedEditor, EditorCallsCountAsHostCallsOfTheirThread) {
  EXPECT_FALSE(synth->InHostCall());
  {
    EngineCallScope outer(link.get());
    EXPECT_TRUE(synth->InHostCall());
    EXPECT_EQ(synth->Parts().Life().HostCallCount(), 1);
    {
      EngineCallScope inner(link.get());
      EXPECT_EQ(synth->Parts().Life().HostCallCount(), 2);
    }
    EXPECT_TRUE(synth->InHostCall());
  }
  EXPECT_FALSE(synth->InHostCall());
  EXPECT_EQ(synth->Parts().Life().HostCallCount(), 0);
  // A leave without its enter takes nothing away.
  synth->LeaveEditorCall();
  EXPECT_EQ(synth->Parts().Life().HostCallCount(), 0);
  EXPECT_FALSE(synth->InHostCall());
}

}  // namespace

namespace {

// A frame platform with a window of its own, as the X one has.
class WindowedPlatform : public ScriptedPlatform {
 public:
  void* GetSystemHandle() override { return reinterpret_cast<void*>(0x4400021); }
};

class WindowedFactory : public FramePlatformFactory_i {
 public:
  FramePlatform_i* CreatePlatform(void*, const CRect&) override { return new WindowedPlatform(); }
};

// The editor's file dialogs belong to the window of the editor attached to
// the link while it is open, and to no window otherwise.
using LinkDialogs = map_test::MapFixture;

TEST_F(LinkDialogs, DialogsBelongToTheOpenEditorsWindow) {
  auto synth = MakeMap();
  SynthEngineLink_c link(*synth);
  FileDialogOwner_i* owner = link.GetDialogOwner();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetDialogParentWindow(), nullptr);
  WindowedFactory factory;
  {
    bindingtest::BindingEditor editor(&link);
    editor.setPlatformFactory(&factory);
    EXPECT_EQ(owner->GetDialogParentWindow(), nullptr);
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(1)));
    EXPECT_EQ(owner->GetDialogParentWindow(), reinterpret_cast<void*>(0x4400021));
    editor.close();
    EXPECT_EQ(owner->GetDialogParentWindow(), nullptr);
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(1)));
  }
  // The editor went while open.
  EXPECT_EQ(owner->GetDialogParentWindow(), nullptr);
}

}  // namespace
