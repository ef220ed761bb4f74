// The preset browser on its own: one bank and one program list per
// instrument, the preset root two levels above a preset file, paths rebased
// under that root (refused rather than cut), and the accepted preset codes.
#include "shell/PresetBrowser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int32_t Code(const char* text) {
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}

TEST(PresetBrowserLists, EachInstrumentHasItsOwnListsAndNoneOutsideTheTable) {
  PresetBrowser browser;
  EXPECT_EQ(browser.BankList(0), nullptr);  // before Init
  browser.Init(3);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(browser.BankList(i), nullptr) << i;
    ASSERT_NE(browser.ProgramList(i), nullptr) << i;
    EXPECT_NE(static_cast<void*>(browser.BankList(i)), static_cast<void*>(browser.ProgramList(i)));
    if (i > 0) {
      EXPECT_NE(browser.ProgramList(i), browser.ProgramList(i - 1));
    }
    // An unbuilt list shows the placeholder at its first entry.
    EXPECT_STREQ(browser.ProgramList(i)->GetItemName(0), "empty");
  }
  for (int32_t i : {-1, 3, 99}) {
    EXPECT_EQ(browser.BankList(i), nullptr) << i;
    EXPECT_EQ(browser.ProgramList(i), nullptr) << i;
  }
  browser.Init(0);
  EXPECT_EQ(browser.ProgramList(0), nullptr);
}

TEST(PresetBrowserPaths, RootIsTwoLevelsAboveThePresetAndPathsRebaseUnderIt) {
  PresetBrowser browser;
  char path[PresetBrowser::kPathSize] = "/elsewhere/Banks/Leads/Saw.fxp";
  browser.Rebase(path, sizeof path);  // no root yet: unchanged
  EXPECT_STREQ(path, "/elsewhere/Banks/Leads/Saw.fxp");

  browser.TakeRootFrom("/home/user/Presets/Pads/Warm.fxp");
  EXPECT_STREQ(browser.Root(), "/home/user/Presets");
  browser.Rebase(path, sizeof path);
  EXPECT_STREQ(path, "/home/user/Presets/Leads/Saw.fxp");

  // A rebased path that would not fit the caller's buffer leaves it alone.
  char small[24] = "/a/Leads/Saw.fxp";
  browser.Rebase(small, sizeof small);
  EXPECT_STREQ(small, "/a/Leads/Saw.fxp");
  char empty[8] = "";
  browser.Rebase(empty, sizeof empty);
  EXPECT_STREQ(empty, "");
}

TEST(PresetBrowserPaths, CopyWholeRefusesWhatDoesNotFit) {
  char out[6];
  std::memset(out, 'X', sizeof out);
  EXPECT_TRUE(PresetBrowser::CopyWhole(out, sizeof out, "abcde"));
  EXPECT_STREQ(out, "abcde");
  std::memset(out, 'X', sizeof out);
  EXPECT_FALSE(PresetBrowser::CopyWhole(out, sizeof out, "abcdef"));
  EXPECT_EQ(out[0], 'X');
}

TEST(PresetBrowserFormats, CodesOfTheListAreAcceptedInEitherByteOrder) {
  const struct {
    const char* formats;
    const char* code;
    bool accepted;
  } cases[] = {
      {"Vmt3,QRNE", "Vmt3", true}, {"Vmt3,QRNE", "3tmV", true},  {"Vmt3,QRNE", "QRNE", true},
      {"Vmt3,QRNE", "ENRQ", true}, {"Vmt3,QRNE", "Vmt4", false}, {"Vmt3,QRNE", ",QRN", false},
      {"Vmt3", "Vmt3", true},      {"Vmt", "Vmt\0", false},      {"", "Vmt3", false},
      {nullptr, "Vmt3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PresetBrowser::IsAccepted(c.formats, Code(c.code)), c.accepted)
        << (c.formats != nullptr ? c.formats : "(null)") << " / " << std::string(c.code, 4);
  }
}

}  // namespace
