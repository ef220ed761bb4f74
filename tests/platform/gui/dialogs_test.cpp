// Our message boxes and file chooser as models (no display): what they show
// and how they answer clicks and keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FileChooserModel.h"
#include "platform/gui/MessageBoxModel.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/gui_test_support.h"

namespace {

VstKeyCode Key(int32_t character, unsigned char virt = 0) {
  VstKeyCode key{};
  key.character = character;
  key.virt = virt;
  return key;
}

CPoint Centre(const CRect& r) {
  return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(MessageBox, TextIsBrokenAtLineEndsAndLongLines) {
  const std::string text = "first line\nsecond\r\n" + std::string(130, 'w');
  MessageBoxModel box("Caption", text.c_str(), false);
  ASSERT_EQ(box.Lines().size(), 5u);
  EXPECT_EQ(box.Lines()[0], "first line");
  EXPECT_EQ(box.Lines()[1], "second");
  EXPECT_EQ(box.Lines()[2].size(), MessageBoxModel::kLineChars);
  EXPECT_EQ(box.Lines()[4].size(), 10u);
  EXPECT_STREQ(box.Title(), "Caption");
  MessageBoxModel endless("c", std::string(10000, '\n').c_str(), true);
  EXPECT_EQ(static_cast<int32_t>(endless.Lines().size()), MessageBoxModel::kMaxLines);
  MessageBoxModel none(nullptr, nullptr, true);
  EXPECT_TRUE(none.Lines().empty());
}

struct AnswerCase {
  const char* name;
  bool yesNo;
  VstKeyCode key;
  bool done;
  bool answer;
};

class MessageBoxKeys : public testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxKeys, KeysAnswerAsTheirButtons) {
  const AnswerCase& c = GetParam();
  MessageBoxModel box("c", "t", c.yesNo);
  box.OnKey(c.key);
  EXPECT_EQ(box.Done(), c.done);
  if (c.done) {
    EXPECT_EQ(box.Answer(), c.answer);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKeys,
                         testing::Values(AnswerCase{"ReturnIsYes", true, Key(0, VKEY_RETURN), true, true},
                                         AnswerCase{"EscapeIsNo", true, Key(0, VKEY_ESCAPE), true, false},
                                         AnswerCase{"N", true, Key('n'), true, false},
                                         AnswerCase{"Y", true, Key('Y'), true, true},
                                         AnswerCase{"OtherKeyWaits", true, Key('q'), false, false},
                                         AnswerCase{"EscapeOnAnErrorIsOk", false, Key(0, VKEY_ESCAPE), true, true},
                                         AnswerCase{"NMeansNothingOnAnError", false, Key('n'), false, false}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(MessageBox, ButtonsAnswerAndClosingSaysNo) {
  MessageBoxModel yes("c", "t", true);
  yes.OnPress(CPoint(2, 2), false);
  EXPECT_FALSE(yes.Done());
  yes.OnPress(Centre(yes.YesButton()), false);
  EXPECT_TRUE(yes.Done());
  EXPECT_TRUE(yes.Answer());
  MessageBoxModel no("c", "t", true);
  no.OnPress(Centre(no.NoButton()), false);
  EXPECT_TRUE(no.Done());
  EXPECT_FALSE(no.Answer());
  MessageBoxModel closed("c", "t", true);
  closed.Cancel();
  EXPECT_TRUE(closed.Done());
  EXPECT_FALSE(closed.Answer());
  EXPECT_FALSE(yes.YesButton().rectOverlap(yes.NoButton()));
}

TEST(MessageBox, DrawsTextAndButtonsOnTheDialogBackground) {
  MessageBoxModel box("c", "Overwrite the file?", true);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.Width(), box.Height());
  {
    CDrawContext context(nullptr, surface);
    box.Draw(context);
  }
  const CRect yes = box.YesButton();
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(surface, yes.left, yes.top), gui::kDialogInk));
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(surface, 2, box.Height() - 2), gui::kDialogBack));
  int ink = 0;
  for (CCoord x = 12; x < 200; ++x) {
    for (CCoord y = 12; y < 28; ++y) ink += gui::PixelAt(surface, x, y) != gui::kDialogBack ? 1 : 0;
  }
  EXPECT_GT(ink, 30);
  cairo_surface_destroy(surface);
}

struct ChooserFixture : testing::Test {
  disktest::TempDir dir;
  FileDialogRequest request;
  ChooserFixture() {
    dir.Touch("b.MOD");
    dir.Touch("a.mod");
    dir.Touch("c.txt");
    dir.Touch(".hidden.mod");
    mkdir(dir.Path("Sub").c_str(), 0755);
    dir.Touch("Sub/x.mod");
    request.title = "Load Module";
    request.patterns = {"*.MOD"};
    request.defaultExtension = "MOD";
    request.startFolder = dir.Path();
  }
  static std::vector<std::string> Names(const FileChooserModel& m) {
    std::vector<std::string> names;
    for (const auto& e : m.Entries()) names.push_back(e.name);
    return names;
  }
};

TEST_F(ChooserFixture, ListsFoldersThenMatchingFilesWithoutCase) {
  FileChooserModel chooser(request);
  EXPECT_EQ(chooser.Folder(), dir.Path());
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "Sub", "a.mod", "b.MOD"}));
  EXPECT_STREQ(chooser.Title(), "Load Module");
}

TEST_F(ChooserFixture, DoubleClickEntersFoldersAndChoosesFiles) {
  FileChooserModel chooser(request);
  const CPoint sub = Centre(chooser.RowRect(1));
  chooser.OnPress(sub, false);
  EXPECT_EQ(chooser.Selected(), 1);
  chooser.OnPress(sub, true);
  EXPECT_EQ(chooser.Folder(), dir.Path("Sub"));
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "x.mod"}));
  chooser.OnPress(Centre(chooser.RowRect(0)), false);
  chooser.OnPress(Centre(chooser.RowRect(0)), true);
  EXPECT_EQ(chooser.Folder(), dir.Path());
  chooser.OnPress(Centre(chooser.RowRect(3)), false);
  EXPECT_EQ(chooser.Name(), "b.MOD");
  chooser.OnPress(Centre(chooser.RowRect(3)), true);
  EXPECT_TRUE(chooser.Done());
  EXPECT_EQ(chooser.Chosen(), dir.Path("b.MOD"));
}

TEST_F(ChooserFixture, KeysSelectAndReturnChooses) {
  FileChooserModel chooser(request);
  for (int i = 0; i < 3; ++i) chooser.OnKey(Key(0, VKEY_DOWN));
  EXPECT_EQ(chooser.Selected(), 2);
  chooser.OnKey(Key(0, VKEY_UP));
  chooser.OnKey(Key(0, VKEY_DOWN));
  chooser.OnKey(Key(0, VKEY_RETURN));
  EXPECT_EQ(chooser.Chosen(), dir.Path("a.mod"));
}

TEST_F(ChooserFixture, OpenTakesOnlyAnExistingFileAndCancelChoosesNothing) {
  FileChooserModel chooser(request);
  chooser.OnKey(Key('z'));  // typing does not name files when opening
  chooser.OnPress(Centre(chooser.OkButton()), false);
  EXPECT_FALSE(chooser.Done());
  chooser.OnPress(Centre(chooser.CancelButton()), false);
  EXPECT_TRUE(chooser.Done());
  EXPECT_TRUE(chooser.Chosen().empty());
  FileChooserModel escaped(request);
  escaped.OnKey(Key(0, VKEY_ESCAPE));
  EXPECT_TRUE(escaped.Done());
  EXPECT_TRUE(escaped.Chosen().empty());
}

TEST_F(ChooserFixture, SaveAddsTheDefaultExtensionToATypedName) {
  request.mode = FileDialogRequest::kSave;
  FileChooserModel chooser(request);
  for (char c : std::string("newx")) chooser.OnKey(Key(c));
  chooser.OnKey(Key(0, VKEY_BACK));
  chooser.OnKey(Key('/'));  // no folder parts in a name
  chooser.OnKey(Key(0, VKEY_RETURN));
  EXPECT_EQ(chooser.Chosen(), dir.Path("new.MOD"));
  FileChooserModel keeps(request);
  for (char c : std::string("given.mod")) keeps.OnKey(Key(c));
  keeps.OnPress(Centre(keeps.OkButton()), false);
  EXPECT_EQ(keeps.Chosen(), dir.Path("given.mod"));
}

TEST_F(ChooserFixture, FolderModeListsFoldersAndAnswersOne) {
  request.mode = FileDialogRequest::kFolder;
  FileChooserModel chooser(request);
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "Sub"}));
  chooser.OnPress(Centre(chooser.RowRect(1)), false);
  chooser.OnPress(Centre(chooser.OkButton()), false);
  EXPECT_EQ(chooser.Chosen(), dir.Path("Sub"));
  FileChooserModel shown(request);
  shown.OnPress(Centre(shown.OkButton()), false);
  EXPECT_EQ(shown.Chosen(), dir.Path());
}

TEST_F(ChooserFixture, AMissingStartFolderFallsBackToHome) {
  request.startFolder = dir.Path("gone");
  FileChooserModel chooser(request);
  const char* home = std::getenv("HOME");
  struct stat info;
  const bool homeExists = home != nullptr && stat(home, &info) == 0 && S_ISDIR(info.st_mode);
  EXPECT_EQ(chooser.Folder(), homeExists ? std::string(home) : std::string("/"));
}

}  // namespace
