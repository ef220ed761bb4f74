/*
 * Tests the settings store: name and value round trips through the user file, recovery from
 * damaged lines, and the ParseSettings/FormatSettings pair that turns bytes into ordered
 * name-value entries and back. SettingsFixture supplies a scratch root_, the user path userFile_
 * and helpers that write and read the raw user and machine files, so tests can write through the
 * store and then check the bytes it left. When the user path is a FIFO, a folder or a read-only
 * file, the read and write run first in a forked child, so a hang shows up as a failure and does
 * not stall the run. EnvGuard saves the path variables and restores them, so the path test leaves
 * the environment as it found it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/MessageSink.h"
#include "platform/os/SettingsStore.h"
#include "settings_fixture.h"
#include "tests/support/TextSink.h"

using platform::ParseSettings;
using platform::SettingsStore;

namespace {

// The size is passed explicitly, so zero bytes inside the string reach the parser rather than
// ending the input early.
platform::SettingsEntries Parse(const std::string& bytes) {
  return ParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Texts that break naive line or key=value files.
const std::vector<std::string> kNastyTexts = {
    "",
    "plain",
    "a=b=c",
    "=",
    "line one\nline two",
    "\r\n",
    "ends with CR\r",
    "back\\slash",
    "\\x41 looks escaped",
    "\\",
    "# not a comment",
    "  spaces around  ",
    "tab\there",
    "\x01\x02\x1F\x7F",
    "caf\xC3\xA9 \xFF\x80\xFE",
    "C:\\Program Files\\Quarnel\\",
    std::string(5000, 'x') + "\n" + std::string(3000, '='),
};

class SettingsStoreTest : public SettingsFixture {};

// All writes happen before any read, so each later write must keep the entries written before it.
TEST_F(SettingsStoreTest, EveryTextRoundTripsAndKeepsTheOthers) {
  for (size_t i = 0; i < kNastyTexts.size(); ++i) {
    const std::string name = "Value" + std::to_string(i);
    ASSERT_TRUE(SettingsStore::Write(name.c_str(), kNastyTexts[i].c_str())) << i;
  }
  for (size_t i = 0; i < kNastyTexts.size(); ++i) {
    const std::string name = "Value" + std::to_string(i);
    // Starting from "stale" shows that Read replaces the whole string and does not append to it.
    std::string out = "stale";
    ASSERT_TRUE(SettingsStore::Read(name.c_str(), out)) << i;
    // Values go through C texts: each ends at its first zero byte.
    EXPECT_EQ(out, kNastyTexts[i]) << i;
  }
}

// Each name holds a separator, newline, comment mark, escape-like backslash, high bytes or edge
// spaces; the value name + "!" ties each value to its own name, so a mix-up between names fails
// the comparison.
TEST_F(SettingsStoreTest, NastyNamesRoundTrip) {
  const std::vector<std::string> names = {"a=b", "two\nlines", "#hash", "back\\x3D", "\xC3\xA9t\xC3\xA9", " spaced "};
  for (const auto& name : names) ASSERT_TRUE(SettingsStore::Write(name.c_str(), (name + "!").c_str())) << name;
  for (const auto& name : names) {
    std::string out;
    ASSERT_TRUE(SettingsStore::Read(name.c_str(), out)) << name;
    EXPECT_EQ(out, name + "!");
  }
}

TEST_F(SettingsStoreTest, NamesCompareWithoutCase) {
  ASSERT_TRUE(SettingsStore::Write("Velmot3SysGlo", "one"));
  std::string out;
  ASSERT_TRUE(SettingsStore::Read("VELMOT3sysglo", out));
  EXPECT_EQ(out, "one");
  ASSERT_TRUE(SettingsStore::Write("velmot3SYSGLO", "two"));
  ASSERT_TRUE(SettingsStore::Read("Velmot3SysGlo", out));
  EXPECT_EQ(out, "two");
  // Replaced, not stored twice.
  EXPECT_EQ(Parse(ReadUserFile()).size(), 1u);
}

// The file is written raw, bypassing the store. After the damaged lines are ignored, a Write must
// rewrite the file with the readable entries, including the CRLF line read as "3" and a name made
// only of high bytes.
TEST_F(SettingsStoreTest, DamagedLinesAreSkippedAndTheRestSurvivesAWrite) {
  const std::string damaged = std::string("good=1\n") +
                              "no equals sign\n"
                              "=empty name\n"
                              "bad\\q=2\n"
                              "short=\\x4\n"
                              "nothex=\\xZZ\n"
                              "crlf=3\r\n"
                              "#comment=4\n"
                              "\n\n" +
                              std::string("\0nul=5\n", 7) + "\xFF\xFE\x80=high\n" + "last=6";
  WriteUserFile(damaged);
  std::string out;
  // "bad" is checked as well as "bad\\q" so that a line with a bad escape is not half-read up to
  // the escape. Every failed Read must also leave out empty.
  for (const char* bad : {"bad\\q", "bad", "short", "nothex", "#comment", "no equals sign"}) {
    EXPECT_FALSE(SettingsStore::Read(bad, out)) << bad;
    EXPECT_EQ(out, "");
  }
  // The write forces the file to be rewritten, so the kept list below checks what survived that
  // rewrite, not just the first parse.
  ASSERT_TRUE(SettingsStore::Write("new", "7"));
  const std::vector<std::pair<const char*, const char*>> kept = {
      {"good", "1"}, {"crlf", "3"}, {"\xFF\xFE\x80", "high"}, {"last", "6"}, {"new", "7"}};
  for (const auto& [name, value] : kept) {
    ASSERT_TRUE(SettingsStore::Read(name, out)) << name;
    EXPECT_EQ(out, value);
  }
}

// On a failed Read the output is cleared even from "stale". Null or empty names and a null value
// are refused outright.
TEST_F(SettingsStoreTest, MissingFilesAndRefusedArguments) {
  std::string out = "stale";
  EXPECT_FALSE(SettingsStore::Read("anything", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(SettingsStore::Read(nullptr, out));
  EXPECT_FALSE(SettingsStore::Read("", out));
  EXPECT_FALSE(SettingsStore::Write(nullptr, "x"));
  EXPECT_FALSE(SettingsStore::Write("", "x"));
  EXPECT_FALSE(SettingsStore::Write("name", nullptr));
}

// True when the read and the write of the store, in a child process, both
// return within a few seconds; a hang ends the child by its alarm instead of
// holding the test run.
bool ReadAndWriteReturn() {
  // The child's alarm ends it with SIGALRM if a blocking open on a FIFO never returns; WIFEXITED
  // is then false, so this returns false.
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);
    std::string out;
    SettingsStore::Read("name", out);
    SettingsStore::Write("name", "new");
    // _exit skips the child's atexit handlers and the inherited test framework state.
    _exit(0);
  }
  int status = 0;
  // child > 0 excludes a failed fork (-1), which would otherwise count as success.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a user's settings path can hold besides a file we may replace: the
// store never waits on it, never replaces it, still reads the machine's
// value where it cannot read the user's, and says once that settings are
// not kept.
TEST_F(SettingsStoreTest, AFifoAFolderOrAReadOnlyFileIsLeftAsItIsWithOneMessage) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    // The user's own value is still read (a read-only file is a file).
    bool userReadable;
  };
  // The FIFO and the folder give no readable user file, so Read must fall back to the machine
  // file's "machine".
  const Case kCases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, false},
      {"read-only file",
       [this](const std::string& p) {
         // The file is written before the chmod, so it holds a user value the store can still read
         // but must not replace.
         WriteUserFile("# by hand\nname=user\n");
         ASSERT_EQ(chmod(p.c_str(), 0444), 0);
       },
       true},
  };
  // A single machine file serves all three cases.
  WriteMachineFile("name=machine\n");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh user path per case: the message is shown once per file.
    userFile_ = root_ + "/user-" + c.what + "/settings";
    setenv("DRAVO_SETTINGS_FILE", userFile_.c_str(), 1);
    ASSERT_EQ(mkdir((root_ + "/user-" + c.what).c_str(), 0755), 0);
    c.make(userFile_);
    // lstat does not follow links, and st_ino identifies the object. Comparing both at the end
    // catches a replacement made by rename, which would change the inode even with equal bytes.
    struct stat before {};
    ASSERT_EQ(lstat(userFile_.c_str(), &before), 0);
    // Bytes are read only for regular files, since reading a FIFO would block the test.
    const std::string bytesBefore = S_ISREG(before.st_mode) ? ReadUserFile() : "";

    ASSERT_TRUE(ReadAndWriteReturn());

    testsupport::TextSink sink;
    // SetMessageSink returns the sink in place before, which is put back once the calls are done.
    platform::MessageSink* previous = platform::SetMessageSink(&sink);
    std::string out;
    ASSERT_TRUE(SettingsStore::Read("name", out));
    EXPECT_EQ(out, c.userReadable ? "user" : "machine");
    EXPECT_FALSE(SettingsStore::Write("name", "new"));
    EXPECT_FALSE(SettingsStore::Write("other", "value"));
    platform::SetMessageSink(previous);
    // One Read and two Writes in this process must produce exactly one message, and it must name
    // the path.
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].find(userFile_), std::string::npos) << sink.texts[0];

    struct stat after {};
    ASSERT_EQ(lstat(userFile_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(ReadUserFile(), bytesBefore);
    }
  }
}

// "a" matches "A" without case, so its value 3 replaces 1 while the entry keeps the first spelling
// and position 0. "b" stays second, giving 2 entries.
TEST(SettingsParse, DuplicateNamesKeepTheLastValueAtTheFirstPlace) {
  const auto entries = Parse("A=1\nb=2\na=3\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "A");
  EXPECT_EQ(entries[0].second, "3");
  EXPECT_EQ(entries[1].second, "2");
}

// The "#i" suffix makes every name unique and non-empty (the empty text gives "#0"), so no entries
// merge. It also makes names that begin with '#' parse as names.
TEST(SettingsParse, FormatThenParseGivesTheEntriesBack) {
  platform::SettingsEntries entries;
  for (size_t i = 0; i < kNastyTexts.size(); ++i)
    entries.emplace_back(kNastyTexts[i] + "#" + std::to_string(i), kNastyTexts[i]);
  // Zero bytes too: the file itself is not limited to C texts.
  entries.emplace_back(std::string("z\0z", 3), std::string("\0\0", 2));
  EXPECT_EQ(Parse(platform::FormatSettings(entries)), entries);
}

// A null pointer with a nonzero size must give no entries. The last input holds only an empty
// line, a CR-only line and a comment.
TEST(SettingsParse, NullAndEmptyInput) {
  EXPECT_TRUE(ParseSettings(nullptr, 100).empty());
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse("\n\r\n#x\n").empty());
}

// Restores one environment variable when the test ends.
class EnvGuard {
 public:
  // The value is copied into old_ because a later setenv may invalidate the pointer getenv
  // returned.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  // A variable that was unset before is unset again, not set to an empty string.
  ~EnvGuard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so that each saved variable is restored by exactly one destructor.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; the test passes string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(SettingsPaths, FollowTheBaseDirectoryRules) {
  EnvGuard a("DRAVO_SETTINGS_FILE"), b("DRAVO_SETTINGS_MACHINE_FILE"), c("XDG_CONFIG_HOME"), d("HOME");
  unsetenv("DRAVO_SETTINGS_FILE");
  unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
  // HOME is used only when XDG_CONFIG_HOME is unusable; it is set first so the fallback is
  // predictable.
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  // An absolute XDG_CONFIG_HOME is used as the base directly.
  EXPECT_EQ(SettingsStore::UserPath(), "/cfg/Quarnel/settings");
  // Relative and empty values are ignored.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(SettingsStore::UserPath(), "/home/someone/.config/Quarnel/settings");
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(SettingsStore::UserPath(), "/home/someone/.config/Quarnel/settings");
  EXPECT_EQ(SettingsStore::MachinePath(), "/etc/xdg/Quarnel/settings");
  // The explicit file variables take precedence over both base-directory rules.
  setenv("DRAVO_SETTINGS_FILE", "/t/u", 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", "/t/m", 1);
  EXPECT_EQ(SettingsStore::UserPath(), "/t/u");
  EXPECT_EQ(SettingsStore::MachinePath(), "/t/m");
}

}  // namespace
