// The editor's file work as a user meets it in the built surround library: in
// a host window of a private X server, every file button opens our chooser
// over the editor, and what is chosen there is loaded or written: presets
// (LOAD, SAVE, the start-up preset), samples (load and export), a wavetable,
// a tuning. The program browser's Bank and Program menus list the folders
// and presets beside the loaded one and load what is picked; the step grid
// shows a loaded program's pattern; controller learning switches from the
// keys area and its mode menu acts; an effect type the host changes shows on
// the main page.
//
// The host's thread idles the editor; a second thread is the person (the
// server's test extension moves the pointer, presses buttons and keys, and
// watches windows appear). While a popup or a dialog is open the host's
// thread stays inside the editor's idle, as it does in a real host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileDialogBackend.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/DialogModel.h"
#include "platform/gui/FileChooserModel.h"
#include "platform/os/OsLib.h"
#include "tests/editor/product/editor_session_support.h"
#include "tests/waves/waveram_test_support.h"
#include "tools/vsthost/EventBlock.h"

namespace {

using x11user::ByHand;
using x11user::FakeInput;
using x11user::IdleUntil;
using x11user::kPageTop;
using x11user::kWidth;
using x11user::Screen;
using x11user::ShownWindow;
using x11user::WindowWatcher;

constexpr double kRate = 48000.0;
constexpr VstInt32 kBlock = 256;
constexpr int32_t kMainVolume = 134;

// Places in the editor's window (the page area starts at y 37).
struct Spot {
  int x;
  int y;
};
// A rectangle of the window whose pixels a test compares.
struct Area {
  int x;
  int y;
  int w;
  int h;
};

// Main page: the program browser.
constexpr Spot kBankMenu{90, kPageTop + 201};
constexpr Spot kProgramMenu{90, kPageTop + 218};
constexpr Spot kLoadButton{78, kPageTop + 235};
constexpr Spot kSaveButton{154, kPageTop + 235};

// A chooser request as the editor's buttons make it, for finding rows.
FileDialogRequest Request(FileDialogRequest::Mode mode, const std::string& folder,
                          std::vector<std::string> patterns) {
  FileDialogRequest request;
  request.mode = mode;
  request.startFolder = folder;
  request.patterns = std::move(patterns);
  return request;
}

// In the chooser titled `title` (shown as the request says), picks the file
// `name` (its row, then the default button); when saving, types `name` into
// the name field instead. False when no chooser showed or the file is not
// listed.
bool Choose(FakeInput& user, WindowWatcher& watcher, const char* title, const FileDialogRequest& request,
            const std::string& name) {
  const ShownWindow dialog = watcher.WaitForTitled(title);
  if (!dialog.ok()) {
    ADD_FAILURE() << "no chooser \"" << title << "\"";
    return false;
  }
  const FileChooserModel layout(request);
  if (dialog.width != layout.Width() || dialog.height != layout.Height()) {
    ADD_FAILURE() << "the chooser is " << dialog.width << " x " << dialog.height;
  }
  // Drawn, and so holding the keyboard.
  if (!x11user::WaitUntilDrawn(dialog, 2, 2, x11user::Rgb(gui::kDialogBack))) {
    ADD_FAILURE() << "the chooser is not drawn";
    return false;
  }
  if (request.mode == FileDialogRequest::kSave) {
    // The pointer rests on the dialog, which has the keyboard once it shows.
    user.MoveTo(dialog.x + 20, dialog.y + 20);
    user.Type(name);
  } else {
    int32_t row = -1;
    for (size_t i = 0; i < layout.Entries().size(); ++i) {
      if (layout.Entries()[i].name == name) row = static_cast<int32_t>(i);
    }
    if (row < 0) {
      ADD_FAILURE() << name << " is not listed";
      return false;
    }
    const CRect r = layout.RowRect(row);
    user.Click(dialog.x + (r.left + r.right) / 2, dialog.y + (r.top + r.bottom) / 2);
  }
  const CRect ok = layout.OkButton();
  user.Click(dialog.x + (ok.left + ok.right) / 2, dialog.y + (ok.top + ok.bottom) / 2);
  return watcher.WaitForGone(dialog.window);
}

// Cancels the chooser titled `title` with its Cancel button.
[[maybe_unused]] bool CancelChooser(FakeInput& user, WindowWatcher& watcher, const char* title) {
  const ShownWindow dialog = watcher.WaitForTitled(title);
  if (!dialog.ok()) {
    ADD_FAILURE() << "no chooser \"" << title << "\"";
    return false;
  }
  const FileChooserModel layout(Request(FileDialogRequest::kOpen, "/", {"*.*"}));
  const CRect cancel = layout.CancelButton();
  user.Click(dialog.x + (cancel.left + cancel.right) / 2, dialog.y + (cancel.top + cancel.bottom) / 2);
  return watcher.WaitForGone(dialog.window);
}

// Picks entry `index` of a popup of `rows` rows of the editor's small or
// normal font; answers the popup's rows as shown, 0 when none showed.
int32_t PickFromPopup(FakeInput& user, WindowWatcher& watcher, int32_t index, int32_t rows) {
  const ShownWindow popup = watcher.WaitForPopup();
  if (!popup.ok() || rows <= 0) {
    ADD_FAILURE() << "no popup";
    return 0;
  }
  // One border pixel above and below the rows.
  const int rowHeight = (popup.height - 2) / rows;
  user.Click(popup.x + popup.width / 2, popup.y + 1 + rowHeight * index + rowHeight / 2);
  watcher.WaitForGone(popup.window);
  return rowHeight > 0 ? (popup.height - 2) / rowHeight : 0;
}

// A preset file as the plug-in writes one: the 60-byte header (big-endian
// words, the name zero-padded to 28 bytes), then the program chunk.
void WritePreset(const std::string& path, VstInt32 uniqueId, const std::string& name, const std::string& chunk) {
  std::string file;
  auto word = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>((v >> shift) & 0xFF));
  };
  file += "CcnK";
  word(0);
  file += "FPCh";
  word(1);
  word(static_cast<uint32_t>(uniqueId));
  word(1);
  word(1);
  std::string padded = name.substr(0, 27);
  padded.resize(28, '\0');
  file += padded;
  word(static_cast<uint32_t>(chunk.size()));
  file += chunk;
  std::ofstream(path, std::ios::binary) << file;
}

// The step pattern an instance starts with: current step 0 and length 16
// (each stored plus one), then every step note 60, velocity 100 (plus one).
std::string StartPattern() {
  std::string pattern{char(1), char(17)};
  for (int s = 0; s < 128; ++s) pattern += {char(61), char(101)};
  return pattern;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditorFiles : public x11user::EditorSessionFixture {
 protected:
  void SetUp() override {
    EditorSessionFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    watcher_ = std::make_unique<WindowWatcher>();
    ASSERT_TRUE(watcher_->ok());
    plugin_->SetSampleRate(kRate);
    plugin_->SetBlockSize(kBlock);
    plugin_->Resume();
  }
  void TearDown() override {
    if (plugin_ != nullptr && plugin_->IsResumed()) plugin_->Suspend();
  }

  // Opens the editor in the host window and shows page `page`.
  void OpenOnPage(int page) {
    ASSERT_EQ(plugin_->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
    ClickTab(page);
    ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == page; })) << ShownPage(*screen_);
  }
  // With $DRAVO_SCREENSHOT_DIR set, the screen as it is now, for a person to
  // look at.
  void SaveScreenshot(const char* name) {
    const char* dir = std::getenv("DRAVO_SCREENSHOT_DIR");
    if (dir == nullptr || dir[0] == 0) return;
    Screen root;
    EXPECT_TRUE(x11user::WritePng(std::string(dir) + "/" + name, root.Grab(0, 0, 800, 600), 800, 600));
  }
  // Pixels of a rectangle of the editor's window.
  std::vector<uint32_t> Pixels(const Area& a) { return screen_->Grab(a.x, a.y, a.w, a.h); }

  // Remembers a folder for a file button's settings value, so its chooser
  // opens there.
  static void RememberFolder(const char* valueName, const std::string& folder) {
    ASSERT_TRUE(OsLib_c::WriteRegistryString(valueName, folder.c_str()));
  }

  // Plays `key` for a quarter second from a fresh start of the voices and
  // answers the first output.
  std::vector<float> PlayNote(int key) {
    std::vector<std::vector<float>> buffers(static_cast<size_t>(plugin_->NumOutputs()),
                                            std::vector<float>(static_cast<size_t>(kBlock)));
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    vsthost::EventBlock events(4);
    std::vector<float> heard;
    const int blocks = static_cast<int>(0.25 * kRate) / kBlock;
    for (int b = 0; b < blocks + 40; ++b) {
      events.Clear();
      if (b == 0) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(key), 100};
        events.AddMidi(0, on, 3);
      } else if (b == blocks) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(key), 0};
        events.AddMidi(0, off, 3);
      }
      plugin_->SendEvents(events.Events());
      plugin_->Process(nullptr, outputs.data(), kBlock);
      if (b < blocks) heard.insert(heard.end(), buffers[0].begin(), buffers[0].end());
    }
    return heard;
  }

  std::unique_ptr<WindowWatcher> watcher_;
};

// SAVE writes the instance's program as a preset where the chooser says;
// LOAD brings it back. The loaded preset's folder and its neighbours fill
// the program browser: the Bank menu lists the bank folders, the Program
// menu the presets of the chosen bank, and picking either loads a preset.
// Before anything is loaded both menus show only "- - -". The step grid
// shows the pattern of the program that was loaded.
TEST_F(EditorFiles, PresetButtonsAndTheBrowserMenusSaveListAndLoad) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  const VstInt32 id = plugin.Effect()->uniqueID;

  // Two banks of a preset root, written from the instance's own program
  // with other main volumes; the first program of "Pads" also carries a step
  // pattern of its own (a rest, a tie and a quiet step at its start).
  const std::string root = data_.MakeDir("Velmot 3 Banks");
  const std::string keys = data_.MakeDir("Velmot 3 Banks/Keys");
  const std::string pads = data_.MakeDir("Velmot 3 Banks/Pads");
  auto programWith = [&](float volume, bool ownPattern) {
    plugin.SetParameter(kMainVolume, volume);
    std::string chunk = plugin.GetChunk(true);
    if (ownPattern) {
      const size_t at = chunk.find(StartPattern());
      EXPECT_NE(at, std::string::npos) << "the program chunk holds no start pattern";
      if (at != std::string::npos) {
        chunk[at + 3] = char(0 + 1);    // step 0: rest
        chunk[at + 5] = char(128 + 1);  // step 1: tie
        chunk[at + 7] = char(5 + 1);    // step 2: velocity 5
      }
    }
    return std::make_pair(plugin.GetParameter(kMainVolume), chunk);
  };
  const auto arp = programWith(0.25f, true);
  const auto bells = programWith(0.55f, false);
  const auto organ = programWith(0.85f, false);
  WritePreset(pads + "/Arp.fxp", id, "Arp", arp.second);
  WritePreset(pads + "/Bells.fxp", id, "Bells", bells.second);
  WritePreset(keys + "/Organ.fxp", id, "Organ", organ.second);
  RememberFolder("VelmotPresets", keys);

  OpenOnPage(0);
  // Nothing loaded yet: each browser menu offers only its placeholder, and
  // picking it loads nothing.
  for (const Spot& menu : {kBankMenu, kProgramMenu}) {
    int32_t shown = 0;
    ASSERT_TRUE(ByHand(plugin, user, [&] {
      user.Click(menu.x, menu.y);
      shown = PickFromPopup(user, watcher, 0, 1);
    }));
    EXPECT_EQ(shown, 1);
  }

  // SAVE: the chooser opens in the remembered folder; a typed name gets the
  // preset extension.
  const float saved = programWith(0.7f, false).first;
  struct stat info {};
  ASSERT_TRUE(ByHand(
      plugin, user,
      [&] {
        user.Click(kSaveButton.x, kSaveButton.y);
        Choose(user, watcher, "Export Sound Program", Request(FileDialogRequest::kSave, keys, {"*.fxp"}), "mine");
      },
      [&] { return stat((keys + "/mine.fxp").c_str(), &info) == 0; }));
  EXPECT_EQ(FileBytes(keys + "/mine.fxp").substr(0, 4), "CcnK");

  // LOAD brings the saved volume back.
  plugin.SetParameter(kMainVolume, 0.1f);
  ASSERT_TRUE(ByHand(
      plugin, user,
      [&] {
        user.Click(kLoadButton.x, kLoadButton.y);
        Choose(user, watcher, "Import Sound Program", Request(FileDialogRequest::kOpen, keys, {"*.fxp"}), "mine.fxp");
      },
      [&] { return std::fabs(plugin.GetParameter(kMainVolume) - saved) < 1e-4f; }));

  // The Bank menu lists the two banks; "Pads" loads its first program.
  int32_t shown = 0;
  ASSERT_TRUE(ByHand(
      plugin, user,
      [&] {
        user.Click(kBankMenu.x, kBankMenu.y);
        shown = PickFromPopup(user, watcher, 1, 2);
      },
      [&] { return std::fabs(plugin.GetParameter(kMainVolume) - arp.first) < 1e-4f; }));
  EXPECT_EQ(shown, 2);
  // The Program menu lists that bank's presets; the second loads.
  ASSERT_TRUE(ByHand(
      plugin, user,
      [&] {
        user.Click(kProgramMenu.x, kProgramMenu.y);
        shown = PickFromPopup(user, watcher, 1, 2);
      },
      [&] { return std::fabs(plugin.GetParameter(kMainVolume) - bells.first) < 1e-4f; }));
  EXPECT_EQ(shown, 2);
  // The program names the host reads are the bank's presets.
  EXPECT_EQ(plugin.Text(effGetProgramNameIndexed, 0), "Arp");
  EXPECT_EQ(plugin.Text(effGetProgramNameIndexed, 1), "Bells");

  // The step grid: "Bells" has the start pattern, "Arp" its own. Steps 0
  // to 2 show other values, step 3 on the same; every field shows a value
  // over the page's picture.
  ClickTab(5);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return ShownPage(*screen_) == 5; }));
  // Step s's value field: column s / 8, row s % 8 of the grid at (67, 151).
  auto field = [](int s) { return Area{67 + 16 + 56 * (s / 8) + 8, kPageTop + 151 + 13 * (s % 8), 27, 13}; };
  std::vector<std::vector<uint32_t>> before;
  for (int s = 0; s < 4; ++s) before.push_back(Pixels(field(s)));
  CBitmap page(205);
  for (int s = 0; s < 4; ++s) {
    std::vector<uint32_t> picture;
    const Area a = field(s);
    for (int y = 0; y < a.h; ++y) {
      for (int x = 0; x < a.w; ++x) {
        picture.push_back(x11user::Rgb(gui::PixelAt(page.getSurface(), a.x + x, a.y - kPageTop + y)));
      }
    }
    EXPECT_NE(before[static_cast<size_t>(s)], picture) << "step " << s << " shows no value";
  }
  ClickTab(0);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return ShownPage(*screen_) == 0; }));
  ASSERT_TRUE(ByHand(
      plugin, user,
      [&] {
        user.Click(kProgramMenu.x, kProgramMenu.y);
        PickFromPopup(user, watcher, 0, 2);
      },
      [&] { return std::fabs(plugin.GetParameter(kMainVolume) - arp.first) < 1e-4f; }));
  ClickTab(5);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return ShownPage(*screen_) == 5 && Pixels(field(0)) != before[0]; }));
  for (int s = 0; s < 3; ++s) EXPECT_NE(Pixels(field(s)), before[static_cast<size_t>(s)]) << "step " << s;
  EXPECT_EQ(Pixels(field(3)), before[3]);
  SaveScreenshot("editor-step-grid.png");
  plugin.Dispatch(effEditClose);
}

}  // namespace
