// vsthost as a subprocess, the way scripts and CI use it, on our plug-ins
// and on plug-ins installed on the system.
#include "tools/vsthost/WavFile.h"
#include "tools_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

using toolstest::RunProgram;
using toolstest::TempDir;

namespace {

constexpr const char* kHost = VSTHOST_PATH;
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";
constexpr const char* kReverb = "/usr/lib/vst/MaFreeverb-vst.so";

#define REQUIRE_PLUGIN(path)             \
  if (!toolstest::PluginInstalled(path)) \
  GTEST_SKIP() << path << " is not installed for this word size (package dpf-plugins-vst)"

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

vsthost::WavData ReadRendered(const std::string& path) {
  vsthost::WavData wav;
  std::string error;
  EXPECT_TRUE(vsthost::ReadWav(path, wav, error)) << error;
  return wav;
}

// A format 0 file: A4 held for two seconds at 120 BPM, 480 ticks a quarter.
std::vector<uint8_t> HeldA4() {
  using toolstest::Concat;
  return Concat({toolstest::MidiHeader(0, 1, 480),
                 toolstest::MidiTrack({0x00, 0x90, 69, 100, 0x8F, 0x00, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00})});
}

TEST(VsthostCommand, HelpForEverySubcommand) {
  for (const char* command : {"info", "render", "check"}) {
    const auto r = RunProgram({kHost, command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    EXPECT_NE(r.out.find("usage: vsthost"), std::string::npos) << command;
  }
  const auto render = RunProgram({kHost, "render", "--help"});
  EXPECT_NE(render.out.find("C4 E4 G4 C5 G4 E4"), std::string::npos);  // the built-in phrase is documented
  EXPECT_NE(RunProgram({kHost, "frobnicate"}).exitCode, 0);
  EXPECT_NE(RunProgram({kHost}).exitCode, 0);
}

TEST(VsthostCommand, UnloadableLibraryGivesOneLineReason) {
  const auto r = RunProgram({kHost, "info", NOENTRY_PATH});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("no VSTPluginMain or main export"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  const auto missing = RunProgram({kHost, "render", "/nonexistent.so", "-o", "/dev/null"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("cannot open /nonexistent.so"), std::string::npos) << missing.err;
}

TEST(VsthostCommand, InfoOnKarsShowsItsIdentity) {
  REQUIRE_PLUGIN(kKars);
  const auto r = RunProgram({kHost, "info", kKars});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("name: Kars\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vendor: falkTX\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unique id: DKrs (0x444b7273)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("flags: replacing synth"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("parameter 2: name \"Volume\""), std::string::npos) << r.out;
}

TEST(VsthostCommand, KarsPlaysTheNoteOfAMidiFile) {
  REQUIRE_PLUGIN(kKars);
  TempDir dir;
  toolstest::WriteBytes(dir.File("a4.mid"), HeldA4());
  const auto r = RunProgram({kHost, "render", kKars, "--midi", dir.File("a4.mid"), "-o", dir.File("a4.wav"), "--block",
                             "333", "--tail", "0.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto wav = ReadRendered(dir.File("a4.wav"));
  ASSERT_EQ(wav.sampleRate, 44100u);
  ASSERT_GE(wav.channels.size(), 1u);
  // 2 s of note plus the tail.
  EXPECT_NEAR(static_cast<double>(wav.channels[0].size()), 2.5 * 44100, 2.0);
  const std::size_t window = 16384;
  // A plucked-string model tunes by whole delay samples: within a quarter tone.
  EXPECT_NEAR(toolstest::StrongestFrequency(wav.channels[0], 44100.0, 4410, window), 440.0, 440.0 * 0.03);
  EXPECT_GT(toolstest::Rms(wav.channels[0], 4410, window), 0.01);
}

TEST(VsthostCommand, KarsPlaysTheBuiltInPhrase) {
  REQUIRE_PLUGIN(kKars);
  TempDir dir;
  const auto r = RunProgram({kHost, "render", kKars, "-o", dir.File("phrase.wav"), "--rate", "48000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto wav = ReadRendered(dir.File("phrase.wav"));
  ASSERT_EQ(wav.sampleRate, 48000u);
  const auto& left = wav.channels[0];
  // First note C4, the fourth C5 (their fundamentals, within a quarter
  // tone); the file runs 4 s plus the 1 s tail.
  EXPECT_NEAR(static_cast<double>(left.size()), 5.0 * 48000, 2.0);
  EXPECT_NEAR(toolstest::FundamentalFrequency(left, 48000.0, 0, 16384), 261.63, 261.63 * 0.03);
  EXPECT_NEAR(toolstest::FundamentalFrequency(left, 48000.0, 72000, 16384), 523.25, 523.25 * 0.03);
  EXPECT_GT(toolstest::Rms(left, 0, 48000), 0.01);
  // The chord sounds in the fourth second.
  EXPECT_GT(toolstest::Rms(left, 3 * 48000 + 2400, 24000), 0.01);
}

TEST(VsthostCommand, EffectsPassAnInputTone) {
  for (const char* effect : {kEq, kReverb}) {
    SCOPED_TRACE(effect);
    if (!toolstest::PluginInstalled(effect)) GTEST_SKIP() << effect << " is not installed for this word size";
    TempDir dir;
    const auto r =
        RunProgram({kHost, "render", effect, "-o", dir.File("fx.wav"), "--input-tone", "1000", "--tail", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto wav = ReadRendered(dir.File("fx.wav"));
    ASSERT_GE(wav.channels.size(), 1u);
    for (const auto& channel : wav.channels) {
      EXPECT_NEAR(toolstest::StrongestFrequency(channel, 44100.0, 44100, 16384), 1000.0, 8.0);
      EXPECT_GT(toolstest::Rms(channel, 44100, 44100), 0.02);
    }
  }
}

TEST(VsthostCommand, RenderRefusesBadOptionsAndDamagedMidi) {
  TempDir dir;
  std::vector<uint8_t> damaged = HeldA4();
  damaged[23] = 0x45;  // a data byte where the first status belongs
  toolstest::WriteBytes(dir.File("bad.mid"), damaged);
  const std::vector<std::vector<std::string>> cases = {
      {kHost, "render", BADPLUG_PATH, "-o", dir.File("x.wav"), "--midi", dir.File("bad.mid")},
      {kHost, "render", BADPLUG_PATH, "-o", dir.File("x.wav"), "--midi", dir.File("missing.mid")},
      {kHost, "render", BADPLUG_PATH, "-o", dir.File("x.wav"), "--block", "0"},
      {kHost, "render", BADPLUG_PATH, "-o", dir.File("x.wav"), "--rate", "abc"},
      {kHost, "render", BADPLUG_PATH, "-o", dir.File("x.wav"), "--program", "7"},
      {kHost, "render", BADPLUG_PATH},
  };
  for (const auto& args : cases) {
    const auto r = RunProgram(args);
    EXPECT_NE(r.exitCode, 0) << args.back();
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_FALSE(toolstest::FileExists(dir.File("x.wav")));
  }
}

// Input files that are not plain files, or not what the plug-in takes, end
// the render with one line saying what is wrong, and no WAV file.
TEST(VsthostCommand, RenderRefusesInputFilesThatAreNotUsable) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  toolstest::WriteBytes(dir.File("garbage.chunk"), std::vector<uint8_t>(64, 0x5A));
  // One byte over the bank limit, and the limit itself (which the plug-in
  // then refuses as a chunk, so it got past the size check).
  for (const auto& [name, size] : {std::pair<const char*, off_t>{"over.chunk", 4000001}, {"limit.chunk", 4000000}}) {
    toolstest::WriteBytes(dir.File(name), {});
    ASSERT_EQ(truncate(dir.File(name).c_str(), size), 0);
  }
  const struct {
    const char* what;
    const char* option;
    std::string file;
    const char* message;
  } cases[] = {
      {"chunk: a folder", "--load-chunk", dir.File("folder"), "is a folder"},
      {"chunk: an endless device", "--load-chunk", "/dev/zero", "is not a regular file"},
      {"chunk: a FIFO without writer", "--load-chunk", dir.File("fifo"), "is not a regular file"},
      {"chunk: over the bank limit", "--load-chunk", dir.File("over.chunk"), "is too large"},
      {"chunk: missing", "--load-chunk", dir.File("missing.chunk"), "cannot open chunk file"},
      {"chunk: refused by the plug-in", "--load-chunk", dir.File("garbage.chunk"), "refused the bank chunk"},
      {"chunk: at the limit, refused", "--load-chunk", dir.File("limit.chunk"), "refused the bank chunk"},
      {"MIDI: a folder", "--midi", dir.File("folder"), "is a folder"},
      {"MIDI: a FIFO without writer", "--midi", dir.File("fifo"), "is not a regular file"},
      {"MIDI: an endless device", "--midi", "/dev/zero", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A host that blocks on the file is stopped (status 124) instead of
    // holding up the suite.
    const auto r = RunProgram({"/usr/bin/timeout", "60", kHost, "render", TESTPLUG_PATH, "-o", dir.File("x.wav"),
                               "--tail", "0.1", c.option, c.file});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_FALSE(toolstest::FileExists(dir.File("x.wav")));
  }
  // The preset kind is named as such.
  const auto r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir.File("x.wav"), "--tail", "0.1", "--preset",
                             "--load-chunk", dir.File("garbage.chunk")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("refused the program chunk"), std::string::npos) << r.err;
#endif
}

TEST(VsthostCommand, TestPlugInfoRenderAndChunkFiles) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  const auto info = RunProgram({kHost, "info", TESTPLUG_PATH});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("unique id: Tpl1 (0x54706c31)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("flags: replacing chunks synth"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("outputs: 2"), std::string::npos) << info.out;

  TempDir dir;
  for (const char* kind : {"--bank", "--preset"}) {
    SCOPED_TRACE(kind);
    // Program 2 saved, then loaded into a fresh render and saved again: the same bytes.
    auto first = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir.File("a.wav"), "--program", "2", "--tail", "0.1",
                             kind, "--save-chunk", dir.File("a.chunk")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto second = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir.File("b.wav"), "--tail", "0.1", kind,
                              "--load-chunk", dir.File("a.chunk"), "--save-chunk", dir.File("b.chunk")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string a = toolstest::ReadText(dir.File("a.chunk"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, toolstest::ReadText(dir.File("b.chunk")));
    const auto wav = ReadRendered(dir.File("b.wav"));
    ASSERT_EQ(wav.channels.size(), 2u);
    EXPECT_GT(toolstest::Rms(wav.channels[0], 0, 44100), 0.001);
  }
#endif
}

TEST(VsthostCommand, CheckPassesOnTestPlug) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  const auto r = RunProgram({kHost, "check", TESTPLUG_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("PASS", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("36 rate/block combinations"), std::string::npos) << r.out;
#endif
}

TEST(VsthostCommand, CheckFailsWithOneLineOnBadPlugins) {
  const struct {
    const char* fault;
    const char* reason;
  } cases[] = {
      {"nan", "not finite"},
      {"denormal", "is denormal"},
      {"chunk", "bank chunk saved, loaded and saved again differs"},
      {"crash", "crashed with signal"},
      {"magic", "bad effect magic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto r = RunProgram({kHost, "check", "--quick", BADPLUG_PATH}, {std::string("BADPLUG_FAULT=") + c.fault});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("FAIL: ", 0), 0u) << r.out;
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
  const auto healthy = RunProgram({kHost, "check", "--quick", BADPLUG_PATH});
  EXPECT_EQ(healthy.exitCode, 0) << healthy.out;
}

TEST(VsthostCommand, PluginChatterStaysOffStandardOutput) {
  const std::vector<std::string> chatty = {"BADPLUG_FAULT=chatty"};
  const auto check = RunProgram({kHost, "check", "--quick", BADPLUG_PATH}, chatty);
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out.rfind("PASS: \"BadPlug\"", 0), 0u) << check.out;
  EXPECT_EQ(Lines(check.out), 1u) << check.out;
  EXPECT_NE(check.err.find("BadPlug: opened"), std::string::npos);

  const auto info = RunProgram({kHost, "info", BADPLUG_PATH}, chatty);
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out.rfind("path: ", 0), 0u) << info.out;
  EXPECT_EQ(info.out.find("BadPlug: opened"), std::string::npos) << info.out;
}

TEST(VsthostCommand, CheckPassesOnInstalledPlugins) {
  for (const char* plugin : {kKars, kEq}) {
    if (!toolstest::PluginInstalled(plugin)) GTEST_SKIP() << plugin << " is not installed for this word size";
    const auto r = RunProgram({kHost, "check", "--quick", plugin});
    EXPECT_EQ(r.exitCode, 0) << plugin << ": " << r.out;
  }
}

}  // namespace
