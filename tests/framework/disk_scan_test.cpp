// Folder scans: every name is collected and sorted before the capacity cuts,
// so a large folder always gives its first names in order; neighbour steps
// stop at both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "disk_test_util.h"
#include "framework/Disk.h"

namespace {

using disktest::TempDir;

// Extension lists end with a nullptr, so kNone is a list with no entries.
const char* const kFxp[] = {"fxp", nullptr};
const char* const kSamples[] = {"aif", "wav", "Q9W", "Q9X", nullptr};
const char* const kNone[] = {nullptr};

// 200 presets whose names alternate case, created last first so the folder's
// own order is not the sorted order.
std::vector<std::string> MakeTwoHundred(const TempDir& dir) {
  std::vector<std::string> names;
  for (int i = 199; i >= 0; --i) {
    char name[32];
    // Odd numbers are upper case and even ones lower case, so only a case-folded sort puts them
    // back in numeric order.
    std::snprintf(name, sizeof name, (i % 2) != 0 ? "F%03d.FXP" : "f%03d.fxp", i);
    dir.Touch(name);
    names.emplace_back(name);
  }
  // The names were made from 199 down, so they are reversed to give f000, F001 and so on: the
  // expected sorted order.
  std::reverse(names.begin(), names.end());
  return names;
}

TEST(DiskScan, LargeFolderGivesItsFirstNamesByName) {
  TempDir dir;
  const std::vector<std::string> all = MakeTwoHundred(dir);
  dir.Touch("readme.txt");
  dir.MakeDir("sub.fxp");

  std::vector<std::string> names;
  // All 200 presets are found, but only the first 128 by sorted name are kept. The text file and
  // the folder named like a preset are left out.
  EXPECT_EQ(128, Disk_c::ListFiles(dir.Path().c_str(), names, kFxp, 128));
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 128), names);

  // A null list accepts every file: the 200 presets and readme.txt, but not the folder.
  EXPECT_EQ(201, Disk_c::ListFiles(dir.Path().c_str(), names, nullptr, 4096));  // every file
  EXPECT_EQ(0, Disk_c::ListFiles(dir.Path().c_str(), names, kNone, 4096));
  // A missing folder gives 0 rather than an error.
  EXPECT_EQ(0, Disk_c::ListFiles(dir.Path("missing").c_str(), names, kFxp, 128));
}

TEST(DiskScan, NthEntryInSortedOrder) {
  TempDir dir;
  dir.Touch("b.fxp");
  dir.Touch("A.fxp");
  dir.Touch("c.txt");
  dir.MakeDir("Pads");
  dir.MakeDir("bass");
  dir.MakeDir(".hidden");

  char out[kPathSize];
  // The index counts matching files in sorted order. With the flag set it counts folders instead,
  // with the dot-named folder skipped and "bass" coming before "Pads" by folded name.
  EXPECT_TRUE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 0, false, kFxp));
  EXPECT_STREQ("A.fxp", out);
  EXPECT_TRUE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 1, false, kFxp));
  EXPECT_STREQ("b.fxp", out);
  EXPECT_FALSE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 2, false, kFxp));
  EXPECT_TRUE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 0, true, nullptr));
  EXPECT_STREQ("bass", out);
  EXPECT_TRUE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 1, true, nullptr));
  EXPECT_STREQ("Pads", out);
  EXPECT_FALSE(Disk_c::GetNthEntry(dir.Path().c_str(), out, 2, true, nullptr));
  // A negative index and an empty folder path both fail.
  EXPECT_FALSE(Disk_c::GetNthEntry(dir.Path().c_str(), out, -1, false, kFxp));
  EXPECT_FALSE(Disk_c::GetNthEntry("", out, 0, false, kFxp));
}

TEST(DiskScan, FirstKitFile) {
  TempDir dir;
  dir.Touch("b.hx3");
  dir.Touch("A.HXC");
  dir.Touch("0.txt");
  char out[kPathSize];
  // The result is the full path of the first kit file by folded name, and "A.HXC" shows that the
  // extension's case is ignored. "0.txt" sorts earlier but is not a kit file.
  ASSERT_TRUE(Disk_c::GetFirstKitFile(dir.Path().c_str(), out, 512));
  EXPECT_EQ(dir.Path("A.HXC"), out);

  TempDir empty;
  EXPECT_FALSE(Disk_c::GetFirstKitFile(empty.Path().c_str(), out, 512));
  // With no kit file the call fails and the output is made empty.
  EXPECT_STREQ("", out);
  EXPECT_FALSE(Disk_c::GetFirstListedFile("", out, kFxp, 128));
}

// Three sample files in mixed case, a text file and a folder named like a sample.
class NeighbourFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Touch("a.wav");
    dir_.Touch("B.aif");
    dir_.Touch("c.Q9W");
    dir_.Touch("d.txt");
    dir_.MakeDir("e.wav");
  }

  std::string Step(bool forward, const std::string& from, const char* const* list = kSamples, int32_t capacity = 4096) {
    char out[kPathSize] = "unchanged";
    // On failure the text returned is "none:" plus whatever is left in the output buffer. The
    // "none:" expected below therefore also shows that a failed call empties the output.
    if (!Disk_c::FindNeighbourFile(forward, from.c_str(), out, list, capacity)) return std::string("none:") + out;
    return out;
  }

  TempDir dir_;
};

TEST_F(NeighbourFiles, StepsInNameOrderWithoutWrapping) {
  EXPECT_EQ(dir_.Path("B.aif"), Step(true, dir_.Path("a.wav")));
  EXPECT_EQ(dir_.Path("c.Q9W"), Step(true, dir_.Path("B.aif")));
  // d.txt and the e.wav folder are skipped, so c.Q9W is last and the step forward fails instead of
  // wrapping to the start.
  EXPECT_EQ("none:", Step(true, dir_.Path("c.Q9W")));  // the text and the folder are not samples
  EXPECT_EQ("none:", Step(false, dir_.Path("a.wav")));
  EXPECT_EQ(dir_.Path("B.aif"), Step(false, dir_.Path("c.Q9W")));
  EXPECT_EQ(dir_.Path("a.wav"), Step(false, dir_.Path("B.aif")));
}

TEST_F(NeighbourFiles, FromAFileThatIsGone) {
  // A missing file still has a place in name order: "bb.wav" falls between B.aif and c.Q9W.
  EXPECT_EQ(dir_.Path("c.Q9W"), Step(true, dir_.Path("bb.wav")));
  EXPECT_EQ(dir_.Path("B.aif"), Step(false, dir_.Path("bb.wav")));
}

TEST_F(NeighbourFiles, RefusesWithoutListOrFolder) {
  EXPECT_EQ("none:", Step(true, dir_.Path("a.wav"), nullptr));
  EXPECT_EQ("none:", Step(true, dir_.Path("a.wav"), kNone));
  // A Windows path has no local folder to scan, so no neighbour is found.
  EXPECT_EQ("none:", Step(true, "C:\\Samples\\a.wav"));
  EXPECT_EQ("none:", Step(true, ""));
  // The capacity cuts the sorted list: c.Q9W is beyond the first two.
  EXPECT_EQ("none:", Step(true, dir_.Path("B.aif"), kSamples, 2));
}

}  // namespace
