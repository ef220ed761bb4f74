// The editor on a real shell through SynthEngineLink_c: the shell holds only
// the relay, attaching and detaching swap its target, and whichever of link
// and editor goes first, nothing is left pointing at the other.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/SynthEngineLink.h"
#include "shell/EditorNotices.h"
#include "shell/LifeCycleState.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "tests/editor/editor_test_support.h"
#include "tests/framework/disk_test_util.h"

using namespace editortest;

namespace {

// Each call builds a fresh config and returns it by value, so no test sees another's changes to
// it.
SynthConfig SmallConfig() {
  SynthConfig c;
  c.parameterTotal = 967;
  c.hostParameters = 602;
  c.instruments = 0;
  c.voices = 4;
  c.productName = "Velmot3";
  c.acceptedFormats = "Vmt3";
  c.versionText = "3.6.1b";
  c.internalName = "DravoEditorTest";
  return c;
}

class BareSynth : public Synth {
 public:
  BareSynth() : Synth(nullptr, SmallConfig()) {}
  // The derived destructor runs before the Synth base destructor, so the idle side is stopped
  // while the whole shell is still in place.
  ~BareSynth() override { StopIdleSide(); }
};

struct EngineLinkFixture : testing::Test {
  disktest::TempDir settings;
  EditorResources pictures;
  // Overwriting the variable (the last argument 1) sends each test's settings file into its own
  // temporary directory, which the fixture's member created before SetUp ran.
  void SetUp() override { setenv("DRAVO_SETTINGS_FILE", settings.Path("settings").c_str(), 1); }
};

// Ownership trace: making the link installs its relay as the shell's notice link, making the
// editor sets the relay's target, and dropping the editor clears the target while the shell keeps
// the relay. The last ParameterChanged therefore goes into a relay with no target.
TEST_F(EngineLinkFixture, TheShellReachesTheEditorOnlyThroughTheRelay) {
  BareSynth synth;
  auto link = std::make_unique<SynthEngineLink_c>(synth);
  EXPECT_EQ(synth.Parts().Notices().Link(), &link->GetRelay());
  auto editor = std::make_unique<SynthEditor_c>(link.get(), kSlots, kBackgroundId, -1);
  EXPECT_EQ(link->GetRelay().Target(), editor.get());
  EXPECT_EQ(editor->getEffect(), &synth);
  ScriptedFactory factory;
  editor->setPlatformFactory(&factory);
  ASSERT_TRUE(editor->open(reinterpret_cast<void*>(1)));
  editor->SetOpenFlag(true);
  synth.Parts().Notices().Link()->RequestFullRefresh();
  EXPECT_TRUE(editor->GetUpdateQueue().IsFullRefreshPending());
  editor->idle();
  // The idle pass may call into the engine, but each such call must have left again, so the count
  // is back to zero.
  EXPECT_EQ(synth.Parts().Life().HostCallCount(), 0);
  editor->close();
  editor.reset();
  EXPECT_EQ(link->GetRelay().Target(), nullptr);
  EXPECT_EQ(synth.Parts().Notices().Link(), &link->GetRelay());
  synth.Parts().Notices().Link()->ParameterChanged(1, false);  // reaches nothing
}

// Here the link is dropped while the editor lives: the editor loses its engine, the shell loses
// its notice link, and open then fails for want of an engine.
TEST_F(EngineLinkFixture, ALinkThatGoesFirstLeavesTheEditorWithoutAnEngine) {
  BareSynth synth;
  auto link = std::make_unique<SynthEngineLink_c>(synth);
  SynthEditor_c editor(link.get(), kSlots, kBackgroundId, -1);
  link.reset();
  EXPECT_EQ(editor.GetEngine(), nullptr);
  EXPECT_EQ(synth.Parts().Notices().Link(), nullptr);
  ScriptedFactory factory;
  editor.setPlatformFactory(&factory);
  EXPECT_FALSE(editor.open(reinterpret_cast<void*>(1)));
}

}  // namespace
