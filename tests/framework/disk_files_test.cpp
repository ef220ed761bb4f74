// The object's file: what counts as an existing file, line and word reading,
// writes that fail, and the folders the system finds for itself.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "disk_test_util.h"
#include "framework/Disk.h"

namespace {

using disktest::TempDir;

// Counts the entries under /proc/self/fd. The directory handle itself and the "." and ".." entries
// add a constant amount, which cancels because callers only compare counts. Without /proc the
// result is 0.
int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

// Only a regular file counts as existing. A folder with a preset-like name, a missing name, an
// empty string and null are all false, and both open calls refuse the folder.
TEST(DiskFiles, OnlyRegularFilesExist) {
  TempDir dir;
  const std::string file = dir.Touch("a.fxp");
  dir.MakeDir("folder.fxp");
  EXPECT_TRUE(Disk_c::FileExists(file.c_str()));
  EXPECT_FALSE(Disk_c::FileExists(dir.Path("folder.fxp").c_str()));
  EXPECT_FALSE(Disk_c::FileExists(dir.Path("missing").c_str()));
  EXPECT_FALSE(Disk_c::FileExists(""));
  EXPECT_FALSE(Disk_c::FileExists(nullptr));

  Disk_c disk;
  EXPECT_FALSE(disk.OpenRead(dir.Path("folder.fxp").c_str()));
  EXPECT_FALSE(disk.OpenText(dir.Path("folder.fxp").c_str()));
  EXPECT_TRUE(disk.OpenRead(file.c_str()));
}

// ReadLine gives -1 when no file is open and -2 at end of file. Otherwise it returns the length
// with "\n" or "\r\n" removed, and the last line counts even without a line end.
TEST(DiskFiles, ReadLineStripsLineEnds) {
  TempDir dir;
  const std::string path = dir.Touch("t.TUN", "\nabc\r\nlast");
  Disk_c disk;
  char line[kPathSize];
  EXPECT_EQ(-1, disk.ReadLine(line, kPathSize));
  ASSERT_TRUE(disk.OpenText(path.c_str()));
  EXPECT_EQ(0, disk.ReadLine(line, kPathSize));
  EXPECT_STREQ("", line);
  EXPECT_EQ(3, disk.ReadLine(line, kPathSize));
  EXPECT_STREQ("abc", line);
  EXPECT_EQ(4, disk.ReadLine(line, kPathSize));
  EXPECT_STREQ("last", line);
  EXPECT_EQ(-2, disk.ReadLine(line, kPathSize));
  EXPECT_TRUE(disk.Close());
}

TEST(DiskFiles, LongLineArrivesInSlices) {
  TempDir dir;
  const std::string path = dir.Touch("long", "abcdefgh\n");
  Disk_c disk;
  ASSERT_TRUE(disk.OpenText(path.c_str()));
  char slice[4];
  // A buffer of 4 takes at most 3 characters plus the terminator. The rest of the line comes in
  // later calls, "abc", "def", then "gh", which ends at the newline.
  EXPECT_EQ(3, disk.ReadLine(slice, sizeof slice));
  EXPECT_STREQ("abc", slice);
  EXPECT_EQ(3, disk.ReadLine(slice, sizeof slice));
  EXPECT_EQ(2, disk.ReadLine(slice, sizeof slice));
  EXPECT_STREQ("gh", slice);
}

TEST(DiskFiles, WordsAndBytesRoundTrip) {
  TempDir dir;
  const std::string path = dir.Path("w.bin");
  Disk_c disk;
  int32_t word = 0;
  // Before any open, both reads and writes return -1.
  EXPECT_EQ(-1, disk.ReadInt32(&word));
  EXPECT_EQ(-1, disk.WriteBytes("x", 1));
  ASSERT_TRUE(disk.OpenWrite(path.c_str()));
  const int32_t value = 0x12345678;
  EXPECT_EQ(4, disk.WriteBytes(&value, 4));
  EXPECT_EQ(2, disk.WriteBytes("ab", 2));
  EXPECT_TRUE(disk.Close());

  ASSERT_TRUE(disk.OpenRead(path.c_str()));
  // The file holds the four bytes of the word and two more. ReadInt32 returns the word, then -2
  // because only two bytes are left.
  EXPECT_EQ(4, disk.ReadInt32(&word));
  EXPECT_EQ(value, word);
  EXPECT_EQ(-2, disk.ReadInt32(&word));  // only two bytes were left
  disk.Close();
}

TEST(DiskFiles, FailedWriteIsReported) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Disk_c disk;
  // /dev/full accepts an open for writing but fails every write for lack of space.
  ASSERT_TRUE(disk.OpenWrite("/dev/full"));
  char block[1 << 16] = {};
  // Buffered writes may seem to succeed; the close must then tell.
  const int32_t written = disk.WriteBytes(block, sizeof block);
  const bool closed = disk.Close();
  EXPECT_TRUE(written == -2 || !closed);
  // Close must be false whether or not the write already showed the error, so a failure seen
  // during writing still has to show up at close.
  EXPECT_FALSE(closed);
}

TEST(DiskFiles, OpenRefusesOverlongPaths) {
  TempDir dir;
  Disk_c disk;
  // Path joins the name with one separator, so the name length is 319 minus the folder length
  // minus 1, giving exactly 319 characters.
  const std::string longPath = dir.Path(std::string(319 - dir.Path().size() - 1, 'x'));
  ASSERT_EQ(319u, longPath.size());
  EXPECT_FALSE(disk.OpenWrite(longPath.c_str()));
  EXPECT_FALSE(disk.OpenRead(nullptr));
}

TEST(DiskFiles, DestructorAndReopenCloseTheFile) {
  TempDir dir;
  const std::string path = dir.Touch("f", "data");
  const int before = OpenDescriptorCount();
  {
    Disk_c disk;
    ASSERT_TRUE(disk.OpenRead(path.c_str()));
    // The descriptor count below rises by one, not two, so the second open closed the first
    // stream. After the scope the destructor closes it.
    ASSERT_TRUE(disk.OpenRead(path.c_str()));  // the first stream is closed, not lost
    EXPECT_EQ(before + 1, OpenDescriptorCount());
  }
  EXPECT_EQ(before, OpenDescriptorCount());
}

TEST(DiskFiles, CreateFolderOnce) {
  TempDir dir;
  const std::string folder = dir.Path("new");
  EXPECT_TRUE(Disk_c::CreateFolder(folder.c_str()));
  // The second call fails because the folder already exists. The last call's path is 5 + 314 = 319
  // characters, which is refused.
  EXPECT_FALSE(Disk_c::CreateFolder(folder.c_str()));
  EXPECT_FALSE(Disk_c::CreateFolder(nullptr));
  EXPECT_FALSE(Disk_c::CreateFolder(("/tmp/" + std::string(314, 'c')).c_str()));
}

TEST(DiskFiles, ModuleFolderIsTheAbsoluteFolderOfThisProgram) {
  const char* folder = Disk_c::GetModuleFolder();
  ASSERT_NE(nullptr, folder);
  EXPECT_EQ('/', folder[0]);
  char self[kPathSize] = {};
  // readlink does not write a terminator, so the buffer starts zeroed and one byte is left free.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  char expected[kPathSize];
  ASSERT_TRUE(Disk_c::GetFolder(self, expected));
  EXPECT_STREQ(expected, folder);
  // A second call gives the same pointer, so the folder is worked out once and kept.
  EXPECT_EQ(folder, Disk_c::GetModuleFolder());
}

TEST(DiskFiles, WorkingFolderIsReadNotChanged) {
  char folder[kPathSize];
  ASSERT_TRUE(Disk_c::GetCurrentFolder(folder));
  EXPECT_EQ('/', folder[0]);
  char tiny[2];
  // A 2-byte buffer cannot hold the folder. The call fails and leaves an empty string.
  EXPECT_FALSE(Disk_c::GetCurrentFolder(tiny, sizeof tiny));
  EXPECT_STREQ("", tiny);
}

TEST(DiskFiles, UserDataFolderFollowsXdg) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  char out[kPathSize];

  ::setenv("XDG_DATA_HOME", "/tmp/xdgdata/", 1);
  // An absolute XDG_DATA_HOME is used with its trailing slash dropped before the program's folder
  // name is added.
  ASSERT_TRUE(pathops::GetUserDataFolder(out, kPathSize));
  EXPECT_STREQ("/tmp/xdgdata/Quarnel", out);

  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  // The HOME fallback is checked only when HOME is set and absolute, since no expected value can
  // be formed otherwise.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    ASSERT_TRUE(pathops::GetUserDataFolder(out, kPathSize));
    EXPECT_EQ(std::string(home) + "/.local/share/Quarnel", out);
  }

  // The variable is put back as it was, or removed if it was absent, so later tests in the process
  // see the original setting.
  if (oldXdg != nullptr)
    ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
