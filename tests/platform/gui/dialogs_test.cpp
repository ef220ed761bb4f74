// Our message boxes and file chooser as models (no display): what they show
// and how they answer clicks and keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FileChooserModel.h"
#include "platform/gui/MessageBoxModel.h"
#include "tests/framework/disk_test_util.h"
#include "tests/platform/gui/gui_test_support.h"

namespace {

// Starts from a zeroed key, so only the printable character or only the virtual key is set and no
// modifier is held; tests pass `Key('n')` for a letter and `Key(0, VKEY_RETURN)` for a named key.
VstKeyCode Key(int32_t character, unsigned char virt = 0) {
  VstKeyCode key{};
  key.character = character;
  key.virt = virt;
  return key;
}

// Clicks aim at the middle of a button or row, so the tests hold whatever margins the model gives
// its rectangles.
CPoint Centre(const CRect& r) {
  return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(MessageBox, TextIsBrokenAtLineEndsAndLongLines) {
  // Two line ends of different kinds, then a 130-letter word with no space to break at.
  const std::string text = "first line\nsecond\r\n" + std::string(130, 'w');
  MessageBoxModel box("Caption", text.c_str(), false);
  ASSERT_EQ(box.Lines().size(), 5u);
  EXPECT_EQ(box.Lines()[0], "first line");
  EXPECT_EQ(box.Lines()[1], "second");
  EXPECT_EQ(box.Lines()[2].size(), MessageBoxModel::kLineChars);
  EXPECT_EQ(box.Lines()[4].size(), 10u);
  EXPECT_STREQ(box.Title(), "Caption");
  // 10000 line ends would make 10000 empty lines; the box stops at kMaxLines instead.
  MessageBoxModel endless("c", std::string(10000, '\n').c_str(), true);
  EXPECT_EQ(static_cast<int32_t>(endless.Lines().size()), MessageBoxModel::kMaxLines);
  // A null caption and null text give an empty box rather than a failure.
  MessageBoxModel none(nullptr, nullptr, true);
  EXPECT_TRUE(none.Lines().empty());
  // Words stay whole: each line ends with a whole word and none starts with
  // a space.
  std::string words;
  // 40 words of the form "wordN " make 240 characters ending in a space; every word ends in a
  // digit, so a line that ends in a digit ends on a whole word.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i % 10) + " ";
  MessageBoxModel wrapped("c", words.c_str(), false);
  ASSERT_GT(wrapped.Lines().size(), 1u);
  std::string joined;
  for (const std::string& line : wrapped.Lines()) {
    EXPECT_LE(line.size(), MessageBoxModel::kLineChars);
    EXPECT_NE(line.front(), ' ');
    EXPECT_EQ(line.back() == ' ' || std::isdigit(static_cast<unsigned char>(line.back())), true) << line;
    joined += line + " ";
  }
  // Joining the lines with single spaces must give back the text, minus its final space. So
  // breaking drops only the spaces it breaks at and never a letter, which rules out a word split
  // across lines.
  EXPECT_EQ(joined.substr(0, words.size() - 1), words.substr(0, words.size() - 1));
}

// One key case: `yesNo` picks a yes/no box over a single-button error box, `done` is whether the
// key closes it, and `answer` is checked only when it does.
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
  // An answer means nothing while the box is still open, so it is checked only after `Done`.
  if (c.done) {
    EXPECT_EQ(box.Answer(), c.answer);
  }
}

// In a yes/no box, Return and 'y' say yes, and Escape and 'n' say no; letters match in either case
// ('n', 'Y'). Any other key leaves the box open. A box without yes/no takes Escape as its one
// answer (true) and ignores 'n'.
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
  // (2, 2) is a corner far from both buttons, so a press there must not close the box.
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
  // `Cancel` stands for closing the window, which counts as no.
  closed.Cancel();
  EXPECT_TRUE(closed.Done());
  EXPECT_FALSE(closed.Answer());
  // Overlapping buttons would let one click hit both, and the answer would depend on the order
  // they are tested in.
  EXPECT_FALSE(yes.YesButton().rectOverlap(yes.NoButton()));
}

TEST(MessageBox, DrawsTextAndButtonsOnTheDialogBackground) {
  MessageBoxModel box("c", "Overwrite the file?", true);
  // The surface is exactly the box's size, so its bottom-left corner at (2, Height-2) is
  // background.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.Width(), box.Height());
  {
    // The context lives in its own scope, so it is gone before any pixel is read.
    CDrawContext context(nullptr, surface);
    box.Draw(context);
  }
  const CRect yes = box.YesButton();
  // The button's top-left pixel is its frame, drawn in dialog ink.
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(surface, yes.left, yes.top), gui::kDialogInk));
  EXPECT_TRUE(guitest::SameColour(gui::PixelAt(surface, 2, box.Height() - 2), gui::kDialogBack));
  // Counts pixels that are not background in a band where the first line of text sits; more than
  // 30 shows the text was drawn there, not just a blank box.
  int ink = 0;
  for (CCoord x = 12; x < 200; ++x) {
    for (CCoord y = 12; y < 28; ++y) ink += gui::PixelAt(surface, x, y) != gui::kDialogBack ? 1 : 0;
  }
  EXPECT_GT(ink, 30);
  cairo_surface_destroy(surface);
}

// The folder holds two matching files whose extensions differ in case, a non-matching .txt, a
// hidden .mod and a subfolder with one .mod. The pattern is upper case, so matching has to ignore
// case for either file to show.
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
  // Entry names in the order the list shows them.
  static std::vector<std::string> Names(const FileChooserModel& m) {
    std::vector<std::string> names;
    for (const auto& e : m.Entries()) names.push_back(e.name);
    return names;
  }
};

TEST_F(ChooserFixture, ListsFoldersThenMatchingFilesWithoutCase) {
  FileChooserModel chooser(request);
  EXPECT_EQ(chooser.Folder(), dir.Path());
  // ".." comes first, then folders (Sub shows though it fails the pattern), then matching files.
  // c.txt is filtered out by the pattern and .hidden.mod by being hidden.
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "Sub", "a.mod", "b.MOD"}));
  EXPECT_STREQ(chooser.Title(), "Load Module");
}

TEST_F(ChooserFixture, DoubleClickEntersFoldersAndChoosesFiles) {
  FileChooserModel chooser(request);
  // Row 1 is Sub, per the listing above. A single press only selects; the second argument marks a
  // double-click, which enters the folder.
  const CPoint sub = Centre(chooser.RowRect(1));
  chooser.OnPress(sub, false);
  EXPECT_EQ(chooser.Selected(), 1);
  chooser.OnPress(sub, true);
  EXPECT_EQ(chooser.Folder(), dir.Path("Sub"));
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "x.mod"}));
  // Row 0 is "..", whose double-click goes back to the parent.
  chooser.OnPress(Centre(chooser.RowRect(0)), false);
  chooser.OnPress(Centre(chooser.RowRect(0)), true);
  EXPECT_EQ(chooser.Folder(), dir.Path());
  // Row 3 is b.MOD. Selecting a file copies its name into the name field, and a double-click
  // chooses its full path and finishes.
  chooser.OnPress(Centre(chooser.RowRect(3)), false);
  EXPECT_EQ(chooser.Name(), "b.MOD");
  chooser.OnPress(Centre(chooser.RowRect(3)), true);
  EXPECT_TRUE(chooser.Done());
  EXPECT_EQ(chooser.Chosen(), dir.Path("b.MOD"));
}

TEST_F(ChooserFixture, KeysSelectAndReturnChooses) {
  FileChooserModel chooser(request);
  // Three Downs reach entry 2, not 3. Up then Down returns to it, and Return chooses that entry,
  // a.mod.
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
  // OK with no file selected and no name typed does nothing when opening, since nothing existing
  // is named.
  chooser.OnPress(Centre(chooser.OkButton()), false);
  EXPECT_FALSE(chooser.Done());
  // Cancel finishes with an empty answer, and Escape (below) does the same.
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
  // "newx" with one Backspace leaves "new". Saving then appends "." plus the default extension,
  // giving "new.MOD".
  for (char c : std::string("newx")) chooser.OnKey(Key(c));
  chooser.OnKey(Key(0, VKEY_BACK));
  chooser.OnKey(Key(0, VKEY_RETURN));
  EXPECT_EQ(chooser.Chosen(), dir.Path("new.MOD"));
  FileChooserModel keeps(request);
  // A typed name that already ends in the extension, even in another case, is kept as typed, with
  // no second extension.
  for (char c : std::string("given.mod")) keeps.OnKey(Key(c));
  keeps.OnPress(Centre(keeps.OkButton()), false);
  EXPECT_EQ(keeps.Chosen(), dir.Path("given.mod"));
}

TEST_F(ChooserFixture, FolderModeListsFoldersAndAnswersOne) {
  // In folder mode, files are not listed at all.
  request.mode = FileDialogRequest::kFolder;
  FileChooserModel chooser(request);
  EXPECT_EQ(Names(chooser), (std::vector<std::string>{"..", "Sub"}));
  chooser.OnPress(Centre(chooser.RowRect(1)), false);
  chooser.OnPress(Centre(chooser.OkButton()), false);
  EXPECT_EQ(chooser.Chosen(), dir.Path("Sub"));
  FileChooserModel shown(request);
  // OK with nothing selected answers the folder being shown.
  shown.OnPress(Centre(shown.OkButton()), false);
  EXPECT_EQ(shown.Chosen(), dir.Path());
}

TEST_F(ChooserFixture, AMissingStartFolderFallsBackToHome) {
  request.startFolder = dir.Path("gone");
  FileChooserModel chooser(request);
  // The expected folder is computed the same way as the fallback: HOME if it names an existing
  // directory, otherwise "/". So the test holds on any machine.
  const char* home = std::getenv("HOME");
  struct stat info;
  const bool homeExists = home != nullptr && stat(home, &info) == 0 && S_ISDIR(info.st_mode);
  EXPECT_EQ(chooser.Folder(), homeExists ? std::string(home) : std::string("/"));
}

// A folder of 40 presets: more rows than the list shows.
struct LongFolder : ChooserFixture {
  LongFolder() {
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      // Two-digit numbers keep p01..p40 sorted in number order, before x.mod.
      std::snprintf(name, sizeof name, "p%02d.mod", i);
      dir.Touch(std::string("Sub/") + name);
    }
    request.startFolder = dir.Path("Sub");
  }
  // The row of entry index when it shows, else -1.
  static int32_t ShownRow(const FileChooserModel& m, int32_t index) {
    // Converts an entry index to a row relative to the first entry shown. A value outside the
    // visible rows means the entry is scrolled out of view.
    const int32_t row = index - m.Top();
    return row >= 0 && row < FileChooserModel::kVisibleRows ? row : -1;
  }
};

// Entries: "..", p01 .. p40, x.mod; the 37th preset is entry 37.
TEST_F(LongFolder, TheWheelTheScrollBarAndPageKeysReachEveryRow) {
  FileChooserModel wheel(request);
  // Entries are "..", 40 presets and x.mod, so 42 in all. Entry 37 being hidden at the start shows
  // that fewer rows than that fit.
  ASSERT_EQ(wheel.Entries().size(), 42u);
  EXPECT_EQ(ShownRow(wheel, 37), -1);
  // Twenty wheel steps down are more than enough, and scrolling stops where the last entry sits on
  // the last row, not past it.
  for (int i = 0; i < 20; ++i) wheel.OnWheel(-1);
  EXPECT_EQ(wheel.Top(), 42 - FileChooserModel::kVisibleRows);
  // After scrolling, `RowRect` takes the entry index, and the click lands on p37.
  wheel.OnPress(Centre(wheel.RowRect(37)), false);
  EXPECT_EQ(wheel.Name(), "p37.mod");
  // An oversized wheel step up clamps at the top.
  wheel.OnWheel(100);
  EXPECT_EQ(wheel.Top(), 0);

  // A click below the handle pages down; a drag of the handle to the end
  // shows the last rows; a click above it pages back.
  FileChooserModel bar(request);
  const CRect track = bar.ScrollBar();
  CRect handle = bar.ScrollHandle();
  ASSERT_FALSE(handle.isEmpty());
  // With the list at its top, the handle starts at the top of the track.
  EXPECT_EQ(handle.top, track.top);
  // A click on the track below the handle pages down by one row less than a page, so the last row
  // shown stays in view; a click above the handle pages back.
  bar.OnPress(CPoint(Centre(track).h, track.bottom - 2), false);
  EXPECT_EQ(bar.Top(), FileChooserModel::kVisibleRows - 1);
  bar.OnPress(CPoint(Centre(track).h, track.top + 2), false);
  EXPECT_EQ(bar.Top(), 0);
  handle = bar.ScrollHandle();
  bar.OnPress(Centre(handle), false);
  // Dragging far past the track's end clamps at the last page, and the handle then ends exactly at
  // the track's bottom.
  bar.OnDrag(CPoint(Centre(handle).h, track.bottom + 50));
  bar.OnRelease();
  EXPECT_EQ(bar.Top(), 42 - FileChooserModel::kVisibleRows);
  EXPECT_EQ(bar.ScrollHandle().bottom, track.bottom);
  // After release, drags are ignored, so dragging to the top leaves the list where it was.
  bar.OnDrag(CPoint(Centre(handle).h, track.top));  // released: no longer dragged
  EXPECT_NE(bar.Top(), 0);

  FileChooserModel keys(request);
  // PageDown and Next each page down, and each moves the selection by kVisibleRows-1.
  keys.OnKey(Key(0, VKEY_PAGEDOWN));
  keys.OnKey(Key(0, VKEY_NEXT));
  EXPECT_EQ(keys.Selected(), 2 * (FileChooserModel::kVisibleRows - 1));
  // End selects the last entry (41) and scrolls it into view.
  keys.OnKey(Key(0, VKEY_END));
  EXPECT_EQ(keys.Selected(), 41);
  EXPECT_NE(ShownRow(keys, 41), -1);
  keys.OnKey(Key(0, VKEY_PAGEUP));
  EXPECT_EQ(keys.Selected(), 41 - (FileChooserModel::kVisibleRows - 1));
  // Home selects entry 0 and scrolls back to the top.
  keys.OnKey(Key(0, VKEY_HOME));
  EXPECT_EQ(keys.Selected(), 0);
  EXPECT_EQ(keys.Top(), 0);
}

TEST_F(ChooserFixture, PlacesShowTheirFoldersAndMissingOnesAreLeftOut) {
  // "Banks" has a trailing slash and exists. "User" names a missing folder and is dropped, and the
  // chooser adds "Root" at the end itself.
  request.places = {{"Banks", dir.Path("Sub") + "/"}, {"User", dir.Path("gone")}};
  FileChooserModel chooser(request);
  ASSERT_GE(chooser.Places().size(), 2u);
  EXPECT_EQ(chooser.Places()[0].name, "Banks");
  EXPECT_EQ(chooser.Places().back().name, "Root");
  for (const auto& place : chooser.Places()) EXPECT_NE(place.name, "User");
  chooser.OnPress(Centre(chooser.PlaceRect(0)), false);
  // The trailing slash is gone from the folder entered.
  EXPECT_EQ(chooser.Folder(), dir.Path("Sub"));
  chooser.OnPress(Centre(chooser.UpButton()), false);
  EXPECT_EQ(chooser.Folder(), dir.Path());
  // The last place is Root. In "/" there is no parent, so the listing has no "..".
  chooser.OnPress(Centre(chooser.PlaceRect(static_cast<int32_t>(chooser.Places().size()) - 1)), false);
  EXPECT_EQ(chooser.Folder(), "/");
  EXPECT_EQ(Names(chooser).front() == "..", false);
}

TEST_F(ChooserFixture, TheHiddenSwitchShowsDotFolders) {
  // A hidden folder with a child, created after the fixture so only this test sees it.
  dir.MakeDir(".local/share");
  FileChooserModel chooser(request);
  // Reads the names again on each call, so each check sees the listing after the latest press.
  auto listed = [&](const char* name) {
    const auto names = Names(chooser);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_FALSE(listed(".local"));
  chooser.OnPress(Centre(chooser.HiddenSwitch()), false);
  EXPECT_TRUE(chooser.ShowsHidden());
  EXPECT_TRUE(listed(".local"));
  // The switch reveals hidden matching files as well as hidden folders, and a second press hides
  // them again.
  EXPECT_TRUE(listed(".hidden.mod"));
  chooser.OnPress(Centre(chooser.HiddenSwitch()), false);
  EXPECT_FALSE(listed(".local"));
}

// The field takes a folder (entered) or a file (chosen), by name or path, in
// every mode.
TEST_F(ChooserFixture, ThePathFieldEntersFoldersAndChoosesFiles) {
  // Types each character of `text`, then Return, as a user filling the path field would.
  auto type = [](FileChooserModel& m, const std::string& text) {
    for (const char c : text) m.OnKey(Key(c));
    m.OnKey(Key(0, VKEY_RETURN));
  };
  FileChooserModel open(request);
  // From the root, a full path with a trailing slash enters that folder without finishing.
  open.OnPress(Centre(open.PlaceRect(static_cast<int32_t>(open.Places().size()) - 1)), false);
  type(open, dir.Path("Sub") + "/");
  EXPECT_EQ(open.Folder(), dir.Path("Sub"));
  EXPECT_FALSE(open.Done());
  // A bare name resolves against the folder now shown, Sub.
  type(open, "x.mod");
  EXPECT_EQ(open.Chosen(), dir.Path("Sub/x.mod"));

  FileChooserModel missing(request);
  // A path to a file that does not exist neither finishes nor chooses, when opening.
  type(missing, dir.Path("none.mod"));
  EXPECT_FALSE(missing.Done());

  request.mode = FileDialogRequest::kFolder;
  FileChooserModel folder(request);
  // In folder mode, a typed folder name is the answer itself, not a folder to enter.
  type(folder, "Sub");
  EXPECT_EQ(folder.Chosen(), dir.Path("Sub"));
}

TEST_F(ChooserFixture, NewFolderMakesAFolderToSaveIn) {
  request.mode = FileDialogRequest::kSave;
  FileChooserModel chooser(request);
  // The typed file name "keep" is set aside while New Folder takes over the field, which starts
  // empty.
  for (const char c : std::string("keep")) chooser.OnKey(Key(c));
  chooser.OnPress(Centre(chooser.NewFolderButton()), false);
  EXPECT_EQ(chooser.Name(), "");
  // An existing name is refused with a reason, and the field stays.
  for (const char c : std::string("Sub")) chooser.OnKey(Key(c));
  chooser.OnKey(Key(0, VKEY_RETURN));
  EXPECT_EQ(chooser.Folder(), dir.Path());
  EXPECT_NE(chooser.StatusLine().find("could not be made"), std::string::npos);
  // Three Backspaces clear "Sub" from the field that was kept.
  for (int i = 0; i < 3; ++i) chooser.OnKey(Key(0, VKEY_BACK));
  // A space is sent as the virtual key VKEY_SPACE with no character.
  for (const char c : std::string("My Bank")) chooser.OnKey(Key(c == ' ' ? 0 : c, c == ' ' ? VKEY_SPACE : 0));
  chooser.OnPress(Centre(chooser.OkButton()), false);
  // OK makes the folder on disk and enters it.
  EXPECT_EQ(chooser.Folder(), dir.Path("My Bank"));
  struct stat info;
  EXPECT_TRUE(stat(dir.Path("My Bank").c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  // The name set aside before New Folder returns, and the chooser waits for it to be confirmed.
  EXPECT_EQ(chooser.Name(), "keep");
  EXPECT_FALSE(chooser.Done());
  chooser.OnKey(Key(0, VKEY_RETURN));
  // The saved path lands inside the new folder, with the default extension added.
  EXPECT_EQ(chooser.Chosen(), dir.Path("My Bank/keep.MOD"));

  // Escape leaves naming a folder, not the chooser; only saving offers it.
  FileChooserModel escaped(request);
  escaped.OnPress(Centre(escaped.NewFolderButton()), false);
  // Escape only leaves folder naming; the chooser itself stays open.
  escaped.OnKey(Key(0, VKEY_ESCAPE));
  EXPECT_FALSE(escaped.Done());
  request.mode = FileDialogRequest::kOpen;
  FileChooserModel open(request);
  // In open mode, New Folder does nothing, so the typed "Other" plus Return makes no folder.
  open.OnPress(Centre(open.NewFolderButton()), false);
  for (const char c : std::string("Other")) open.OnKey(Key(c));
  open.OnKey(Key(0, VKEY_RETURN));
  EXPECT_FALSE(stat(dir.Path("Other").c_str(), &info) == 0);
}

TEST(ChooserPath, ALongPathIsShortenedOnTheLeft) {
  // The surface only provides a context for measuring text; nothing on it is checked.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 20);
  {
    CDrawContext context(nullptr, surface);
    context.setFont(kNormalFont);
    const std::string shortPath = "/home";
    // A path that fits in 200 is returned unchanged.
    EXPECT_EQ(FileChooserModel::ShortenedLeft(context, shortPath, 200), shortPath);
    const std::string path = "/home/someone/.local/share/Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds";
    const std::string shown = FileChooserModel::ShortenedLeft(context, path, 200);
    // The shortened text starts with "...", and everything after it is a tail of the path. So the
    // cut is on the left and the end, including the last folder's name, stays.
    EXPECT_EQ(shown.rfind("...", 0), 0u) << shown;
    EXPECT_EQ(path.substr(path.size() - (shown.size() - 3)), shown.substr(3)) << shown;
    EXPECT_NE(shown.find("Ambient Sounds"), std::string::npos) << shown;
    EXPECT_LE(context.getStringWidth(shown.c_str()), 200);
    // More than a few characters must remain: shortening keeps as much of the tail as fits the
    // width.
    EXPECT_GT(shown.size(), 10u);
  }
  cairo_surface_destroy(surface);
}

}  // namespace
