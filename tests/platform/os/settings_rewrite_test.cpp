// A write of one value keeps everything else of the settings file: lines it
// does not understand, the symbolic link the file may be, and its mode; a
// read of a file too large to take whole never hands back a cut value.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/os/SettingsStore.h"
#include "settings_fixture.h"

using platform::SettingsStore;

namespace {

std::string Rewrite(const std::string& bytes, const std::string& name, const std::string& value) {
  return platform::RewriteSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name, value);
}

// Lines the store cannot read, each as another program or a damaged disk
// might leave it.
const std::string kForeignLines = std::string("[section]\n") +
                                  "no equals sign\n"
                                  "=empty name\n"
                                  "bad\\q=2\n"
                                  "short=\\x4\n"
                                  "# a comment=with equals\n"
                                  "\n"
                                  "   \n" +
                                  std::string("\0nul\n", 5) + "\xFF\xFE\x80 binary\n";

TEST(SettingsRewrite, OnlyTheLineOfTheValueChanges) {
  const struct {
    const char* what;
    std::string before, name, value, after;
  } cases[] = {
      {"replaced in place", "a=1\n" + kForeignLines + "b=2\n", "b", "new", "a=1\n" + kForeignLines + "b=new\n"},
      {"appended after foreign lines", "a=1\n" + kForeignLines, "c", "3", "a=1\n" + kForeignLines + "c=3\n"},
      {"last line without newline", "a=1\nodd line", "c", "3", "a=1\nodd line\nc=3\n"},
      {"CRLF lines kept", "a=1\r\nb=2\r\n", "c", "3", "a=1\r\nb=2\r\nc=3\n"},
      {"replaced line keeps its spelling", "Name=1\nx=2\n", "NAME", "3", "Name=3\nx=2\n"},
      {"later duplicates go", "a=1\nzz\nA=2\nb=5\na=3\n", "a", "9", "a=9\nzz\nb=5\n"},
      {"a damaged line of the name stays", "a=\\xZZ\n", "a", "1", "a=\\xZZ\na=1\n"},
      {"empty file gets the header", "", "a", "1", "# Quarnel settings\na=1\n"},
      {"escaped on the way", "x=1\n", "#k=", "v\n", "x=1\n\\x23k\\x3D=v\\x0A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = Rewrite(c.before, c.name, c.value);
    EXPECT_EQ(after, c.after);
    const auto entries = platform::ParseSettings(reinterpret_cast<const uint8_t*>(after.data()), after.size());
    bool found = false;
    for (const auto& [n, v] : entries) {
      if (platform::SettingsNamesEqual(n, c.name)) {
        EXPECT_FALSE(found) << "stored twice";
        EXPECT_EQ(v, c.value);
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
}

class SettingsKeepTest : public SettingsFixture {};

TEST_F(SettingsKeepTest, WritesCarryForeignLinesOverUnchanged) {
  WriteUserFile("first=1\n" + kForeignLines + "last=6");
  ASSERT_TRUE(SettingsStore::Write("first", "one"));
  ASSERT_TRUE(SettingsStore::Write("new", "7"));
  EXPECT_EQ(ReadUserFile(), "first=one\n" + kForeignLines + "last=6\nnew=7\n");
  std::string out;
  ASSERT_TRUE(SettingsStore::Read("last", out));
  EXPECT_EQ(out, "6");
}

// The reader takes at most 16 MiB; a value running over that edge is cut, so
// it must read as missing, not as its first part.
TEST_F(SettingsKeepTest, AValueCutAtTheSizeLimitIsNotHandedBack) {
  constexpr size_t kLimit = 16u << 20;
  std::string file = "first=1\n";
  const std::string filler = "#" + std::string(1022, '.') + "\n";
  while (file.size() + filler.size() <= kLimit - 100) file += filler;
  // The value's line starts 100 bytes before the limit and ends 105 after it.
  const size_t pad = kLimit - 100 - file.size();
  if (pad >= 2) {
    file.push_back('#');
    file.append(pad - 2, '.');
  }
  file.append(pad >= 2 ? 1 : pad, '\n');
  ASSERT_EQ(file.size(), kLimit - 100);
  file += "cut=" + std::string(200, 'v') + "\n";
  file += "after=2\n";
  ASSERT_GT(file.size(), kLimit);
  WriteUserFile(file);

  std::string out = "stale";
  EXPECT_FALSE(SettingsStore::Read("cut", out)) << out.size() << " bytes of a 200-byte value";
  EXPECT_EQ(out, "");
  ASSERT_TRUE(SettingsStore::Read("first", out));
  EXPECT_EQ(out, "1");
  // A file that cannot be read whole is never rewritten.
  EXPECT_FALSE(SettingsStore::Write("first", "x"));
  EXPECT_EQ(ReadUserFile().size(), file.size());
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string ReadAll(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

TEST_F(SettingsKeepTest, ALinkedFileIsWrittenThroughToItsTarget) {
  ASSERT_EQ(mkdir((root_ + "/user").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0755), 0);
  const struct {
    const char* what;
    const char* link;  // what the settings path points at
    const char* hop;   // a second link in between, when not null
    bool targetExists;
  } cases[] = {
      {"absolute link", "ROOT/real/settings", nullptr, true},
      {"relative link", "../real/settings", nullptr, true},
      {"link to a link", "ROOT/real/hop", "settings", true},
      {"link to a file not made yet", "../real/settings", nullptr, false},
  };
  const std::string target = root_ + "/real/settings";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(userFile_.c_str());
    unlink(target.c_str());
    unlink((root_ + "/real/hop").c_str());
    std::string link = c.link;
    if (link.rfind("ROOT", 0) == 0) link.replace(0, 4, root_);
    ASSERT_EQ(symlink(link.c_str(), userFile_.c_str()), 0);
    if (c.hop) {
      ASSERT_EQ(symlink(c.hop, (root_ + "/real/hop").c_str()), 0);
    }
    if (c.targetExists) {
      FILE* f = std::fopen(target.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("kept=1\n", f);
      std::fclose(f);
    }

    ASSERT_TRUE(SettingsStore::Write("name", "value"));
    EXPECT_TRUE(IsLink(userFile_)) << "the link was replaced by a plain file";
    if (c.hop) {
      EXPECT_TRUE(IsLink(root_ + "/real/hop"));
    }
    EXPECT_EQ(ReadAll(target), c.targetExists ? "kept=1\nname=value\n" : "# Quarnel settings\nname=value\n");
    std::string out;
    ASSERT_TRUE(SettingsStore::Read("name", out));
    EXPECT_EQ(out, "value");
  }
}

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(umask(mask)) {}
  ~UmaskGuard() { umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

TEST_F(SettingsKeepTest, ARewriteKeepsTheFileMode) {
  // A common mask, which would turn 0664 and 0666 into 0644.
  const UmaskGuard mask(022);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0666}}) {
    SCOPED_TRACE(mode);
    WriteUserFile("a=1\n");
    ASSERT_EQ(chmod(userFile_.c_str(), mode), 0);
    ASSERT_TRUE(SettingsStore::Write("b", "2"));
    struct stat info {};
    ASSERT_EQ(stat(userFile_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
    EXPECT_EQ(ReadUserFile(), "a=1\nb=2\n");
  }
}

}  // namespace
