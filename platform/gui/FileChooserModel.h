// The file chooser of our dialogs: one folder's subfolders (with ".." to go
// up) and its files that match the request's patterns; beside the list the
// places a user goes to most (the request's own, home and the file system's
// root); above it the shown folder, an Up button, a New Folder button when
// saving and a switch that shows hidden entries; below it a path field and
// the buttons Open/Save/Choose and Cancel.
//
// Mouse: a click selects a row, a double click opens a folder or chooses a
// file; a click on a place shows its folder; the scroll bar pages (a click
// beside its handle) or follows a dragged handle; the wheel scrolls. Keys:
// Up and Down move the selection, Page Up and Page Down by a page, Home and
// End to the ends; Return does what a double click on a just selected row
// does, else takes the field; Escape cancels. Typed characters and Backspace
// edit the field in every mode: a name in the shown folder or a path (from
// "/" or "~/"); a folder there is entered. Saving adds the default extension
// to a name without one; opening takes only an existing regular file; the
// folder mode answers the typed, the selected or the shown folder.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/DialogModel.h"
#include "platform/os/FileDialogBackend.h"

class CDrawContext;

class FileChooserModel final : public DialogModel_i {
 public:
  static constexpr CCoord kRowHeight = 16;
  static constexpr int32_t kVisibleRows = 16;

  struct Entry {
    std::string name;
    bool folder;
  };

  explicit FileChooserModel(const FileDialogRequest& request);

  const char* Title() const override { return title_.c_str(); }
  CCoord Width() const override { return 620; }
  CCoord Height() const override { return 394; }
  void Draw(CDrawContext& context) override;
  void OnPress(const CPoint& where, bool doubleClick) override;
  void OnDrag(const CPoint& where) override;
  void OnRelease() override { dragging_ = false; }
  void OnWheel(int32_t steps) override;
  void OnKey(const VstKeyCode& key) override;
  void Cancel() override { done_ = true; }
  bool Done() const override { return done_; }

  // Reads the folder (sorted: folders, then files, each without case).
  void Enter(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<FileDialogRequest::Place>& Places() const { return places_; }
  int32_t Selected() const { return selected_; }
  // The first entry shown in the list.
  int32_t Top() const { return top_; }
  // The path field (the name of the file to save or open).
  const std::string& Name() const { return field_; }
  bool ShowsHidden() const { return showHidden_; }
  // A line that says what went wrong (a folder that could not be made). Not
  // "Status": Xlib defines that as a macro, and X11Dialogs.cpp includes both.
  const std::string& StatusLine() const { return status_; }
  // The chosen path once Done; empty when cancelled.
  const std::string& Chosen() const { return chosen_; }

  CRect PathRect() const { return CRect(8, 8, Width() - 8, 26); }
  CRect UpButton() const { return CRect(126, 32, 186, 52); }
  // Only when saving.
  CRect NewFolderButton() const { return CRect(192, 32, 292, 52); }
  CRect HiddenSwitch() const { return CRect(Width() - 120, 32, Width() - 8, 52); }
  CRect PlaceRect(int32_t index) const { return CRect(8, 58 + 26 * index, 118, 80 + 26 * index); }
  CRect ListRect() const { return CRect(126, 58, Width() - 8 - kScrollWidth, 58 + kVisibleRows * kRowHeight); }
  CRect ScrollBar() const { return CRect(Width() - 8 - kScrollWidth, 58, Width() - 8, ListRect().bottom); }
  // The scroll bar's handle; empty while every row shows.
  CRect ScrollHandle() const;
  CRect RowRect(int32_t index) const;
  CRect NameRect() const { return CRect(126, 324, Width() - 8, 344); }
  CRect OkButton() const { return CRect(Width() - 184, 360, Width() - 96, 386); }
  CRect CancelButton() const { return CRect(Width() - 88, 360, Width() - 8, 386); }

  // text as it fits width: cut on the left (at a "/" where one is near), so
  // the end of a long path shows.
  static std::string ShortenedLeft(CDrawContext& context, const std::string& text, CCoord width);

 private:
  static constexpr CCoord kScrollWidth = 14;

  bool Matches(const std::string& file) const;
  void Select(int32_t index);
  void ScrollTo(int32_t top);
  void Activate(int32_t index);
  void Confirm();
  void MakeFolder();
  void PressScrollBar(const CPoint& where);
  std::string Join(const std::string& name) const;
  // The field's text as a path: absolute, from home ("~/") or in the folder.
  std::string FieldPath() const;
  int32_t MaxTop() const;

  FileDialogRequest::Mode mode_;
  std::string title_;
  std::vector<std::string> patterns_;
  std::string defaultExtension_;
  std::vector<FileDialogRequest::Place> places_;
  std::string folder_;
  std::vector<Entry> entries_;
  int32_t selected_ = -1;
  // Return opens the selection only while no key was typed since it was made.
  bool selectionFresh_ = false;
  int32_t top_ = 0;
  bool showHidden_ = false;
  bool dragging_ = false;
  CCoord dragOffset_ = 0;
  // The field names a folder to make (after New Folder) instead of a file.
  bool namingFolder_ = false;
  std::string savedField_;
  std::string field_;
  std::string status_;
  std::string chosen_;
  bool done_ = false;
};
