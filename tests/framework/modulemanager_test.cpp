// Module files, the process-wide clipboard and the file commands, driven as
// the shell drives them: a scripted chooser, scripted message boxes and a
// settings store in a temp folder. A fake shell logs every reaction, so the
// tests see what a load or paste does around the parameter set and that a
// refused file or clipboard changes nothing at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "disk_test_util.h"
#include "framework/ModuleFile.h"
#include "framework/ModuleManager.h"
#include "framework/Part.h"
#include "platform/os/Lock.h"
#include "platform/os/MessageSink.h"
#include "platform/os/OsLib.h"

namespace modulemanager_test {

namespace {

using disktest::ScopedSettings;
using disktest::TempDir;

// Shared log that ArpPart and FakeShell append to in call order; each test clears it just before
// the step it checks, then compares it entry by entry.
std::vector<std::string> gLog;

// Two sets (one per instrument): a numeric, a list, a text.
class ArpPart : public Part_c {
 public:
  // The id takes four characters plus the terminator. A positive arraySize adds a fifth parameter,
  // a float table, which makes a set large. Two sets are requested, one per instrument, matching
  // the two instruments FakeShell gives locks for.
  explicit ArpPart(const char (&id)[5] = "ARP1", int32_t arraySize = 0) : typeId_(ParaSet_c::MakeTypeId(id)) {
    paraSet_ = nullptr;
    ParaSet_c* shared = nullptr;
    arraySize_ = arraySize;
    SetupParameters(&shared, 2);
  }
  int32_t GetTypeId() override { return typeId_; }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    // When AdoptParameterSet returns false nothing is defined. The parameter count is 5 with the
    // table and 4 without it.
    if (!AdoptParameterSet(shared, sets, arraySize_ > 0 ? 5 : 4)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    // Steps defaults to 16, the value the reset test expects in both sets.
    p[1].DefineNumeric("Steps", "", 0.0f, 1, 32, 0, 16, 0);
    // The list entries are four characters wide, so "Up  " and "Rand" are whole entries, which is
    // why Fill passes "Up  " with its blanks.
    p[2].DefineList("Mode", "", 1, 3, 4, 1, "Up  DownRand", nullptr);
    p[3].DefineText("Name", false, false, "");
    if (arraySize_ > 0) p[4].DefineFloatArray("Table", arraySize_);
    // Only set 0 is defined, and copying it gives both instruments identical defaults, so
    // State(part, 0) equals State(part, 1) after a reset.
    paraSet_->CopyFirstSetToAll();
  }
  // Logs "changed<set>,<index>". A whole-set apply arrives as index -1, as kApplyReactions shows.
  // With locks to watch, the entry also says whether a thread other than the caller could take
  // either of them.
  void ParameterChanged(int32_t set, int32_t index) override {
    std::string entry = "changed" + std::to_string(set) + "," + std::to_string(index);
    if (watchedLocks[0] != nullptr) {
      // Another thread must find render lock A and the parameter lock taken
      // while the set changes.
      bool anyFree = false;
      // The probe runs on its own thread, so the result shows whether the calling thread holds the
      // locks. Joining before anyFree is read keeps the by-reference capture valid.
      std::thread([&] {
        for (Lock_c* lock : watchedLocks) {
          // A lock that could be taken is released at once, so the probe leaves the lock state as
          // it found it. The entry says " locked" only when neither lock could be taken.
          if (lock == nullptr || !lock->TryEnter()) continue;
          anyFree = true;
          lock->Leave();
        }
      }).join();
      entry += anyFree ? " unlocked" : " locked";
    }
    gLog.push_back(entry);
  }
  // Tests point these at one instrument's render lock A and parameter lock just before a load or
  // paste. While they are null, ParameterChanged does no probing.
  Lock_c* watchedLocks[2] = {nullptr, nullptr};

 private:
  int32_t typeId_;
  int32_t arraySize_ = 0;
};

// One object serves as both the manager's shell and its dialog owner, so the fixture passes
// &shell_ twice.
class FakeShell : public ModuleManagerShell_i, public FileDialogOwner_i {
 public:
  bool GetModuleProductName(char* text) override {
    CopyText(text, product.c_str(), kPathSize);
    // Clearing product makes this return false, which tests use to make loads and file commands
    // refuse.
    return !product.empty();
  }
  Lock_c* GetRenderLockA(int32_t instrument) override {
    // Only instruments 0 and 1 have locks; any other index gets null, and tests use 2 and 5 to
    // check refusal.
    return instrument >= 0 && instrument < 2 ? &lockA[instrument] : nullptr;
  }
  void EnableEventInput(int32_t i, bool on) override {
    gLog.push_back("input" + std::to_string(i) + (on ? " on" : " off"));
  }
  Lock_c* GetParameterLock(int32_t instrument) override {
    return instrument >= 0 && instrument < 2 ? &lockB[instrument] : nullptr;
  }
  void PropagateMirrors() override { gLog.push_back("mirrors"); }
  void RefreshInstrument(int32_t i) override { gLog.push_back("refresh" + std::to_string(i)); }
  void RefreshEditor() override { gLog.push_back("editor"); }

  // This string is the start of the folder setting name "<product>_MOD_<module>" that the dialog
  // tests read back.
  std::string product = "Velmot3";
  Lock_c lockA[2];
  Lock_c lockB[2];
};

class ScriptedChooser : public FileDialogBackend {
 public:
  // Every request is recorded, even when nothing is chosen. Answers are used front-first, and an
  // empty queue or an empty answer counts as a cancel.
  bool Choose(const FileDialogRequest& request, std::string& chosen) override {
    requests.push_back(request);
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.pop_front();
    return !chosen.empty();
  }
  std::deque<std::string> answers;
  std::vector<FileDialogRequest> requests;
};

class ScriptedBoxes : public platform::MessageSink {
 public:
  // Records "caption|text" so tests can check both parts in a single string compare. AskYesNo
  // always answers yes.
  int ErrorBox(const char* caption, const char* text) override {
    errors.push_back(std::string(caption) + "|" + text);
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return true; }
  std::vector<std::string> errors;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the file as raw bytes; a missing file yields an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A word as module files store it: least significant byte first.
std::string Word(int32_t v) {
  // Working on the unsigned value means a negative word such as -4 comes out as bytes FC FF FF FF,
  // matching what the file stores. For example, 0x01020304 becomes 04 03 02 01.
  const auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int32_t b = 0; b < 4; ++b) s[static_cast<size_t>(b)] = static_cast<char>((u >> (8 * b)) & 0xFFu);
  return s;
}

class ModuleFiles : public ::testing::Test {
 protected:
  // The clipboard is process-wide, so it is emptied before every test. The scripted chooser and
  // message boxes replace the current ones, and TearDown puts the previous ones back.
  void SetUp() override {
    gLog.clear();
    ModuleManager_c::ClearClipboard();
    previousChooser_ = SetFileDialogBackend(&chooser_);
    previousSink_ = platform::SetMessageSink(&boxes_);
  }
  void TearDown() override {
    SetFileDialogBackend(previousChooser_);
    platform::SetMessageSink(previousSink_);
  }

  // Instrument 1's set: a recognisable state.
  static void Fill(ArpPart& part, int32_t steps, const char* mode, const char* name) {
    // Touches only instrument 1's set (set index 1): Steps, then Mode by its list text, then Name.
    part.GetParaSet()->SetInt(1, 1, steps);
    part.GetParaSet()->SetText(1, 2, mode);
    part.GetParaSet()->SetText(1, 3, name);
  }
  // Builds "steps/mode/name", with mode as its stored integer, so two sets compare as one string
  // and a failure prints all three values.
  static std::string State(ArpPart& part, int32_t set) {
    std::string name;
    part.GetParaSet()->GetTextString(set, 3, name);
    return std::to_string(part.GetParaSet()->GetInt(set, 1)) + "/" + std::to_string(part.GetParaSet()->GetInt(set, 2)) +
           "/" + name;
  }

  // Members are built in declaration order, so shell_ exists before manager_ takes its address.
  ScopedSettings settings_;
  TempDir dir_;
  FakeShell shell_;
  ModuleManager_c manager_{&shell_, &shell_};
  ScriptedChooser chooser_;
  ScriptedBoxes boxes_;
  FileDialogBackend* previousChooser_ = nullptr;
  platform::MessageSink* previousSink_ = nullptr;
};

// The input off is all a loading thread does about the voices: the audio
// thread stops them itself.
const std::vector<std::string> kApplyReactions = {"input1 off", "changed1,-1 locked", "mirrors", "refresh1",
                                                  "input1 on"};

TEST_F(ModuleFiles, SaveThenLoadRestoresTheInstrumentsSetWithTheReactionsInOrder) {
  ArpPart part;
  Fill(part, 7, "Rand", "pattern A");
  // Each test works in a fresh temp folder, which the file-count checks rely on.
  const std::string path = dir_.Path("a.MOD");
  ASSERT_TRUE(manager_.SaveModuleFile(&part, path.c_str(), 1));

  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 12u);
  // The header is the part's type id, then the length of the whole file, each as a little-endian
  // word.
  EXPECT_EQ(Word(part.GetTypeId()), bytes.substr(0, 4));
  EXPECT_EQ(Word(static_cast<int32_t>(bytes.size())), bytes.substr(4, 4));
  using std::filesystem::perms;
  // The saved file is expected to be readable by everyone and writable only by its owner.
  EXPECT_EQ(perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
            std::filesystem::status(path).permissions() & perms::all);

  const std::string saved = State(part, 1);
  const std::string other = State(part, 0);
  Fill(part, 3, "Up  ", "changed");
  // Watches instrument 1's locks, so the logged change entry shows whether the load holds both
  // locks while it applies the set.
  part.watchedLocks[0] = &shell_.lockA[1];
  part.watchedLocks[1] = &shell_.lockB[1];
  ASSERT_TRUE(manager_.LoadModuleFile(&part, path.c_str(), 1));
  EXPECT_EQ(saved, State(part, 1));
  EXPECT_EQ(other, State(part, 0));  // the other instrument's set is untouched
  EXPECT_EQ(kApplyReactions, gLog);
  // No temporary file is left beside the saved one.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));
}

TEST_F(ModuleFiles, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  ArpPart part;
  const std::string good = dir_.Path("good.MOD");
  Fill(part, 9, "Down", "good");
  ASSERT_TRUE(manager_.SaveModuleFile(&part, good.c_str(), 1));
  const std::string bytes = ReadFile(good);
  const int32_t id = part.GetTypeId();
  // Replaces only bytes 4 to 7, the size word, and keeps the id and the data as saved.
  const auto withSize = [&](int32_t size) { return bytes.substr(0, 4) + Word(size) + bytes.substr(8); };

  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"other module class", Word(ParaSet_c::MakeTypeId("ECS2")) + bytes.substr(4)},
      {"size word 0", withSize(0)},
      {"size word below the header", withSize(8)},
      {"negative size word", withSize(-4)},
      {"shorter than its size word", withSize(static_cast<int32_t>(bytes.size()) + 4)},
      {"size beyond the maximum", withSize(modulefile::kMaxBlockBytes + 4)},
      {"header cut", bytes.substr(0, 10)},
      {"empty file", ""},
      {"id only", Word(id)},
  };
  Fill(part, 4, "Up  ", "kept");
  const std::string before = State(part, 1);
  // Every case overwrites the same file. The log is cleared each time, so any reaction from a
  // refused load shows up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("bad.MOD");
    WriteFile(path, c.content);
    gLog.clear();
    EXPECT_FALSE(manager_.LoadModuleFile(&part, path.c_str(), 1));
    EXPECT_EQ(before, State(part, 1));
    EXPECT_TRUE(gLog.empty());
  }
  // Not a file, missing file, empty path, no instrument, no product name.
  EXPECT_FALSE(manager_.LoadModuleFile(&part, dir_.Path().c_str(), 1));
  EXPECT_FALSE(manager_.LoadModuleFile(&part, dir_.Path("none.MOD").c_str(), 1));
  EXPECT_FALSE(manager_.LoadModuleFile(&part, "", 1));
  // Instrument 2 has no locks in FakeShell.
  EXPECT_FALSE(manager_.LoadModuleFile(&part, good.c_str(), 2));
  EXPECT_FALSE(manager_.LoadModuleFile(nullptr, good.c_str(), 1));
  shell_.product.clear();
  EXPECT_FALSE(manager_.LoadModuleFile(&part, good.c_str(), 1));
  EXPECT_EQ(before, State(part, 1));
  EXPECT_TRUE(gLog.empty());
}

TEST_F(ModuleFiles, AFileLongerThanItsBlockLoadsTheBlock) {
  ArpPart part;
  Fill(part, 12, "Down", "long");
  const std::string path = dir_.Path("long.MOD");
  ASSERT_TRUE(manager_.SaveModuleFile(&part, path.c_str(), 1));
  const std::string saved = State(part, 1);
  // Sixty-four extra bytes after the block must be ignored, because the size word bounds what is
  // read.
  WriteFile(path, ReadFile(path) + std::string(64, '\x7f'));
  Fill(part, 2, "Up  ", "x");
  EXPECT_TRUE(manager_.LoadModuleFile(&part, path.c_str(), 1));
  EXPECT_EQ(saved, State(part, 1));
}

TEST_F(ModuleFiles, AFailedSaveIsReportedAndLeavesTheOldFileAlone) {
  ArpPart part;
  // Renaming over a folder fails after the data were written.
  const std::string folder = dir_.MakeDir("taken.MOD");
  EXPECT_FALSE(manager_.SaveModuleFile(&part, folder.c_str(), 1));
  ASSERT_EQ(1u, boxes_.errors.size());
  // The caption names the failure, and the text is the path that was asked for.
  EXPECT_EQ("File Error - Save failed|" + folder, boxes_.errors[0]);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Only the folder itself remains, so the failed save left no temporary file behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));

  const std::string missing = dir_.Path("no/such/folder/a.MOD");
  // The parent folders do not exist, so a second error box is expected.
  EXPECT_FALSE(manager_.SaveModuleFile(&part, missing.c_str(), 1));
  EXPECT_EQ(2u, boxes_.errors.size());

  // Too long for a path buffer: refused before anything is written.
  const std::string tooLong = dir_.Path(std::string(400, 'x'));
  EXPECT_FALSE(manager_.SaveModuleFile(&part, tooLong.c_str(), 1));
  // An empty path is refused; the test checks only the result, not the error count.
  EXPECT_FALSE(manager_.SaveModuleFile(&part, "", 1));
}

TEST_F(ModuleFiles, ClipboardCarriesASetBetweenInstancesAndRefusesOtherClasses) {
  ArpPart source;
  ArpPart target;
  ArpPart other("ECS2");
  FakeShell secondShell;
  // A second manager with its own shell. The clipboard is shared by the whole process, so a copy
  // made through manager_ can be pasted through it.
  ModuleManager_c second(&secondShell, &secondShell);

  EXPECT_FALSE(second.PasteModule(&target, 1));  // empty clipboard
  Fill(source, 21, "Down", "copied");
  ASSERT_TRUE(manager_.CopyModule(&source, 1));
  gLog.clear();
  // The paste runs through the second manager, so the locks to watch belong to secondShell.
  target.watchedLocks[0] = &secondShell.lockA[1];
  target.watchedLocks[1] = &secondShell.lockB[1];
  ASSERT_TRUE(second.PasteModule(&target, 1));
  EXPECT_EQ(State(source, 1), State(target, 1));
  EXPECT_EQ(kApplyReactions, gLog);  // paste reacts as a load does

  gLog.clear();
  const std::string before = State(other, 1);
  // The clipboard holds an ARP1 set, and a part of class ECS2 refuses it without any reaction.
  EXPECT_FALSE(second.PasteModule(&other, 1));
  EXPECT_EQ(before, State(other, 1));
  EXPECT_FALSE(second.PasteModule(&target, 5));  // no such instrument
  EXPECT_TRUE(gLog.empty());
}

TEST_F(ModuleFiles, ASetTooLargeForTheClipboardLeavesItUnchanged) {
  ArpPart small;
  Fill(small, 5, "Rand", "small");
  ASSERT_TRUE(manager_.CopyModule(&small, 1));
  // 5000 floats at 4 bytes each is 20,000 bytes; the assert below confirms that this is at least
  // the clipboard's size.
  ArpPart big("ARP1", 5000);  // 20,000 bytes of table alone
  ASSERT_GE(big.GetParaSet()->GetChunkSize(1), ModuleManager_c::kClipboardBytes);
  EXPECT_FALSE(manager_.CopyModule(&big, 1));
  ArpPart target;
  // The failed copy left the earlier small set on the clipboard, so pasting still yields it.
  ASSERT_TRUE(manager_.PasteModule(&target, 1));
  EXPECT_EQ(State(small, 1), State(target, 1));
}

TEST_F(ModuleFiles, LoadCommandAsksWithTheModulesDialogAndRemembersItsFolder) {
  ArpPart part;
  Fill(part, 11, "Down", "via dialog");
  const std::string folder = dir_.MakeDir("mods");
  const std::string path = folder + "/p.MOD";
  ASSERT_TRUE(manager_.SaveModuleFile(&part, path.c_str(), 1));
  const std::string saved = State(part, 1);
  Fill(part, 1, "Up  ", "x");

  chooser_.answers = {path};
  gLog.clear();
  // The last argument names the module; it becomes the dialog title, the start of the description
  // and the last part of the folder setting name.
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kLoad, "Arp");
  EXPECT_EQ(saved, State(part, 1));
  ASSERT_EQ(1u, chooser_.requests.size());
  const FileDialogRequest& r = chooser_.requests[0];
  EXPECT_EQ(FileDialogRequest::kOpen, r.mode);
  EXPECT_STREQ("Arp", r.title);
  EXPECT_STREQ("Arp Module Parameters", r.description);
  EXPECT_EQ(std::vector<std::string>{"*.MOD"}, r.patterns);
  ASSERT_FALSE(gLog.empty());
  // A load through the command ends by refreshing the editor.
  EXPECT_EQ("editor", gLog.back());

  char stored[kPathSize] = {};
  // The folder of the chosen file is stored under the setting name built from the product and
  // module names.
  ASSERT_TRUE(OsLib_c::ReadRegistryString("Velmot3_MOD_Arp", stored, kPathSize));
  EXPECT_EQ(folder, stored);
  // The next dialog of this module starts there.
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kLoad, "Arp");
  ASSERT_EQ(2u, chooser_.requests.size());
  EXPECT_EQ(folder, chooser_.requests[1].startFolder);
}

TEST_F(ModuleFiles, FolderSettingDefaultsOnceAndKeepsTheUsersChoice) {
  char value[kPathSize] = {};
  // The name joins the product and module names with "_MOD_". The 8-byte buffer below is too short
  // for it, so that call returns false.
  ASSERT_TRUE(ModuleManager_c::FormatFolderValueName("Velmot3", "Arp", value, kPathSize));
  EXPECT_STREQ("Velmot3_MOD_Arp", value);
  ModuleManager_c::EnsureModuleFolderSetting("Velmot3", "Arp");
  char stored[kPathSize] = {};
  ASSERT_TRUE(OsLib_c::ReadRegistryString("Velmot3_MOD_Arp", stored, kPathSize));
  EXPECT_TRUE(std::string(stored).ends_with("/Velmot3Mod/Arp")) << stored;
  OsLib_c::WriteRegistryString("Velmot3_MOD_Arp", "/home/me/mine");
  // A setting that already exists is kept; the default is written only when none is stored.
  ModuleManager_c::EnsureModuleFolderSetting("Velmot3", "Arp");
  ASSERT_TRUE(OsLib_c::ReadRegistryString("Velmot3_MOD_Arp", stored, kPathSize));
  EXPECT_STREQ("/home/me/mine", stored);
  char tiny[8];
  EXPECT_FALSE(ModuleManager_c::FormatFolderValueName("Velmot3", "Arp", tiny, sizeof tiny));
}

TEST_F(ModuleFiles, CancelledSaveWritesNothingAndOtherCommandsAct) {
  ArpPart part;
  // An empty answer makes Choose return false, the same as the user cancelling.
  chooser_.answers = {""};
  gLog.clear();
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kSave, "Arp");
  EXPECT_EQ(1u, chooser_.requests.size());
  EXPECT_EQ(FileDialogRequest::kSave, chooser_.requests[0].mode);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  EXPECT_TRUE(gLog.empty());  // save does not refresh the editor

  // Saving through the dialog writes the chosen file.
  const std::string path = dir_.Path("s.MOD");
  chooser_.answers = {path};
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kSave, "Arp");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));

  // Copy, then paste through the command refreshes the editor.
  Fill(part, 30, "Down", "cmd");
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kCopy, "Arp");
  ArpPart target;
  gLog.clear();
  // The target is a fresh part, so matching states prove the paste came from the clipboard.
  manager_.RunFileCommand(&target, 1, ModuleManager_c::kPaste, "Arp");
  EXPECT_EQ(State(part, 1), State(target, 1));
  EXPECT_EQ("editor", gLog.back());

  // Missing name, part or product name: nothing at all.
  gLog.clear();
  // In turn: no module name, an empty name, no part, an unknown command number, then an empty
  // product name. None of them may log anything, and Steps keeps the 30 set above.
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kReset, nullptr);
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kReset, "");
  manager_.RunFileCommand(nullptr, 1, ModuleManager_c::kReset, "Arp");
  manager_.RunFileCommand(&part, 1, 9, "Arp");
  shell_.product.clear();
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kReset, "Arp");
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(30, part.GetParaSet()->GetInt(1, 1));
}

TEST_F(ModuleFiles, ResetSetsEveryInstrumentsSetToItsDefaults) {
  ArpPart part;
  Fill(part, 30, "Down", "one");
  part.GetParaSet()->SetInt(0, 1, 2);
  gLog.clear();
  // The command is given instrument 1, yet both sets change.
  manager_.RunFileCommand(&part, 1, ModuleManager_c::kReset, "Arp");
  EXPECT_EQ(16, part.GetParaSet()->GetInt(0, 1));
  EXPECT_EQ(16, part.GetParaSet()->GetInt(1, 1));
  EXPECT_EQ(State(part, 0), State(part, 1));
  // A reset logs only the editor refresh, none of the per-instrument reactions a load logs.
  EXPECT_EQ(std::vector<std::string>{"editor"}, gLog);
}

}  // namespace

}  // namespace modulemanager_test
