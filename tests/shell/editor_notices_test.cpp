// Editor notices on their own, over a real parameter map: a parameter's
// notice reaches the indices linked to it; a changed module value reaches
// the entries fixed to its instrument and, only while that instrument is
// edited, the edit-instrument entries; without an editor nothing is called.
#include "shell/EditorNotices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "framework/Part.h"

namespace editor_notices_test {

// Stands in for the editor: it keeps what each notice brings, in call order, so the tests can
// compare it. The frame, spare-hook and text-colour notices are accepted and ignored.
class RecordingLink : public EditorLink_i {
 public:
  // The flag is kept with each index, so a test checks both the order of indices and the flag
  // passed through.
  void ParameterChanged(int32_t mapIndex, bool flag) override { changed.emplace_back(mapIndex, flag); }
  void RequestFullRefresh() override { ++refreshes; }
  void EditInstrumentChanged(int32_t instrument) override { edits.push_back(instrument); }
  void FlipFrame(int32_t) override {}
  void SpareHook2(bool) override {}
  void ApplyTextColour(int32_t) override {}
  // Only the note's key is kept, which is enough to tell which note reached the editor.
  void ShowNoteEvent(bool, const NoteC_c& note) override { notes.push_back(note.key); }
  void ClearNoteDisplays() override { ++clears; }

  std::vector<std::pair<int32_t, bool>> changed;
  int32_t refreshes = 0;
  std::vector<int32_t> edits;
  std::vector<int32_t> notes;
  int32_t clears = 0;
};

// An empty Part_c used only for its address, so map entries can be told apart by owner.
class Owner : public Part_c {};

class EditorNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops SetUp if allocation fails, so no test runs over a map that was never allocated.
    ASSERT_TRUE(map_.Allocate());
    // 1: the edit instrument's value 4; 2 and 3: instrument 0's and 1's;
    // 5: another value of the same owner; 6: value 4 of another owner.
    map_.Set(1, "Cut", false, -1, 0, &owner_, 4);
    map_.Set(2, "Cut 0", false, 0, 0, &owner_, 4);
    map_.Set(3, "Cut 1", false, 1, 0, &owner_, 4);
    map_.Set(5, "Res", false, -1, 0, &owner_, 5);
    // Same value number 4 as entries 1 to 3 but another owner, so a notice must match the owner as
    // well as the value.
    map_.Set(6, "Other", false, -1, 0, &other_, 4);
    notices_.SetLink(&link_);
  }

  // Returns only the indices reported since the last call and clears the record, so each check
  // sees just the notices of the call before it.
  std::vector<int32_t> Changed() {
    std::vector<int32_t> out;
    for (const auto& c : link_.changed) out.push_back(c.first);
    link_.changed.clear();
    return out;
  }

  // Members are built in declaration order: edit_ must exist before map_ takes it, and map_ before
  // notices_ is built over it.
  std::atomic<int32_t> edit_{0};
  ParameterMap map_{8, 8, 2, edit_};
  Owner owner_;
  Owner other_;
  RecordingLink link_;
  EditorNotices notices_{map_};
};

// Linked indices follow the parameter's own notice in the order they were linked, 7 then 0; index
// 3 has no links and gives only itself.
TEST_F(EditorNoticesTest, ParameterNoticeReachesItsLinkedIndices) {
  ASSERT_TRUE(map_.LinkParameter(2, 7));
  ASSERT_TRUE(map_.LinkParameter(2, 0));
  notices_.UpdateEditorParameter(2, true);
  EXPECT_EQ(link_.changed, (std::vector<std::pair<int32_t, bool>>{{2, true}, {7, true}, {0, true}}));
  link_.changed.clear();
  notices_.UpdateEditorParameter(3, false);
  EXPECT_EQ(link_.changed, (std::vector<std::pair<int32_t, bool>>{{3, false}}));
}

// Entry 2 (instrument 0) and entry 6 (another owner) never appear. Entry 1 appears only while the
// fourth argument is true. other_ has no value 9, so that call reports nothing.
TEST_F(EditorNoticesTest, ValueReachesItsInstrumentsEntriesAndTheEditEntriesOnlyWhileEdited) {
  notices_.ParametersOf(&owner_, 4, 1, true, true);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{1, 3}));
  notices_.ParametersOf(&owner_, 4, 1, false, true);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{3}));
  notices_.ParametersOf(&owner_, 5, 0, true, true);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{5}));
  notices_.ParametersOf(&other_, 9, 0, true, true);
  EXPECT_TRUE(Changed().empty());
}

// With no step display index set, StepDisplay reports nothing; once the index is 6, it reports
// entry 6.
TEST_F(EditorNoticesTest, StepDisplayOnlyWhenTheMapHasOne) {
  notices_.StepDisplay();
  EXPECT_TRUE(Changed().empty());
  map_.SetStepDisplayIndex(6);
  notices_.StepDisplay();
  EXPECT_EQ(Changed(), (std::vector<int32_t>{6}));
}

TEST_F(EditorNoticesTest, WithoutAnEditorNothingIsCalled) {
  notices_.SetLink(nullptr);
  EXPECT_EQ(notices_.Link(), nullptr);
  notices_.UpdateEditorParameter(2, true);
  notices_.ParametersOf(&owner_, 4, 0, true, true);
  notices_.StepDisplay();
  notices_.FullRefresh();
  notices_.EditInstrument(1);
  notices_.FlipFrame(0);
  notices_.SpareHook2(true);
  notices_.TextColour(3);
  notices_.Note(NoteC_c(60, 100, 0));
  notices_.ClearNotes();
  EXPECT_TRUE(link_.changed.empty());
  EXPECT_EQ(link_.refreshes, 0);
  EXPECT_TRUE(link_.edits.empty());
  EXPECT_TRUE(link_.notes.empty());
  EXPECT_EQ(link_.clears, 0);

  // Reattaching shows that these same calls do reach a link, so the empty records above come from
  // the null link.
  notices_.SetLink(&link_);
  notices_.FullRefresh();
  notices_.EditInstrument(1);
  notices_.Note(NoteC_c(61, 0, 0));
  notices_.ClearNotes();
  EXPECT_EQ(link_.refreshes, 1);
  EXPECT_EQ(link_.edits, (std::vector<int32_t>{1}));
  EXPECT_EQ(link_.notes, (std::vector<int32_t>{61}));
  EXPECT_EQ(link_.clears, 1);
}

}  // namespace editor_notices_test
