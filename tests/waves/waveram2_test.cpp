// The multisample part driven through its parameters: zone selection by key
// and velocity, Alterne groups, crossfade gains per voice, range sync,
// loading, sharing, reversal and saving, against files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/waves/samplefile_support.h"
#include "tests/waves/waveram_test_support.h"
#include "waves/WaveRAM2.h"

namespace {

using wavetest::Sine;
using Z = WaveRAM2_c;

class SummaryLink : public ZoneUpdateLink_i {
 public:
  void HandleUpdateData(PSUData_i* data, int32_t index) override {
    auto* info = dynamic_cast<InstrumentSamplesInfo_c*>(data);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(index, -1);
    last = *info;
    ++calls;
  }
  InstrumentSamplesInfo_c last;
  int calls = 0;
};

class WaveRAM2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    part.SetupParameters(nullptr, 1);
    part.SetSampleRate(44100.0f);
    part.SetUpdateLink(&link);
  }

  std::string MakeWav(const std::string& name, int frames = 2000, double period = 50.0) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(wavetest::WriteWav16(path, {Sine(frames, period, 0.5f)}, 44100));
    return path;
  }
  int P(int zone, int field) { return Z::ZoneParam(zone, field); }
  void Set(int zone, int field, int value) { part.SetInt(0, P(zone, field), value); }
  int Get(int zone, int field) { return part.GetInt(0, P(zone, field)); }
  void Load(int zone, const std::string& path) { part.SetText(0, P(zone, Z::kFilename), path.c_str()); }
  std::string Filename(int zone) {
    std::string s;
    part.GetTextString(0, P(zone, Z::kFilename), s);
    return s;
  }
  void Ranges(int zone, int lo, int hi, int vlo, int vhi) {
    Set(zone, Z::kZoneLo, lo);
    Set(zone, Z::kZoneHi, hi);
    Set(zone, Z::kVeloLo, vlo);
    Set(zone, Z::kVeloHi, vhi);
  }
  // Zone indices of a selection, in cell order.
  std::vector<int> Select(int key, int velocity, ZoneGains* gainsOut = nullptr) {
    SampleSelection sel;
    ZoneGains gains;
    part.SelectZones(0, Note_c(key, velocity), sel, gains);
    if (gainsOut) *gainsOut = gains;
    std::vector<int> zones;
    for (WaveSample_c* cell : sel.cells) {
      if (cell == nullptr) break;
      for (int z = 0; z < Z::kZoneCount; ++z)
        if (cell == &part.GetZone(z)) zones.push_back(z);
    }
    return zones;
  }

  wavetest::TempDir dir;
  wavetest::ScriptedSink sink;
  SummaryLink link;
  WaveRAM2_c part;
};

TEST_F(WaveRAM2Test, ParameterLayout) {
  EXPECT_EQ(part.GetTypeId(), ParaSet_c::MakeTypeId("TM04"));
  ASSERT_NE(part.GetParaSet(), nullptr);
  EXPECT_EQ(part.GetParaSet()->GetCount(), 1290);
  char name[32];
  const std::vector<std::pair<int, const char*>> names = {{0, "Version"},    {5, "Key Sync"},
                                                          {9, "Filename"},   {10, "Root"},
                                                          {17, "Volume"},    {24, "Cmd Load Filename"},
                                                          {27, "Alterne"},   {28, "Delay"},
                                                          {29, "Filename"},  {9 + 20 * 63 + 19, "Delay"},
                                                          {1289, "Alt Mode"}};
  for (const auto& [index, text] : names) {
    part.GetName(0, index, name, sizeof name);
    EXPECT_STREQ(name, text) << index;
  }
  EXPECT_EQ(Get(0, Z::kRoot), 60);
  EXPECT_EQ(Get(7, Z::kZoneHi), 127);
  EXPECT_EQ(Get(7, Z::kLoopModRange), 10);
  EXPECT_EQ(part.GetInt(0, Z::kAltMode), Z::kCycling);
  EXPECT_TRUE(part.GetLoadFiles());
  EXPECT_TRUE(part.GetLoopFromFile());
  for (int z = 0; z < Z::kZoneCount; ++z) {
    EXPECT_EQ(part.GetLastPicked(z), z);
    EXPECT_EQ(part.GetZone(z).info_.GetSlotIndex(), z);
    EXPECT_EQ(part.GetZone(z).GetOwner(), &part);
  }
}

// Zones load, integrate and report; a failed load leaves the zone empty.
TEST_F(WaveRAM2Test, LoadPreparesZoneAndReportsFailure) {
  const std::string path = MakeWav("a.wav", 3000);
  Load(2, path);
  WaveSample_c& z = part.GetZone(2);
  ASSERT_TRUE(z.HasData());
  EXPECT_TRUE(z.integrated_);
  EXPECT_EQ(link.calls, 1);
  EXPECT_EQ(link.last.maxSampleRate, 44100);
  EXPECT_NEAR(link.last.maxLengthSeconds, 3000.0f / 44100.0f, 1e-6);
  EXPECT_EQ(part.GetParameter(0, P(2, Z::kLoopEndFrame))->GetMax(), 2999);

  const std::string missing = dir.File("none.wav");
  Load(2, missing);
  EXPECT_FALSE(z.HasData());
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].first, "File Error - Load failed");
  EXPECT_EQ(sink.errors[0].second, missing + "\n\nThe file cannot be opened.");
  std::string shown;
  part.GetTextString(0, P(2, Z::kFilename), shown);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(link.calls, 2);
  EXPECT_EQ(link.last.maxSampleRate, 0);

  // Load files off: the name changes, nothing is read.
  part.SetLoadFiles(false);
  Load(2, path);
  EXPECT_FALSE(z.HasData());
  part.SetLoadFiles(true);

  // The command parameter loads its path into the zone.
  part.SetText(0, P(4, Z::kCmdLoadFilename), path.c_str());
  EXPECT_TRUE(part.GetZone(4).HasData());
  EXPECT_EQ(Filename(4), path);
}

TEST_F(WaveRAM2Test, SelectionByKeyAndVelocity) {
  const std::string path = MakeWav("a.wav");
  for (int z = 0; z < 4; ++z) Load(z, path);
  Ranges(0, 0, 59, 1, 127);
  Ranges(1, 60, 127, 1, 63);
  Ranges(2, 60, 127, 64, 127);
  Ranges(3, 48, 72, 100, 127);
  Ranges(5, 0, 127, 1, 127);  // no data: never selected
  struct Case {
    int key, velocity;
    std::vector<int> zones;
  };
  const std::vector<Case> cases = {
      {30, 100, {0}}, {59, 1, {0}}, {60, 63, {1}}, {60, 64, {2}}, {72, 110, {2, 3}}, {73, 110, {2}}, {50, 127, {0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Select(c.key, c.velocity), c.zones) << c.key << "/" << c.velocity;

  // Root and period of the selected zone follow its "Root".
  Set(2, Z::kRoot, 69);
  Select(60, 100);
  EXPECT_NEAR(part.GetZone(2).rootFrequency_, 440.0f, 0.01f);
  EXPECT_NEAR(part.GetZone(2).rootPeriod_, 44100.0f / 440.0f, 0.01f);
}

TEST_F(WaveRAM2Test, AtMostEightZones) {
  const std::string path = MakeWav("a.wav");
  for (int z = 0; z < 9; ++z) Load(z, path);
  EXPECT_EQ(Select(60, 100), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The crossfade gain is the voice's: a later note leaves it and the zone alone.
TEST_F(WaveRAM2Test, VelocityCrossfadeGainsPerVoice) {
  const std::string path = MakeWav("a.wav");
  Load(0, path);
  Load(1, path);
  Ranges(0, 0, 127, 1, 100);
  Ranges(1, 0, 127, 80, 127);
  struct Case {
    int velocity;
    float zone0, zone1;
  };
  const std::vector<Case> cases = {
      {90, 0.5f, 0.5f}, {99, 2.0f / 22.0f, 20.0f / 22.0f}, {80, 21.0f / 22.0f, 1.0f / 22.0f}};
  for (const Case& c : cases) {
    ZoneGains g;
    ASSERT_EQ(Select(60, c.velocity, &g), (std::vector<int>{0, 1}));
    EXPECT_NEAR(g.gain[0], c.zone0, 1e-6) << c.velocity;
    EXPECT_NEAR(g.gain[1], c.zone1, 1e-6) << c.velocity;
  }

  SampleSelection first;
  ZoneGains firstGains;
  part.SelectZones(0, Note_c(60, 99), first, firstGains);
  const ZoneGains kept = firstGains;
  SampleSelection second;
  ZoneGains secondGains;
  part.SelectZones(0, Note_c(60, 81), second, secondGains);
  EXPECT_EQ(firstGains.gain[0], kept.gain[0]);
  EXPECT_EQ(firstGains.gain[1], kept.gain[1]);
  EXPECT_NE(secondGains.gain[1], firstGains.gain[1]);
  // The zones keep their plain volume for every voice.
  EXPECT_FLOAT_EQ(part.GetZone(0).gain_, 1.0f);
  EXPECT_FLOAT_EQ(part.GetZone(1).gain_, 1.0f);

  // Volume scales the voice's gain; -oo silences it.
  Set(1, Z::kVolume, -30);  // -6 dB
  ZoneGains g;
  Select(60, 127, &g);
  EXPECT_NEAR(g.gain[0], 0.5f, 0.002f);
  Set(1, Z::kVolume, part.GetParameter(0, P(1, Z::kVolume))->GetMin());
  Select(60, 127, &g);
  EXPECT_EQ(g.gain[0], 0.0f);
}

// Each member of a group plays its own sample, in turn.
TEST_F(WaveRAM2Test, AlterneCyclingPlaysEachMembersOwnSample) {
  for (int z = 4; z <= 6; ++z) Load(z, MakeWav("m" + std::to_string(z) + ".wav", 2000 + z));
  Ranges(4, 50, 70, 1, 127);
  Set(5, Z::kAlterne, 1);
  Set(6, Z::kAlterne, 1);
  EXPECT_EQ(Get(6, Z::kZoneLo), 50);  // followers take the leader's ranges
  std::vector<int> picked;
  for (int n = 0; n < 5; ++n) {
    const std::vector<int> zones = Select(60, 100);
    ASSERT_EQ(zones.size(), 1u);
    picked.push_back(zones[0]);
    EXPECT_EQ(part.GetZone(zones[0]).frameCount_, 2000 + zones[0]);
  }
  EXPECT_EQ(picked, (std::vector<int>{5, 6, 4, 5, 6}));
  EXPECT_TRUE(Select(71, 100).empty());
}

TEST_F(WaveRAM2Test, AlterneRandomModes) {
  const std::string path = MakeWav("a.wav");
  for (int z = 10; z <= 13; ++z) Load(z, path);
  for (int z = 11; z <= 13; ++z) Set(z, Z::kAlterne, 1);
  Ranges(0, 0, 0, 1, 1);  // keep zone 0 out of the way
  part.SetInt(0, Z::kAltMode, Z::kRandomPlus);
  int previous = -1;
  for (int n = 0; n < 200; ++n) {
    const std::vector<int> zones = Select(60, 100);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_GE(zones[0], 10);
    EXPECT_LE(zones[0], 13);
    EXPECT_NE(zones[0], previous);
    previous = zones[0];
  }
  part.SetInt(0, Z::kAltMode, Z::kRandom);
  std::vector<int> seen(4, 0);
  for (int n = 0; n < 400; ++n) ++seen[static_cast<size_t>(Select(60, 100).at(0) - 10)];
  for (int count : seen) EXPECT_GT(count, 40);
}

// Ranges propagate to every follower, zone 63 included; zone 0 cannot follow.
TEST_F(WaveRAM2Test, AlterneRangesPropagateThroughLastZone) {
  Set(0, Z::kAlterne, 1);
  EXPECT_EQ(Get(0, Z::kAlterne), 0);
  Set(62, Z::kAlterne, 1);
  Set(63, Z::kAlterne, 1);
  Ranges(61, 36, 47, 20, 90);
  for (int z : {62, 63}) {
    EXPECT_EQ(Get(z, Z::kZoneLo), 36) << z;
    EXPECT_EQ(Get(z, Z::kZoneHi), 47) << z;
    EXPECT_EQ(Get(z, Z::kVeloLo), 20) << z;
    EXPECT_EQ(Get(z, Z::kVeloHi), 90) << z;
  }
  // A follower's own edit does not stick.
  Set(63, Z::kZoneLo, 10);
  EXPECT_EQ(Get(63, Z::kZoneLo), 36);

  const std::string path = MakeWav("a.wav");
  for (int z = 61; z <= 63; ++z) Load(z, path);
  for (int z = 0; z < 61; ++z) Ranges(z, 0, 0, 1, 1);
  std::vector<int> picked;
  for (int n = 0; n < 3; ++n) picked.push_back(Select(40, 50).at(0));
  EXPECT_EQ(picked, (std::vector<int>{62, 63, 61}));
}

TEST_F(WaveRAM2Test, ZoneHiAllAndKeySync) {
  Set(3, Z::kZoneHi, 128);
  EXPECT_EQ(Get(3, Z::kZoneHi), 127);
  EXPECT_EQ(part.GetZone(3).keyHigh_, 128);

  part.SetBool(0, Z::kKeySync, true);
  Set(3, Z::kZoneLo, 36);
  for (int z = 0; z < Z::kZoneCount; ++z) {
    EXPECT_EQ(Get(z, Z::kZoneLo), 36) << z;
    EXPECT_EQ(part.GetZone(z).keyLow_, 36) << z;
  }
}

TEST_F(WaveRAM2Test, LoopFromFileUnlessWholeProgramReloads) {
  std::vector<int16_t> values(6000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * static_cast<double>(i) / 40.0));
  const std::string path = dir.File("loop.wav");
  ASSERT_TRUE(sftest::WriteFile(path, sftest::Riff({sftest::Chunk("fmt ", sftest::FmtBody(1, 1, 44100, 16), false),
                                                    sftest::Chunk("smpl", sftest::SmplBody(1, 1000, 5000), false),
                                                    sftest::Chunk("data", sftest::Pcm16(values), false)})));
  Set(1, Z::kSuppressAutoXCross, 1);
  Load(1, path);
  EXPECT_EQ(Get(1, Z::kLoopStartFrame), 1000);
  EXPECT_EQ(Get(1, Z::kLoopEndFrame), 5000);
  EXPECT_EQ(part.GetZone(1).loopEnd_, 5000);

  // A program brings its own loop points.
  part.SetLoadFiles(false);
  Set(1, Z::kLoopStartFrame, 1200);
  Set(1, Z::kLoopEndFrame, 4000);
  part.SetLoadFiles(true);
  part.ParameterChanged(0, -1);
  ASSERT_TRUE(part.GetZone(1).HasData());
  EXPECT_EQ(Get(1, Z::kLoopStartFrame), 1200);
  EXPECT_EQ(Get(1, Z::kLoopEndFrame), 4000);
  EXPECT_TRUE(part.GetLoopFromFile());
}

TEST_F(WaveRAM2Test, EndFrameClampedAndSnapped) {
  Load(0, MakeWav("a.wav", 2000, 50.0));
  WaveSample_c& z = part.GetZone(0);
  Set(0, Z::kEndFrame, 9000000);
  const int end = Get(0, Z::kEndFrame);
  EXPECT_LE(end, 1999);
  EXPECT_GT(end, 1900);
  EXPECT_EQ(z.playEnd_, end);
  // A local minimum of the running sum: an upward zero crossing of the signal.
  EXPECT_LE(z.data1_[end], z.data1_[end - 1]);
  EXPECT_LE(z.data1_[end], z.data1_[end + 1]);

  Set(0, Z::kLoopEndFrame, 1500);
  Set(0, Z::kStartFrame, 330);
  const int start = Get(0, Z::kStartFrame);
  EXPECT_NEAR(start, 330, 25);
  EXPECT_EQ(z.playStart_, start);
  EXPECT_GE(Get(0, Z::kLoopStartFrame), start);  // the loop follows the start
}

// However a zone came by its data (loaded, borrowed, handed over, copied
// from its lender), it plays: every zone holds the whole key and velocity
// range, so a note selects exactly the zones that hold data.
TEST_F(WaveRAM2Test, SameFileSharedAndHandedOverOnReverse) {
  const auto expectHoldersPlay = [this](const char* when) {
    std::vector<int> holders;
    for (int z = 0; z < Z::kZoneCount; ++z) {
      if (part.GetZone(z).HasData()) holders.push_back(z);
    }
    EXPECT_FALSE(holders.empty()) << when;
    EXPECT_EQ(Select(60, 100), holders) << when;
  };
  const std::string path = MakeWav("a.wav");
  for (int z : {3, 5, 9}) Load(z, path);
  expectHoldersPlay("loaded and borrowed");
  WaveSample_c& z3 = part.GetZone(3);
  WaveSample_c& z5 = part.GetZone(5);
  WaveSample_c& z9 = part.GetZone(9);
  EXPECT_TRUE(z3.info_.IsLent());
  EXPECT_TRUE(z5.info_.IsBorrowed());
  EXPECT_TRUE(z9.info_.IsBorrowed());
  EXPECT_EQ(z5.data1_, z3.data1_);
  EXPECT_EQ(z9.data1_, z3.data1_);
  const std::vector<float> before(z5.data1_, z5.data1_ + z5.frameCount_);

  Set(3, Z::kReverse, 1);
  EXPECT_TRUE(z3.info_.IsOwn());
  EXPECT_TRUE(z5.info_.IsLent());
  EXPECT_TRUE(z9.info_.IsBorrowed());
  EXPECT_EQ(z9.info_.GetSource(), &z5);
  EXPECT_EQ(z9.data1_, z5.data1_);
  EXPECT_NE(z5.data1_, z3.data1_);
  EXPECT_EQ(std::vector<float>(z5.data1_, z5.data1_ + z5.frameCount_), before);
  expectHoldersPlay("handed over on reverse");

  // Clearing the new lender leaves its borrower a copy of its own.
  Load(5, "");
  EXPECT_FALSE(z5.HasData());
  EXPECT_TRUE(z9.info_.IsOwn());
  EXPECT_EQ(std::vector<float>(z9.data1_, z9.data1_ + z9.frameCount_), before);
  expectHoldersPlay("the borrower's own copy");
}

// Reversing twice restores the data, and a reversed zone saves unreversed.
TEST_F(WaveRAM2Test, ReversedZoneSavesAsItPlayed) {
  Load(0, MakeWav("a.wav", 3000, 37.0));
  WaveSample_c& z = part.GetZone(0);
  const std::vector<float> forward(z.data1_, z.data1_ + z.frameCount_);
  Set(0, Z::kReverse, 1);
  EXPECT_TRUE(z.reversed_);
  // The running sum of the reversed signal: its steps are the signal backwards.
  const int n = z.frameCount_;
  for (int i : {1, 500, 1700, n - 2}) {
    const float played = z.data1_[i] - z.data1_[i - 1];
    const float original = forward[static_cast<size_t>(n - 1 - i)] - forward[static_cast<size_t>(n - 2 - i)];
    EXPECT_NEAR(played, original, 1e-3) << i;
  }
  const std::string folder = dir.File("saved");
  ASSERT_TRUE(part.SaveZoneSamples(folder.c_str()));
  EXPECT_EQ(Filename(0), folder + "/a.Q9X");
  EXPECT_TRUE(z.reversed_);  // still plays backwards

  Set(0, Z::kReverse, 0);
  for (int i = 0; i < n; i += 97) EXPECT_NEAR(z.data1_[i], forward[static_cast<size_t>(i)], 1e-3) << i;

  // The saved file reloads into the same sound, reversed by its parameter.
  Set(0, Z::kReverse, 1);
  const std::vector<float> reversed(z.data1_, z.data1_ + n);
  Load(0, Filename(0));
  ASSERT_EQ(z.frameCount_, n);
  EXPECT_TRUE(z.reversed_);
  for (int i = 0; i < n; i += 97) EXPECT_NEAR(z.data1_[i], reversed[static_cast<size_t>(i)], 1e-3) << i;
}

TEST_F(WaveRAM2Test, SaveGivesCollidingNamesDistinctFiles) {
  ASSERT_EQ(mkdir(dir.File("x").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("y").c_str(), 0700), 0);
  const std::string a = dir.File("x/piano.wav");
  const std::string b = dir.File("y/Piano.wav");
  ASSERT_TRUE(wavetest::WriteWav16(a, {Sine(1500, 30.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteWav16(b, {Sine(2500, 30.0, 0.5f)}, 44100));
  Load(0, a);
  Load(1, b);
  Load(2, a);  // same source as zone 0: same file
  const std::string folder = dir.File("out");
  ASSERT_TRUE(part.SaveZoneSamples(folder.c_str()));
  EXPECT_EQ(Filename(0), folder + "/piano.Q9X");
  EXPECT_EQ(Filename(1), folder + "/Piano_2.Q9X");
  EXPECT_EQ(Filename(2), folder + "/piano.Q9X");
  // Each file holds its own zone.
  for (int z = 0; z < 3; ++z) Load(z, Filename(z));
  EXPECT_EQ(part.GetZone(0).frameCount_, 1500);
  EXPECT_EQ(part.GetZone(1).frameCount_, 2500);
  EXPECT_EQ(part.GetZone(2).frameCount_, 1500);
}

TEST_F(WaveRAM2Test, SaveFailureLeavesZonesUntouched) {
  const std::string a = MakeWav("a.wav");
  Load(0, a);
  part.SetLoadFiles(false);
  Load(1, dir.File("never-loaded.wav"));  // a name without data
  part.SetLoadFiles(true);
  const std::string blocker = dir.File("blocker");
  ASSERT_TRUE(wavetest::WriteBytes(blocker, "not a folder"));
  EXPECT_FALSE(part.SaveZoneSamples((blocker + "/sub").c_str()));
  EXPECT_EQ(Filename(0), a);
  EXPECT_EQ(Filename(1), dir.File("never-loaded.wav"));
  EXPECT_TRUE(part.GetZone(0).HasData());

  // A good folder: the zone with data moves, the one without keeps its name.
  const std::string folder = dir.File("good");
  EXPECT_FALSE(part.SaveZoneSamples(folder.c_str()));
  EXPECT_EQ(Filename(0), folder + "/a.Q9X");
  EXPECT_EQ(Filename(1), dir.File("never-loaded.wav"));
  EXPECT_FALSE(part.SaveZoneSamples(""));
}

TEST_F(WaveRAM2Test, ClearRelocateAndStep) {
  ASSERT_EQ(mkdir(dir.File("presets").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("Samples").c_str(), 0700), 0);
  const std::string inSamples = dir.File("Samples/b.wav");
  ASSERT_TRUE(wavetest::WriteWav16(inSamples, {Sine(1200, 30.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteWav16(dir.File("Samples/c.wav"), {Sine(1300, 30.0, 0.5f)}, 44100));
  part.SetLoadFiles(false);
  Load(7, "C:\\old\\place\\b.wav");
  part.SetLoadFiles(true);
  part.RelocateSamples(dir.File("presets").c_str());
  EXPECT_EQ(Filename(7), inSamples);
  EXPECT_EQ(part.GetZone(7).frameCount_, 1200);

  EXPECT_TRUE(part.StepZoneSampleFile(true, 7));
  EXPECT_EQ(part.GetZone(7).frameCount_, 1300);
  EXPECT_FALSE(part.StepZoneSampleFile(true, 7));
  EXPECT_FALSE(part.StepZoneSampleFile(true, 64));
  EXPECT_EQ(part.MaxChannels(0), 1);
  EXPECT_EQ(part.MaxBits(0), 16);

  part.ClearZones(0);
  EXPECT_FALSE(part.GetZone(7).HasData());
  EXPECT_EQ(Filename(7), "");
  EXPECT_EQ(part.MaxSampleRate(0), 0);
  EXPECT_EQ(part.MaxSeconds(0), 0.0f);
}

// A new sample rate re-runs the window handlers of every loaded zone, the
// loop end's included: a loop pushed up to the start takes its end along.
TEST_F(WaveRAM2Test, SampleRateChangeRunsEachFrameHandler) {
  Load(2, MakeWav("a.wav", 2000, 50.0));
  Set(2, Z::kSuppressAutoXCross, 1);
  // Stored as a program would store them, without the handler.
  ParaSet_c* set = part.GetParaSet();
  set->SetInt(0, P(2, Z::kStartFrame), 500);
  set->SetInt(0, P(2, Z::kLoopStartFrame), 300);
  set->SetInt(0, P(2, Z::kLoopEndFrame), 300);
  set->SetInt(0, P(2, Z::kLoopModRange), 5000);
  part.SetSampleRate(48000.0f);
  EXPECT_EQ(Get(2, Z::kStartFrame), 500);
  EXPECT_EQ(Get(2, Z::kLoopStartFrame), 500);
  EXPECT_EQ(Get(2, Z::kLoopEndFrame), 500);
  EXPECT_EQ(Get(2, Z::kLoopModRange), 1999);
  const WaveSample_c& z = part.GetZone(2);
  EXPECT_EQ(z.playStart_, 500);
  EXPECT_EQ(z.loopStart_, 500);
  EXPECT_EQ(z.loopEnd_, 500);
  EXPECT_EQ(z.loopModRange_, 1999);
}

// The importer's pattern: its own lock around a load from memory, then the
// zone is prepared; the zone is free again once the importer lets go.
TEST_F(WaveRAM2Test, PrepareZoneInsideCallersLock) {
  std::vector<int16_t> values(3000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int16_t>(1000 + 9000.0 * std::sin(2.0 * M_PI * static_cast<double>(i) / 40.0));
  const sftest::Bytes bytes = sftest::Pcm16(values);
  WaveSample_c& z = part.GetZone(6);
  {
    LockGuard_c guard(z.lock_);
    ASSERT_TRUE(z.LoadPcm16(bytes.data(), static_cast<int32_t>(values.size())));
    z.sampleRate_ = 22050;
    part.PrepareZone(0, 6, true);
  }
  EXPECT_TRUE(z.integrated_);
  EXPECT_EQ(part.GetParameter(0, P(6, Z::kStartFrame))->GetMax(), 2999);
  // Centred and full scale: the running sum stays near zero over whole periods.
  EXPECT_NEAR(z.data1_[1999], 0.0f, 10.0f);  // the offset alone would give about 200
  bool freeElsewhere = false;
  std::thread other([&] {
    freeElsewhere = z.lock_.TryEnter();
    if (freeElsewhere) z.lock_.Leave();
  });
  other.join();
  EXPECT_TRUE(freeElsewhere);
}

}  // namespace
