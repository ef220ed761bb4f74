// vsthost as a subprocess, the way scripts and CI use it, on our plug-ins
// and on plug-ins installed on the system.
#include "tools/vsthost/WavFile.h"
#include "tools_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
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

// The sample rate a WAV file claims is the one the plug-in ran at: the
// phrase's first note, measured at the header's rate, is at its pitch. A
// fraction of a hertz cannot be written down, so it is refused.
TEST(VsthostCommand, RenderWritesTheRateThePluginRanAt) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  TempDir dir;
  for (const char* rate : {"22050", "96000", "1e5"}) {
    SCOPED_TRACE(rate);
    const auto r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir.File("r.wav"), "--rate", rate, "--tail", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto wav = ReadRendered(dir.File("r.wav"));
    const double hz = std::stod(rate);
    ASSERT_EQ(wav.sampleRate, static_cast<uint32_t>(hz));
    ASSERT_EQ(wav.channels.size(), 2u);
    EXPECT_NEAR(static_cast<double>(wav.channels[0].size()), 4.0 * hz, 2.0);
    EXPECT_NEAR(toolstest::StrongestFrequency(wav.channels[0], hz, 0, static_cast<std::size_t>(hz / 4)), 261.63, 2.0);
  }
  for (const char* rate : {"44100.5", "48000.001", "999", "1536001"}) {
    SCOPED_TRACE(rate);
    const auto r = RunProgram({kHost, "render", TESTPLUG_PATH, "-o", dir.File("f.wav"), "--rate", rate});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("whole number of hertz"), std::string::npos) << r.err;
    EXPECT_FALSE(toolstest::FileExists(dir.File("f.wav")));
  }
#endif
}

// Six outputs are written in the extensible format with the 5.1 speaker
// mask (players place the channels by it); two outputs keep the plain float
// header. Read from the bytes, not through our own reader.
TEST(VsthostCommand, SurroundRenderCarriesTheSpeakerMask) {
#if !defined(SURROUND_PATH) || !defined(STEREO_PATH)
  GTEST_SKIP() << "the instrument is not built in this tree";
#else
  const auto u16 = [](const std::string& b, std::size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
  };
  const auto u32 = [&](const std::string& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); };
  const std::string floatGuid("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  TempDir dir;
  const struct {
    const char* build;
    const char* library;
    unsigned channels;
    unsigned tag;
  } cases[] = {{"surround", SURROUND_PATH, 6, 0xFFFE}, {"stereo", STEREO_PATH, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    const std::string file = dir.File(std::string(c.build) + ".wav");
    const auto r = RunProgram(
        {kHost, "render", c.library, "-o", file, "--rate", "48000", "--tail", "0.2"},
        {"DRAVO_SETTINGS_FILE=" + dir.File("settings"), "DRAVO_SETTINGS_MACHINE_FILE=" + dir.File("machine")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = toolstest::ReadText(file);
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(u16(bytes, 20), c.tag);
    EXPECT_EQ(u16(bytes, 22), c.channels);
    EXPECT_EQ(u32(bytes, 24), 48000u);
    EXPECT_EQ(u32(bytes, 28), 48000u * c.channels * 4);
    EXPECT_EQ(u16(bytes, 32), c.channels * 4);
    EXPECT_EQ(u16(bytes, 34), 32u);
    if (c.tag == 0xFFFE) {
      EXPECT_EQ(u32(bytes, 16), 40u);
      EXPECT_EQ(u16(bytes, 36), 22u);
      EXPECT_EQ(u16(bytes, 38), 32u);
      // Front left, right, centre, low frequency, back left, right.
      EXPECT_EQ(u32(bytes, 40), 0x3Fu);
      EXPECT_EQ(bytes.substr(44, 16), floatGuid);
    }
    // The RIFF and data sizes agree with what is in the file.
    EXPECT_EQ(u32(bytes, 4), bytes.size() - 8);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(u32(bytes, data + 4), bytes.size() - data - 8);
    // The phrase's last event at 4 s, its own frame, and the 0.2 s tail.
    EXPECT_EQ(u32(bytes, data + 4), (4u * 48000 + 1 + 9600) * c.channels * 4);
    const auto wav = ReadRendered(file);
    EXPECT_EQ(wav.channels.size(), c.channels);
    EXPECT_EQ(wav.channelMask, c.tag == 0xFFFE ? 0x3Fu : 0u);
  }
#endif
}

// A render larger than the memory the host may use still completes: blocks
// go to the file as they are rendered. The data segment is limited to a
// quarter of the WAV's size; a host that gathered the output first would die
// of it. (Sanitizers reserve far more memory than that limit.)
TEST(VsthostCommand, LongRenderStreamsToTheFile) {
#if !defined(TESTPLUG_PATH)
  GTEST_SKIP() << "testplug is not built in this tree";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's reserved memory exceeds the limit";
#else
  // A 32-bit host may run under a user-mode emulator, whose own reserve is
  // beyond the limit; the streaming path is the same on both word sizes.
  if (sizeof(void*) < 8) GTEST_SKIP() << "the data limit is measured for a 64-bit host";
  TempDir dir;
  // 2 channels x 4 bytes x 192000 Hz x 104 s: about 160 MB.
  const auto r = RunProgram({"/bin/sh", "-c", "ulimit -d 40960 && exec \"$0\" \"$@\"", kHost, "render", TESTPLUG_PATH,
                             "-o", dir.File("long.wav"), "--rate", "192000", "--tail", "100", "--block", "4096"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(stat(dir.File("long.wav").c_str(), &info), 0);
  // The phrase's last event is at 4 s; its frame is written too.
  EXPECT_EQ(static_cast<int64_t>(info.st_size), (int64_t{104} * 192000 + 1) * 2 * 4 + 58);
  // The phrase is at its start and the tail is silent at its end.
  std::ifstream in(dir.File("long.wav"), std::ios::binary);
  std::vector<char> head(58 + 192000 * 2 * 4);
  ASSERT_TRUE(in.read(head.data(), static_cast<std::streamsize>(head.size())));
  std::vector<float> left;
  for (std::size_t f = 0; f < 192000; ++f) {
    float v = 0;
    std::memcpy(&v, head.data() + 58 + f * 8, 4);
    left.push_back(v);
  }
  EXPECT_GT(toolstest::Rms(left, 0, left.size()), 0.01);
  in.seekg(-192000 * 8, std::ios::end);
  ASSERT_TRUE(in.read(head.data(), 192000 * 8));
  EXPECT_TRUE(std::all_of(head.begin(), head.begin() + 192000 * 8, [](char b) { return b == 0; }));
#endif
}

// What cannot be written fails before the render, with one line and no file.
TEST(VsthostCommand, RenderRefusesAnOutputItCannotWriteBeforeItStarts) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  TempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string file;
    const char* message;
  } cases[] = {
      // 2 channels x 4 bytes x 1536000 Hz x 604 s is over 7 GB: rendering it
      // first would take minutes before failing.
      {"over 4 GiB", {"--rate", "1536000", "--tail", "600"}, dir.File("huge.wav"), "too long for a WAV file"},
      {"a missing folder", {"--tail", "0.1"}, dir.File("missing/x.wav"), "cannot write"},
      {"a folder", {"--tail", "0.1"}, dir.File(""), "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {kHost, "render", TESTPLUG_PATH, "-o", c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(toolstest::FileExists(c.file));
  }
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
      {"unsettled", "a new instance's bank chunk saved, loaded and saved again differs"},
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

// A plug-in whose load applies a rule of its own changes a state once; it is
// shown, and the check holds it to the state it settled in.
TEST(VsthostCommand, CheckShowsAChunkThatChangesAtItsFirstLoadOnly) {
  const auto r = RunProgram({kHost, "check", "--quick", BADPLUG_PATH}, {"BADPLUG_FAULT=settles"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("PASS", 0), 0u) << r.out;
  EXPECT_NE((r.out + r.err).find("bank chunk changes at its first load"), std::string::npos) << r.out << r.err;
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
