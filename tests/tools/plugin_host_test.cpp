// The core library in process: loading, rendering and WAV files, driven
// against our own fault-injecting plug-in.
#include "tools/vsthost/Checker.h"
#include "tools/vsthost/Phrase.h"
#include "tools/vsthost/PluginInstance.h"
#include "tools/vsthost/Renderer.h"
#include "tools/vsthost/WavFile.h"
#include "tools_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace vsthost;

namespace {

// Puts the named fault in BADPLUG_FAULT for the scope's lifetime and removes the variable on exit,
// so the next iteration or test starts without it. An empty name still sets the variable, to the
// empty string.
class FaultScope {
 public:
  explicit FaultScope(const char* fault) { ::setenv("BADPLUG_FAULT", fault, 1); }
  ~FaultScope() { ::unsetenv("BADPLUG_FAULT"); }
};

// Each row must yield a null instance and an error that contains the expected reason, all on one
// line. The first path cannot be opened because /dev/null is not a directory.
TEST(PluginLoader, RefusesWithAOneLineReason) {
  const struct {
    const char* path;
    const char* fault;
    const char* reason;
  } cases[] = {
      {"/dev/null/plug.so", "", "cannot open"},
      {NOENTRY_PATH, "", "no VSTPluginMain or main export"},
      {BADPLUG_PATH, "magic", "bad effect magic"},
      {BADPLUG_PATH, "null", "returned no effect"},
  };
  for (const auto& c : cases) {
    FaultScope fault(c.fault);
    std::string error;
    auto plugin = PluginInstance::Load(c.path, error);
    EXPECT_EQ(plugin, nullptr) << c.path << " " << c.fault;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(PluginLoader, LoadsAndClosesCleanly) {
  std::string error;
  auto plugin = PluginInstance::Load(BADPLUG_PATH, error);
  ASSERT_NE(plugin, nullptr) << error;
  // VstFourCC packs the four characters into the ID and FourCharText turns it back, so the two
  // checks together confirm the round trip.
  EXPECT_EQ(plugin->Effect()->uniqueID, VstFourCC("Bad1"));
  EXPECT_EQ(FourCharText(plugin->Effect()->uniqueID), "Bad1");
  EXPECT_EQ(plugin->Text(effGetEffectName), "BadPlug");
  // The effect's user field must point at this instance's own host object.
  EXPECT_EQ(plugin->Effect()->user, &plugin->Host());
  // The host answers the plug-in's unique ID as the current one.
  EXPECT_EQ(HostCallback(plugin->Effect(), audioMasterCurrentId, 0, 0, nullptr, 0), VstFourCC("Bad1"));
}

// The bad plug-in clicks on the exact frame of each note-on: the rendered file
// shows where the host placed every event.
TEST(Renderer, EventsLandOnTheirFrameWhateverTheBlockSize) {
  // Note-ons are placed at frames around block edges: 255, 256 and 257 straddle a 256 boundary,
  // and 4095 is the last frame of a 4096 block.
  MidiSchedule schedule;
  const int64_t frames[] = {0, 1, 255, 256, 257, 1000, 4095};
  for (int64_t f : frames) {
    TimedMidi on;
    on.frame = f;
    on.bytes[0] = 0x90;
    on.bytes[1] = 60;
    on.bytes[2] = 127;
    on.size = 3;
    schedule.events.push_back(on);
  }
  // A block of 1 sends every event in its own call, while 4096 holds all seven in one. Each size
  // gets a freshly loaded plug-in, so no state carries over between sizes.
  for (VstInt32 block : {1, 7, 256, 512, 4096}) {
    SCOPED_TRACE(block);
    std::string error;
    auto plugin = PluginInstance::Load(BADPLUG_PATH, error);
    ASSERT_NE(plugin, nullptr) << error;
    RenderSettings settings;
    settings.blockSize = block;
    settings.tailSeconds = 0.01;
    PrepareInstance(*plugin, settings);
    WavData wav;
    RenderReport report;
    ASSERT_TRUE(RenderSchedule(*plugin, schedule, settings, wav, report, error)) << error;
    EXPECT_EQ(report.eventsSent, std::size(frames));
    ASSERT_EQ(wav.channels.size(), 2u);
    // 4096 frames cover the last note-on at 4095, and 441 more are the 0.01 s tail.
    EXPECT_EQ(static_cast<int64_t>(wav.channels[0].size()), 4096 + 441);
    // Channel 1 must be exactly 1.0 on the seven event frames and 0.0 on every other frame, tail
    // included.
    for (std::size_t i = 0; i < wav.channels[1].size(); ++i) {
      const bool click = std::find(std::begin(frames), std::end(frames), static_cast<int64_t>(i)) != std::end(frames);
      ASSERT_FLOAT_EQ(wav.channels[1][i], click ? 1.0f : 0.0f) << "frame " << i;
    }
  }
}

// Each bad setting is refused on its own: first a zero block size, then a zero sample rate with
// the block size restored.
TEST(Renderer, RefusesSettingsOutsideItsLimits) {
  std::string error;
  auto plugin = PluginInstance::Load(BADPLUG_PATH, error);
  ASSERT_NE(plugin, nullptr) << error;
  WavData wav;
  RenderReport report;
  RenderSettings settings;
  settings.blockSize = 0;
  EXPECT_FALSE(RenderSchedule(*plugin, BuiltInPhrase(44100.0), settings, wav, report, error));
  settings.blockSize = 64;
  settings.sampleRate = 0.0;
  EXPECT_FALSE(RenderSchedule(*plugin, BuiltInPhrase(44100.0), settings, wav, report, error));
}

TEST(Phrase, MelodyThenChordWithinFourSeconds) {
  const MidiSchedule phrase = BuiltInPhrase(44100.0);
  int ons = 0, offs = 0;
  int64_t last = 0;
  // Every event's second byte is checked, so note-offs as well as note-ons must stay within 55 to
  // 76.
  for (const TimedMidi& e : phrase.events) {
    EXPECT_GE(e.frame, last);  // sorted
    last = e.frame;
    if ((e.bytes[0] & 0xF0) == 0x90) ++ons;
    if ((e.bytes[0] & 0xF0) == 0x80) ++offs;
    EXPECT_GE(e.bytes[1], 55);
    EXPECT_LE(e.bytes[1], 76);
  }
  // Nine note-ons matched in count by note-offs. The last event falls at 4 s, which is 176400
  // frames at 44100 Hz.
  EXPECT_EQ(ons, 9);
  EXPECT_EQ(ons, offs);
  EXPECT_EQ(phrase.events.back().frame, 4 * 44100);
  EXPECT_EQ(phrase.events.front().bytes[1], 60);
}

TEST(WavFile, FloatRoundTripAndDamagedFilesRefused) {
  toolstest::TempDir dir;
  WavData wav;
  wav.sampleRate = 96000;
  // Three channels, one of them all zero and one holding 2.0, beyond full scale. Exact equality
  // after reading shows the float format keeps samples unchanged.
  wav.channels = {{0.0f, 0.5f, -1.0f, 1e-3f}, {1.0f, -0.25f, 0.125f, 2.0f}, {0, 0, 0, 0}};
  std::string error;
  ASSERT_TRUE(WriteWavFloat(dir.File("a.wav"), wav, error)) << error;
  WavData back;
  ASSERT_TRUE(ReadWav(dir.File("a.wav"), back, error)) << error;
  EXPECT_EQ(back.sampleRate, 96000u);
  EXPECT_EQ(back.channels, wav.channels);

  // 16-bit PCM written by hand.
  std::vector<uint8_t> pcm = {'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',
                              16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,    0,
                              2,   0,   16,  0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   0x00, 0x40, 0x00, 0xC0};
  // The hand-written bytes form a mono 16-bit file whose data chunk holds two samples.
  toolstest::WriteBytes(dir.File("p.wav"), pcm);
  ASSERT_TRUE(ReadWav(dir.File("p.wav"), back, error)) << error;
  ASSERT_EQ(back.channels.size(), 1u);
  EXPECT_EQ(back.channels[0], (std::vector<float>{0.5f, -0.5f}));

  // A data chunk that claims more than is there gives what is there.
  pcm[40] = 0xFF;
  toolstest::WriteBytes(dir.File("q.wav"), pcm);
  ASSERT_TRUE(ReadWav(dir.File("q.wav"), back, error)) << error;
  EXPECT_EQ(back.channels[0].size(), 2u);

  // Six bytes end inside the RIFF header.
  toolstest::WriteBytes(dir.File("bad.wav"), {'R', 'I', 'F', 'F', 0, 0});
  EXPECT_FALSE(ReadWav(dir.File("bad.wav"), back, error));
  WavData empty;
  // A WavData with no channels has nothing to write and must be refused.
  EXPECT_FALSE(WriteWavFloat(dir.File("none.wav"), empty, error));
}

// In process, without a child: faults the battery must name.
TEST(CheckBattery, NamesTheFaultOfOurBadPlugin) {
  const struct {
    const char* fault;
    const char* reason;
  } cases[] = {
      {"", ""},
      {"nan", "not finite"},
      {"denormal", "denormal"},
      {"chunk", "saved, loaded and saved again differs"},
      {"text", "entered as text shows"},
      {"zeroframes", "0 frames wrote"},
  };
  CheckOptions options;
  options.quick = true;
  // Each row runs the battery in process with one fault set. The empty fault must pass; any other
  // must fail with a message that contains its reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    FaultScope fault(c.fault);
    const CheckResult result = RunCheck(BADPLUG_PATH, options);
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(result.passed) << result.failure;
      continue;
    }
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.failure.find(c.reason), std::string::npos) << result.failure;
  }
}

}  // namespace
