// SoundFont import into a multisample part: hand-built files that show one
// rule each (ranges, roots, loops, envelope, zone limits, damaged input), and
// a real third-party SoundFont whose first 64 instrument zones must land as
// its instruments define them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "waves/InterSF2.h"
#include "waves/Sf2Reader.h"
#include "waves/WaveRAM2.h"
#include "tests/waves/sf2_writer_support.h"

namespace {

using namespace sf2test;

std::string ZoneName(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "Z%d", i);
  return text;
}

class EnvelopeLog : public ImportOwner_i {
 public:
  void ApplyImportedEnvelope(int32_t set, const ImportedEnvelope* e) override {
    ++calls;
    lastSet = set;
    if (e) envelope = *e;
  }
  int calls = 0;
  int32_t lastSet = -1;
  ImportedEnvelope envelope;
};

class Sf2Import : public ::testing::Test {
 protected:
  void SetUp() override {
    ParaSet_c* shared = nullptr;
    part_.SetupParameters(&shared, 1);
    // Exact loop points: no zero-crossing snaps (the importer leaves this switch alone).
    for (int z = 0; z < WaveRAM2_c::kZoneCount; ++z)
      part_.GetParaSet()->SetInt(0, WaveRAM2_c::ZoneParam(z, WaveRAM2_c::kSuppressAutoXCross), 1);
  }
  void Import(const std::string& bytes) {
    InterSF2_c importer(&owner_, &part_, 0);
    importer.ImportBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  int32_t Field(int zone, int field) { return part_.GetParaSet()->GetInt(0, WaveRAM2_c::ZoneParam(zone, field)); }
  std::string Name(int zone) {
    std::string s;
    part_.GetParaSet()->GetTextString(0, WaveRAM2_c::ZoneParam(zone, WaveRAM2_c::kFilename), s);
    return s;
  }
  int32_t Frames(int zone) { return part_.GetZone(zone).frameCount_; }

  WaveRAM2_c part_;
  EnvelopeLog owner_;
};

TEST_F(Sf2Import, ThreeZonesReceiveTheirSamplesRangesAndRoots) {
  Sf2Layout s;
  s.zones = {{{43, Range(0, 59)}, {53, 0}},
             {{43, Range(60, 71)}, {44, Range(64, 127)}, {53, 1}},
             {{43, Range(72, 127)}, {53, 2}}};
  s.samples = {{"Low", 0, 1000, 100, 900, 44100, 48, 0},
               {"Mid", 1000, 2500, 1500, 2400, 22050, 60, 0},
               {"High", 2500, 4000, 2600, 3900, 32000, 84, 0}};
  Import(Build(s));
  const struct {
    const char* name;
    int32_t frames, rate, root, keyLo, keyHi, veloLo, veloHi;
  } want[] = {{"Low", 1000, 44100, 48, 0, 59, 1, 127},
              {"Mid", 1500, 22050, 60, 60, 71, 64, 127},
              {"High", 1500, 32000, 84, 72, 127, 1, 127}};
  for (int z = 0; z < 3; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(want[z].name, Name(z));
    EXPECT_EQ(want[z].frames, Frames(z));
    EXPECT_EQ(want[z].rate, part_.GetZone(z).sampleRate_);
    EXPECT_EQ(want[z].root, Field(z, WaveRAM2_c::kRoot));
    EXPECT_EQ(want[z].keyLo, Field(z, WaveRAM2_c::kZoneLo));
    EXPECT_EQ(want[z].keyHi, Field(z, WaveRAM2_c::kZoneHi));
    EXPECT_EQ(want[z].veloLo, Field(z, WaveRAM2_c::kVeloLo));  // 0 clamps to the part's 1
    EXPECT_EQ(want[z].veloHi, Field(z, WaveRAM2_c::kVeloHi));
  }
  EXPECT_EQ(0, Frames(3));
  EXPECT_TRUE(part_.GetLoadFiles());  // restored after the import
}

TEST_F(Sf2Import, TuningFoldsIntoTheRootToTheNearestSemitone) {
  const struct {
    const char* what;
    std::vector<Gen> gens;
    uint8_t pitch;
    int8_t correction;
    int32_t root;
  } cases[] = {
      {"+60 cents", {}, 60, 60, 59},
      {"+40 cents", {}, 60, 40, 60},
      {"-60 cents", {}, 60, -60, 61},
      {"coarse +2", {{51, 2}}, 60, 0, 58},
      {"coarse -3 fine +70", {{51, Amount(-3)}, {52, 70}}, 60, 0, 62},
      {"override 72", {{58, 72}}, 60, 0, 72},
      {"override -1 keeps the header", {{58, Amount(-1)}}, 55, 0, 55},
      {"override out of range", {{58, 300}}, 55, 0, 60},
      {"unpitched header", {}, 255, 0, 60},
      // Far beyond the SoundFont ranges: clamped, and the fold still ends.
      {"coarse 30000 many times", {{51, 30000}, {51, 30000}, {51, 30000}, {52, 30000}}, 60, 0, 0},
      {"coarse -30000", {{51, Amount(-30000)}, {51, Amount(-30000)}}, 60, 0, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sf2Layout s;
    std::vector<Gen> gens = c.gens;
    gens.push_back({53, 0});
    s.zones = {gens};
    s.samples = {{"S", 0, 1000, 10, 900, 44100, c.pitch, c.correction}};
    Import(Build(s));
    EXPECT_EQ(c.root, Field(0, WaveRAM2_c::kRoot));
  }
  EXPECT_EQ(59, sf2::FoldRoot(60, std::pow(2.0, 60.0 / 1200.0)));
  EXPECT_EQ(60, sf2::FoldRoot(60, std::nan("")));
  EXPECT_EQ(60, sf2::FoldRoot(60, -3.0));
}

TEST_F(Sf2Import, LoopPointsAreRelativeToTheSampleStart) {
  Sf2Layout s;
  s.points = 5000;
  s.zones = {{{53, 0}}};
  s.samples = {{"Loop", 1000, 4000, 1500, 3000, 44100, 60, 0}};
  Import(Build(s));
  EXPECT_EQ(3000, Frames(0));
  EXPECT_EQ(500, Field(0, WaveRAM2_c::kLoopStartFrame));
  EXPECT_EQ(2000, Field(0, WaveRAM2_c::kLoopEndFrame));
}

// A zone without a sample header still gets its loop points: those of no
// data, whatever the part's zone held before.
TEST_F(Sf2Import, ZoneWithoutSampleHeaderGetsEmptyLoop) {
  ParaSet_c* set = part_.GetParaSet();
  set->SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopStartFrame), 700);
  set->SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopEndFrame), 900);
  Sf2Layout s;
  s.zones = {{{43, Range(20, 30)}, {3, 50}, {50, 3}}, {{53, 0}}};
  s.samples = {{"S", 0, 1000, 10, 900, 44100, 60, 0}};
  Import(Build(s));
  EXPECT_EQ(0, Frames(0));
  EXPECT_EQ(20, Field(0, WaveRAM2_c::kZoneLo));
  EXPECT_EQ(0, Field(0, WaveRAM2_c::kLoopStartFrame));
  EXPECT_EQ(0, Field(0, WaveRAM2_c::kLoopEndFrame));
  EXPECT_EQ(900, Field(1, WaveRAM2_c::kLoopEndFrame));
}

// Address offsets pile up without limit in a hostile file; they must not overflow.
TEST_F(Sf2Import, ManyCoarseOffsetsStayFinite) {
  sf2::ImportZone z;
  for (int i = 0; i < 100; ++i) {
    sf2::ApplyGenerator(4, 32767, z);
    sf2::ApplyGenerator(45, 32767, z);
    sf2::ApplyGenerator(50, 32767, z);
    sf2::ApplyGenerator(0, 32767, z);
    sf2::ApplyGenerator(1, 32767, z);
  }
  EXPECT_EQ(z.startOffset, 100LL * (32767LL * 32768 + 32767));
  EXPECT_EQ(z.endOffset, -1 + 100LL * 32767);
}

TEST_F(Sf2Import, FirstZonesEnvelopeGoesToTheOwner) {
  Sf2Layout s;
  // A global zone first: no sample, its envelope is the one passed on.
  s.zones = {{{34, Amount(-12000)}, {36, 0}, {37, 200}, {38, 1200}}, {{34, 0}, {53, 0}}};
  s.samples = {{"S", 0, 1000, 10, 900, 44100, 60, 0}};
  Import(Build(s));
  ASSERT_EQ(1, owner_.calls);
  EXPECT_EQ(0, owner_.lastSet);
  EXPECT_EQ(0, owner_.envelope.attackMs);  // 0.98 ms truncated
  EXPECT_EQ(1000, owner_.envelope.decayMs);
  EXPECT_EQ(100, owner_.envelope.sustain);
  EXPECT_EQ(2000, owner_.envelope.releaseMs);
  EXPECT_EQ(0, Frames(0));
  EXPECT_EQ(1000, Frames(1));

  // Times far beyond any envelope saturate instead of overflowing.
  sf2::ImportZone z;
  sf2::ApplyGenerator(34, 32767, z);
  sf2::ApplyGenerator(37, Amount(-500), z);
  const ImportedEnvelope e = sf2::EnvelopeOf(z);
  EXPECT_EQ(2147483647, e.attackMs);
  EXPECT_EQ(1000, e.sustain);  // no attenuation is full level
}

TEST_F(Sf2Import, SeventyZonesFillTheSixtyFourOfThePart) {
  Sf2Layout s;
  s.points = 7000;
  for (int i = 0; i < 70; ++i) {
    s.zones.push_back({{43, Range(i, i)}, {53, static_cast<uint16_t>(i)}});
    s.samples.push_back({ZoneName(i), static_cast<uint32_t>(i * 100), static_cast<uint32_t>(i * 100 + 100),
                         static_cast<uint32_t>(i * 100 + 10), static_cast<uint32_t>(i * 100 + 90), 44100, 60, 0});
  }
  Import(Build(s));
  for (int z : {0, 31, 63}) {
    SCOPED_TRACE(z);
    EXPECT_EQ(ZoneName(z), Name(z));
    EXPECT_EQ(100, Frames(z));
    EXPECT_EQ(z, Field(z, WaveRAM2_c::kZoneLo));
  }
}

TEST_F(Sf2Import, EveryZoneNamingASampleReceivesIt) {
  Sf2Layout s;
  s.zones = {{{43, Range(0, 40)}, {53, 0}}, {{43, Range(41, 80)}, {53, 0}}, {{43, Range(81, 127)}, {53, 1}}};
  s.samples = {{"Shared", 0, 800, 100, 700, 44100, 50, 0}, {"Own", 800, 1600, 900, 1500, 44100, 70, 0}};
  Import(Build(s));
  EXPECT_EQ("Shared", Name(1));
  EXPECT_EQ(800, Frames(0));
  EXPECT_EQ(800, Frames(1));
  EXPECT_EQ(50, Field(1, WaveRAM2_c::kRoot));
  EXPECT_EQ(700, Field(1, WaveRAM2_c::kLoopEndFrame));
  EXPECT_EQ(800, Frames(2));
}

TEST_F(Sf2Import, VolumeAndPanFollowAttenuationAndPan) {
  Sf2Layout s;
  // 60 cB = -6 dB (30 steps of 0.2 dB); pan -250 (of 500) = -0.5.
  s.zones = {{{48, 60}, {17, Amount(-250)}, {53, 0}}, {{48, 1440}, {17, 5000}, {53, 0}}};
  s.samples = {{"S", 0, 1000, 10, 900, 44100, 60, 0}};
  Import(Build(s));
  EXPECT_EQ(-30, Field(0, WaveRAM2_c::kVolume));
  EXPECT_EQ(-50, Field(0, WaveRAM2_c::kPanorama));
  EXPECT_NEAR(0.5, part_.GetParaSet()->GetGain(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kVolume)), 0.01);
  // -72 dB is below the part's range: the lowest setting; pan clamps to the right.
  EXPECT_LE(Field(1, WaveRAM2_c::kVolume), -240);
  EXPECT_EQ(100, Field(1, WaveRAM2_c::kPanorama));
}

TEST_F(Sf2Import, DamagedFilesChangeNothingOrOnlyWhatIsSound) {
  Sf2Layout good;
  good.zones = {{{43, Range(10, 20)}, {53, 0}}};
  good.samples = {{"S", 0, 1000, 10, 900, 44100, 60, 0}};
  const std::string bytes = Build(good);

  // Not a SoundFont: nothing at all.
  for (const std::string& bad : {std::string("RIFX") + bytes.substr(4), bytes.substr(0, 8) + "WAVE" + bytes.substr(12),
                                 bytes.substr(0, 11), std::string()}) {
    Import(bad);
    EXPECT_EQ(0, owner_.calls);
    EXPECT_EQ(0, Frames(0));
    EXPECT_EQ("", Name(0));
  }

  // A header pointing past the sample data: the zone gets its ranges, no data.
  Sf2Layout beyond = good;
  beyond.samples[0].end = 4001;
  Import(Build(beyond));
  EXPECT_EQ(0, Frames(0));
  EXPECT_EQ(10, Field(0, WaveRAM2_c::kZoneLo));
  Sf2Layout backwards = good;
  backwards.samples[0].start = 900;
  backwards.samples[0].end = 100;
  Import(Build(backwards));
  EXPECT_EQ(0, Frames(0));

  // Generators before the bags are ignored: the zone keeps its defaults.
  Sf2Layout outOfOrder = good;
  outOfOrder.generatorsBeforeBags = true;
  owner_.calls = 0;
  Import(Build(outOfOrder));
  EXPECT_EQ(1, owner_.calls);
  EXPECT_EQ(0, Frames(0));
  EXPECT_EQ(0, Field(0, WaveRAM2_c::kZoneLo));

  // Every cut of the file reads without harm.
  for (size_t n = 0; n < bytes.size(); n += 7) {
    Import(bytes.substr(0, n));
    ASSERT_LE(Frames(0), 1000);
  }
  // Sizes that claim more than the file holds.
  std::string liar = bytes;
  for (size_t at = 16; at + 4 < liar.size(); at += 40) {
    std::string damaged = liar;
    damaged.replace(at, 4, U32(0xFFFFFFF0u));
    Import(damaged);
  }
}

TEST_F(Sf2Import, ImportFileReadsThePathAndIgnoresMissingFiles) {
  Sf2Layout s;
  s.zones = {{{53, 0}}};
  s.samples = {{"FromDisk", 0, 640, 10, 600, 48000, 60, 0}};
  char path[] = "/tmp/dravo_sf2_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes = Build(s);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  {
    InterSF2_c importer(&owner_, &part_, 0);
    importer.ImportFile(path);
    importer.ImportFile("/tmp/no/such/file.sf2");
    importer.ImportFile("");
    importer.ImportFile(nullptr);
  }
  std::remove(path);
  EXPECT_EQ(1, owner_.calls);
  EXPECT_EQ("FromDisk", Name(0));
  EXPECT_EQ(640, Frames(0));
}

// ---- a real SoundFont from a distribution package ----
const char* const kRealSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST_F(Sf2Import, RealSoundFontLandsAsItsInstrumentsDefineIt) {
  std::ifstream probe(kRealSoundFont, std::ios::binary);
  if (!probe) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  {
    InterSF2_c importer(&owner_, &part_, 0);
    importer.ImportFile(kRealSoundFont);
  }
  // Expected values read from the file's instrument zones and sample headers
  // by a separate script: name, frames, rate, root (tuning folded), key range,
  // loop relative to the sample start, volume (-attenuation in 0.2 dB steps).
  const struct {
    int zone;
    const char* name;
    int32_t frames, rate, root, keyLo, keyHi, loopStart, loopEnd, volume;
  } want[] = {
      {0, "FluteD5", 9997, 22500, 62, 0, 60, 5266, 9504, 0},
      {3, "FluteA#5", 15927, 22500, 69, 69, 71, 11745, 15894, 0},
      {10, "High Hat Closed", 2603, 44100, 31, 27, 27, 3, 2596, -60},
      {12, "Open High Hat", 10334, 22050, 37, 29, 29, 5515, 10330, -15},
      {17, "Met Click", 1423, 44100, 48, 34, 34, 3, 1416, -19},
      {24, "Acoustic Tom", 5938, 22050, 53, 41, 41, 5364, 5934, 0},
      {26, "Acoustic Tom", 5938, 22050, 53, 43, 43, 5364, 5934, 0},
      {39, "Cowbell", 2354, 44100, 68, 56, 56, 1506, 1929, -41},
      {63, "Mute Triangle", 2262, 44100, 88, 80, 80, 3, 2255, -56},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.name, Name(w.zone));
    EXPECT_EQ(w.frames, Frames(w.zone));
    EXPECT_EQ(w.rate, part_.GetZone(w.zone).sampleRate_);
    EXPECT_EQ(w.root, Field(w.zone, WaveRAM2_c::kRoot));
    EXPECT_EQ(w.keyLo, Field(w.zone, WaveRAM2_c::kZoneLo));
    EXPECT_EQ(w.keyHi, Field(w.zone, WaveRAM2_c::kZoneHi));
    EXPECT_EQ(w.loopStart, Field(w.zone, WaveRAM2_c::kLoopStartFrame));
    EXPECT_EQ(w.loopEnd, Field(w.zone, WaveRAM2_c::kLoopEndFrame));
    EXPECT_EQ(w.volume, Field(w.zone, WaveRAM2_c::kVolume));
  }
  // The first zone's envelope: decay 4493 tc, sustain 20 cB, release -816 tc.
  ASSERT_EQ(1, owner_.calls);
  EXPECT_EQ(0, owner_.envelope.attackMs);
  EXPECT_EQ(13400, owner_.envelope.decayMs);
  EXPECT_EQ(794, owner_.envelope.sustain);
  EXPECT_EQ(624, owner_.envelope.releaseMs);
}

}  // namespace
