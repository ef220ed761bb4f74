// The shell's module-file manager: folder settings under the name the dialog
// reads, and module files applied to an instrument's settings through the
// shell's locks.
#include <gtest/gtest.h>

#include <string>

#include "framework/ModuleManager.h"
#include "platform/os/OsLib.h"
#include "shell/ModuleSide.h"
#include "shell/SynGloIns.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "tests/shell/tonesynth_support.h"

namespace {

using tone_test::ToneFixture;

class SynthModulesTest : public ToneFixture {};

TEST_F(SynthModulesTest, FolderSettingUsesTheNameTheDialogReads) {
  auto synth = MakeTone(1);
  synth->Parts().Modules().EnsureModuleFolderSetting("Arp Pattern");
  char folder[320] = {};
  ASSERT_TRUE(OsLib_c::ReadRegistryString("Velmot3_MOD_Arp Pattern", folder, sizeof folder));
  EXPECT_NE(std::string(folder).find("Arp Pattern"), std::string::npos);

  // A folder the user chose is never replaced by the default.
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Velmot3_MOD_Arp Pattern", "/chosen/by/user"));
  synth->Parts().Modules().EnsureModuleFolderSetting("Arp Pattern");
  ASSERT_TRUE(OsLib_c::ReadRegistryString("Velmot3_MOD_Arp Pattern", folder, sizeof folder));
  EXPECT_STREQ(folder, "/chosen/by/user");
}

TEST_F(SynthModulesTest, RenderLockOnlyForExistingInstruments) {
  auto synth = MakeTone(2);
  EXPECT_NE(synth->Parts().Modules().GetRenderLockA(0), nullptr);
  EXPECT_NE(synth->Parts().Modules().GetRenderLockA(1), nullptr);
  EXPECT_NE(synth->Parts().Modules().GetRenderLockA(0), synth->Parts().Modules().GetRenderLockA(1));
  EXPECT_EQ(synth->Parts().Modules().GetRenderLockA(2), nullptr);
  EXPECT_EQ(synth->Parts().Modules().GetRenderLockA(-1), nullptr);
}

TEST_F(SynthModulesTest, ModuleFileRestoresAnInstrumentsSettings) {
  auto synth = MakeTone(1);
  SynGloIns_c& settings = synth->Parts().GetSynGloIns();
  settings.SetInt(0, SynGloIns_c::kPitchBendUp, 7);
  const std::string path = root_ + "/bend.MOD";
  ASSERT_TRUE(synth->Parts().GetModuleManager().SaveModuleFile(&settings, path.c_str(), 0));

  settings.SetInt(0, SynGloIns_c::kPitchBendUp, 2);
  ASSERT_TRUE(synth->Parts().GetModuleManager().LoadModuleFile(&settings, path.c_str(), 0));
  EXPECT_EQ(settings.GetInt(0, SynGloIns_c::kPitchBendUp), 7);

  // The instrument takes MIDI again after the load.
  const std::vector<float> out = Play(*synth, 4096, 256, {{0, 0x90, 69, 127}});
  EXPECT_GT(tone_test::Peak(out, 0, out.size()), 0.1f);
}

}  // namespace
