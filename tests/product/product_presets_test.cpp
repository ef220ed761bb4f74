// Presets that carry their samples: a saved preset writes raw float copies of
// the samples its layers use beside it and names them; moved elsewhere, it
// finds them again; copies never overwrite each other; a save that cannot
// write changes no reference; a batch re-save walks the folder past presets
// that fail to load.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/MessageSink.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "tests/waves/waveram_test_support.h"

namespace product_test {
namespace {

namespace fs = std::filesystem;
using namespace dravo_glo;

class RecordingSink : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    boxes.push_back(std::string(caption) + "|" + text);
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return true; }
  std::vector<std::string> boxes;
};

std::vector<float> Tone(int frames, double period) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    v[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(6.2831853 * i / period));
  return v;
}

class PresetsTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    previous_ = platform::SetMessageSink(&sink);
    dravo = Open();
  }
  void TearDown() override {
    dravo.reset();
    platform::SetMessageSink(previous_);
    ProductFixture::TearDown();
  }
  std::unique_ptr<Dravo_c> Open() {
    auto d = OpenDravo(44100.0f, 256);
    for (int32_t n = 0; n < Dravo_c::kLayers; ++n) {
      d->GetTimeSampleStore(n).SetLoadFiles(true);
      d->GetWavetableStore(n).SetLoadFiles(true);
    }
    return d;
  }
  std::string Dir(const std::string& name) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    return path;
  }
  std::string Wav(const std::string& folder, const std::string& name, int frames) {
    const std::string path = Dir(folder) + "/" + name;
    EXPECT_TRUE(wavetest::WriteWav16(path, {Tone(frames, 50.0)}, 44100));
    return path;
  }
  static std::string Name(Part_c& store, int32_t index) {
    std::string s;
    store.GetTextString(0, index, s);
    return s;
  }
  // Layer 1 and 3: time samplers of two different files both named
  // Choir.wav; layer 2: a wavetable of Wave.wav; layer 4: an oscillator.
  void MakeSampledProgram(Dravo_c& d) {
    d.GetGlobals().SetInt(0, kLayerType[0], kTimeSampler);
    d.GetGlobals().SetInt(0, kLayerType[1], kWavetable);
    d.GetGlobals().SetInt(0, kLayerType[2], kTimeSampler);
    d.GetGlobals().SetInt(0, kLayerType[3], kOscillator);
    d.GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, Wav("a", "Choir.wav", 1000).c_str());
    d.GetWavetableStore(1).SetText(0, WaveTable_c::kFilename, Wav("a", "Wave.wav", 3000).c_str());
    d.GetTimeSampleStore(2).SetText(0, WaveRAM_c::kFilename, Wav("b", "Choir.wav", 1500).c_str());
    ASSERT_EQ(d.GetTimeSampleStore(0).GetSample().frameCount_, 1000);
    ASSERT_EQ(d.GetTimeSampleStore(2).GetSample().frameCount_, 1500);
    ASSERT_EQ(d.GetWavetableStore(1).GetSource().frameCount_, 3000);
  }

  RecordingSink sink;
  std::unique_ptr<Dravo_c> dravo;

 private:
  platform::MessageSink* previous_ = nullptr;
};

TEST_F(PresetsTest, SavedPresetCarriesItsSamplesAndFindsThemAfterItsFolderMoved) {
  MakeSampledProgram(*dravo);
  const std::string saved = Dir("presets") + "/Pad.fxp";
  dravo->SavePresetFile(0, saved.c_str());
  ASSERT_TRUE(fs::exists(saved));
  // Distinct sources with one name get distinct copies.
  EXPECT_TRUE(fs::exists(root_ + "/presets/Choir.Q9X"));
  EXPECT_TRUE(fs::exists(root_ + "/presets/Choir_2.Q9X"));
  EXPECT_TRUE(fs::exists(root_ + "/presets/Wave.Q9W"));
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), root_ + "/presets/Choir.Q9X");
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(2), WaveRAM_c::kFilename), root_ + "/presets/Choir_2.Q9X");

  // The originals go away and the folder moves.
  fs::remove_all(root_ + "/a");
  fs::remove_all(root_ + "/b");
  fs::rename(root_ + "/presets", root_ + "/moved");
  auto fresh = Open();
  ASSERT_GT(fresh->LoadPresetFile(0, (root_ + "/moved/Pad.fxp").c_str()), 0);
  EXPECT_EQ(Name(fresh->GetTimeSampleStore(0), WaveRAM_c::kFilename), root_ + "/moved/Choir.Q9X");
  EXPECT_EQ(Name(fresh->GetTimeSampleStore(2), WaveRAM_c::kFilename), root_ + "/moved/Choir_2.Q9X");
  EXPECT_EQ(Name(fresh->GetWavetableStore(1), WaveTable_c::kFilename), root_ + "/moved/Wave.Q9W");
  // The same sounds: each layer's sample is the one it had.
  WaveSample_c& first = fresh->GetTimeSampleStore(0).GetSample();
  WaveSample_c& original = dravo->GetTimeSampleStore(0).GetSample();
  ASSERT_EQ(first.frameCount_, 1000);
  for (int i = 0; i < first.frameCount_; i += 97) EXPECT_FLOAT_EQ(first.data1_[i], original.data1_[i]) << i;
  EXPECT_EQ(fresh->GetTimeSampleStore(2).GetSample().frameCount_, 1500);
  EXPECT_EQ(fresh->GetWavetableStore(1).GetSource().frameCount_, 3000);
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
}

TEST_F(PresetsTest, SamplesInAFolderNamedSamplesBesideThePresetFolderAreFound) {
  MakeSampledProgram(*dravo);
  dravo->SavePresetFile(0, (Dir("bank") + "/Pad.fxp").c_str());
  Dir("Samples");
  for (const char* f : {"Choir.Q9X", "Choir_2.Q9X", "Wave.Q9W"}) {
    fs::rename(root_ + "/bank/" + f, root_ + "/Samples/" + f);
  }
  auto fresh = Open();
  ASSERT_GT(fresh->LoadPresetFile(0, (root_ + "/bank/Pad.fxp").c_str()), 0);
  EXPECT_EQ(Name(fresh->GetTimeSampleStore(0), WaveRAM_c::kFilename), root_ + "/Samples/Choir.Q9X");
  EXPECT_EQ(fresh->GetTimeSampleStore(0).GetSample().frameCount_, 1000);
  EXPECT_EQ(fresh->GetWavetableStore(1).GetSource().frameCount_, 3000);
}

TEST_F(PresetsTest, CapturedProgramNamesOnlyTheSamplesItsLayersUse) {
  MakeSampledProgram(*dravo);
  // Layer 1 becomes an oscillator: its time sample is no longer named.
  dravo->GetGlobals().SetInt(0, kLayerType[0], kOscillator);
  void* chunk = nullptr;
  const int32_t n = dravo->GetProgramChunk(0, &chunk);
  ASSERT_GT(n, 0);
  const std::string bytes(static_cast<const char*>(chunk), static_cast<size_t>(n));
  EXPECT_EQ(bytes.find(root_ + "/a/Choir.wav"), std::string::npos);
  EXPECT_NE(bytes.find(root_ + "/b/Choir.wav"), std::string::npos);
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), "");
  EXPECT_FALSE(dravo->GetTimeSampleStore(0).GetSample().HasData());
}

TEST_F(PresetsTest, SaveIntoAReadOnlyFolderSaysSoAndChangesNoReference) {
  MakeSampledProgram(*dravo);
  const std::string before0 = Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename);
  const std::string before1 = Name(dravo->GetWavetableStore(1), WaveTable_c::kFilename);
  // A folder nobody may write in, not even the superuser.
  dravo->SavePresetFile(0, "/proc/self/Pad.fxp");
  bool said = false;
  for (const std::string& b : sink.boxes) said = said || b.rfind("File Error - Save failed|", 0) == 0;
  EXPECT_TRUE(said);
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), before0);
  EXPECT_EQ(Name(dravo->GetWavetableStore(1), WaveTable_c::kFilename), before1);
  EXPECT_EQ(dravo->GetTimeSampleStore(0).GetSample().frameCount_, 1000);
}

// Two presets saved one after the other into one folder, each with its own
// sample of the same file name: each keeps playing its own sample, and
// saving a loaded preset again reuses its copy instead of adding another.
TEST_F(PresetsTest, PresetsOfOneFolderKeepTheirOwnSamplesOfTheSameName) {
  const std::string folder = Dir("bank");
  dravo->GetGlobals().SetInt(0, kLayerType[0], kTimeSampler);
  dravo->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, Wav("x", "Choir.wav", 1000).c_str());
  dravo->SavePresetFile(0, (folder + "/First.fxp").c_str());
  dravo->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, Wav("y", "Choir.wav", 1500).c_str());
  ASSERT_EQ(dravo->GetTimeSampleStore(0).GetSample().frameCount_, 1500);
  dravo->SavePresetFile(0, (folder + "/Second.fxp").c_str());
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), folder + "/Choir_2.Q9X");
  fs::remove_all(root_ + "/x");
  fs::remove_all(root_ + "/y");

  const struct {
    const char* preset;
    int32_t frames;
    const char* copy;
  } kCases[] = {{"First", 1000, "Choir.Q9X"}, {"Second", 1500, "Choir_2.Q9X"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.preset);
    auto fresh = Open();
    ASSERT_GT(fresh->LoadPresetFile(0, (folder + "/" + c.preset + ".fxp").c_str()), 0);
    EXPECT_EQ(fresh->GetTimeSampleStore(0).GetSample().frameCount_, c.frames);
    // Saved again where it lies: the copy it names is the one it keeps.
    fresh->SavePresetFile(0, (folder + "/" + c.preset + ".fxp").c_str());
    EXPECT_EQ(Name(fresh->GetTimeSampleStore(0), WaveRAM_c::kFilename), folder + "/" + c.copy);
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Choir.Q9X", "Choir_2.Q9X", "First.fxp", "Second.fxp"}));
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
}

// A small file system of its own that fills up: a save that does not fit
// loses nothing. The copies and presets already there stay whole, and no cut,
// empty or temporary file is left behind.
class FullDiskTest : public PresetsTest {
 protected:
  void SetUp() override {
    PresetsTest::SetUp();
    disk_ = Dir("small");
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      disk_.clear();
      GTEST_SKIP() << "mounting a small tmpfs needs the superuser (CI runs as root); full-disk case not run";
    }
  }
  void TearDown() override {
    if (!disk_.empty()) ::umount2(disk_.c_str(), MNT_DETACH);
    PresetsTest::TearDown();
  }
  // Every file of the disk with its size and a digest of its bytes.
  std::vector<std::string> Contents() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(disk_)) {
      std::FILE* f = std::fopen(e.path().c_str(), "rb");
      std::string bytes;
      char buf[4096];
      for (size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
      if (f != nullptr) std::fclose(f);
      out.push_back(e.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string>{}(bytes)));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string disk_;
};

TEST_F(FullDiskTest, ASaveThatDoesNotFitLosesNothing) {
  dravo->GetGlobals().SetInt(0, kLayerType[0], kTimeSampler);
  dravo->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, Wav("x", "Choir.wav", 1000).c_str());
  dravo->SavePresetFile(0, (disk_ + "/Small.fxp").c_str());
  ASSERT_TRUE(sink.boxes.empty()) << sink.boxes.front();
  const auto before = Contents();
  ASSERT_EQ(before.size(), 2u);

  // A sample of the same name far bigger than the disk: its copy cannot be
  // written, so the program keeps naming the original and the preset, which
  // would name a file outside its folder, is not written either.
  const std::string big = Wav("y", "Choir.wav", 200000);
  dravo->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, big.c_str());
  dravo->SavePresetFile(0, (disk_ + "/Small.fxp").c_str());
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_NE(sink.boxes[0].find(big + ": " + std::strerror(ENOSPC)), std::string::npos) << sink.boxes[0];
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), big);
  EXPECT_EQ(Contents(), before);

  // Filled to the last byte: neither the preset nor its copy changes.
  ASSERT_GT(dravo->LoadPresetFile(0, (disk_ + "/Small.fxp").c_str()), 0);
  dravo->GetTimeSampleStore(0).SetText(0, WaveRAM_c::kFilename, Wav("z", "Choir.wav", 1200).c_str());
  {
    std::FILE* filler = std::fopen((disk_ + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
    std::fclose(filler);
  }
  const auto full = Contents();
  sink.boxes.clear();
  dravo->SavePresetFile(0, (disk_ + "/Small.fxp").c_str());
  EXPECT_FALSE(sink.boxes.empty());
  EXPECT_EQ(Contents(), full);
  fs::remove(disk_ + "/filler");
  auto fresh = Open();
  ASSERT_GT(fresh->LoadPresetFile(0, (disk_ + "/Small.fxp").c_str()), 0);
  EXPECT_EQ(fresh->GetTimeSampleStore(0).GetSample().frameCount_, 1000);
}

// The limit on the size of a file this process may write stands in for a
// full disk where mounting one is not allowed. It lasts for one save and is
// lifted again (the process goes on running the other cases).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Past the limit a write fails with EFBIG instead of ending the process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return set_; }

 private:
  rlimit old_{};
  void (*previous_)(int) = SIG_DFL;
  bool set_ = false;
};

std::string FileBytes(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  char buf[4096];
  for (size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  if (f != nullptr) std::fclose(f);
  return bytes;
}

// Each kind of store whose copy cannot be written: the preset saved before
// stays byte for byte, the program keeps naming the sample where it lies, no
// copy or temporary file appears, and the message names the sample and the
// system's reason.
TEST_F(PresetsTest, ASampleCopyThatFailsKeepsTheSavedPresetAndSaysWhichAndWhy) {
  struct Kind {
    const char* what;
    int32_t layer;
    int32_t type;
    std::function<Part_c&(Dravo_c&)> store;
    int32_t filename;
  };
  const Kind kKinds[] = {
      {"time sampler", 0, kTimeSampler, [](Dravo_c& d) -> Part_c& { return d.GetTimeSampleStore(0); },
       WaveRAM_c::kFilename},
      {"wavetable", 1, kWavetable, [](Dravo_c& d) -> Part_c& { return d.GetWavetableStore(1); },
       WaveTable_c::kFilename},
      {"loop sampler zone", 0, kLoopSampler, [](Dravo_c& d) -> Part_c& { return d.GetMultisampleStore(0); },
       WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename)},
  };
  dravo->GetMultisampleStore(0).SetLoadFiles(true);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    const std::string folder = Dir(std::string("limited-") + std::to_string(k.type));
    auto& globals = dravo->GetGlobals();
    for (int32_t n = 0; n < Dravo_c::kLayers; ++n) globals.SetInt(0, kLayerType[n], kOscillator);
    globals.SetInt(0, kLayerType[k.layer], k.type);
    Part_c& store = k.store(*dravo);
    store.SetText(0, k.filename, Wav("small", "Tone.wav", 1000).c_str());
    const std::string preset = folder + "/Kept.fxp";
    sink.boxes.clear();
    dravo->SavePresetFile(0, preset.c_str());
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes.front();
    const std::string saved = FileBytes(preset);
    ASSERT_FALSE(saved.empty());
    const auto listed = [&folder] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> filesBefore = listed();

    // A sample whose copy (400 KB) is far over the limit; the preset (tens of KB) is not.
    const std::string big = Wav("big", "Long.wav", 100000);
    store.SetText(0, k.filename, big.c_str());
    {
      FileSizeLimit limit(128 * 1024);
      ASSERT_TRUE(limit.Set());
      dravo->SavePresetFile(0, preset.c_str());
    }
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].rfind("File Error - Save failed|", 0), 0u) << sink.boxes[0];
    EXPECT_NE(sink.boxes[0].find(big + ": " + std::strerror(EFBIG)), std::string::npos) << sink.boxes[0];
    EXPECT_EQ(FileBytes(preset), saved);
    EXPECT_EQ(listed(), filesBefore);
    EXPECT_EQ(Name(store, k.filename), big);
    store.SetText(0, k.filename, "");
  }
}

TEST_F(PresetsTest, FailedLoadKeepsTheCurrentProgramsSamplesWhereTheyAre) {
  MakeSampledProgram(*dravo);
  const std::string before = Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename);
  // A file beside the bad preset that relocating would pick up.
  Wav("elsewhere", "Choir.wav", 700);
  ASSERT_TRUE(wavetest::WriteBytes(root_ + "/elsewhere/Bad.fxp", "not a preset"));
  EXPECT_EQ(dravo->LoadPresetFile(0, (root_ + "/elsewhere/Bad.fxp").c_str()), 0);
  EXPECT_EQ(Name(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), before);
  EXPECT_EQ(dravo->GetTimeSampleStore(0).GetSample().frameCount_, 1000);
}

TEST_F(PresetsTest, BatchResaveWalksTheFolderSkippingAndListingPresetsThatFailToLoad) {
  MakeSampledProgram(*dravo);
  const std::string folder = Dir("batch");
  dravo->SavePresetFile(0, (folder + "/A.fxp").c_str());
  dravo->SavePresetFile(0, (folder + "/C.fxp").c_str());
  ASSERT_TRUE(wavetest::WriteBytes(folder + "/B.fxp", "broken"));
  const auto stamp = [](const std::string& p) { return fs::last_write_time(p); };
  const auto cBefore = stamp(folder + "/C.fxp");
  // Start from A; the broken B must neither stop the walk nor be rewritten.
  auto fresh = Open();
  ASSERT_GT(fresh->LoadPresetFile(0, (folder + "/A.fxp").c_str()), 0);
  fs::last_write_time(folder + "/C.fxp", cBefore - std::chrono::hours(1));
  sink.boxes.clear();
  EXPECT_FALSE(fresh->LoadNextPresetFile());
  EXPECT_GT(stamp(folder + "/C.fxp"), cBefore - std::chrono::hours(1));
  std::string bytes;
  {
    std::FILE* f = std::fopen((folder + "/B.fxp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    bytes.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  EXPECT_EQ(bytes, "broken");
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_NE(sink.boxes[0].find(folder + "/B.fxp"), std::string::npos);
  EXPECT_EQ(sink.boxes[0].find(folder + "/C.fxp"), std::string::npos);
}

}  // namespace
}  // namespace product_test

namespace product_test {
namespace {

// The product's editor commands, as the editor's buttons send them.
class CommandsTest : public PresetsTest {
 protected:
  bool Command(int32_t code, int32_t slot, int32_t value) {
    return dravo->HandleEditorCommand(code, slot, value, nullptr);
  }
};

class NoSink : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char*) override { return 1; }
  bool AskYesNo(const char*, const char*) override { return false; }
};

TEST_F(CommandsTest, StepAndClearAddressTheStoreOfTheirSlot) {
  const std::string first = Wav("steps", "a.wav", 400);
  const std::string second = Wav("steps", "b.wav", 600);
  WaveRAM_c& store = dravo->GetTimeSampleStore(2);
  store.SetText(0, WaveRAM_c::kFilename, first.c_str());
  EXPECT_TRUE(Command(2, 2, 0));
  EXPECT_EQ(Name(store, WaveRAM_c::kFilename), second);
  EXPECT_EQ(store.GetSample().frameCount_, 600);
  EXPECT_TRUE(Command(3, 2, 0));
  EXPECT_EQ(Name(store, WaveRAM_c::kFilename), first);

  // Answering no keeps the sample; the command still counts as handled.
  NoSink no;
  platform::MessageSink* before = platform::SetMessageSink(&no);
  EXPECT_TRUE(Command(4, 2, 0));
  platform::SetMessageSink(before);
  EXPECT_EQ(store.GetSample().frameCount_, 400);
  EXPECT_TRUE(Command(4, 2, 0));  // the recording sink answers yes
  EXPECT_EQ(Name(store, WaveRAM_c::kFilename), "");
  EXPECT_FALSE(store.GetSample().HasData());
}

TEST_F(CommandsTest, ClearOnALoopSamplerEmptiesOnlyTheShownZone) {
  WaveRAM2_c& part = dravo->GetMultisampleStore(0);
  part.SetLoadFiles(true);
  const std::string file = Wav("zones", "z.wav", 800);
  for (int32_t z : {3, 4}) {
    part.SetText(0, WaveRAM2_c::ZoneParam(z, WaveRAM2_c::kFilename), file.c_str());
    part.SetInt(0, WaveRAM2_c::ZoneParam(z, WaveRAM2_c::kStartFrame), 10);
    part.SetInt(0, WaveRAM2_c::ZoneParam(z, WaveRAM2_c::kLoopStartFrame), 20);
    part.SetInt(0, WaveRAM2_c::ZoneParam(z, WaveRAM2_c::kLoopEndFrame), 30);
  }
  const int32_t otherLoopEnd = part.GetInt(0, WaveRAM2_c::ZoneParam(3, WaveRAM2_c::kLoopEndFrame));
  ASSERT_NE(otherLoopEnd, 0);
  dravo->GetGlobals().SetInt(0, kSampleShown[0], 4);
  EXPECT_TRUE(Command(4, 10, 0));
  EXPECT_EQ(Name(part, WaveRAM2_c::ZoneParam(4, WaveRAM2_c::kFilename)), "");
  for (int32_t field : {WaveRAM2_c::kStartFrame, WaveRAM2_c::kLoopStartFrame, WaveRAM2_c::kLoopEndFrame}) {
    EXPECT_EQ(part.GetInt(0, WaveRAM2_c::ZoneParam(4, field)), 0) << field;
  }
  EXPECT_EQ(Name(part, WaveRAM2_c::ZoneParam(3, WaveRAM2_c::kFilename)), file);
  EXPECT_EQ(part.GetInt(0, WaveRAM2_c::ZoneParam(3, WaveRAM2_c::kLoopEndFrame)), otherLoopEnd);
}

TEST_F(CommandsTest, WavetableCommandsTakeTheirPartFromTheValueClamped) {
  const std::string first = Wav("tables", "a.wav", 2000);
  Wav("tables", "b.wav", 2500);
  WaveTable_c& last = dravo->GetWavetableStore(3);
  last.SetText(0, WaveTable_c::kFilename, first.c_str());
  EXPECT_TRUE(Command(41, 0, 7));  // 7 is part 3
  EXPECT_EQ(last.GetSource().frameCount_, 2500);
  EXPECT_TRUE(Command(43, -1, 3));
  EXPECT_EQ(Name(last, WaveTable_c::kFilename), "");
}

TEST_F(CommandsTest, SelectorCommandsSetTheFilterKindsAndTheEditPage) {
  EXPECT_TRUE(Command(92, 0, 1));
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kPathKind[0]), 1);
  EXPECT_TRUE(Command(93, 0, 1));
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kPathKind[1]), 1);
  EXPECT_TRUE(Command(94, 0, 3));
  EXPECT_EQ(dravo->Parts().GetSynGlo().GetInt(0, SynGlo_c::kEditPage), 3);
}

TEST_F(CommandsTest, ImportedEnvelopeLandsInTheAmplifierEnvelopeClamped) {
  Part_c* amp = dravo->GetVoicePart(0).GraphModule(50);
  ASSERT_NE(amp, nullptr);
  const int32_t before = amp->GetInt(0, 1);
  dravo->ApplyImportedEnvelope(0, nullptr);
  EXPECT_EQ(amp->GetInt(0, 1), before);
  ImportedEnvelope e;
  e.attackMs = 25;
  e.decayMs = 300;
  e.sustain = 500;
  e.releaseMs = 2000000000;
  dravo->ApplyImportedEnvelope(0, &e);
  EXPECT_EQ(amp->GetInt(0, 1), 25);
  EXPECT_EQ(amp->GetInt(0, 2), 300);
  EXPECT_EQ(amp->GetInt(0, 3), 500);
  EXPECT_EQ(amp->GetInt(0, 5), amp->GetParameter(0, 5)->GetMax());
}

}  // namespace
}  // namespace product_test
