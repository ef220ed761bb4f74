// What a render leaves on disk when it goes wrong, through the built vsthost
// as a user runs it: every mistake ends with exit status 1 and one line of
// ours, and the folder holds exactly what it held before (the old output
// byte for byte, the device node and the FIFO still there, no temporary
// left). A render killed by a signal halfway leaves the old output as it was.
#include "tools/vsthost/WavFile.h"
#include "tools_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using toolstest::RunProgram;
using toolstest::TempDir;

namespace vsthost_output_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = VSTHOST_PATH;

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What a folder holds: each name with its kind and, for a regular file, its
// bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::file_status status = fs::symlink_status(entry.path());
    std::string what;
    switch (status.type()) {
      case fs::file_type::regular: what = "file:" + toolstest::ReadText(entry.path().string()); break;
      case fs::file_type::directory: what = "folder"; break;
      case fs::file_type::fifo: what = "fifo"; break;
      case fs::file_type::character: what = "device"; break;
      case fs::file_type::symlink: what = "link:" + fs::read_symlink(entry.path()).string(); break;
      default: what = "other"; break;
    }
    seen[entry.path().filename().string()] = what;
  }
  return seen;
}

// The variable-length quantity of a MIDI delta time.
std::vector<uint8_t> Delta(uint32_t ticks) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(ticks & 0x7F)};
  while ((ticks >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (ticks & 0x7F)));
  return bytes;
}

// A held note of the given length at 120 BPM, 480 ticks a quarter (960 a
// second).
std::vector<uint8_t> HeldNote(double seconds) {
  std::vector<uint8_t> events = {0x00, 0x90, 69, 100};
  const std::vector<uint8_t> delta = Delta(static_cast<uint32_t>(seconds * 960));
  events.insert(events.end(), delta.begin(), delta.end());
  for (uint8_t b : {0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00}) events.push_back(b);
  return toolstest::Concat({toolstest::MidiHeader(0, 1, 480), toolstest::MidiTrack(events)});
}

// A folder with an old render and the inputs of the cases: the output is
// always old.wav unless a case names another.
class VsthostOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    toolstest::WriteBytes(dir_.File("old.wav"), {'o', 'l', 'd', ' ', 'r', 'e', 'n', 'd', 'e', 'r'});
    toolstest::WriteBytes(dir_.File("a4.mid"), HeldNote(1.0));
    std::vector<uint8_t> cut = HeldNote(1.0);
    cut.resize(cut.size() - 3);  // the track's declared length runs past the end
    toolstest::WriteBytes(dir_.File("cut.mid"), cut);
    toolstest::WriteBytes(dir_.File("long.mid"), HeldNote(601.0));
    toolstest::WriteBytes(dir_.File("junk.chunk"), {'C', 'c', 'n', 'K', 0x01, 0xFF, 0x00, 0x7F, 0xFE, 0x80, 0x1B});
    ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0644), 0);
  }

  std::vector<std::string> Env() const {
    return {"DRAVO_SETTINGS_FILE=" + settings_.File("settings"),
            "DRAVO_SETTINGS_MACHINE_FILE=" + settings_.File("machine")};
  }

  TempDir dir_;
  TempDir settings_;
};

TEST_F(VsthostOutput, EveryMistakeIsOneLineAndLeavesTheFolderAsItWas) {
#if !defined(TESTPLUG_PATH) || !defined(STEREO_PATH)
  GTEST_SKIP() << "the test plug-in and the instrument are not built in this tree";
#else
  // A copy of the always-full device: writing it fails with "disk full".
  const bool haveDevice = mknod(dir_.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  ASSERT_EQ(symlink("nowhere.wav", dir_.File("dangling").c_str()), 0);
  const bool root = geteuid() == 0;
  if (!root) {
    ASSERT_EQ(mkdir(dir_.File("locked").c_str(), 0555), 0);
  }
  // Root may replace a file without write permission, as its shell does.
  toolstest::WriteBytes(dir_.File("kept.wav"), {'k', 'e', 'p', 't'});
  ASSERT_EQ(chmod(dir_.File("kept.wav").c_str(), 0444), 0);
  // The plug-in a case loads lives in the folder, where a render could overwrite it.
  fs::copy_file(TESTPLUG_PATH, dir_.File("plug.so"));
  const std::string own = dir_.File("plug.so");
  const std::string plug = TESTPLUG_PATH;
  const std::string out = dir_.File("old.wav");
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* message;
    bool skip;
    bool sizeLimit = false;  // run under a file size limit of about 100 kB
  } cases[] = {
      {"two plug-ins", {plug, plug, "-o", out}, "two plug-ins given", false},
      {"output is the MIDI file", {plug, "-o", dir_.File("a4.mid"), "--midi", dir_.File("./a4.mid")}, "is the MIDI file", false},
      {"output is the chunk file", {plug, "-o", dir_.File("junk.chunk"), "--load-chunk", dir_.File("junk.chunk")},
       "is the chunk file", false},
      {"truncated MIDI file", {plug, "-o", out, "--midi", dir_.File("cut.mid")}, "is truncated", false},
      {"MIDI longer than a render", {plug, "-o", out, "--midi", dir_.File("long.mid")}, "longer than the 600 s", false},
      // The instrument's own message quotes the chunk's bytes; ours does not.
      {"refused chunk", {STEREO_PATH, "-o", out, "--load-chunk", dir_.File("junk.chunk")}, "refused the bank chunk",
       false},
      {"refused chunk, output a FIFO", {STEREO_PATH, "-o", dir_.File("fifo"), "--load-chunk", dir_.File("junk.chunk")},
       "refused the bank chunk", false},
      {"output a folder", {plug, "-o", dir_.File("folder")}, ": is a folder", false},
      {"output a link to nothing", {plug, "-o", dir_.File("dangling")}, "a link to a missing file", false},
      {"output in a missing folder", {plug, "-o", dir_.File("missing/x.wav")}, ": no such folder", false},
      {"output in a folder without write permission", {plug, "-o", dir_.File("locked/x.wav")}, ": permission denied",
       root},
      {"output a full device", {plug, "-o", dir_.File("full"), "--tail", "0.1"}, ": disk full", !haveDevice},
      {"chunk saved over the MIDI file", {plug, "-o", out, "--midi", dir_.File("a4.mid"), "--save-chunk",
                                          dir_.File("a4.mid")}, "is the MIDI file", false},
      {"output is the plug-in", {own, "-o", dir_.File("./plug.so")}, "is the plug-in", false},
      {"chunk saved over the plug-in", {own, "-o", out, "--save-chunk", own}, "is the plug-in", false},
      {"output and saved chunk on one new path", {plug, "-o", dir_.File("new.wav"), "--save-chunk",
                                                  dir_.File("folder/../new.wav")}, "is the chunk file", false},
      {"output without write permission", {plug, "-o", dir_.File("kept.wav")}, ": permission denied", root},
      // The file size limit stops the temporary halfway through.
      {"output beyond the file size limit", {plug, "-o", out, "--tail", "30"}, ": file too large", false, true},
  };
  const auto before = Snapshot(dir_.File(""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.skip) continue;
    // A host that blocks on the FIFO is stopped (status 124) instead of
    // holding up the suite.
    std::vector<std::string> args = {"/usr/bin/timeout", "60", kHost, "render"};
    if (c.sizeLimit) args = {"/bin/sh", "-c", "ulimit -f 200 && exec \"$0\" \"$@\"", kHost, "render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(args, Env());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("vsthost: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Only our words, no bytes of the chunk.
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }))
        << r.err;
    EXPECT_EQ(Snapshot(dir_.File("")), before);
  }
#endif
}

// What used to pass silently gets a word, and what was asked for still
// renders.
TEST_F(VsthostOutput, AskedForRendersSucceedAndSayWhatIsIgnored) {
#if !defined(TESTPLUG_PATH) || !defined(STEREO_PATH)
  GTEST_SKIP() << "the test plug-in and the instrument are not built in this tree";
#else
  // A song beyond the limit renders its start when a shorter render is asked.
  auto r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir_.File("old.wav"), "--midi", dir_.File("long.mid"),
                       "--length", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vsthost::WavData wav;
  std::string error;
  ASSERT_TRUE(vsthost::ReadWav(dir_.File("old.wav"), wav, error)) << error;
  ASSERT_EQ(wav.channels.size(), 2u);
  EXPECT_EQ(wav.channels[0].size(), 2u * 44100);
  EXPECT_GT(toolstest::Rms(wav.channels[0], 0, 44100), 0.01);

  // An instrument has no inputs: the tone goes nowhere and the user is told.
  r = RunProgram({kHost, "render", STEREO_PATH, "-o", dir_.File("tone.wav"), "--input-tone", "1000", "--tail", "0.2"},
                 Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("--input-tone is ignored"), std::string::npos) << r.err;
  EXPECT_TRUE(vsthost::ReadWav(dir_.File("tone.wav"), wav, error)) << error;
#endif
}

// A render replaces a regular file only once complete, keeps a link a link,
// and writes a FIFO in place for its reader.
TEST_F(VsthostOutput, RenderReplacesFilesWholeAndStreamsToAFifo) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "the test plug-in is not built in this tree";
#else
  ASSERT_EQ(chmod(dir_.File("old.wav").c_str(), 0640), 0);
  ASSERT_EQ(symlink("old.wav", dir_.File("link.wav").c_str()), 0);
  auto r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir_.File("link.wav"), "--tail", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_.File("link.wav")));
  vsthost::WavData wav;
  std::string error;
  ASSERT_TRUE(vsthost::ReadWav(dir_.File("old.wav"), wav, error)) << error;
  EXPECT_EQ(wav.channels.size(), 2u);
  struct stat info {};
  ASSERT_EQ(stat(dir_.File("old.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  std::string streamed;
  std::thread reader([&] { streamed = toolstest::ReadText(dir_.File("fifo")); });
  r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir_.File("fifo"), "--tail", "0"});
  // A host that never opened the FIFO would leave the reader waiting.
  if (r.exitCode != 0) ::close(::open(dir_.File("fifo").c_str(), O_WRONLY | O_NONBLOCK));
  reader.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(streamed, toolstest::ReadText(dir_.File("old.wav")));
  EXPECT_TRUE(fs::is_fifo(dir_.File("fifo")));
  const auto names = Snapshot(dir_.File(""));
  EXPECT_EQ(names.size(), 8u);  // nothing but the fixture's seven and the link
#endif
}

// Killed halfway, a render leaves the old output byte for byte and no
// temporary beside it. The signal goes once the render is seen writing.
TEST_F(VsthostOutput, InterruptedRenderLeavesTheOldOutput) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "the test plug-in is not built in this tree";
#else
  const auto before = Snapshot(dir_.File(""));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    // About 900 MB if it ran to the end.
    const int pid = toolstest::StartProgram(
        {kHost, "render", TESTPLUG_PATH, "-o", dir_.File("old.wav"), "--rate", "192000", "--tail", "590"});
    ASSERT_GT(pid, 0);
    bool writing = false;
    for (int i = 0; i < 60000 && !writing; ++i) {
      for (const auto& entry : fs::directory_iterator(dir_.File(""))) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.rfind(".old.wav.part-", 0) == 0 && fs::file_size(entry.path(), ignored) > (4u << 20)) writing = true;
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(writing);
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Snapshot(dir_.File("")), before);
  }
#endif
}

}  // namespace
}  // namespace vsthost_output_test
