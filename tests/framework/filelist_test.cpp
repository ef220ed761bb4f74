// Preset and bank lists as the browsers use them: sorted names without their
// extension, paths that name the real files, the arpeggiator folder left out,
// and a folder of 200 presets cut to its first 128 names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "disk_test_util.h"
#include "framework/Disk.h"
#include "framework/FileList.h"

namespace filelist_test {

namespace {

using disktest::TempDir;

const char* const kFxp[] = {"fxp", nullptr};
const char* const kNone[] = {nullptr};

class FileLists : public ::testing::Test {
 protected:
  void SetUp() override {
    presets_.Init(320, "empty", kFxp, false);
    folders_.Init(320, "empty", kNone, false);
  }

  TempDir dir_;
  FileList_c presets_;
  FileList_c folders_;
};

TEST_F(FileLists, PresetsSortedWithoutExtensionAndPathsThatExist) {
  dir_.Touch("x.fxp");
  dir_.Touch("A.fxp");
  dir_.Touch("X2.FXP");
  dir_.Touch("notes.txt");
  presets_.Build(dir_.Path().c_str(), false);

  ASSERT_EQ(3, presets_.GetCount());
  EXPECT_STREQ("A", presets_.GetItemName(0));
  EXPECT_STREQ("x", presets_.GetItemName(1));
  EXPECT_STREQ("X2", presets_.GetItemName(2));
  EXPECT_STREQ("empty", presets_.GetItemName(3));
  EXPECT_EQ(dir_.Path("A.fxp"), presets_.GetItemPath(0));
  // The upper-case extension stays: the path names the file that exists.
  EXPECT_EQ(dir_.Path("X2.FXP"), presets_.GetItemPath(2));
  for (int32_t i = 0; i < presets_.GetCount(); ++i) EXPECT_TRUE(Disk_c::FileExists(presets_.GetItemPath(i))) << i;
  EXPECT_EQ(nullptr, presets_.GetItemPath(3));
}

TEST_F(FileLists, FolderListSkipsArpeggiatorPatterns) {
  dir_.MakeDir("Pads");
  dir_.MakeDir("z patterns arp");
  dir_.MakeDir("Z Patterns ARP");
  dir_.MakeDir("Bass");
  dir_.Touch("loose.fxp");
  folders_.Build(dir_.Path().c_str(), true);
  ASSERT_EQ(2, folders_.GetCount());
  EXPECT_STREQ("Bass", folders_.GetItemName(0));
  EXPECT_STREQ("Pads", folders_.GetItemName(1));
  EXPECT_EQ(dir_.Path("Pads"), folders_.GetItemPath(1));
}

TEST_F(FileLists, TwoHundredPresetsListTheFirst128ByName) {
  for (int i = 199; i >= 0; --i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.fxp", i);
    dir_.Touch(name);
  }
  presets_.Build(dir_.Path().c_str(), false);
  ASSERT_EQ(128, presets_.GetCount());
  EXPECT_STREQ("p000", presets_.GetItemName(0));
  EXPECT_STREQ("p127", presets_.GetItemName(127));
  EXPECT_EQ(nullptr, presets_.GetItemName(128));
  EXPECT_EQ(nullptr, presets_.GetItemName(-1));
}

TEST_F(FileLists, RebuildForgetsOldNames) {
  dir_.Touch("a.fxp");
  dir_.Touch("b.fxp");
  presets_.Build(dir_.Path().c_str(), false);
  TempDir other;
  other.Touch("only.fxp");
  presets_.Build(other.Path().c_str(), false);
  EXPECT_EQ(1, presets_.GetCount());
  EXPECT_STREQ("empty", presets_.GetItemName(1));
  presets_.Build("", false);  // nothing happens
  EXPECT_EQ(1, presets_.GetCount());
  presets_.Build(("/" + std::string(400, 'x')).c_str(), false);  // refused, not cut
  EXPECT_EQ(0, presets_.GetCount());
  EXPECT_EQ(nullptr, presets_.GetItemPath(0));
}

TEST_F(FileLists, NamesBeyondTheLimitAreLeftOut) {
  FileList_c shortNames;
  shortNames.Init(8, "empty", kFxp, false);
  dir_.Touch("abc.fxp");   // 7 characters + terminator fit
  dir_.Touch("abcd.fxp");  // would have to be cut
  shortNames.Build(dir_.Path().c_str(), false);
  ASSERT_EQ(1, shortNames.GetCount());
  EXPECT_STREQ("abc", shortNames.GetItemName(0));
}

TEST_F(FileLists, FindIndexOfFileAndFolder) {
  const std::string bank = dir_.MakeDir("Bass");
  dir_.MakeDir("Pads");
  dir_.Touch("Bass/one.fxp");
  dir_.Touch("Bass/Two.FXP");
  const std::string two = bank + "/two.fxp";  // as a stored path might spell it

  EXPECT_EQ(1, presets_.FindIndexOf(two.c_str(), false));
  EXPECT_EQ(0, folders_.FindIndexOf(two.c_str(), true));
  EXPECT_EQ(1, folders_.FindIndexOf((dir_.Path("Pads") + "/x.fxp").c_str(), true));
  EXPECT_EQ(-3, presets_.FindIndexOf((bank + "/three.fxp").c_str(), false));
  EXPECT_EQ(-4, presets_.FindIndexOf("", false));
  EXPECT_EQ(-1, presets_.FindIndexOf(nullptr, false));
  FileList_c uninitialised;
  EXPECT_EQ(-2, uninitialised.FindIndexOf(two.c_str(), false));
  // A Windows path from a stored bank has no folder here.
  EXPECT_EQ(-3, presets_.FindIndexOf("C:\\Presets\\Bass\\one.fxp", false));
}

// The factory banks joined with the user's own: either folder lists the
// pair, first's banks first, every path naming its own folder; a bank of
// the same name in both is found in the folder it was sought in.
TEST_F(FileLists, JoinedFoldersListBothAndFindEachInItsOwn) {
  const std::string factory = dir_.MakeDir("factory");
  const std::string user = dir_.MakeDir("user");
  dir_.MakeDir("factory/Ambient Sounds");
  dir_.MakeDir("factory/Shared");
  dir_.MakeDir("user/My Sounds");
  dir_.MakeDir("user/Shared");
  folders_.JoinFolders(factory.c_str(), user.c_str());
  for (const std::string& from : {factory, user}) {
    SCOPED_TRACE(from);
    folders_.Build(from.c_str(), true);
    ASSERT_EQ(4, folders_.GetCount());
    const char* const names[] = {"Ambient Sounds", "Shared", "My Sounds", "Shared"};
    const std::string paths[] = {dir_.Path("factory/Ambient Sounds"), dir_.Path("factory/Shared"),
                                 dir_.Path("user/My Sounds"), dir_.Path("user/Shared")};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_STREQ(names[i], folders_.GetItemName(i)) << i;
      EXPECT_EQ(paths[i], folders_.GetItemPath(i)) << i;
    }
  }
  EXPECT_EQ(2, folders_.FindIndexOf(dir_.Path("user/My Sounds/a.fxp").c_str(), true));
  EXPECT_EQ(3, folders_.FindIndexOf(dir_.Path("user/Shared/a.fxp").c_str(), true));
  EXPECT_EQ(1, folders_.FindIndexOf(dir_.Path("factory/Shared/a.fxp").c_str(), true));
  // Another folder lists alone; undone, the join lists one folder again.
  folders_.Build(dir_.Path("user/My Sounds").c_str(), true);
  EXPECT_EQ(0, folders_.GetCount());
  folders_.JoinFolders(factory.c_str(), nullptr);
  folders_.Build(user.c_str(), true);
  EXPECT_EQ(2, folders_.GetCount());
  // One folder joined with itself lists its banks once.
  folders_.JoinFolders(user.c_str(), user.c_str());
  folders_.Build(user.c_str(), true);
  EXPECT_EQ(2, folders_.GetCount());
}

TEST_F(FileLists, BeforeInitAndWithLayer) {
  FileList_c list;
  EXPECT_STREQ("", list.GetItemName(0));
  EXPECT_EQ(nullptr, list.GetItemPath(0));
  list.Build(dir_.Path().c_str(), false);  // no table: nothing
  EXPECT_EQ(0, list.GetCount());
  list.Init(0, "empty", kFxp, false);  // refused
  EXPECT_EQ(0, list.GetCapacity());

  FileList_c layered;
  layered.Init(320, "empty", kFxp, true);
  dir_.Touch("b.fxp");
  dir_.Touch("a.fxp");
  layered.Build(dir_.Path().c_str(), false);
  ASSERT_EQ(3, layered.GetCount());
  EXPECT_STREQ("a", layered.GetItemName(0));
  EXPECT_STREQ("b", layered.GetItemName(1));
  EXPECT_STREQ("Layer", layered.GetItemName(2));
}

}  // namespace

}  // namespace filelist_test
