// The file chooser of our dialogs: one folder's subfolders (with ".." to go
// up) and its files that match the request's patterns, a name field for
// saving, and the buttons Open/Save/Choose and Cancel.
//
// Mouse: a click selects a row, a double click opens a folder or chooses a
// file. Keys: Up and Down move the selection, Return does what a double
// click on the selection does (or confirms the typed name), Escape cancels;
// when saving, typed characters and Backspace edit the name. Saving adds the
// default extension to a name without one; opening takes only an existing
// regular file; the folder mode answers the selected or the shown folder.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/DialogModel.h"
#include "platform/os/FileDialogBackend.h"

class FileChooserModel final : public DialogModel_i {
 public:
  static constexpr CCoord kRowHeight = 16;
  static constexpr int32_t kVisibleRows = 14;

  struct Entry {
    std::string name;
    bool folder;
  };

  explicit FileChooserModel(const FileDialogRequest& request);

  const char* Title() const override { return title_.c_str(); }
  CCoord Width() const override { return 440; }
  CCoord Height() const override { return 340; }
  void Draw(CDrawContext& context) override;
  void OnPress(const CPoint& where, bool doubleClick) override;
  void OnKey(const VstKeyCode& key) override;
  void Cancel() override { done_ = true; }
  bool Done() const override { return done_; }

  // Reads the folder (sorted: folders, then files, each without case).
  void Enter(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t Selected() const { return selected_; }
  const std::string& Name() const { return name_; }
  // The chosen path once Done; empty when cancelled.
  const std::string& Chosen() const { return chosen_; }

  CRect ListRect() const { return CRect(8, 30, Width() - 8, 30 + kVisibleRows * kRowHeight); }
  CRect RowRect(int32_t index) const;
  CRect NameRect() const { return CRect(8, 268, Width() - 8, 288); }
  CRect OkButton() const { return CRect(Width() - 184, 300, Width() - 96, 326); }
  CRect CancelButton() const { return CRect(Width() - 88, 300, Width() - 8, 326); }

 private:
  bool Matches(const std::string& file) const;
  void Select(int32_t index);
  void Activate(int32_t index);
  void Confirm();
  std::string Join(const std::string& name) const;

  FileDialogRequest::Mode mode_;
  std::string title_;
  std::vector<std::string> patterns_;
  std::string defaultExtension_;
  std::string folder_;
  std::vector<Entry> entries_;
  int32_t selected_ = -1;
  int32_t top_ = 0;
  std::string name_;
  std::string chosen_;
  bool done_ = false;
};
