// The editor's file work as a user meets it in the built surround library: in
// a host window of a private X server, every file button opens our chooser
// over the editor, and what is chosen there is loaded or written: presets
// (LOAD, SAVE, the start-up preset), samples (load and export), a wavetable,
// a tuning. The program browser's Bank and Program menus list the folders
// and presets beside the loaded one and load what is picked; the step grid
// shows a loaded program's pattern; controller learning switches from the
// keys area and its mode menu acts; the main page's effect-type menus follow
// a type the host changes and one the engine moves.
//
// The host's thread idles the editor; a second thread is the person (the
// server's test extension moves the pointer, presses buttons and keys, and
// watches windows appear). While a popup or a dialog is open the host's
// thread stays inside the editor's idle, as it does in a real host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/DialogModel.h"
#include "platform/gui/FileChooserModel.h"
#include "platform/os/FileDialogBackend.h"
#include "platform/os/OsLib.h"
#include "tests/product/editor/editor_session_support.h"
#include "tests/tools/tools_support.h"
#include "tests/waves/waveram_test_support.h"
#include "tools/vsthost/EventBlock.h"

namespace {

using x11user::ByHand;
using x11user::FakeInput;
using x11user::IdleUntil;
using x11user::kHeight;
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
constexpr Spot kPreviousArrow{40, kPageTop + 235};
constexpr Spot kNextArrow{116, kPageTop + 235};

// A chooser request as the editor's buttons make it, for finding rows.
FileDialogRequest Request(FileDialogRequest::Mode mode, const std::string& folder, std::vector<std::string> patterns) {
  FileDialogRequest request;
  request.mode = mode;
  request.startFolder = folder;
  request.patterns = std::move(patterns);
  return request;
}

// The chooser titled `title` once it shows and is drawn (and so holds the
// keyboard); not ok() when it does not.
ShownWindow DrawnChooser(WindowWatcher& watcher, const char* title) {
  const ShownWindow dialog = watcher.WaitForTitled(title);
  if (!dialog.ok()) {
    ADD_FAILURE() << "no chooser \"" << title << "\"";
    return dialog;
  }
  if (!x11user::WaitUntilDrawn(dialog, 2, 2, x11user::Rgb(gui::kDialogBack))) {
    ADD_FAILURE() << "the chooser is not drawn";
    return ShownWindow{};
  }
  return dialog;
}

// In the chooser titled `title` (shown as the request says), picks the file
// `name` (its row, then the default button); when saving, types `name` into
// the name field instead. False when no chooser showed or the file is not
// listed.
bool Choose(FakeInput& user, WindowWatcher& watcher, const char* title, const FileDialogRequest& request,
            const std::string& name) {
  const ShownWindow dialog = DrawnChooser(watcher, title);
  if (!dialog.ok()) return false;
  const FileChooserModel layout(request);
  if (dialog.width != layout.Width() || dialog.height != layout.Height()) {
    ADD_FAILURE() << "the chooser is " << dialog.width << " x " << dialog.height;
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
bool CancelChooser(FakeInput& user, WindowWatcher& watcher, const char* title) {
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
    EditorSessionFixture::TearDown();
  }

  // A new instance of the library in place of the first, as a host makes
  // one after the user's files changed.
  void ReloadPlugin() {
    plugin_.reset();
    std::string error;
    plugin_ = vsthost::PluginInstance::Load(LibraryPath(), error);
    ASSERT_TRUE(plugin_) << error;
    plugin_->Open();
    plugin_->SetSampleRate(kRate);
    plugin_->SetBlockSize(kBlock);
    plugin_->Resume();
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
  // What a person does while the host idles the editor (ByHand), done once
  // done() holds and the editor has drawn again where a popup or a dialog
  // lay over it: a window that goes leaves a hole (black, which no picture
  // of the editor has more than a few pixels of) until the editor fills it.
  // Whether the editor shows itself again around `box` (no more black than
  // `black` pixels outside it) before the guard's time runs out.
  static bool FillsAround(const ShownWindow& box, size_t black) {
    Screen eye;
    auto blackAroundBox = [&] {
      const std::vector<uint32_t> shown = eye.Grab(0, 0, kWidth, kHeight);
      size_t count = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const bool onBox = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
          count += !onBox && shown[static_cast<size_t>(y * kWidth + x)] == 0u ? 1 : 0;
        }
      }
      return count;
    };
    const auto guard = std::chrono::steady_clock::now() + x11user::kGuard;
    while (std::chrono::steady_clock::now() < guard) {
      if (blackAroundBox() <= black) return true;
    }
    return false;
  }
  bool Act(
      const std::function<void()>& steps, const std::function<bool()>& done = [] { return true; }) {
    const size_t black = BlackPixels();
    return ByHand(*plugin_, *user_, steps, [&] { return BlackPixels() <= black && done(); });
  }
  size_t BlackPixels() {
    const std::vector<uint32_t> shown = screen_->Grab(0, 0, kWidth, kHeight);
    return static_cast<size_t>(std::count(shown.begin(), shown.end(), 0u));
  }
  // Opens the menu at `menu` and picks entry `index` of its `rows`, done
  // once done() holds; *shown: the rows the popup showed.
  bool Pick(
      const Spot& menu, int32_t index, int32_t rows, const std::function<bool()>& done = [] { return true; },
      int32_t* shown = nullptr) {
    return Act(
        [&] {
          user_->Click(menu.x, menu.y);
          const int32_t n = PickFromPopup(*user_, *watcher_, index, rows);
          if (shown != nullptr) *shown = n;
        },
        done);
  }
  // One block with these MIDI messages at its start; answers the first
  // output.
  const std::vector<float>& Block(std::initializer_list<std::array<uint8_t, 3>> midi) {
    buffers_.assign(static_cast<size_t>(plugin_->NumOutputs()), std::vector<float>(static_cast<size_t>(kBlock)));
    std::vector<float*> outputs;
    for (auto& b : buffers_) outputs.push_back(b.data());
    vsthost::EventBlock events(midi.size());
    for (const auto& message : midi) events.AddMidi(0, message.data(), message.size());
    plugin_->SendEvents(events.Events());
    plugin_->Process(nullptr, outputs.data(), kBlock);
    return buffers_[0];
  }
  // A controller message on the first MIDI channel, and a block after it.
  void SendController(int controller, int value) {
    Block({{0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)}});
    Block({});
  }
  // Whether the program in place is the one of this main volume.
  std::function<bool()> Loaded(float volume) {
    return [this, volume] { return std::fabs(plugin_->GetParameter(kMainVolume) - volume) < 1e-4f; };
  }
  // Pixels of a rectangle of the editor's window.
  std::vector<uint32_t> Pixels(const Area& a) { return screen_->Grab(a.x, a.y, a.w, a.h); }

  // Remembers a folder for a file button's settings value, so its chooser
  // opens there.
  static void RememberFolder(const char* valueName, const std::string& folder) {
    ASSERT_TRUE(OsLib_c::WriteRegistryString(valueName, folder.c_str()));
  }

  // Plays `key` for a quarter second and answers the first output; then
  // lets the note's release pass.
  std::vector<float> PlayNote(int key) {
    const auto k = static_cast<uint8_t>(key);
    const int blocks = static_cast<int>(0.25 * kRate) / kBlock;
    std::vector<float> heard;
    for (int b = 0; b < blocks; ++b) {
      const std::vector<float>& out = b == 0 ? Block({{0x90, k, 100}}) : Block({});
      heard.insert(heard.end(), out.begin(), out.end());
    }
    Block({{0x80, k, 0}});
    for (int b = 0; b < 40; ++b) Block({});
    return heard;
  }

  std::unique_ptr<WindowWatcher> watcher_;
  std::vector<std::vector<float>> buffers_;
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
  auto loaded = [&](float volume) { return Loaded(volume); };

  OpenOnPage(0);
  // Nothing loaded yet: each browser menu offers only its placeholder, and
  // picking it loads nothing.
  for (const Spot& menu : {kBankMenu, kProgramMenu}) {
    int32_t shown = 0;
    ASSERT_TRUE(Pick(
        menu, 0, 1, [] { return true; }, &shown));
    EXPECT_EQ(shown, 1);
  }

  // SAVE: the chooser opens in the remembered folder; a typed name gets the
  // preset extension.
  const float saved = programWith(0.7f, false).first;
  struct stat info {};
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kSaveButton.x, kSaveButton.y);
        Choose(user, watcher, "Export Sound Program", Request(FileDialogRequest::kSave, keys, {"*.fxp"}), "mine");
      },
      [&] { return stat((keys + "/mine.fxp").c_str(), &info) == 0; }));
  EXPECT_EQ(FileBytes(keys + "/mine.fxp").substr(0, 4), "CcnK");

  // LOAD brings the saved volume back.
  plugin.SetParameter(kMainVolume, 0.1f);
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kLoadButton.x, kLoadButton.y);
        Choose(user, watcher, "Import Sound Program", Request(FileDialogRequest::kOpen, keys, {"*.fxp"}), "mine.fxp");
      },
      loaded(saved)));

  // The Bank menu lists the two banks; "Pads" loads its first program.
  int32_t shown = 0;
  ASSERT_TRUE(Pick(kBankMenu, 1, 2, loaded(arp.first), &shown));
  EXPECT_EQ(shown, 2);
  // The Program menu lists that bank's presets; the second loads.
  ASSERT_TRUE(Pick(kProgramMenu, 1, 2, loaded(bells.first), &shown));
  EXPECT_EQ(shown, 2);
  // The program names the host reads are the bank's presets.
  EXPECT_EQ(plugin.Text(effGetProgramNameIndexed, 0), "Arp");
  EXPECT_EQ(plugin.Text(effGetProgramNameIndexed, 1), "Bells");
  // The arrows step through them.
  ASSERT_TRUE(Act([&] { user.Click(kPreviousArrow.x, kPreviousArrow.y); }, loaded(arp.first)));
  ASSERT_TRUE(Act([&] { user.Click(kNextArrow.x, kNextArrow.y); }, loaded(bells.first)));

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
    EXPECT_TRUE(before[static_cast<size_t>(s)] != picture) << "step " << s << " shows no value";
  }
  ClickTab(0);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return ShownPage(*screen_) == 0; }));
  ASSERT_TRUE(Pick(kProgramMenu, 0, 2, loaded(arp.first)));
  ClickTab(5);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return ShownPage(*screen_) == 5 && Pixels(field(0)) != before[0]; }));
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(Pixels(field(s)) != before[static_cast<size_t>(s)]) << "step " << s;
  EXPECT_TRUE(Pixels(field(3)) == before[3]);
  SaveScreenshot("editor-step-grid.png");
  plugin.Dispatch(effEditClose);
}

// A click on the middle of a rectangle of a dialog.
void ClickIn(FakeInput& user, const ShownWindow& dialog, const CRect& r) {
  user.Click(dialog.x + (r.left + r.right) / 2, dialog.y + (r.top + r.bottom) / 2);
}

// The chooser's places in a per-user install: the banks, the user's folder,
// home and the root.
constexpr int32_t kBanksPlace = 0;

// As a per-user install leaves it: the factory banks in the user's data
// folder, one bank of more presets than the chooser shows at once. Only the
// mouse reaches the 37th; SAVE makes a bank folder of the user's own, and
// LOAD opens there and takes the saved preset back.
TEST_F(EditorFiles, AFreshUserInstallsBanksAreReachedAndExtendedWithTheMouse) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  const VstInt32 id = plugin.Effect()->uniqueID;
  const std::string banks = data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks");
  const std::string ambient = data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds");
  data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks/Basses");
  // The choosers as the product asks for them: with its places.
  auto request = [&](FileDialogRequest::Mode mode, const std::string& folder) {
    FileDialogRequest r = Request(mode, folder, {"*.fxp"});
    r.places = {{"Banks", banks}, {"User", data_.Path("Quarnel/Velmot3")}};
    return r;
  };
  constexpr int kPresets = 40;
  std::vector<float> volumes;
  for (int i = 1; i <= kPresets; ++i) {
    plugin.SetParameter(kMainVolume, 0.1f + 0.02f * static_cast<float>(i));
    volumes.push_back(plugin.GetParameter(kMainVolume));
    char name[16];
    std::snprintf(name, sizeof name, "Preset %02d", i);
    WritePreset(ambient + "/" + name + ".fxp", id, name, plugin.GetChunk(true));
  }
  // A new instance starts on the factory bank's first preset.
  ASSERT_NO_FATAL_FAILURE(ReloadPlugin());
  vsthost::PluginInstance& fresh = *plugin_;
  auto loaded = [&](float volume) { return Loaded(volume); };
  EXPECT_TRUE(loaded(volumes[0])());
  OpenOnPage(0);

  // LOAD: from the root, the Banks place, a double click on the bank, the
  // wheel down to the 37th preset, a click on it and Open.
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kLoadButton.x, kLoadButton.y);
        const ShownWindow chooser = DrawnChooser(watcher, "Import Sound Program");
        ASSERT_TRUE(chooser.ok());
        FileChooserModel layout(request(FileDialogRequest::kOpen, "/"));
        ASSERT_EQ(layout.Places().size(), 4u);
        ClickIn(user, chooser, layout.PlaceRect(static_cast<int32_t>(layout.Places().size()) - 1));
        ClickIn(user, chooser, layout.PlaceRect(kBanksPlace));
        layout.Enter(banks);
        // The enclosing folder, the two factory banks and the user's own.
        ASSERT_EQ(layout.Entries().size(), 4u);
        ASSERT_EQ(layout.Entries()[1].name, "Ambient Sounds");
        ASSERT_EQ(layout.Entries()[3].name, "My Sounds");
        ClickIn(user, chooser, layout.RowRect(1));
        ClickIn(user, chooser, layout.RowRect(1));
        layout.Enter(ambient);
        ASSERT_EQ(layout.Entries()[37].name, "Preset 37.fxp");
        const CRect list = layout.ListRect();
        user.MoveTo(chooser.x + (list.left + list.right) / 2, chooser.y + (list.top + list.bottom) / 2);
        while (layout.RowRect(37).bottom > list.bottom) {
          user.Button(5, true);
          user.Button(5, false);
          layout.OnWheel(-1);
        }
        ClickIn(user, chooser, layout.RowRect(37));
        ClickIn(user, chooser, layout.OkButton());
        ASSERT_TRUE(watcher.WaitForGone(chooser.window));
      },
      loaded(volumes[36])));

  // SAVE: in the Banks place a new folder, and the preset saved into it.
  const float saved = 0.66f;
  fresh.SetParameter(kMainVolume, saved);
  const float savedVolume = fresh.GetParameter(kMainVolume);
  const std::string mine = banks + "/My Bank/Mine.fxp";
  struct stat info {};
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kSaveButton.x, kSaveButton.y);
        const ShownWindow chooser = DrawnChooser(watcher, "Export Sound Program");
        ASSERT_TRUE(chooser.ok());
        const FileChooserModel layout(request(FileDialogRequest::kSave, "/"));
        ClickIn(user, chooser, layout.PlaceRect(kBanksPlace));
        ClickIn(user, chooser, layout.NewFolderButton());
        user.Type("My Bank");
        ClickIn(user, chooser, layout.OkButton());
        user.Type("Mine");
        ClickIn(user, chooser, layout.OkButton());
        ASSERT_TRUE(watcher.WaitForGone(chooser.window));
      },
      [&] { return stat(mine.c_str(), &info) == 0; }));
  EXPECT_EQ(FileBytes(mine).substr(0, 4), "CcnK");

  // LOAD opens in the saved preset's bank: a click on it and Open.
  fresh.SetParameter(kMainVolume, 0.1f);
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kLoadButton.x, kLoadButton.y);
        const ShownWindow chooser = DrawnChooser(watcher, "Import Sound Program");
        ASSERT_TRUE(chooser.ok());
        const FileChooserModel layout(request(FileDialogRequest::kOpen, banks + "/My Bank"));
        ASSERT_EQ(layout.Entries().size(), 2u);
        ClickIn(user, chooser, layout.RowRect(1));
        SaveScreenshot("editor-chooser-own-bank.png");
        ClickIn(user, chooser, layout.OkButton());
        ASSERT_TRUE(watcher.WaitForGone(chooser.window));
      },
      loaded(savedVolume)));
  fresh.Dispatch(effEditClose);
}

// Generator 1's panel on the first generator page, as its type picks it.
constexpr Area kGenerator1Panel{126, kPageTop, 636, 145};
constexpr Spot kGenerator1TypeMenu{195, kPageTop + 19};
// The file rows of the time-sampler and wavetable panels (one layout).
constexpr Spot kSampleLoadButton{128 + 295 - 2 + 7, kPageTop + 28 + 9};
constexpr Spot kSampleExportButton{126 + 562 + 5, kPageTop + 28 + 4 + 5};
constexpr Area kSampleNameLabel{126 + 330, kPageTop + 30, 188, 15};
// The loop sampler's file row.
constexpr Spot kZoneLoadButton{126 + 417 + 7, kPageTop + 133 + 5};
constexpr Area kZoneNameLabel{126 + 303, kPageTop + 134, 98, 10};

enum GeneratorType { kOscillator = 0, kTimeSampler = 1, kWavetable = 2, kLoopSampler = 3 };

float Peak(const std::vector<float>& s) {
  float peak = 0.0f;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  return peak;
}

// The level of one frequency in a signal (a single bin of a Fourier sum
// over whole periods from `start`).
double LevelAt(const std::vector<float>& signal, double hz, size_t start) {
  const auto period = static_cast<size_t>(kRate / hz);
  const size_t count = (signal.size() - start) / period * period;
  double re = 0.0, im = 0.0;
  for (size_t n = 0; n < count; ++n) {
    const double phase = 2.0 * M_PI * hz * static_cast<double>(n) / kRate;
    re += signal[start + n] * std::cos(phase);
    im += signal[start + n] * std::sin(phase);
  }
  return count > 0 ? 2.0 * std::hypot(re, im) / static_cast<double>(count) : 0.0;
}

// How strong the second harmonic of middle C is against its fundamental.
double Brightness(const std::vector<float>& note) {
  constexpr double kMiddleC = 261.6255653;
  const size_t start = note.size() / 4;
  return LevelAt(note, 2.0 * kMiddleC, start) / LevelAt(note, kMiddleC, start);
}

// Loading: each sampler's load button takes a file through the chooser; the
// generator then plays it and its row shows the file's name. The time
// sampler's export button writes the loaded sample where its chooser says;
// a cancelled chooser writes nothing.
TEST_F(EditorFiles, SampleButtonsLoadAndExportThroughTheChooser) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  const std::string samples = data_.MakeDir("samples");
  const std::string tables = data_.MakeDir("tables");
  const std::string exports = data_.MakeDir("exports");
  // A second of a quiet 441 Hz tone, and a table of one saw cycle.
  ASSERT_TRUE(wavetest::WriteWav16(samples + "/tone.wav", {wavetest::Sine(44100, 100.0, 0.5f)}, 44100));
  std::vector<float> saw(2048);
  for (size_t i = 0; i < saw.size(); ++i) saw[i] = 1.6f * static_cast<float>(i) / static_cast<float>(saw.size()) - 0.8f;
  ASSERT_TRUE(wavetest::WriteWav16(tables + "/saw.wav", {saw}, 44100));
  RememberFolder("DravoSamples", samples);
  RememberFolder("DravoTables", tables);
  RememberFolder("VelmotExportSamples", exports);

  OpenOnPage(1);
  // Generator 1 becomes another type through its panel's menu.
  auto chooseType = [&](GeneratorType type) {
    const std::vector<uint32_t> panel = Pixels(kGenerator1Panel);
    ASSERT_TRUE(Pick(kGenerator1TypeMenu, type, 4, [&] { return Pixels(kGenerator1Panel) != panel; }));
  };
  auto loadThrough = [&](const Spot& button, const std::string& folder, const std::vector<std::string>& patterns,
                         const std::string& file, const Area& label) {
    const std::vector<uint32_t> name = Pixels(label);
    ASSERT_TRUE(Act(
        [&] {
          user.Click(button.x, button.y);
          Choose(user, watcher, "Load Sample", Request(FileDialogRequest::kOpen, folder, patterns), file);
        },
        [&] { return Pixels(label) != name; }));
  };
  const std::vector<std::string> sampleTypes{"*.WAV", "*.AIF", "*.AIFF", "*.Q9W", "*.Q9X"};

  // Both samplers are silent without a sample (heard before any other note,
  // whose echoes would still sound).
  chooseType(kLoopSampler);
  EXPECT_LT(Peak(PlayNote(60)), 1e-4f);
  chooseType(kTimeSampler);
  EXPECT_LT(Peak(PlayNote(60)), 1e-4f);

  // Time sampler: the tone once loaded.
  const std::vector<uint32_t> noSample = Pixels(kSampleNameLabel);
  loadThrough(kSampleLoadButton, samples, sampleTypes, "tone.wav", kSampleNameLabel);
  EXPECT_GT(Peak(PlayNote(60)), 0.1f);
  SaveScreenshot("editor-time-sampler.png");

  // A file that is not read: a box over the editor says so (and why), and
  // the row shows the emptied slot. While the box waits, the editor shows
  // itself again where the chooser lay (no hole of black around the box).
  ASSERT_TRUE(wavetest::WriteBytes(samples + "/wide.wav", wavetest::ExtensibleWavHeader()));
  const size_t blackBefore = BlackPixels();
  bool repainted = false;
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kSampleLoadButton.x, kSampleLoadButton.y);
        Choose(user, watcher, "Load Sample", Request(FileDialogRequest::kOpen, samples, sampleTypes), "wide.wav");
        const ShownWindow box = watcher.WaitForTitled("File Error - Load failed");
        ASSERT_TRUE(box.ok());
        EXPECT_GE(box.x, 0);
        EXPECT_LE(box.x + box.width, kWidth);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.y + box.height, kHeight);
        ASSERT_TRUE(x11user::WaitUntilDrawn(box, 2, 2, x11user::Rgb(gui::kDialogBack)));
        repainted = FillsAround(box, blackBefore);
        SaveScreenshot("editor-sample-load-failed.png");
        user.Key(XK_Return);
        watcher.WaitForGone(box.window);
      },
      [&] { return Pixels(kSampleNameLabel) == noSample; }));
  EXPECT_TRUE(repainted) << "the editor stays black where the chooser lay";
  loadThrough(kSampleLoadButton, samples, sampleTypes, "tone.wav", kSampleNameLabel);

  // Export: a cancelled chooser writes nothing; a named file is a WAV file
  // of the loaded sample.
  ASSERT_TRUE(Act([&] {
    user.Click(kSampleExportButton.x, kSampleExportButton.y);
    CancelChooser(user, watcher, "Trim Sample");
  }));
  for (int i = 0; i < 3; ++i) plugin.Dispatch(effEditIdle);
  EXPECT_TRUE(std::filesystem::is_empty(exports));
  struct stat info {};
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kSampleExportButton.x, kSampleExportButton.y);
        Choose(user, watcher, "Trim Sample", Request(FileDialogRequest::kSave, exports, {"*.WAV"}), "cut");
      },
      [&] { return stat((exports + "/cut.WAV").c_str(), &info) == 0 && info.st_size > 44; }));
  const std::string written = FileBytes(exports + "/cut.WAV");
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_EQ(written.substr(8, 4), "WAVE");

  // Wavetable: it starts with sine tables; the loaded saw sounds brighter.
  chooseType(kWavetable);
  const std::vector<float> sine = PlayNote(60);
  loadThrough(kSampleLoadButton, tables, {"*.WAV", "*.AIF", "*.AIFF", "*.Q9W"}, "saw.wav", kSampleNameLabel);
  const std::vector<float> sawn = PlayNote(60);
  EXPECT_GT(Peak(sawn), 0.1f);
  // A saw's second harmonic is half its fundamental (less what the voice's
  // filters take); a sine has none.
  EXPECT_LT(Brightness(sine), 0.05);
  EXPECT_GT(Brightness(sawn), 0.2);
  // The wavetable's export writes its source where its chooser says.
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kSampleExportButton.x, kSampleExportButton.y);
        Choose(user, watcher, "Trim Sample", Request(FileDialogRequest::kSave, exports, {"*.WAV"}), "table");
      },
      [&] { return stat((exports + "/table.WAV").c_str(), &info) == 0 && info.st_size > 44; }));
  EXPECT_EQ(FileBytes(exports + "/table.WAV").substr(0, 4), "RIFF");

  // Loop sampler: the tone once loaded.
  chooseType(kLoopSampler);
  loadThrough(kZoneLoadButton, samples, sampleTypes, "tone.wav", kZoneNameLabel);
  EXPECT_GT(Peak(PlayNote(60)), 0.1f);
  SaveScreenshot("editor-loop-sampler.png");

  // The time sampler's chooser opens beside its sample (since the export,
  // the trimmed copy), not in the folder samples were last chosen from (the
  // file's row lies past the end of that folder's list).
  ASSERT_TRUE(wavetest::WriteWav16(exports + "/zz tone.wav", {wavetest::Sine(44100, 200.0, 0.5f)}, 44100));
  RememberFolder("DravoSamples", tables);
  chooseType(kTimeSampler);
  loadThrough(kSampleLoadButton, exports, sampleTypes, "zz tone.wav", kSampleNameLabel);
  plugin.Dispatch(effEditClose);
}

// A host that stops idling the editor: the editor's own timer takes the
// clicks, and a file chooser and a box open from its thread. The box that a
// failed load raises belongs to the editor, and the editor shows itself
// again where the chooser lay while the box waits.
TEST_F(EditorFiles, WithoutHostIdleTheEditorsTimerKeepsItsBoxesOverThePaintedEditor) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  const std::string samples = data_.MakeDir("samples");
  ASSERT_TRUE(wavetest::WriteBytes(samples + "/wide.wav", wavetest::ExtensibleWavHeader()));
  RememberFolder("DravoSamples", samples);
  OpenOnPage(1);
  const std::vector<uint32_t> panel = Pixels(kGenerator1Panel);
  ASSERT_TRUE(Pick(kGenerator1TypeMenu, kTimeSampler, 4, [&] { return Pixels(kGenerator1Panel) != panel; }));

  const size_t blackBefore = BlackPixels();
  bool repainted = false;
  Window owner = 0;
  const auto noHostIdle = [] {};
  const bool handled = ByHand(noHostIdle, user, [&] {
    user.Click(kSampleLoadButton.x, kSampleLoadButton.y);
    Choose(user, watcher, "Load Sample",
           Request(FileDialogRequest::kOpen, samples, {"*.WAV", "*.AIF", "*.AIFF", "*.Q9W", "*.Q9X"}), "wide.wav");
    const ShownWindow box = watcher.WaitForTitled("File Error - Load failed");
    ASSERT_TRUE(box.ok());
    ASSERT_TRUE(x11user::WaitUntilDrawn(box, 2, 2, x11user::Rgb(gui::kDialogBack)));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XGetTransientForHint(display, box.window, &owner);
    XCloseDisplay(display);
    repainted = FillsAround(box, blackBefore);
    user.Key(XK_Return);
    watcher.WaitForGone(box.window);
  });
  EXPECT_EQ(owner, reinterpret_cast<Window>(host_->handle())) << "the box is not the editor's";
  EXPECT_TRUE(repainted) << "the editor stays black where the chooser lay";
  EXPECT_TRUE(handled);
  plugin_->Dispatch(effEditClose);
}

// The setup page's start-up preset and tuning rows.
constexpr Spot kStartupPresetButton{150 + 18, kPageTop + 82 + 8};
constexpr Area kStartupPresetLabel{30, kPageTop + 84, 116, 13};
constexpr Spot kTuningButton{530 + 19, kPageTop + 123 + 8};
constexpr Area kTuningLabel{404, kPageTop + 124, 120, 14};

// The start-up preset's chooser takes a preset and the page shows it, also
// in the next instance; the tuning's chooser takes a tuning file, which plays
// from then on: with every note an octave lower, A 440 sounds at 220 Hz.
TEST_F(EditorFiles, SetupButtonsTakeTheStartupPresetAndLoadATuning) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  const std::string presets = data_.MakeDir("presets");
  const std::string tunings = data_.MakeDir("tunings");
  WritePreset(presets + "/Start.FXP", plugin.Effect()->uniqueID, "Start", plugin.GetChunk(true));
  std::string octaveDown = "; every note an octave lower\n[Exact Tuning]\n";
  for (int n = 12; n < 128; ++n)
    octaveDown += "note " + std::to_string(n) + " = " + std::to_string((n - 12) * 100) + "\n";
  std::ofstream(tunings + "/down.tun", std::ios::binary) << octaveDown;
  RememberFolder("Velmot 3 Preset", presets);
  RememberFolder("NoteFreqTables", tunings);

  OpenOnPage(6);
  const std::vector<uint32_t> noPreset = Pixels(kStartupPresetLabel);
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kStartupPresetButton.x, kStartupPresetButton.y);
        Choose(user, watcher, "Set Startup Preset", Request(FileDialogRequest::kOpen, presets, {"*.FXP"}), "Start.FXP");
      },
      [&] { return Pixels(kStartupPresetLabel) != noPreset; }));
  // The choice is the user's setting: another instance shows it too.
  const std::vector<uint32_t> chosen = Pixels(kStartupPresetLabel);
  plugin.Dispatch(effEditClose);
  {
    std::string error;
    auto other = vsthost::PluginInstance::Load(SURROUND_PATH, error);
    ASSERT_TRUE(other) << error;
    other->Open();
    ASSERT_EQ(other->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
    ClickTab(6);
    EXPECT_TRUE(IdleUntil(*other, [&] { return ShownPage(*screen_) == 6 && Pixels(kStartupPresetLabel) == chosen; }));
    other->Dispatch(effEditClose);
  }
  OpenOnPage(6);

  auto pitch = [&] {
    const std::vector<float> note = PlayNote(69);
    return toolstest::FundamentalFrequency(note, kRate, note.size() / 4, note.size() / 2);
  };
  EXPECT_NEAR(pitch(), 440.0, 440.0 * 0.01);
  const std::vector<uint32_t> noTuning = Pixels(kTuningLabel);
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kTuningButton.x, kTuningButton.y);
        Choose(user, watcher, "Load Microtuning Definition", Request(FileDialogRequest::kOpen, tunings, {"*.TUN"}),
               "down.tun");
      },
      [&] { return Pixels(kTuningLabel) != noTuning; }));
  EXPECT_NEAR(pitch(), 220.0, 220.0 * 0.01);
  SaveScreenshot("editor-setup.png");
  plugin.Dispatch(effEditClose);
}

// The keys area: controller learning's switch and mode menu, the lower-area
// selector's "keys" button; the main volume's small knob below the pages.
constexpr Spot kKeysSelector{613 + 69, 327 + 12};
// The switch's light, inside its rim (whose soft edge darkens a little with
// every redraw over itself).
constexpr Area kLearnSwitch{20 + 4, 348 + 56 + 4, 8, 8};
constexpr Spot kLearnMode{13 + 15, 348 + 76 + 8};
constexpr Spot kMainVolumeKnob{503 + 32, 333 + 5};
enum LearnMode { kLearnOff = 0, kLearnOn = 1, kClearAll = 3 };
constexpr int32_t kLearnModes = 7;
constexpr int kFreeController = 21;

// LEARN switches learning on (its switch shows one picture, then the
// other); a control pressed then is the target of the next controller that
// moves, which from then on drives it. The mode menu switches learning off
// again and, after its question, clears every assignment.
TEST_F(EditorFiles, LearnSwitchAndModeMenuAssignAndClearControllers) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  OpenOnPage(0);
  // The keys area shows: its caption "KEYBOARD" is drawn from its picture.
  constexpr Area kCaption{58, 348 + 8, 60, 10};
  CBitmap keysArea(241);
  std::vector<uint32_t> caption;
  for (int y = 0; y < kCaption.h; ++y) {
    for (int x = 0; x < kCaption.w; ++x) {
      caption.push_back(x11user::Rgb(gui::PixelAt(keysArea.getSurface(), kCaption.x + x, kCaption.y - 348 + y)));
    }
  }
  user.Click(kKeysSelector.x, kKeysSelector.y);
  ASSERT_TRUE(IdleUntil(plugin, [&] { return Pixels(kCaption) == caption; }));
  const std::vector<uint32_t> off = Pixels(kLearnSwitch);
  ASSERT_TRUE(
      Act([&] { user.Click(kLearnSwitch.x + 4, kLearnSwitch.y + 4); }, [&] { return Pixels(kLearnSwitch) != off; }));
  const std::vector<uint32_t> on = Pixels(kLearnSwitch);

  // Unassigned, the controller moves nothing; learned, it drives the volume.
  plugin.SetParameter(kMainVolume, 0.5f);
  SendController(kFreeController, 127);
  EXPECT_NEAR(plugin.GetParameter(kMainVolume), 0.5f, 0.01f);
  // The press reaches the host as a begin and an end of an edit.
  const size_t ends = plugin.Host().EndEditCount();
  ASSERT_TRUE(Act([&] { user.Click(kMainVolumeKnob.x, kMainVolumeKnob.y); },
                  [&] { return plugin.Host().EndEditCount() > ends; }));
  SendController(kFreeController, 64);
  SendController(kFreeController, 127);
  EXPECT_NEAR(plugin.GetParameter(kMainVolume), 1.0f, 0.01f);
  SendController(kFreeController, 0);
  EXPECT_NEAR(plugin.GetParameter(kMainVolume), 0.0f, 0.01f);

  // "Off" ends learning: the switch shows off again, the assignment stays.
  ASSERT_TRUE(Pick(kLearnMode, kLearnOff, kLearnModes, [&] { return Pixels(kLearnSwitch) == off; }));
  SendController(kFreeController, 127);
  EXPECT_NEAR(plugin.GetParameter(kMainVolume), 1.0f, 0.01f);
  // "Learn" switches it on again.
  ASSERT_TRUE(Pick(kLearnMode, kLearnOn, kLearnModes, [&] { return Pixels(kLearnSwitch) == on; }));

  // "Clear All" asks first; yes clears the table and ends learning.
  ASSERT_TRUE(Act(
      [&] {
        user.Click(kLearnMode.x, kLearnMode.y);
        PickFromPopup(user, watcher, kClearAll, kLearnModes);
        const ShownWindow question = watcher.WaitForTitled("Clear ECS");
        ASSERT_TRUE(question.ok());
        ASSERT_TRUE(x11user::WaitUntilDrawn(question, 2, 2, x11user::Rgb(gui::kDialogBack)));
        user.MoveTo(question.x + 10, question.y + 10);
        user.Key(XK_y);
        watcher.WaitForGone(question.window);
      },
      [&] { return Pixels(kLearnSwitch) == off; }));
  plugin.SetParameter(kMainVolume, 0.3f);
  const float volume = plugin.GetParameter(kMainVolume);
  SendController(kFreeController, 127);
  EXPECT_NEAR(plugin.GetParameter(kMainVolume), volume, 1e-4f);
  SaveScreenshot("editor-keys.png");
  plugin.Dispatch(effEditClose);
}

// The main page shows every effect slot's type in a menu. A type the host
// changes shows there at the next idle. A rack-X type picked there that
// another slot of the rack has moves that slot to another type (the engine
// keeps the four apart), and that slot's menu follows at once too.
TEST_F(EditorFiles, EffectTypeMenusOfTheMainPageFollowTheEngine) {
  vsthost::PluginInstance& plugin = *plugin_;
  constexpr int32_t kEffect1Type = 213, kEffect3Type = 215, kEffect4Type = 216;
  constexpr int32_t kTypes = 12;
  // The main page's menus of effect slots 1, 3 and 4.
  constexpr Area kSlot1Menu{580, kPageTop + 217, 64, 11};
  constexpr Area kSlot3Menu{219, kPageTop + 217, 64, 11};
  constexpr Area kSlot4Menu{219 + 86, kPageTop + 217, 64, 11};
  constexpr Spot kSlot3MenuSpot{kSlot3Menu.x + kSlot3Menu.w / 2, kSlot3Menu.y + kSlot3Menu.h / 2};
  auto type = [&](int32_t index) {
    return static_cast<int32_t>(std::lround(plugin.GetParameter(index) * (kTypes - 1)));
  };
  OpenOnPage(0);

  const int32_t first = type(kEffect1Type);
  const std::vector<uint32_t> slot1 = Pixels(kSlot1Menu);
  plugin.SetParameter(kEffect1Type, static_cast<float>((first + 1) % kTypes) / (kTypes - 1));
  EXPECT_TRUE(IdleUntil(plugin, [&] { return Pixels(kSlot1Menu) != slot1; }));
  plugin.SetParameter(kEffect1Type, static_cast<float>(first) / (kTypes - 1));
  EXPECT_TRUE(IdleUntil(plugin, [&] { return Pixels(kSlot1Menu) == slot1; }));

  // Slot 3 takes slot 4's type from its menu; slot 4's menu shows the type
  // the engine gave it instead.
  const int32_t third = type(kEffect3Type), fourth = type(kEffect4Type);
  ASSERT_NE(third, fourth);
  const std::vector<uint32_t> slot4 = Pixels(kSlot4Menu);
  ASSERT_TRUE(Pick(kSlot3MenuSpot, fourth, kTypes, [&] { return type(kEffect3Type) == fourth; }));
  EXPECT_NE(type(kEffect4Type), fourth);
  EXPECT_TRUE(IdleUntil(plugin, [&] { return Pixels(kSlot3Menu) == slot4 && Pixels(kSlot4Menu) != slot4; }));
  SaveScreenshot("editor-effect-types.png");
  plugin.Dispatch(effEditClose);
}

// The picture the README shows: the chooser of LOAD over the main page, in
// a bank folder of a per-user install, one preset picked, written as a PNG
// (to $DRAVO_SCREENSHOT_DIR, or the build's screenshots folder) and read
// back.
TEST_F(EditorFiles, WritesAPictureOfTheChooser) {
  FakeInput& user = *user_;
  WindowWatcher& watcher = *watcher_;
  vsthost::PluginInstance& plugin = *plugin_;
  const std::string bank = data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds");
  data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks/Basses");
  data_.MakeDir("Quarnel/Velmot3/Velmot 3 Banks/Keys");
  for (const char* name : {"Glass Pad", "Slow Strings", "Night Choir", "Wide Bells", "Drifting Saws", "Soft Pulse",
                           "Airy Keys", "Cold Harbour", "Deep Field", "Dust Organ", "Evening Tide", "Faint Signal",
                           "Hollow Voices", "Long Shadows", "Low Clouds", "Mist Strings", "Quiet Engine", "Rain Glass",
                           "Sea Breath", "Still Water", "Thin Ice", "Warm Drone"}) {
    WritePreset(bank + "/" + name + ".fxp", plugin.Effect()->uniqueID, name, plugin.GetChunk(true));
  }
  RememberFolder("VelmotPresets", bank);
  OpenOnPage(0);
  const FileDialogRequest request = Request(FileDialogRequest::kOpen, bank, {"*.fxp"});
  const FileChooserModel layout(request);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(Act([&] {
    user.Click(kLoadButton.x, kLoadButton.y);
    const ShownWindow chooser = watcher.WaitForTitled("Import Sound Program");
    ASSERT_TRUE(chooser.ok());
    ASSERT_TRUE(x11user::WaitUntilDrawn(chooser, 2, 2, x11user::Rgb(gui::kDialogBack)));
    // "Deep Field": after "..", then the files in order.
    const CRect row = layout.RowRect(3);
    user.Click(chooser.x + row.left + 40, chooser.y + (row.top + row.bottom) / 2);
    ASSERT_TRUE(x11user::WaitUntilDrawn(chooser, row.left + 2, row.top + 2, x11user::Rgb(gui::kDialogSelection)));
    Screen root;
    pixels = root.Grab(0, 0, kWidth, kHeight);
    user.Key(XK_Escape);
    watcher.WaitForGone(chooser.window);
  }));
  plugin.Dispatch(effEditClose);
  x11user::WriteEditorPicture(pixels, "editor-file-chooser.png");
}

}  // namespace
