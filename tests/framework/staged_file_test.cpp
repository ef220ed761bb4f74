// StagedFile_c: a file lands whole or not at all. What a target holds stays
// until the new file is finished; things that are not regular files are
// never replaced; a link is written through; a name in use is never taken;
// and no temporary file is left behind either way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/StagedFile.h"
#include "tests/framework/disk_test_util.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so the checks compare exact contents.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted so the result can be compared with a fixed list whatever order the directory yields; any
// leftover temporary file shows up as an extra name.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Stages text for target; true when it was written and finished.
bool Stage(StagedFile_c& file, const std::string& target, const std::string& text) {
  if (!file.Begin(target.c_str())) return false;
  // WriteBytes takes and returns an int32_t count. A short write counts as failure, and because of
  // the && Finish is only reached once every byte is written.
  const auto n = static_cast<int32_t>(text.size());
  return file.Disk().WriteBytes(text.data(), n) == n && file.Finish();
}

// Checks two outcomes: the target keeps its old bytes until Replace, and a staged file dropped
// after Begin and a partial write, without Finish or Replace, leaves the target as it was. The
// final listing holding only the target shows that neither staged file left a temporary behind.
TEST(StagedFileTest, ReplacesARegularFileOrNothingAndLeavesNoTemporary) {
  disktest::TempDir dir;
  const std::string target = dir.Touch("preset.fxp", "old");
  {
    StagedFile_c file;
    ASSERT_TRUE(Stage(file, target, "new bytes"));
    EXPECT_EQ(Read(target), "old") << "nothing changes before the move";
    ASSERT_TRUE(file.Replace(target.c_str()));
  }
  EXPECT_EQ(Read(target), "new bytes");
  {
    // Given up half way: the target keeps what it had.
    StagedFile_c file;
    ASSERT_TRUE(file.Begin(target.c_str()));
    ASSERT_EQ(file.Disk().WriteBytes("cut", 3), 3);
  }
  EXPECT_EQ(Read(target), "new bytes");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"preset.fxp"});
}

// A FIFO and a directory can be staged for but are refused at Replace, and a dangling link is
// refused already at Begin. The last checks show that all three keep their kind and that nothing
// else appears in the folder.
TEST(StagedFileTest, NeverReplacesWhatIsNotARegularFile) {
  disktest::TempDir dir;
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.MakeDir("folder");
  const std::string dangling = dir.Path("dangling");
  ASSERT_EQ(::symlink(dir.Path("nowhere").c_str(), dangling.c_str()), 0);
  for (const std::string& target : {fifo, folder}) {
    SCOPED_TRACE(target);
    StagedFile_c file;
    // Staging itself succeeds for these targets, so the refusal checked next comes from Replace
    // alone.
    ASSERT_TRUE(Stage(file, target, "bytes"));
    EXPECT_FALSE(file.Replace(target.c_str()));
  }
  StagedFile_c file;
  EXPECT_FALSE(file.Begin(dangling.c_str()));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"dangling", "folder", "pipe"}));
}

// The link must stay a link while the file it points at gets the new bytes. The listing of shared
// shows that no temporary is left beside the real file.
TEST(StagedFileTest, WritesThroughALinkToTheFileItPointsAt) {
  disktest::TempDir dir;
  dir.MakeDir("shared");
  const std::string real = dir.Touch("shared/real.fxp", "old");
  dir.MakeDir("bank");
  const std::string link = dir.Path("bank/linked.fxp");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  {
    StagedFile_c file;
    ASSERT_TRUE(Stage(file, link, "through the link"));
    ASSERT_TRUE(file.Replace(link.c_str()));
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "through the link");
  EXPECT_EQ(Entries(dir.Path("shared")), std::vector<std::string>{"real.fxp"});
}

// Matches compares the staged bytes with an existing file, and a directory never matches.
// PlaceIfFree refuses a name in use, reports that through taken and leaves that file's bytes
// alone. It writes under a free name and clears taken.
TEST(StagedFileTest, PlacesOnlyUnderAFreeNameAndTellsSameBytes) {
  disktest::TempDir dir;
  const std::string held = dir.Touch("Choir.Q9X", "another sample");
  const std::string same = dir.Touch("Same.Q9X", "this sample");
  StagedFile_c file;
  ASSERT_TRUE(Stage(file, held, "this sample"));
  EXPECT_FALSE(file.Matches(held.c_str()));
  EXPECT_TRUE(file.Matches(same.c_str()));
  EXPECT_FALSE(file.Matches(dir.Path().c_str()));
  // Starts false, so the check after the first call shows that PlaceIfFree set it.
  bool taken = false;
  EXPECT_FALSE(file.PlaceIfFree(held.c_str(), &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(Read(held), "another sample");
  const std::string free = dir.Path("Choir_2.Q9X");
  ASSERT_TRUE(file.PlaceIfFree(free.c_str(), &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(Read(free), "this sample");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"Choir.Q9X", "Choir_2.Q9X", "Same.Q9X"}));
}

}  // namespace
