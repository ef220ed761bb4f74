// What a fresh instance starts with: the first program of the start-up bank
// in the data folder (the settings value "DravoData", else the user's data
// folder), loaded once, never over a program the host restored first; and
// controller feedback as the default "MIDI CC Mode" says from the first
// block on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/FileList.h"
#include "platform/os/MessageSink.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/LifeCycleState.h"
#include "shell/PresetFiles.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"
#include "tests/support/TextSink.h"

namespace product_test {
namespace {

namespace fs = std::filesystem;
using namespace dravo_glo;

constexpr const char* kBankPath = "Velmot 3 Banks/Ambient Sounds";

// Sets an environment variable for a scope and puts back what was there.
class EnvValue {
 public:
  EnvValue(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvValue() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class StartupTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    dataHome_.emplace("XDG_DATA_HOME", (root_ + "/data").c_str());
  }
  void TearDown() override {
    dataHome_.reset();
    ProductFixture::TearDown();
  }
  std::unique_ptr<Dravo_c> Open() { return OpenDravo(44100.0f, 256); }
  // Presets whose programs differ in their voice count, saved as the editor
  // saves them.
  void MakeBank(const std::string& folder, std::initializer_list<std::pair<const char*, int32_t>> presets) {
    fs::create_directories(folder);
    auto maker = Open();
    for (const auto& [name, voices] : presets) {
      maker->GetGlobals().SetInt(0, kVoices, voices);
      maker->SavePresetFile(0, (folder + "/" + name + ".fxp").c_str());
    }
  }
  static std::string ProgramName(Dravo_c& d, int32_t index) {
    char name[64] = {};
    EXPECT_TRUE(d.getProgramNameIndexed(0, index, name));
    return name;
  }
  std::optional<EnvValue> dataHome_;
};

TEST_F(StartupTest, StartupBankLiesInTheDataFolderOfTheSettingsOrOfTheUser) {
  auto dravo = Open();
  const struct {
    const char* setting;  // null: no value
    const char* dataHome;
    const char* home;
    const char* expected;
  } kCases[] = {
      {nullptr, "/x/data", "/home/u", "/x/data/Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds"},
      {"", "/x/data", "/home/u", "/x/data/Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds"},
      {"/srv/dravo", "/x/data", "/home/u", "/srv/dravo/Velmot 3 Banks/Ambient Sounds"},
      {"/srv/dravo/", "/x/data", "/home/u", "/srv/dravo/Velmot 3 Banks/Ambient Sounds"},
      {nullptr, nullptr, nullptr, ""},
  };
  int32_t n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n++);
    // A fresh settings file per case: a value once written stays.
    EnvValue settings("DRAVO_SETTINGS_FILE", (root_ + "/case" + std::to_string(n) + "/settings").c_str());
    EnvValue data("XDG_DATA_HOME", c.dataHome);
    EnvValue home("HOME", c.home);
    if (c.setting != nullptr) {
      ASSERT_TRUE(OsLib_c::WriteRegistryString("DravoData", c.setting));
    }
    char path[320];
    std::memset(path, 'x', sizeof path);
    dravo->GetStartupBankPath(path, sizeof path);
    EXPECT_STREQ(path, c.expected);
  }
}

TEST_F(StartupTest, FirstResumeLoadsTheBanksFirstProgramOnceAndListsThemAll) {
  MakeBank(root_ + "/data/Quarnel/Velmot3/" + kBankPath, {{"Bright Keys", 4}, {"Dark Pad", 8}});
  auto dravo = Open();
  dravo->resume();
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 4);
  EXPECT_EQ(ProgramName(*dravo, 0), "Bright Keys");
  EXPECT_EQ(ProgramName(*dravo, 1), "Dark Pad");

  // Hosts suspend and resume at will: what the user changed stays.
  dravo->GetGlobals().SetInt(0, kVoices, 11);
  dravo->suspend();
  dravo->resume();
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 11);
}

TEST_F(StartupTest, TheSettingsValueNamesTheDataFolder) {
  MakeBank(root_ + "/data/Quarnel/Velmot3/" + kBankPath, {{"User Folder Sound", 4}});
  MakeBank(root_ + "/elsewhere/" + kBankPath, {{"Installed Sound", 6}});
  ASSERT_TRUE(OsLib_c::WriteRegistryString("DravoData", (root_ + "/elsewhere").c_str()));
  auto dravo = Open();
  // A host that asks for names before it resumes gets the bank's.
  EXPECT_EQ(ProgramName(*dravo, 0), "Installed Sound");
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 6);
}

// A factory bank installed for every user sits where the user may not
// write: the user's own bank is made in the user's data folder at start-up
// and listed after the factory bank; a preset saved there loads from the
// bank menu, and the menu still lists both banks with it chosen.
TEST_F(StartupTest, TheUsersOwnBankIsMadeAndListedBesideTheFactoryBank) {
  MakeBank(root_ + "/system/" + kBankPath, {{"Installed Sound", 6}});
  ASSERT_TRUE(OsLib_c::WriteRegistryString("DravoData", (root_ + "/system").c_str()));
  const std::string mine = root_ + "/data/Quarnel/Velmot3/Velmot 3 Banks/My Sounds";
  ASSERT_FALSE(fs::exists(mine));
  auto dravo = Open();
  dravo->resume();
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 6);
  ASSERT_TRUE(fs::is_directory(mine));

  FileList_c* banks = dravo->Parts().Presets().GetBankList(0);
  ASSERT_NE(banks, nullptr);
  ASSERT_GE(banks->FindIndexOf((root_ + "/system/" + kBankPath + "/Installed Sound.fxp").c_str(), true), 0);
  ASSERT_EQ(banks->GetCount(), 2);
  EXPECT_STREQ(banks->GetItemName(0), "Ambient Sounds");
  EXPECT_STREQ(banks->GetItemName(1), "My Sounds");

  dravo->GetGlobals().SetInt(0, kVoices, 3);
  dravo->SavePresetFile(0, (mine + "/Mine.fxp").c_str());
  dravo->GetGlobals().SetInt(0, kVoices, 9);
  dravo->Parts().Presets().SelectBank(0, 1);
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 3);
  EXPECT_EQ(ProgramName(*dravo, 0), "Mine");
  EXPECT_EQ(banks->FindIndexOf((mine + "/Mine.fxp").c_str(), true), 1);
  EXPECT_EQ(banks->GetCount(), 2);
}

// The user's settings path holds what no settings file should be: the
// plug-in still opens at once (checked in a child process, whose alarm ends
// a hang instead of the test run), reads what it can (the machine's value,
// or the read-only file's own), changes nothing there, and says so once.
TEST_F(StartupTest, ASettingsPathThatIsAFifoAFolderOrReadOnlyNeitherHoldsTheOpenNorIsReplaced) {
  MakeBank(root_ + "/elsewhere/" + kBankPath, {{"Installed Sound", 6}});
  const std::string userFile = root_ + "/user/settings";
  const std::string line = "DravoData=" + root_ + "/elsewhere\n";
  fs::create_directories(root_ + "/machine");
  {
    std::ofstream machine(root_ + "/machine/settings", std::ios::binary);
    machine << line;
  }
  const struct {
    const char* what;
    std::function<void()> make;
  } kCases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(userFile.c_str(), 0644), 0); }},
      {"folder", [&] { fs::create_directories(userFile); }},
      {"read-only file",
       [&] {
         {
           std::ofstream user(userFile, std::ios::binary);
           user << "# kept as it is\n" << line;
         }
         fs::permissions(userFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ + "/user");
    fs::create_directories(root_ + "/user");
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(userFile.c_str(), &before), 0);

    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      auto dravo = Open();
      dravo->resume();
      // A change of a system setting stores it.
      dravo->Parts().GetSysGlo().SetBool(0, SysGlo_c::kPadVelocity, false);
      _exit(ProgramName(*dravo, 0) == "Installed Sound" ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    testsupport::TextSink sink;
    platform::MessageSink* previous = platform::SetMessageSink(&sink);
    {
      auto dravo = Open();
      EXPECT_EQ(ProgramName(*dravo, 0), "Installed Sound");
      dravo->Parts().GetSysGlo().SetBool(0, SysGlo_c::kPadVelocity, false);
      dravo->Parts().GetSysGlo().SetBool(0, SysGlo_c::kPadVelocity, true);
    }
    platform::SetMessageSink(previous);
    // Once per file and process: earlier cases named other kinds of file at
    // the same path, so this process may have told already.
    EXPECT_LE(sink.texts.size(), 1u);
    for (const std::string& t : sink.texts) EXPECT_NE(t.find(userFile), std::string::npos) << t;
    struct stat after {};
    ASSERT_EQ(lstat(userFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

TEST_F(StartupTest, AProgramTheHostRestoredStaysWhenItAsksForNamesAfterwards) {
  MakeBank(root_ + "/data/Quarnel/Velmot3/" + kBankPath, {{"Bright Keys", 4}});
  std::string chunk;
  {
    auto source = Open();
    source->GetGlobals().SetInt(0, kVoices, 2);
    void* data = nullptr;
    const int32_t n = source->GetProgramChunk(0, &data);
    ASSERT_GT(n, 0);
    chunk.assign(static_cast<const char*>(data), static_cast<size_t>(n));
  }
  auto dravo = Open();
  ASSERT_GT(dravo->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), true), 0);
  EXPECT_EQ(ProgramName(*dravo, 0), "Bright Keys");
  dravo->resume();
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), 2);
}

TEST_F(StartupTest, WithoutABankTheInstanceStartsWithItsDefaults) {
  auto dravo = Open();
  dravo->resume();
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, kVoices), kVoicesAll);
  EXPECT_TRUE(dravo->Parts().Life().IsStartupLoaded());
}

// A fresh instance, nothing loaded: its default "MIDI CC Mode" is "receive
// + send", so a change of a parameter bound to a controller (here the host
// automating "Main Volume", bound to controller 90 on channel 1) reaches the
// host as that controller.
TEST_F(StartupTest, AFreshInstanceSendsControllerFeedback) {
  for (const char* path : {SURROUND_PATH, STEREO_PATH}) {
    SCOPED_TRACE(path);
    LibraryPlayer player(path);
    ASSERT_TRUE(player.Ok());
    player.Render(0.02);
    player.Plugin().Host().ClearRecords();
    player.Plugin().SetParameter(134, 0.25f);
    player.Render(0.02);
    int mainVolume = 0;
    for (const auto& e : player.Plugin().Host().HostEvents()) {
      if (e.bytes[0] == 0xB0 && e.bytes[1] == 90) ++mainVolume;
    }
    EXPECT_EQ(mainVolume, 1);
  }
}

}  // namespace
}  // namespace product_test
