/*
 * Implements the file chooser declared in FileChooserModel.h. The constructor gathers the places
 * and enters a start folder. Enter reads a folder into entries_ and resets the selection, scroll
 * position and status line. OnPress, OnKey, OnDrag and OnWheel change the state through Select,
 * Activate, Confirm and ScrollTo; Confirm turns field_ into a path and ends the dialog by setting
 * chosen_ and done_. Draw only reads that state. New Folder moves field_ into savedField_ and sets
 * namingFolder_; MakeFolder or Escape puts the saved text back.
 */
#include "platform/gui/FileChooserModel.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CDrawContext.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a missing path or a
// failed stat gives false.
bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Compares only the tail, without case: "song.MOD" ends with ".mod", but "song.mod.bak" does not.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// HOME counts only when it is absolute and names an existing folder. Otherwise this returns empty,
// so callers leave out the Home place or fall back to "/".
std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' && IsFolder(home) ? home : "";
}

// The folder that holds path ("/" for the root's entries).
std::string ParentOf(const std::string& path) {
  // "/a/b" gives "/a"; "/a" and "/" give "/" (cut 0); a path without any "/" also gives "/". A
  // trailing slash would only strip itself ("/a/" gives "/a"), so callers pass trimmed paths.
  const size_t cut = path.find_last_of('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// Without a trailing "/" (except the root itself).
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Fill of the place whose folder is the one shown; the status line is drawn in kStatusInk.
constexpr CColor kPlaceShown{210, 220, 240, 255};
constexpr CColor kScrollTrack{220, 220, 220, 255};
constexpr CColor kScrollHandleInk{110, 110, 110, 255};
constexpr CColor kStatusInk{170, 0, 0, 255};

}  // namespace

FileChooserModel::FileChooserModel(const FileDialogRequest& request)
    : mode_(request.mode),
      title_(request.title != nullptr ? request.title : ""),
      patterns_(request.patterns),
      defaultExtension_(request.defaultExtension) {
  // Place folders that do not exist are dropped. The kept ones are trimmed so that Draw's
  // comparison with folder_ can highlight them. Home (when valid) and Root always follow the
  // request's places.
  for (const FileDialogRequest::Place& place : request.places) {
    if (!place.folder.empty() && IsFolder(place.folder)) places_.push_back({place.name, Trimmed(place.folder)});
  }
  const std::string home = Home();
  if (!home.empty()) places_.push_back({"Home", home});
  places_.push_back({"Root", "/"});
  std::string start = Trimmed(request.startFolder);
  // A missing or absent start folder falls back to home, then to "/". Enter comes last because it
  // reads mode_, patterns_ and showHidden_.
  if (start.empty() || !IsFolder(start)) start = home.empty() ? "/" : home;
  Enter(start);
}

// At the root this gives "/name" rather than "//name".
std::string FileChooserModel::Join(const std::string& name) const {
  if (folder_.empty() || folder_.back() == '/') return folder_ + name;
  return folder_ + "/" + name;
}

// Callers check that field_ is not empty first. "~" and "~/x" resolve from home; "~user" and
// relative text such as "a/" or "../x" are joined to the shown folder. ".." parts are kept as they
// are and resolved by the file system.
std::string FileChooserModel::FieldPath() const {
  if (field_[0] == '/') return Trimmed(field_);
  if (field_ == "~" || field_.rfind("~/", 0) == 0) {
    const std::string home = Home();
    if (!home.empty()) return Trimmed(home + field_.substr(1));
  }
  return Trimmed(Join(field_));
}

// "*.MOD" matches by extension without case; "*", "*.*" and no pattern match all.
bool FileChooserModel::Matches(const std::string& file) const {
  // Patterns not starting with "*" match nothing; "*.mod" matches "a.MOD".
  if (patterns_.empty()) return true;
  for (const std::string& pattern : patterns_) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (pattern.size() > 1 && pattern[0] == '*' && EndsWithNoCase(file, pattern.substr(1))) return true;
  }
  return false;
}

// The path field is kept across folders. ".." comes first except at the root. A folder that cannot
// be opened shows only "..", with no status. Entries that are neither folders nor regular files
// (broken links, sockets) are never listed, and folder mode lists no files.
void FileChooserModel::Enter(const std::string& folder) {
  folder_ = folder;
  entries_.clear();
  selected_ = -1;
  selectionFresh_ = false;
  top_ = 0;
  status_.clear();
  if (folder_ != "/") entries_.push_back(Entry{"..", true});
  std::vector<Entry> folders;
  std::vector<Entry> files;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      // Names starting with "." are hidden unless showHidden_ is set.
      if (name == "." || name == ".." || (name[0] == '.' && !showHidden_)) continue;
      const std::string path = Join(name);
      if (IsFolder(path)) {
        folders.push_back(Entry{name, true});
      } else if (mode_ != FileDialogRequest::kFolder && IsRegularFile(path) && Matches(name)) {
        files.push_back(Entry{name, false});
      }
    }
    closedir(dir);
  }
  // Without case, "b" sorts after "A". std::sort is not stable, so names that are equal without
  // case keep no fixed order.
  auto byName = [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
}

// With 40 entries the last start row is 24; with 16 or fewer it is 0.
int32_t FileChooserModel::MaxTop() const {
  return std::max(0, static_cast<int32_t>(entries_.size()) - kVisibleRows);
}

void FileChooserModel::ScrollTo(int32_t top) {
  top_ = std::clamp(top, 0, MaxTop());
}

// The rectangle is relative to top_: rows above it lie above the list.
CRect FileChooserModel::RowRect(int32_t index) const {
  const CRect list = ListRect();
  const CCoord top = list.top + (index - top_) * kRowHeight;
  return CRect(list.left, top, list.right, top + kRowHeight);
}

// The handle is at least one row tall. MaxTop is at least 1 here because count exceeds
// kVisibleRows. Example: 64 entries in a 256-pixel bar give length 256*16/64 = 64; with top_ 24 of
// MaxTop 48 the handle top is 58 + 192*24/48 = 154.
CRect FileChooserModel::ScrollHandle() const {
  const int32_t count = static_cast<int32_t>(entries_.size());
  if (count <= kVisibleRows) return CRect();
  const CRect bar = ScrollBar();
  const CCoord length = std::max<CCoord>(kRowHeight, bar.height() * kVisibleRows / count);
  const CCoord top = bar.top + (bar.height() - length) * top_ / MaxTop();
  return CRect(bar.left, top, bar.right, top + length);
}

void FileChooserModel::Select(int32_t index) {
  if (entries_.empty()) return;
  // The index is clamped, so Up from no selection (-1) lands on row 0. Scrolling moves only as far
  // as needed to show the row.
  selected_ = std::clamp(index, 0, static_cast<int32_t>(entries_.size()) - 1);
  selectionFresh_ = true;
  if (selected_ < top_) ScrollTo(selected_);
  if (selected_ >= top_ + kVisibleRows) ScrollTo(selected_ - kVisibleRows + 1);
  // Only a file's name goes into the field; selecting a folder leaves the typed text alone.
  if (!entries_[selected_].folder && !namingFolder_) field_ = entries_[selected_].name;
}

void FileChooserModel::Activate(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return;
  // The entry is copied because Enter (reached directly or through Confirm) clears entries_.
  const Entry entry = entries_[index];
  if (!entry.folder) {
    field_ = entry.name;
    Confirm();
    return;
  }
  Enter(entry.name == ".." ? ParentOf(folder_) : Join(entry.name));
}

// On failure the status line is set and the dialog stays in naming mode. On success the saved
// field comes back and the new folder is shown. The 0755 mode is reduced by the process umask.
void FileChooserModel::MakeFolder() {
  if (field_.empty()) return;
  const std::string path = FieldPath();
  if (mkdir(path.c_str(), 0755) != 0) {
    status_ = "The folder \"" + field_ + "\" could not be made.";
    return;
  }
  namingFolder_ = false;
  field_ = savedField_;
  Enter(path);
}

void FileChooserModel::Confirm() {
  if (namingFolder_) {
    MakeFolder();
    return;
  }
  if (mode_ == FileDialogRequest::kFolder && field_.empty()) {
    // A selected ".." answers the shown folder, not its parent.
    const bool folderSelected = selected_ >= 0 && entries_[selected_].folder && entries_[selected_].name != "..";
    chosen_ = folderSelected ? Join(entries_[selected_].name) : folder_;
    done_ = true;
    return;
  }
  if (field_.empty()) return;
  std::string path = FieldPath();
  if (mode_ == FileDialogRequest::kFolder) {
    // Text that is not an existing folder does nothing, and no status line is set.
    if (!IsFolder(path)) return;
    chosen_ = path;
    done_ = true;
    return;
  }
  // A typed folder is entered: the file is chosen there.
  if (IsFolder(path)) {
    field_.clear();
    Enter(path);
    return;
  }
  // Opening needs an existing regular file; saving needs an existing parent folder.
  if (mode_ == FileDialogRequest::kOpen) {
    if (!IsRegularFile(path)) return;
  } else {
    if (!IsFolder(ParentOf(path))) return;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // Only a name with no "." gets the extension: with "mod", "song" becomes "song.mod", while
    // "my.song" stays as it is.
    if (!defaultExtension_.empty() && name.find('.') == std::string::npos) path += "." + defaultExtension_;
  }
  chosen_ = path;
  done_ = true;
}

void FileChooserModel::PressScrollBar(const CPoint& where) {
  const CRect handle = ScrollHandle();
  if (handle.isEmpty()) return;
  if (where.v < handle.top) {
    // A page is kVisibleRows - 1 = 15 rows, so one row stays in view across pages.
    ScrollTo(top_ - (kVisibleRows - 1));
  } else if (where.v >= handle.bottom) {
    ScrollTo(top_ + (kVisibleRows - 1));
  } else {
    dragging_ = true;
    // The offset keeps the handle at the same point under the pointer while dragging.
    dragOffset_ = where.v - handle.top;
  }
}

void FileChooserModel::OnDrag(const CPoint& where) {
  if (!dragging_) return;
  const CRect bar = ScrollBar();
  const CRect handle = ScrollHandle();
  const CCoord travel = bar.height() - handle.height();
  if (travel <= 0) return;
  const CCoord handleTop = std::clamp<CCoord>(where.v - dragOffset_, bar.top, bar.top + travel);
  // Maps the handle's position to a row, rounded to the nearest one. With travel 192 and MaxTop
  // 48, a handle 100 pixels down gives (4800 + 96) / 192 = 25.
  ScrollTo(((handleTop - bar.top) * MaxTop() + travel / 2) / travel);
}

void FileChooserModel::OnWheel(int32_t steps) {
  // Three rows per wheel step; a positive step (up) lowers top_.
  ScrollTo(top_ - 3 * steps);
}

void FileChooserModel::OnPress(const CPoint& where, bool doubleClick) {
  // Every press clears the status line. Buttons are tested before places, the scroll bar and the
  // list.
  status_.clear();
  if (OkButton().pointInside(where)) {
    Confirm();
    return;
  }
  if (CancelButton().pointInside(where)) {
    Cancel();
    return;
  }
  if (UpButton().pointInside(where)) {
    Enter(ParentOf(folder_));
    return;
  }
  if (mode_ == FileDialogRequest::kSave && NewFolderButton().pointInside(where) && !namingFolder_) {
    namingFolder_ = true;
    savedField_ = field_;
    field_.clear();
    return;
  }
  if (HiddenSwitch().pointInside(where)) {
    showHidden_ = !showHidden_;
    Enter(folder_);
    return;
  }
  for (size_t i = 0; i < places_.size(); ++i) {
    if (PlaceRect(static_cast<int32_t>(i)).pointInside(where)) {
      Enter(places_[i].folder);
      return;
    }
  }
  if (ScrollBar().pointInside(where)) {
    PressScrollBar(where);
    return;
  }
  if (!ListRect().pointInside(where)) return;
  // The row under the pointer: at v = 100, (100 - 58) / 16 = 2 rows below top_.
  const int32_t index = top_ + (where.v - ListRect().top) / kRowHeight;
  if (index >= static_cast<int32_t>(entries_.size())) return;
  // The first press of a double click already selected the row, so only a second press on the same
  // row activates it.
  if (doubleClick && index == selected_) {
    Activate(index);
  } else {
    Select(index);
  }
}

void FileChooserModel::OnKey(const VstKeyCode& key) {
  status_.clear();
  // Escape first leaves folder naming and only then cancels.
  switch (key.virt) {
    case VKEY_ESCAPE:
      if (namingFolder_) {
        namingFolder_ = false;
        field_ = savedField_;
      } else {
        Cancel();
      }
      return;
    case VKEY_UP:
      Select(selected_ - 1);
      return;
    case VKEY_DOWN:
      Select(selected_ + 1);
      return;
    case VKEY_PAGEUP:
      // Without a selection, paging starts from row 0; Select clamps the result.
      Select(std::max(0, selected_) - (kVisibleRows - 1));
      return;
    case VKEY_PAGEDOWN:
    case VKEY_NEXT:
      Select(std::max(0, selected_) + (kVisibleRows - 1));
      return;
    case VKEY_HOME:
      Select(0);
      return;
    case VKEY_END:
      Select(static_cast<int32_t>(entries_.size()) - 1);
      return;
    case VKEY_RETURN:
    case VKEY_ENTER:
      // Return enters a selected folder only while no key has been typed since the selection;
      // otherwise the field decides.
      if (!namingFolder_ && selectionFresh_ && selected_ >= 0 && entries_[selected_].folder) {
        Activate(selected_);
      } else {
        Confirm();
      }
      return;
    case VKEY_BACK:
      if (!field_.empty()) field_.pop_back();
      selectionFresh_ = false;
      return;
    default:
      break;
  }
  // Only space and printable ASCII are added; other characters are dropped.
  const bool typed = key.virt == VKEY_SPACE || (key.character >= 0x21 && key.character < 0x7f);
  if (!typed) return;
  // A folder's name is one part of a path.
  if (namingFolder_ && key.character == '/') return;
  field_ += key.virt == VKEY_SPACE ? ' ' : static_cast<char>(key.character);
  selectionFresh_ = false;
}

std::string FileChooserModel::ShortenedLeft(CDrawContext& context, const std::string& text, CCoord width) {
  // The loop tries the shortest cut first, so the first tail that fits is the longest. "..." alone
  // is returned when nothing fits.
  if (context.getStringWidth(text.c_str()) <= width) return text;
  static const std::string kMark = "...";
  std::string best = kMark;
  // The longest tail that fits; a tail that starts at a "/" reads best.
  for (size_t cut = 1; cut < text.size(); ++cut) {
    const std::string candidate = kMark + text.substr(cut);
    if (context.getStringWidth(candidate.c_str()) > width) continue;
    best = candidate;
    const size_t slash = text.find('/', cut);
    // Example: if cut 3 of "/home/user/music" fits, the "/" at 5 is 2 characters on, so the result
    // is ".../user/music".
    if (slash != std::string::npos && slash - cut <= 12) best = kMark + text.substr(slash);
    break;
  }
  return best;
}

// Paints in layers from the background up. Each rectangle is recomputed from the layout methods,
// so the drawing and OnPress's hit tests agree.
void FileChooserModel::Draw(CDrawContext& context) {
  context.setFillColor(gui::kDialogBack);
  context.fillRect(CRect(0, 0, Width(), Height()));
  context.setFont(kNormalFont);
  context.setFontColor(gui::kDialogInk);
  const CRect path = PathRect();
  context.drawString(ShortenedLeft(context, folder_, path.width()).c_str(), path, false, kLeftText);

  gui::DrawDialogButton(context, UpButton(), "Up", false);
  if (mode_ == FileDialogRequest::kSave) gui::DrawDialogButton(context, NewFolderButton(), "New Folder", false);
  const CRect hidden = HiddenSwitch();
  const CRect box(hidden.left, hidden.top + 4, hidden.left + 12, hidden.top + 16);
  context.setFillColor(kWhiteCColor);
  context.setFrameColor(gui::kDialogInk);
  context.drawRect(box, kDrawFilledAndStroked);
  if (showHidden_) {
    // Two lines draw the check mark inside the 12-pixel box.
    context.drawLine(CPoint(box.left + 2, box.top + 6), CPoint(box.left + 5, box.bottom - 3));
    context.drawLine(CPoint(box.left + 5, box.bottom - 3), CPoint(box.right - 2, box.top + 2));
  }
  context.setFontColor(gui::kDialogInk);
  context.drawString("Show hidden", CRect(box.right + 6, hidden.top, hidden.right, hidden.bottom), false, kLeftText);

  context.drawString("Places", CRect(8, 32, 118, 52), false, kLeftText);
  for (size_t i = 0; i < places_.size(); ++i) {
    const CRect place = PlaceRect(static_cast<int32_t>(i));
    context.setFillColor(places_[i].folder == folder_ ? kPlaceShown : CColor{250, 250, 250, 255});
    context.setFrameColor(gui::kDialogInk);
    context.drawRect(place, kDrawFilledAndStroked);
    context.setFontColor(gui::kDialogInk);
    context.drawString(places_[i].name.c_str(), CRect(place.left + 6, place.top, place.right - 4, place.bottom), false,
                       kLeftText);
  }

  const CRect list = ListRect();
  context.setFillColor(kWhiteCColor);
  context.setFrameColor(gui::kDialogInk);
  context.drawRect(list, kDrawFilledAndStroked);
  // Clipping keeps long names inside the list.
  context.setClipRect(list);
  // Only the rows from top_ to the end of the page are drawn.
  for (int32_t i = top_; i < static_cast<int32_t>(entries_.size()) && i < top_ + kVisibleRows; ++i) {
    const CRect row = RowRect(i);
    if (i == selected_) {
      context.setFillColor(gui::kDialogSelection);
      context.fillRect(row);
    }
    context.setFontColor(i == selected_ ? kWhiteCColor : gui::kDialogInk);
    const std::string text = entries_[i].folder ? entries_[i].name + "/" : entries_[i].name;
    context.drawString(text.c_str(), CRect(row.left + 4, row.top, row.right - 4, row.bottom), false, kLeftText);
  }
  context.resetClipRect();
  const CRect bar = ScrollBar();
  context.setFillColor(kScrollTrack);
  context.setFrameColor(gui::kDialogInk);
  context.drawRect(bar, kDrawFilledAndStroked);
  const CRect handle = ScrollHandle();
  if (!handle.isEmpty()) {
    context.setFillColor(kScrollHandleInk);
    context.drawRect(CRect(handle.left + 2, handle.top + 1, handle.right - 2, handle.bottom - 1), kDrawFilled);
  }

  const CRect name = NameRect();
  const char* label = namingFolder_ ? "New folder:" : mode_ == FileDialogRequest::kFolder ? "Folder:" : "File:";
  context.setFontColor(gui::kDialogInk);
  context.drawString(label, CRect(8, name.top, name.left - 4, name.bottom), false, kLeftText);
  context.setFillColor(kWhiteCColor);
  context.setFrameColor(gui::kDialogInk);
  context.drawRect(name, kDrawFilledAndStroked);
  const CRect inner(name.left + 4, name.top, name.right - 4, name.bottom);
  // "|" marks the cursor at the end; cutting on the left keeps it in view.
  context.drawString(ShortenedLeft(context, field_ + "|", inner.width()).c_str(), inner, false, kLeftText);
  if (!status_.empty()) {
    context.setFontColor(kStatusInk);
    context.drawString(status_.c_str(), CRect(8, OkButton().top, OkButton().left - 8, OkButton().bottom), false,
                       kLeftText);
  }
  // The label follows Confirm's order: naming a folder comes before the mode.
  const char* ok = namingFolder_                          ? "Create"
                   : mode_ == FileDialogRequest::kSave   ? "Save"
                   : mode_ == FileDialogRequest::kFolder ? "Choose"
                                                         : "Open";
  gui::DrawDialogButton(context, OkButton(), ok, true);
  gui::DrawDialogButton(context, CancelButton(), "Cancel", false);
}
