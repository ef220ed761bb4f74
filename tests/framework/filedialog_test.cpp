// Dialogs driven through a scripted chooser: what the chooser is asked, the
// overwrite question, and the folder each kind of file remembers in the
// settings store (redirected to a temp folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "disk_test_util.h"
#include "framework/FileDialog.h"
#include "platform/os/MessageSink.h"
#include "platform/os/OsLib.h"

namespace {

using disktest::ScopedSettings;
using disktest::TempDir;

// Replaces the real chooser: every request is recorded, and answers are handed out from the front
// of the queue, one per call.
class ScriptedChooser : public FileDialogBackend {
 public:
  // The request is recorded before anything else, so a cancelled call still counts in requests and
  // tests can check what would have been shown.
  bool Choose(const FileDialogRequest& request, std::string& chosen) override {
    requests.push_back(request);
    // With no answers queued the call cancels and leaves chosen as it was.
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.pop_front();
    // An empty answer is still written to chosen, but returning false makes it a cancel.
    return !chosen.empty();
  }
  std::deque<std::string> answers;  // "" stands for cancel
  std::vector<FileDialogRequest> requests;
};

// Answers every yes/no question with the same value and records it as "caption|text", so a test
// can check both the wording and how often it was asked; error boxes are not recorded.
class ScriptedQuestions : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char*) override { return 1; }
  bool AskYesNo(const char* text, const char* caption) override {
    asked.emplace_back(std::string(caption) + "|" + text);
    return answer;
  }
  bool answer = false;
  std::vector<std::string> asked;
};

// SetUp installs the scripted chooser and message sink and keeps whatever was there before;
// TearDown puts those back, so a test without this fixture (FileDialogDefault) still meets the
// default chooser.
class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    previousChooser_ = SetFileDialogBackend(&chooser_);
    previousSink_ = platform::SetMessageSink(&questions_);
  }
  void TearDown() override {
    SetFileDialogBackend(previousChooser_);
    platform::SetMessageSink(previousSink_);
  }

  // Reads one value from the redirected settings store into a zero-filled buffer; the tests
  // compare it with "" for names nothing has written.
  std::string Stored(const char* name) {
    char buffer[kPathSize] = {};
    OsLib_c::ReadRegistryString(name, buffer, kPathSize);
    return buffer;
  }

  ScopedSettings settings_;
  TempDir dir_;
  FileDialogOwner_i owner_;
  ScriptedChooser chooser_;
  ScriptedQuestions questions_;
  FileDialogBackend* previousChooser_ = nullptr;
  platform::MessageSink* previousSink_ = nullptr;
};

// No answer is queued, so Run cancels and returns "", but the request still shows what the dialog
// passed on. The default extension comes from the first pattern with its case kept ("*.MOD" gives
// "MOD"), and nullptr ends the pattern list.
TEST_F(FileDialogs, RequestCarriesTitlePatternsAndDefaultExtension) {
  FileDialog_c dialog(&owner_);
  static const char* const kPatterns[] = {"*.MOD", "*.fxp", nullptr};
  dialog.SetPatterns(kPatterns);
  dialog.title = "Arp";
  dialog.description = "Arp Module Parameters";
  dialog.mode = FileDialog_c::kModeOpen;
  EXPECT_STREQ("", dialog.Run());
  ASSERT_EQ(1u, chooser_.requests.size());
  const FileDialogRequest& r = chooser_.requests[0];
  EXPECT_EQ(FileDialogRequest::kOpen, r.mode);
  EXPECT_STREQ("Arp", r.title);
  EXPECT_STREQ("Arp Module Parameters", r.description);
  EXPECT_EQ((std::vector<std::string>{"*.MOD", "*.fxp"}), r.patterns);
  EXPECT_EQ("MOD", r.defaultExtension);
  EXPECT_EQ(&owner_, r.owner);
  EXPECT_EQ("", r.startFolder);
}

// A fresh dialog shows its built-in texts. Setting a null value name falls back to "FileDialog"
// rather than leaving none.
TEST_F(FileDialogs, NewDialogHasItsDefaults) {
  FileDialog_c dialog(&owner_);
  EXPECT_STREQ("File Dialog", dialog.title);
  EXPECT_STREQ("Any File", dialog.description);
  EXPECT_STREQ("*.*", dialog.firstPattern);
  EXPECT_STREQ("FileDialog", dialog.GetRegistryValueName());
  dialog.Run();
  ASSERT_EQ(1u, chooser_.requests.size());
  EXPECT_EQ("", chooser_.requests[0].defaultExtension);  // "*.*" has none
  dialog.SetRegistryValueName(nullptr);
  EXPECT_STREQ("FileDialog", dialog.GetRegistryValueName());
}

// A missing owner, a null first pattern or a mode that is not one of the known ones all return ""
// before the chooser is asked. The answer queued for the orphan is never taken, and requests stays
// empty.
TEST_F(FileDialogs, WithoutOwnerOrPatternNothingIsShown) {
  FileDialog_c orphan(nullptr);
  chooser_.answers = {dir_.Touch("a.MOD")};
  EXPECT_STREQ("", orphan.Run());
  FileDialog_c noPattern(&owner_);
  noPattern.firstPattern = nullptr;
  EXPECT_STREQ("", noPattern.Run());
  FileDialog_c badMode(&owner_);
  badMode.mode = 7;
  EXPECT_STREQ("", badMode.Run());
  EXPECT_TRUE(chooser_.requests.empty());
}

// The folder of the chosen file is stored under the dialog's value name and nowhere else. It is
// read back after the dialog has been destroyed, so it is in the settings store and not only in
// the object.
TEST_F(FileDialogs, OpenRemembersFolderPerValueNameAcrossObjects) {
  const std::string samples = dir_.MakeDir("Samples");
  const std::string kick = dir_.Touch("Samples/kick.wav");
  {
    FileDialog_c dialog(&owner_);
    dialog.SetRegistryValueName("DravoSamples");
    chooser_.answers = {kick};
    EXPECT_EQ(kick, dialog.Run());
    EXPECT_EQ(samples, dialog.GetLastFolder());
  }
  EXPECT_EQ(samples, Stored("DravoSamples"));
  EXPECT_EQ("", Stored("FileDialog"));

  // A new dialog, as in a new process, starts there; another kind does not.
  FileDialog_c again(&owner_);
  again.SetRegistryValueName("dravosamples");  // value names compare without case
  again.Run();
  FileDialog_c other(&owner_);
  other.SetRegistryValueName("DravoTables");
  other.Run();
  // Index 0 is the scoped dialog's request, 1 is again's and 2 is other's.
  ASSERT_EQ(3u, chooser_.requests.size());
  EXPECT_EQ(samples, chooser_.requests[1].startFolder);
  EXPECT_EQ("", chooser_.requests[2].startFolder);
}

// A dialog whose value name was never set stores its folder under "FileDialog".
TEST_F(FileDialogs, GeneralDialogsShareFileDialogValue) {
  const std::string file = dir_.Touch("x.txt");
  FileDialog_c dialog(&owner_);
  chooser_.answers = {file};
  dialog.Run();
  EXPECT_EQ(dir_.Path(), Stored("FileDialog"));
}

// A backslash path and a folder that does not exist both give an empty start folder instead of
// being passed to the chooser.
TEST_F(FileDialogs, RememberedFolderThatIsGoneOrFromWindowsIsNotOffered) {
  OsLib_c::WriteRegistryString("VelmotPresets", "C:\\Users\\me\\Presets");
  FileDialog_c dialog(&owner_);
  dialog.SetRegistryValueName("VelmotPresets");
  dialog.Run();
  OsLib_c::WriteRegistryString("VelmotPresets", dir_.Path("removed").c_str());
  dialog.Run();
  ASSERT_EQ(2u, chooser_.requests.size());
  EXPECT_EQ("", chooser_.requests[0].startFolder);
  EXPECT_EQ("", chooser_.requests[1].startFolder);
}

// Saving starts where the user may write: the default folder (the user's
// own bank) without a remembered folder, or instead of a remembered one the
// user may not write (a bank installed for every user), remembered or the
// work's own. A writable folder, and any for opening, keeps its place.
TEST_F(FileDialogs, SaveStartsInTheDefaultFolderUnlessTheRememberedOneIsWritable) {
  const std::string mine = dir_.MakeDir("mine");
  const std::string factory = dir_.MakeDir("factory");
  const std::string other = dir_.MakeDir("other");
  const bool root = geteuid() == 0;  // root may write anywhere
  if (!root) {
    ASSERT_EQ(chmod(factory.c_str(), 0555), 0);
  }
  // Each case writes the remembered value and builds a new dialog whose default folder is mine.
  // Running as root makes factory writable, so a save there keeps factory. work defaults to empty.
  const struct {
    const char* what;
    std::string remembered;
    int32_t mode;
    std::string expected;
    std::string work = {};
  } cases[] = {
      {"save, nothing remembered", "", FileDialog_c::kModeSave, mine},
      {"save, remembered folder gone", dir_.Path("gone"), FileDialog_c::kModeSave, mine},
      {"save, remembered folder writable", other, FileDialog_c::kModeSave, other},
      {"save, remembered folder not writable", factory, FileDialog_c::kModeSave, root ? factory : mine},
      {"open, remembered folder not writable", factory, FileDialog_c::kModeOpen, factory},
      {"open, nothing remembered", "", FileDialog_c::kModeOpen, mine},
      {"save beside a work file the user may not write", other, FileDialog_c::kModeSave, root ? factory : mine,
       factory + "/Pad.fxp"},
      {"open beside a work file the user may not write", other, FileDialog_c::kModeOpen, factory,
       factory + "/Pad.fxp"},
  };
  // Requests are cleared for each case, so index 0 is that case's only request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OsLib_c::WriteRegistryString("VelmotPresets", c.remembered.c_str());
    FileDialog_c dialog(&owner_);
    dialog.SetRegistryValueName("VelmotPresets");
    dialog.SetDefaultFolder(mine.c_str());
    dialog.workPath = c.work;
    dialog.mode = c.mode;
    chooser_.requests.clear();
    dialog.Run();
    ASSERT_EQ(1u, chooser_.requests.size());
    EXPECT_EQ(c.expected, chooser_.requests[0].startFolder);
  }
  // Gives back the write permission that was taken from factory at the start.
  chmod(factory.c_str(), 0755);
}

// The file a dialog is about decides where it opens: its folder (or the
// folder it names), before the remembered one; a work path that is gone
// leaves the remembered folder.
TEST_F(FileDialogs, TheWorksFolderComesBeforeTheRememberedOne) {
  // One dialog is reused, and each Run appends a request, so back() is the current case's. A file
  // gives its folder, a folder gives itself, a trailing slash is kept as written, and a missing or
  // empty work path falls back to the remembered folder.
  const std::string remembered = dir_.MakeDir("Remembered");
  const std::string bank = dir_.MakeDir("Bank");
  const std::string pad = dir_.Touch("Bank/Pad.fxp");
  OsLib_c::WriteRegistryString("VelmotPresets", remembered.c_str());
  const struct {
    std::string work;
    std::string start;
  } cases[] = {
      {pad, bank},
      {bank, bank},
      {bank + "/", bank + "/"},
      {dir_.Path("Gone/Pad.fxp"), remembered},
      {"", remembered},
  };
  FileDialog_c dialog(&owner_);
  dialog.SetRegistryValueName("VelmotPresets");
  for (const auto& c : cases) {
    dialog.workPath = c.work;
    dialog.Run();
    ASSERT_FALSE(chooser_.requests.empty());
    EXPECT_EQ(chooser_.requests.back().startFolder, c.start) << c.work;
  }
}

// The places source is set for the whole class, not for one dialog, and is asked at each Run. The
// dialog was built before the source was set and its first Run has no places, yet its second Run
// gets them. The source is reset to nullptr so other tests see no places.
TEST_F(FileDialogs, ThePlacesSourceGivesEveryRequestItsPlaces) {
  FileDialog_c dialog(&owner_);
  dialog.Run();
  FileDialog_c::SetPlacesSource([] { return std::vector<FileDialogRequest::Place>{{"Banks", "/banks"}}; });
  dialog.Run();
  FileDialog_c::SetPlacesSource(nullptr);
  ASSERT_EQ(chooser_.requests.size(), 2u);
  EXPECT_TRUE(chooser_.requests[0].places.empty());
  ASSERT_EQ(chooser_.requests[1].places.size(), 1u);
  EXPECT_EQ(chooser_.requests[1].places[0].name, "Banks");
  EXPECT_EQ(chooser_.requests[1].places[0].folder, "/banks");
}

// Declining the overwrite returns "" and stores no folder. Accepting returns the path and stores
// its folder. A file that does not exist asks nothing, so the count stays at the two questions
// from the first two runs.
TEST_F(FileDialogs, SaveOverExistingFileAsks) {
  const std::string existing = dir_.Touch("Lead.fxp");
  FileDialog_c dialog(&owner_);
  dialog.SetRegistryValueName("VelmotPresets");
  dialog.firstPattern = "*.fxp";
  dialog.title = "Save Preset";
  dialog.mode = FileDialog_c::kModeSave;

  questions_.answer = false;
  chooser_.answers = {existing};
  EXPECT_STREQ("", dialog.Run());
  ASSERT_EQ(1u, questions_.asked.size());
  EXPECT_EQ("Save Preset|Overwrite existing file ?", questions_.asked[0]);
  EXPECT_EQ("", Stored("VelmotPresets"));  // No writes nothing

  questions_.answer = true;
  chooser_.answers = {existing};
  EXPECT_EQ(existing, dialog.Run());
  EXPECT_EQ(dir_.Path(), Stored("VelmotPresets"));

  chooser_.answers = {dir_.Path("New.fxp")};
  EXPECT_EQ(dir_.Path("New.fxp"), dialog.Run());
  EXPECT_EQ(2u, questions_.asked.size());  // a new file asks nothing
}

// The extension from "*.MOD" is added before the existence check: "Arp" becomes Arp.MOD, which
// exists, so the user is asked and the save is declined. "Bass" comes back as Bass.MOD.
TEST_F(FileDialogs, SaveAddsTheDefaultExtensionBeforeAsking) {
  dir_.Touch("Arp.MOD");
  FileDialog_c dialog(&owner_);
  dialog.firstPattern = "*.MOD";
  dialog.mode = FileDialog_c::kModeSave;
  questions_.answer = false;
  chooser_.answers = {dir_.Path("Arp")};
  EXPECT_STREQ("", dialog.Run());
  EXPECT_EQ(1u, questions_.asked.size());
  chooser_.answers = {dir_.Path("Bass")};
  EXPECT_EQ(dir_.Path("Bass.MOD"), dialog.Run());
}

// In folder mode the chosen folder itself is returned and stored, not its parent, and the request
// carries kFolder.
TEST_F(FileDialogs, FolderModeRemembersTheChosenFolder) {
  const std::string banks = dir_.MakeDir("Banks");
  FileDialog_c dialog(&owner_);
  dialog.SetRegistryValueName("VelmotBanks");
  dialog.mode = FileDialog_c::kModeFolder;
  chooser_.answers = {banks};
  EXPECT_EQ(banks, dialog.Run());
  EXPECT_EQ(banks, Stored("VelmotBanks"));
  EXPECT_EQ(FileDialogRequest::kFolder, chooser_.requests[0].mode);
}

// Three runs use up the three answers: a cancel, a relative path and a 331-character absolute
// path. None of them is accepted, so no last folder is set and nothing is stored.
TEST_F(FileDialogs, CancelRelativeAndOverlongAnswersGiveNothing) {
  FileDialog_c dialog(&owner_);
  dialog.SetRegistryValueName("DravoTables");
  chooser_.answers = {"", "relative/x.TUN", "/" + std::string(330, 'x')};
  EXPECT_STREQ("", dialog.Run());
  EXPECT_STREQ("", dialog.Run());
  EXPECT_STREQ("", dialog.Run());
  EXPECT_STREQ("", dialog.GetLastFolder());
  EXPECT_EQ("", Stored("DravoTables"));
}

// This test has no fixture, so the default chooser is in use. It cancels both through a dialog and
// when called directly, and it clears chosen to "".
TEST(FileDialogDefault, WithoutDisplayTheChooserCancels) {
  ScopedSettings settings;
  FileDialogOwner_i owner;
  FileDialog_c dialog(&owner);
  EXPECT_STREQ("", dialog.Run());
  std::string chosen = "x";
  EXPECT_FALSE(CurrentFileDialogBackend()->Choose(FileDialogRequest{}, chosen));
  EXPECT_EQ("", chosen);
}

}  // namespace
