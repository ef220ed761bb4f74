// The wavetable part: sine waves, waves cut from known periodic samples, the
// window rules, and exporting and saving its source.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/waves/waveram_test_support.h"
#include "waves/WaveTable.h"

namespace {

using wavetest::Sine;
using W = WaveTable_c;

// Frequency of key 60 in equal temperament.
constexpr double kMiddleC = 261.6255653005986;

class WaveTableTest : public ::testing::Test {
 protected:
  void SetUp() override { table.SetupParameters(nullptr, 1); }

  std::string MakeWav(const std::string& name, const std::vector<float>& x, int rate = 44100) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(wavetest::WriteWav16(path, {x}, rate));
    return path;
  }
  void Load(const std::string& path) { table.SetText(0, W::kFilename, path.c_str()); }
  std::string Filename() {
    std::string s;
    table.GetTextString(0, W::kFilename, s);
    return s;
  }
  static double MeanAbs(const float* wave) {
    double sum = 0.0;
    for (int j = 20; j < 108; ++j) sum += std::fabs(wave[j]);
    return sum / 88.0;
  }
  static bool IsSine(const float* wave) {
    for (int j = 0; j < W::kWavePoints; ++j)
      if (std::fabs(wave[j] - std::sin(j * 2.0 * M_PI / 128.0)) > 1e-5) return false;
    return true;
  }

  wavetest::TempDir dir;
  wavetest::ScriptedSink sink;
  WaveTable_c table;
};

TEST_F(WaveTableTest, SineAfterConstructionAndAfterEmptyName) {
  WaveTable_c fresh;
  EXPECT_EQ(fresh.GetParaSet(), nullptr);
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(fresh.GetWave(i))) << i;
  EXPECT_EQ(fresh.GetSourceLength(), 1.0f);

  EXPECT_EQ(table.GetTypeId(), ParaSet_c::MakeTypeId("WWT0"));
  EXPECT_EQ(table.GetParaSet()->GetCount(), 5);
  Load(MakeWav("a.wav", Sine(20000, 168.56, 0.7f)));
  EXPECT_FALSE(IsSine(table.GetWave(10)));
  EXPECT_NEAR(table.GetSourceLength(), 20000.0f / 44100.0f, 1e-6);
  Load("");
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(table.GetWave(i))) << i;
  EXPECT_EQ(table.GetSourceLength(), 1.0f);
  EXPECT_FALSE(table.GetSource().HasData());
}

// Every table starts on the same sine waves; one that loads a source gets
// waves of its own and changes no other table, before or after it, nor the
// sine it goes back to; its waves are where a reader looks from the load on.
TEST_F(WaveTableTest, ALoadChangesOnlyItsOwnTable) {
  WaveTable_c before;
  Load(MakeWav("a.wav", Sine(20000, 168.56, 0.7f)));
  ASSERT_FALSE(IsSine(table.GetWave(10)));
  WaveTable_c after;
  for (const WaveTable_c* other : {&before, &after}) {
    for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(other->GetWave(i))) << i;
  }
  EXPECT_NE(table.GetTables(), before.GetTables());
  EXPECT_EQ(table.GetWave(10), table.GetTables() + 10 * W::kWavePoints);
  Load("");
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(table.GetWave(i))) << i;
  // Loaded again, the table builds on its own waves again, not on the sine.
  Load(MakeWav("b.wav", Sine(20000, 168.56, 0.7f)));
  EXPECT_FALSE(IsSine(table.GetWave(10)));
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(before.GetWave(i))) << i;
}

// A sine at the root pitch gives one period per wave: 128 points span the
// period up to just below its last frame, edges tapered, peak 1.
TEST_F(WaveTableTest, WavesFromPeriodicSample) {
  Load(MakeWav("c.wav", Sine(44100, 44100.0 / kMiddleC, 0.5f)));
  ASSERT_TRUE(table.GetSource().HasData());
  for (int i = 0; i < W::kWaveCount; ++i) {
    const float* w = table.GetWave(i);
    EXPECT_EQ(w[0], 0.0f) << i;
    float peak = 0.0f;
    for (int j = 0; j < W::kWavePoints; ++j) peak = std::max(peak, std::fabs(w[j]));
    EXPECT_NEAR(peak, 1.0f, 0.01f) << i;  // Normalize leaves 0.99..1.01 alone
    EXPECT_GT(w[32], 0.95f) << i;
    EXPECT_LT(w[96], -0.95f) << i;
    EXPECT_NEAR(w[64], 0.0f, 0.08f) << i;
  }
}

// Sine for the first half of the window, square for the second: the waves
// walk from the one timbre to the other (wave i reads period i x 260 / 64).
TEST_F(WaveTableTest, WavesWalkThroughTheWindow) {
  const double period = 44100.0 / kMiddleC;
  std::vector<float> x(44100);
  for (size_t i = 0; i < x.size(); ++i) {
    const double s = std::sin(2.0 * M_PI * static_cast<double>(i) / period);
    x[i] = static_cast<float>(i < 22050 ? 0.8 * s : (s >= 0 ? 0.8 : -0.8));
  }
  Load(MakeWav("walk.wav", x));
  EXPECT_LT(MeanAbs(table.GetWave(0)), 0.8);
  EXPECT_LT(MeanAbs(table.GetWave(30)), 0.8);  // period 121: sine
  EXPECT_GT(MeanAbs(table.GetWave(34)), 0.9);  // period 138: square
  EXPECT_GT(MeanAbs(table.GetWave(63)), 0.9);

  // Only the second half in the window: every wave is square.
  table.SetInt(0, W::kStartFrame, 520);
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_GT(MeanAbs(table.GetWave(i)), 0.9) << i;
}

// A period longer than the window (very low root): all waves are the same
// period, and nothing before the window's first frame is read.
TEST_F(WaveTableTest, PeriodLongerThanWindowStaysInside) {
  Load(MakeWav("long.wav", Sine(4000, 300.0, 0.5f)));
  WaveSample_c& source = table.GetSource();
  for (int f = 0; f < 1000; ++f) source.data1_[f] = std::numeric_limits<float>::quiet_NaN();
  table.BuildTables(0, 0, 1000, 2023);
  for (int i = 0; i < W::kWaveCount; ++i) {
    for (int j = 0; j < W::kWavePoints; ++j) {
      ASSERT_TRUE(std::isfinite(table.GetWave(i)[j])) << i << "/" << j;
      EXPECT_EQ(table.GetWave(i)[j], table.GetWave(0)[j]);
    }
  }
  // The same at the first frame of the data.
  Load(MakeWav("long2.wav", Sine(1024, 300.0, 0.5f)));
  table.BuildTables(0, 0, 0, 1023);
  for (int j = 0; j < W::kWavePoints; ++j) EXPECT_TRUE(std::isfinite(table.GetWave(5)[j]));
}

TEST_F(WaveTableTest, ShortWindowsAndSources) {
  // A window of 500 frames at the end of a 10000-frame source is widened
  // backwards to end at the last frame: the signal there is read.
  std::vector<float> x(10000, 0.0f);
  const std::vector<float> tail = Sine(2000, 168.56, 0.9f);
  std::copy(tail.begin(), tail.end(), x.begin() + 8000);
  Load(MakeWav("tail.wav", x));
  table.BuildTables(0, 60, 9499, 9999);
  for (int i = 0; i < W::kWaveCount; ++i)
    for (int j = 0; j < W::kWavePoints; ++j) ASSERT_TRUE(std::isfinite(table.GetWave(i)[j]));
  EXPECT_GT(MeanAbs(table.GetWave(63)), 0.4);

  // An 800-frame source with a window below 1024 frames builds nothing.
  Load("");
  Load(MakeWav("short.wav", Sine(800, 40.0, 0.5f)));
  EXPECT_TRUE(table.GetSource().HasData());
  for (int i = 0; i < W::kWaveCount; ++i) EXPECT_TRUE(IsSine(table.GetWave(i)));
}

// A short window inside the source is widened forwards from its start to
// 1024 frames; nothing outside those frames is read.
TEST_F(WaveTableTest, ShortWindowWidensFromItsStart) {
  Load(MakeWav("mid.wav", Sine(10000, 44100.0 / kMiddleC, 0.5f)));
  WaveSample_c& source = table.GetSource();
  for (int f = 0; f < 10000; ++f)
    if (f < 3000 || f > 4023) source.data1_[f] = std::numeric_limits<float>::quiet_NaN();
  table.BuildTables(0, 60, 3000, 3499);
  for (int i = 0; i < W::kWaveCount; ++i) {
    for (int j = 0; j < W::kWavePoints; ++j) ASSERT_TRUE(std::isfinite(table.GetWave(i)[j])) << i << "/" << j;
    EXPECT_GT(MeanAbs(table.GetWave(i)), 0.4) << i;
  }
}

TEST_F(WaveTableTest, WindowLimits) {
  struct Case {
    int index, value, otherIndex, otherValue, expected;
  };
  const std::vector<Case> cases = {
      {W::kStartFrame, 990, W::kEndFrame, 500, 490},
      {W::kEndFrame, 200, W::kStartFrame, 300, 310},
  };
  for (const Case& c : cases) {
    table.GetParaSet()->SetInt(0, c.otherIndex, c.otherValue);
    table.SetInt(0, c.index, c.value);
    EXPECT_EQ(table.GetInt(0, c.index), c.expected);
  }
}

TEST_F(WaveTableTest, FailedLoadKeepsWaves) {
  Load(MakeWav("a.wav", Sine(20000, 168.56, 0.7f)));
  const std::vector<float> before(table.GetTables(), table.GetTables() + W::kWaveCount * W::kWavePoints);
  const std::string missing = dir.File("missing.wav");
  Load(missing);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].first, "File Error - Load failed");
  EXPECT_EQ(sink.errors[0].second, missing + "\n\nThe file cannot be opened.");
  EXPECT_EQ(std::vector<float>(table.GetTables(), table.GetTables() + W::kWaveCount * W::kWavePoints), before);
}

TEST_F(WaveTableTest, ExportTrimmedSample) {
  Load(MakeWav("a.wav", Sine(1001, 50.0, 0.5f)));
  table.SetInt(0, W::kStartFrame, 250);
  table.SetInt(0, W::kEndFrame, 750);
  EXPECT_EQ(table.ExportTrimmedSample(0, ""), 1.0f);
  EXPECT_EQ(table.ExportTrimmedSample(1, "x.wav"), 1.0f);

  // A file that cannot be written changes nothing.
  const std::string bad = dir.File("no/such/folder/t.wav");
  EXPECT_EQ(table.ExportTrimmedSample(0, bad.c_str()), -1.0f);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].first, "File Error - Save failed");
  EXPECT_EQ(table.GetSource().frameCount_, 1001);

  const std::string out = dir.File("t.wav");
  EXPECT_NEAR(table.ExportTrimmedSample(0, out.c_str()), 501.0f / 1001.0f, 1e-6);
  EXPECT_EQ(Filename(), out);
  EXPECT_EQ(table.GetSource().frameCount_, 501);
  EXPECT_EQ(table.GetInt(0, W::kStartFrame), 0);
  EXPECT_EQ(table.GetInt(0, W::kEndFrame), 1000);
}

TEST_F(WaveTableTest, SaveRawFloatRepointsOnlyOnSuccess) {
  const std::string a = MakeWav("a.wav", Sine(3000, 168.56, 0.7f));
  Load(a);
  const std::string blocker = dir.File("blocker");
  ASSERT_TRUE(wavetest::WriteBytes(blocker, "file"));
  EXPECT_FALSE(table.SaveSampleRawFloat((blocker + "/sub").c_str()));
  EXPECT_EQ(Filename(), a);
  EXPECT_TRUE(table.SaveSampleRawFloat(dir.Path().c_str()));
  EXPECT_EQ(Filename(), dir.File("a.Q9W"));
  // The saved file rebuilds the same waves.
  const std::vector<float> before(table.GetTables(), table.GetTables() + W::kWaveCount * W::kWavePoints);
  table.ParameterChanged(0, W::kFilename);
  for (size_t i = 0; i < before.size(); i += 37) EXPECT_NEAR(table.GetTables()[i], before[i], 1e-3);
}

TEST_F(WaveTableTest, RelocateAndStep) {
  ASSERT_EQ(mkdir(dir.File("presets").c_str(), 0700), 0);
  const std::string b = dir.File("presets/b.wav");
  ASSERT_TRUE(wavetest::WriteWav16(b, {Sine(3000, 100.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteWav16(dir.File("presets/c.wav"), {Sine(5000, 100.0, 0.5f)}, 44100));
  table.SetLoadFiles(false);
  Load("/elsewhere/b.wav");
  table.SetLoadFiles(true);
  table.RelocateSample(dir.File("presets").c_str());
  EXPECT_EQ(Filename(), b);
  EXPECT_EQ(table.GetSource().frameCount_, 3000);
  EXPECT_TRUE(table.StepSampleFile(true));
  EXPECT_EQ(table.GetSource().frameCount_, 5000);
  EXPECT_FALSE(table.StepSampleFile(true));
  EXPECT_TRUE(table.StepSampleFile(false));
  EXPECT_EQ(Filename(), b);
}

// Four parts may share one set: the second joins it and does not own it.
TEST(WaveTableSharedSetTest, SecondPartJoinsSharedSet) {
  ParaSet_c* shared = nullptr;
  WaveTable_c first;
  WaveTable_c second;
  first.SetupParameters(&shared, 4);
  second.SetupParameters(&shared, 4);
  EXPECT_EQ(first.GetParaSet(), shared);
  EXPECT_EQ(second.GetParaSet(), shared);
  EXPECT_TRUE(first.OwnsParaSet());
  EXPECT_FALSE(second.OwnsParaSet());
  EXPECT_EQ(shared->GetSets(), 4);
  EXPECT_EQ(second.GetInt(3, W::kEndFrame), 1000);
}

}  // namespace
