// The single sample slot driven through its parameters, against files in a
// temporary folder, with scripted message boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/waves/waveram_test_support.h"
#include "waves/WaveRAM.h"

namespace {

using wavetest::Sine;

// Fixture with a temporary folder, a scripted message sink that records error boxes and questions
// and supplies the answer, and one slot. Members are built in the declared order and destroyed in
// reverse, so the slot goes before the sink and the folder.
class WaveRAMTest : public ::testing::Test {
 protected:
  // After this the slot has its own parameter set; ParameterSetAndDefaults checks that GetParaSet
  // is then non-null.
  void SetUp() override { slot.SetupParameters(nullptr, 1); }

  // Writes a mono 16-bit file at 44100 Hz. The default of 1001 frames makes the last index 1000,
  // so per-mille window values equal frame indices: 500 lands on frame 500. EXPECT_TRUE is used
  // because gtest's ASSERT macros only work in functions returning void.
  std::string MakeWav(const std::string& name, int frames = 1001, float offset = 0.0f) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(wavetest::WriteWav16(path, {Sine(frames, 50.0, 0.5f, offset)}, 44100));
    return path;
  }
  // Loads through the Filename text parameter, the same path a user edit takes, so the load-files
  // switch and the error boxes apply.
  void Load(const std::string& path) { slot.SetText(0, WaveRAM_c::kFilename, path.c_str()); }
  // Reads the stored name back; a failed load or a clear leaves it empty.
  std::string Filename() {
    std::string s;
    slot.GetTextString(0, WaveRAM_c::kFilename, s);
    return s;
  }
  // Tests read the slot's single sample's fields directly rather than through accessors.
  WaveSample_c& S() { return slot.GetSample(); }
  // The signal the slot plays (its data are running sums).
  std::vector<float> Signal() {
    // Copies only frameCount_ frames, so differentiating never touches the slot's own arrays.
    std::vector<float> x(S().data1_, S().data1_ + S().frameCount_);
    WaveBase_c ops;
    ops.Differentiate(x.data(), static_cast<int32_t>(x.size()));
    return x;
  }

  wavetest::TempDir dir;
  wavetest::ScriptedSink sink;
  WaveRAM_c slot;
};

TEST_F(WaveRAMTest, ParameterSetAndDefaults) {
  EXPECT_EQ(slot.GetTypeId(), ParaSet_c::MakeTypeId("TM02"));
  ASSERT_NE(slot.GetParaSet(), nullptr);
  EXPECT_EQ(slot.GetParaSet()->GetCount(), 19);
  EXPECT_TRUE(slot.GetLoadFiles());
  EXPECT_EQ(slot.GetLoadedCount(), 0);
  char name[32];
  const std::vector<std::pair<int, const char*>> names = {
      {0, "Version"},    {3, "Filename"},     {6, "Root"},      {11, "Reverse"}, {14, "Cmd Load Filename"},
      {16, "Cmd Clear"}, {17, "Start Frame"}, {18, "End Frame"}};
  for (const auto& [index, text] : names) {
    slot.GetName(0, index, name, sizeof name);
    EXPECT_STREQ(name, text);
  }
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kRoot), 60);
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kEndFrame), 1000);
  EXPECT_FLOAT_EQ(slot.GetGain(0, WaveRAM_c::kVolume), 1.0f);
  // A second set-up with the slot's own set changes nothing.
  ParaSet_c* shared = nullptr;
  slot.SetupParameters(&shared, 1);
  EXPECT_EQ(shared, slot.GetParaSet());
}

// A 0.5 sine lifted by 0.3 spans roughly -0.2 to 0.8. After loading, the differentiated data must
// peak near 1 and average near 0, so the load both centres and scales the signal.
TEST_F(WaveRAMTest, LoadPreparesARunningSumOfACentredFullScaleSignal) {
  Load(MakeWav("a.wav", 4410, 0.3f));
  ASSERT_EQ(slot.GetLoadedCount(), 1);
  EXPECT_TRUE(S().integrated_);
  EXPECT_EQ(S().playStart_, 0);
  // playEnd_ is the last frame index, 4409 for 4410 frames.
  EXPECT_EQ(S().playEnd_, 4409);
  EXPECT_TRUE(sink.errors.empty());
  const std::vector<float> x = Signal();
  float peak = 0.0f;
  double mean = 0.0;
  for (float v : x) mean += v;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 1.0f, 0.02f);
  EXPECT_NEAR(mean / static_cast<double>(x.size()), 0.0, 1e-3);
}

// The box names the file and says why; the slot and its name are empty, so
// the panel shows what plays.
TEST_F(WaveRAMTest, FailedLoadShowsTheBoxWithItsReasonAndLeavesTheSlotEmpty) {
  // Each case names a file, the bytes to write into it, and a phrase the box text must contain.
  const struct {
    const char* name;
    std::string bytes;  // none: no file at all
    const char* reason;
  } cases[] = {
      {"missing.wav", "", "cannot be opened"},
      {"extensible.wav", wavetest::ExtensibleWavHeader(), "sox in.wav -t wavpcm -e floating-point -b 32 out.wav"},
      {"notes.txt", "text", "Only WAV, AIFF and raw float"},
      {"garbage.wav", "RIFX0000", "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A good file is loaded first, so each case checks that a failed load empties a full slot
    // rather than one that was already empty.
    Load(MakeWav("a.wav"));
    ASSERT_EQ(slot.GetLoadedCount(), 1);
    const std::string path = dir.File(c.name);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(wavetest::WriteBytes(path, c.bytes));
    }
    sink.errors.clear();
    Load(path);
    EXPECT_EQ(slot.GetLoadedCount(), 0);
    EXPECT_FALSE(S().HasData());
    EXPECT_EQ(Filename(), "");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].first, "File Error - Load failed");
    // rfind with position 0 is a starts-with test: the text opens with the path and a blank line.
    EXPECT_EQ(sink.errors[0].second.rfind(path + "\n\n", 0), 0u) << sink.errors[0].second;
    EXPECT_NE(sink.errors[0].second.find(c.reason), std::string::npos) << sink.errors[0].second;
  }
}

// With loading off, setting a name keeps the name but drops the sample. ParameterChanged with
// index -1 after switching back loads the stored name.
TEST_F(WaveRAMTest, LoadFilesOffOnlyDropsTheSample) {
  Load(MakeWav("a.wav"));
  slot.SetLoadFiles(false);
  Load(MakeWav("b.wav"));
  EXPECT_EQ(slot.GetLoadedCount(), 0);
  EXPECT_FALSE(S().HasData());
  slot.SetLoadFiles(true);
  slot.ParameterChanged(0, -1);
  EXPECT_EQ(slot.GetLoadedCount(), 1);
  EXPECT_STREQ(S().info_.GetName(), dir.File("b.wav").c_str());
}

// Raw float data are taken as running sums unchanged: integrated_ is set and every value compares
// exactly, with no centring or scaling.
TEST_F(WaveRAMTest, Q9XLoadsAsItIs) {
  const std::string path = dir.File("x.Q9X");
  const std::vector<float> sum = {0.5f, 1.5f, 1.0f, 3.0f, 2.0f, 2.5f, 2.0f, 1.0f};
  ASSERT_TRUE(wavetest::WriteRawFloat(path, {sum}, 48000));
  Load(path);
  ASSERT_EQ(slot.GetLoadedCount(), 1);
  EXPECT_TRUE(S().integrated_);
  for (size_t i = 0; i < sum.size(); ++i) EXPECT_EQ(S().data1_[i], sum[i]);
}

TEST_F(WaveRAMTest, PlayWindowInPercentKeepsOnePercentWidth) {
  Load(MakeWav("a.wav", 1001));
  slot.SetInt(0, WaveRAM_c::kStartFrame, 500);
  EXPECT_EQ(S().playStart_, 500);
  EXPECT_EQ(S().playEnd_, 1000);
  EXPECT_EQ(slot.GetStartFrame(), 500);

  slot.SetInt(0, WaveRAM_c::kStartFrame, 0);
  slot.SetInt(0, WaveRAM_c::kEndFrame, 500);
  slot.SetInt(0, WaveRAM_c::kStartFrame, 990);  // 99.0 % with the end at 50.0 %
  // The start is held 1.0 % below the end: 500 - 10 = 490.
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kStartFrame), 490);
  EXPECT_EQ(S().playStart_, 490);
  EXPECT_EQ(S().playEnd_, 500);

  slot.SetInt(0, WaveRAM_c::kEndFrame, 450);  // below the start: pushed to start + 1.0 %
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kEndFrame), 500);

  // With no sample, both frame getters report 0.
  slot.ClearSample(0);
  EXPECT_EQ(slot.GetStartFrame(), 0);
  EXPECT_EQ(slot.GetEndFrame(), 0);
}

TEST_F(WaveRAMTest, VolumeReverseAndZoneReachTheSample) {
  Load(MakeWav("a.wav"));
  slot.SetInt(0, WaveRAM_c::kVolume, -91);  // minus infinity
  EXPECT_EQ(S().gain_, 0.0f);
  slot.SetInt(0, WaveRAM_c::kVolume, 30);  // +6 dB
  // +6 dB is 10^(6/20), about 1.995.
  EXPECT_NEAR(S().gain_, 1.995f, 0.01f);

  const std::vector<float> forward = Signal();
  slot.SetBool(0, WaveRAM_c::kReverse, true);
  EXPECT_TRUE(S().reversed_);
  const std::vector<float> backward = Signal();
  // The reversed running sum plays the signal backwards.
  const size_t n = forward.size();
  // Differentiating the reversed sums gives the forward signal mirrored: backward[i] matches
  // forward[n-1-i].
  for (size_t i = 0; i < n; ++i) ASSERT_NEAR(backward[i], forward[n - 1 - i], 1e-3) << i;
  // A reload keeps the switch applied.
  Load(MakeWav("b.wav"));
  EXPECT_TRUE(S().reversed_);

  slot.SetInt(0, WaveRAM_c::kZoneLow, 40);
  slot.SetInt(0, WaveRAM_c::kVeloHigh, 90);
  // Setting only the low key and the high velocity leaves the high key at 127.
  EXPECT_EQ(S().keyLow_, 40);
  EXPECT_EQ(S().keyHigh_, 127);
  EXPECT_EQ(S().velocityHigh_, 90);

  // With the link on, setting the low key also moves the high key to the same value.
  slot.SetZoneLink(true);
  slot.SetInt(0, WaveRAM_c::kZoneLow, 52);
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kZoneHigh), 52);
  EXPECT_EQ(S().keyHigh_, 52);
}

TEST_F(WaveRAMTest, LoadCommandAndClearCommand) {
  const std::string a = MakeWav("a.wav");
  // The load command both stores the name and loads the file.
  slot.SetText(0, WaveRAM_c::kCmdLoadFilename, a.c_str());
  EXPECT_EQ(Filename(), a);
  EXPECT_EQ(slot.GetLoadedCount(), 1);

  // Answering no to the question keeps the sample loaded.
  sink.answer = false;
  slot.SetBool(0, WaveRAM_c::kCmdClear, true);
  ASSERT_EQ(sink.questions.size(), 1u);
  EXPECT_EQ(sink.questions[0].first, "Clear Sample");
  EXPECT_EQ(sink.questions[0].second, "Do you want to unload the sample ?");
  EXPECT_EQ(slot.GetLoadedCount(), 1);

  sink.answer = true;
  slot.SetBool(0, WaveRAM_c::kCmdClear, false);  // runs whatever the value
  EXPECT_EQ(slot.GetLoadedCount(), 0);
  EXPECT_EQ(Filename(), "");
  EXPECT_TRUE(sink.errors.empty());
}

// Steps run a, B.WAV, c.q9w. Upper-case B sits between a and c, so the order ignores case. b2.txt,
// which falls between B.WAV and c.q9w in that order, is skipped as not a sample.
TEST_F(WaveRAMTest, StepsThroughNeighbourFiles) {
  const std::string a = MakeWav("a.wav");
  const std::string b = MakeWav("B.WAV");
  const std::string c = dir.File("c.q9w");
  ASSERT_TRUE(wavetest::WriteRawFloat(c, {Sine(100, 20.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteBytes(dir.File("b2.txt"), "not a sample"));

  EXPECT_FALSE(slot.StepSampleFile(true, 0));  // no file name yet
  Load(a);
  // The Next command steps forward like StepSampleFile(true, 0).
  slot.SetBool(0, WaveRAM_c::kCmdNext, true);
  EXPECT_EQ(Filename(), b);
  EXPECT_EQ(slot.GetLoadedCount(), 1);
  EXPECT_TRUE(slot.StepSampleFile(true, 0));
  EXPECT_EQ(Filename(), c);
  // 100 frames shows that the raw float file was loaded.
  EXPECT_EQ(S().frameCount_, 100);

  // The last file of the folder: nothing changes.
  EXPECT_FALSE(slot.StepSampleFile(true, 0));
  EXPECT_EQ(Filename(), c);
  EXPECT_EQ(slot.GetLoadedCount(), 1);

  slot.SetBool(0, WaveRAM_c::kCmdPrev, true);
  EXPECT_EQ(Filename(), b);
  EXPECT_TRUE(slot.StepSampleFile(false, 0));
  EXPECT_EQ(Filename(), a);
  EXPECT_FALSE(slot.StepSampleFile(false, 0));
  EXPECT_FALSE(slot.StepSampleFile(true, 1));  // other sets do nothing
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(WaveRAMTest, ExportWritesTheWindowAndSwitchesToIt) {
  Load(MakeWav("a.wav", 1001));
  slot.SetBool(0, WaveRAM_c::kReverse, true);
  slot.SetInt(0, WaveRAM_c::kStartFrame, 250);
  slot.SetInt(0, WaveRAM_c::kEndFrame, 750);
  const std::vector<float> before = Signal();  // reversed, as played
  const std::string out = dir.File("trim.wav");

  // The window 250 to 750 holds 501 frames, and the return value is that share of the 1001:
  // 501/1001.
  EXPECT_FLOAT_EQ(slot.ExportTrimmedSample(0, out.c_str()), 501.0f / 1001.0f);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(Filename(), out);
  // After export the slot plays the new file with reverse off and the window back to 0 to 1000 per
  // mille.
  EXPECT_FALSE(slot.GetBool(0, WaveRAM_c::kReverse));
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kStartFrame), 0);
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kEndFrame), 1000);
  ASSERT_EQ(S().frameCount_, 501);
  EXPECT_FALSE(S().reversed_);
  EXPECT_EQ(S().playStart_, 0);
  EXPECT_EQ(S().playEnd_, 500);  // not the old window's end

  // The file holds the played window, unreversed.
  WaveSample_c file;
  ASSERT_TRUE(file.LoadFile(out.c_str()));
  ASSERT_EQ(file.frameCount_, 501);
  // The file's data are compared raw, without differentiating. Playing reversed, before[j] is the
  // original frame 1000 - j, and file frame i is original frame 250 + i, so it equals before[750 -
  // i].
  for (int i = 0; i < 501; ++i) ASSERT_NEAR(file.data1_[i], before[750 - i], 2e-3) << i;
}

TEST_F(WaveRAMTest, FailedExportLeavesTheSlotUntouched) {
  const std::string a = MakeWav("a.wav", 1001);
  Load(a);
  slot.SetInt(0, WaveRAM_c::kStartFrame, 250);
  const float* data = S().data1_;
  // A copy of the sums, so the check below can show the data were not rewritten in place.
  const std::vector<float> before(data, data + 1001);
  const std::string out = dir.File("no/such/folder/trim.wav");

  // The missing folder makes the save fail; the box title says so and its text is exactly the
  // path.
  EXPECT_EQ(slot.ExportTrimmedSample(0, out.c_str()), -1.0f);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].first, "File Error - Save failed");
  EXPECT_EQ(sink.errors[0].second, out);
  EXPECT_EQ(Filename(), a);
  // The same data pointer shows the sample was neither reloaded nor reallocated.
  EXPECT_EQ(S().data1_, data);
  EXPECT_EQ(S().frameCount_, 1001);
  EXPECT_TRUE(S().integrated_);
  EXPECT_EQ(std::vector<float>(data, data + 1001), before);
  EXPECT_EQ(S().playStart_, 250);
  EXPECT_EQ(slot.GetInt(0, WaveRAM_c::kStartFrame), 250);
}

TEST_F(WaveRAMTest, ExportEdgeCases) {
  // An empty or null name returns 1.0 and raises no box, as the single error counted below shows.
  EXPECT_EQ(slot.ExportTrimmedSample(0, ""), 1.0f);
  EXPECT_EQ(slot.ExportTrimmedSample(0, nullptr), 1.0f);
  // Any set other than 0 returns 0.0.
  EXPECT_EQ(slot.ExportTrimmedSample(1, dir.File("x.wav").c_str()), 0.0f);
  // Nothing loaded: nothing can be written.
  EXPECT_EQ(slot.ExportTrimmedSample(0, dir.File("x.wav").c_str()), -1.0f);
  EXPECT_EQ(sink.errors.size(), 1u);
}

// The preset folder is dir/presets. The sample is sought first inside it, then in the Samples
// folder beside it. A trailing slash on the folder gives the same result.
TEST_F(WaveRAMTest, RelocateFindsTheFileBesideThePresetOrInSamples) {
  const std::string old = MakeWav("old.wav");
  Load(old);
  std::filesystem::create_directories(dir.File("presets"));
  std::filesystem::create_directories(dir.File("Samples"));
  const std::string beside = dir.File("presets/old.wav");
  std::filesystem::copy_file(old, beside);

  slot.RelocateSample(dir.File("presets").c_str());
  EXPECT_EQ(Filename(), beside);
  EXPECT_EQ(slot.GetLoadedCount(), 1);

  std::filesystem::remove(beside);
  std::filesystem::copy_file(old, dir.File("Samples/old.wav"));
  slot.RelocateSample((dir.File("presets") + "/").c_str());
  EXPECT_EQ(Filename(), dir.File("Samples/old.wav"));
  EXPECT_EQ(slot.GetLoadedCount(), 1);
  EXPECT_TRUE(sink.errors.empty());

  // In neither place: the stored path stays as it was.
  std::filesystem::remove(dir.File("Samples/old.wav"));
  // old.wav still exists at its first place, so the reload succeeds. Relocating then finds it in
  // neither folder and keeps the path.
  Load(old);
  slot.RelocateSample(dir.File("presets").c_str());
  EXPECT_EQ(Filename(), old);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(WaveRAMTest, SelectSamplesByZone) {
  SampleSelection none;
  slot.SelectSamples(0, Note_c(60, 100), none);
  EXPECT_EQ(none.cells[0], nullptr);  // nothing loaded

  Load(MakeWav("a.wav"));
  slot.SetInt(0, WaveRAM_c::kZoneLow, 48);
  slot.SetInt(0, WaveRAM_c::kZoneHigh, 72);
  slot.SetInt(0, WaveRAM_c::kVeloLow, 20);
  struct Case {
    int32_t set;
    int32_t key;
    int32_t velocity;
    bool selected;
  };
  // Key and velocity ranges are inclusive at both ends (48, 72, 20 are selected), and set 1 never
  // selects.
  for (const Case c : {Case{0, 60, 100, true}, Case{0, 48, 20, true}, Case{0, 72, 127, true}, Case{0, 47, 100, false},
                       Case{0, 73, 100, false}, Case{0, 60, 19, false}, Case{1, 60, 100, false}}) {
    SampleSelection sel;
    slot.SelectSamples(c.set, Note_c(c.key, c.velocity), sel);
    EXPECT_EQ(sel.cells[0] != nullptr, c.selected) << c.key << "/" << c.velocity << "/" << c.set;
    // The slot has one sample, so only cell 0 can ever be filled.
    EXPECT_EQ(sel.cells[1], nullptr);
  }
  // Without a tuning table the root sounds at 440 Hz.
  EXPECT_FLOAT_EQ(S().rootFrequency_, 440.0f);
  // The root period is 44100 / 440, about 100.23 frames.
  EXPECT_FLOAT_EQ(S().rootPeriod_, 44100.0f / 440.0f);

  // A busy sample is skipped.
  S().lock_.Enter();
  // Selection runs on another thread while this one holds the sample's lock, and it must leave
  // cell 0 empty.
  std::thread other([&] {
    SampleSelection sel;
    slot.SelectSamples(0, Note_c(60, 100), sel);
    EXPECT_EQ(sel.cells[0], nullptr);
  });
  other.join();
  S().lock_.Leave();
}

}  // namespace
