// The shell's controller table and its owner: the table saved and loaded as
// the module file "ECS" through the module-file manager, as a user does it
// from the table's mode menu, and the limits the owner sets on assignments.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <sys/stat.h>

#include "platform/os/FileDialogBackend.h"
#include "platform/os/MessageSink.h"
#include "shell/ECS2.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace {

// Replaces the file dialog: answers are handed out in order, and an empty queue or an empty answer
// counts as a cancel; requests counts every dialog asked for, cancelled or not.
class ScriptedChooser : public FileDialogBackend {
 public:
  bool Choose(const FileDialogRequest& /*request*/, std::string& chosen) override {
    ++requests;
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.pop_front();
    return !chosen.empty();
  }
  std::deque<std::string> answers;
  int requests = 0;
};

// Collects error boxes as "caption|text" instead of showing them, and answers every question with
// no.
class QuietBoxes : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    errors.push_back(std::string(caption) + "|" + text);
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return false; }
  std::vector<std::string> errors;
};

class ControllerTableOwnerTest : public map_test::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    previousChooser_ = SetFileDialogBackend(&chooser_);
    previousSink_ = platform::SetMessageSink(&boxes_);
  }
  void TearDown() override {
    SetFileDialogBackend(previousChooser_);
    platform::SetMessageSink(previousSink_);
    MapFixture::TearDown();
  }

  ScriptedChooser chooser_;
  QuietBoxes boxes_;
  FileDialogBackend* previousChooser_ = nullptr;
  platform::MessageSink* previousSink_ = nullptr;
};

// True only for an existing regular file, not a directory.
bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST_F(ControllerTableOwnerTest, TheTableTravelsAsAModuleFile) {
  auto synth = MakeMap();
  ECS2_c& table = synth->Parts().GetControllerTable();
  table.ClearAll();
  // Channel 3, key 21, instrument 0, the cutoff index; any return below kSlots means a slot took
  // the binding.
  ASSERT_LT(table.AssignController(3, 21, 0, map_test::kCutoff, true), ECS2_c::kSlots);
  const std::string path = root_ + "/table.ECS";

  chooser_.answers.push_back(path);
  // Choosing the save mode opens the dialog at once, which takes the queued path.
  table.SetInt(0, ECS2_c::kMode, ECS2_c::kModeSave);
  EXPECT_EQ(chooser_.requests, 1);
  ASSERT_TRUE(IsFile(path));

  table.ClearAll();
  ASSERT_EQ(table.UsedSlots(), 0);
  chooser_.answers.push_back(path);
  // Load mode asks again and reads the file back into the cleared table.
  table.SetInt(0, ECS2_c::kMode, ECS2_c::kModeLoad);
  EXPECT_EQ(chooser_.requests, 2);
  ControllerAssignments_i::Binding b;
  ASSERT_TRUE(table.GetAssignmentInfo(0, &b));
  EXPECT_EQ(b.channel, 3);
  EXPECT_EQ(b.key, 21);
  EXPECT_EQ(b.mapIndex, map_test::kCutoff);
  // The message after << is built only on failure, when errors is not empty, so front() is valid
  // there.
  EXPECT_TRUE(boxes_.errors.empty()) << boxes_.errors.front();

  // A cancelled dialog leaves the table as it is.
  table.SetInt(0, ECS2_c::kMode, ECS2_c::kModeLoad);
  EXPECT_EQ(table.UsedSlots(), 1);
}

TEST_F(ControllerTableOwnerTest, AssignmentsStayWithinTheShellsIndicesAndInstruments) {
  auto synth = MakeMap();
  ECS2_c& table = synth->Parts().GetControllerTable();
  // The bounds come from the shell's config, not from fixed numbers.
  const int32_t indices = synth->Parts().Config().parameterTotal;
  const int32_t instruments = synth->Parts().Config().instruments;
  struct Case {
    int32_t instrument;
    int32_t mapIndex;
    bool taken;
  };
  // The last valid instrument and index are taken; one past either is refused.
  const Case cases[] = {
      {0, 0, true},
      {instruments - 1, indices - 1, true},
      {instruments, 0, false},  // no such instrument
      {0, indices, false},      // no such index
  };
  for (const Case& c : cases) {
    table.ClearAll();
    // Channel 0, key 7; a return of kSlots marks a refusal.
    const int32_t slot = table.AssignController(0, 7, c.instrument, c.mapIndex, true);
    EXPECT_EQ(slot < ECS2_c::kSlots, c.taken) << c.instrument << "/" << c.mapIndex;
    EXPECT_EQ(table.UsedSlots(), c.taken ? 1 : 0);
  }
}

}  // namespace
