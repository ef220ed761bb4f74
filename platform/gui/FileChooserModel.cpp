#include "platform/gui/FileChooserModel.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CDrawContext.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

}  // namespace

FileChooserModel::FileChooserModel(const FileDialogRequest& request)
    : mode_(request.mode),
      title_(request.title != nullptr ? request.title : ""),
      patterns_(request.patterns),
      defaultExtension_(request.defaultExtension) {
  std::string start = request.startFolder;
  if (start.empty() || !IsFolder(start)) {
    const char* home = std::getenv("HOME");
    start = home != nullptr && IsFolder(home) ? home : "/";
  }
  Enter(start);
}

std::string FileChooserModel::Join(const std::string& name) const {
  if (folder_.empty() || folder_.back() == '/') return folder_ + name;
  return folder_ + "/" + name;
}

// "*.MOD" matches by extension without case; "*", "*.*" and no pattern match all.
bool FileChooserModel::Matches(const std::string& file) const {
  if (patterns_.empty()) return true;
  for (const std::string& pattern : patterns_) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (pattern.size() > 1 && pattern[0] == '*' && EndsWithNoCase(file, pattern.substr(1))) return true;
  }
  return false;
}

void FileChooserModel::Enter(const std::string& folder) {
  folder_ = folder;
  entries_.clear();
  selected_ = -1;
  top_ = 0;
  if (folder_ != "/") entries_.push_back(Entry{"..", true});
  std::vector<Entry> folders;
  std::vector<Entry> files;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == ".." || name[0] == '.') continue;
      const std::string path = Join(name);
      if (IsFolder(path)) {
        folders.push_back(Entry{name, true});
      } else if (mode_ != FileDialogRequest::kFolder && IsRegularFile(path) && Matches(name)) {
        files.push_back(Entry{name, false});
      }
    }
    closedir(dir);
  }
  auto byName = [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
}

CRect FileChooserModel::RowRect(int32_t index) const {
  const CRect list = ListRect();
  const CCoord top = list.top + (index - top_) * kRowHeight;
  return CRect(list.left, top, list.right, top + kRowHeight);
}

void FileChooserModel::Select(int32_t index) {
  if (entries_.empty()) return;
  selected_ = std::clamp(index, 0, static_cast<int32_t>(entries_.size()) - 1);
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + kVisibleRows) top_ = selected_ - kVisibleRows + 1;
  if (!entries_[selected_].folder) name_ = entries_[selected_].name;
}

void FileChooserModel::Activate(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return;
  const Entry entry = entries_[index];
  if (!entry.folder) {
    name_ = entry.name;
    Confirm();
    return;
  }
  if (entry.name == "..") {
    const size_t cut = folder_.find_last_of('/');
    Enter(cut == 0 || cut == std::string::npos ? "/" : folder_.substr(0, cut));
  } else {
    Enter(Join(entry.name));
  }
}

void FileChooserModel::Confirm() {
  if (mode_ == FileDialogRequest::kFolder) {
    const bool folderSelected = selected_ >= 0 && entries_[selected_].folder && entries_[selected_].name != "..";
    chosen_ = folderSelected ? Join(entries_[selected_].name) : folder_;
    done_ = true;
    return;
  }
  if (name_.empty()) return;
  std::string path = name_[0] == '/' ? name_ : Join(name_);
  if (mode_ == FileDialogRequest::kOpen) {
    if (!IsRegularFile(path)) return;
  } else if (!defaultExtension_.empty() && name_.find('.') == std::string::npos) {
    path += "." + defaultExtension_;
  }
  chosen_ = path;
  done_ = true;
}

void FileChooserModel::OnPress(const CPoint& where, bool doubleClick) {
  if (OkButton().pointInside(where)) {
    Confirm();
    return;
  }
  if (CancelButton().pointInside(where)) {
    Cancel();
    return;
  }
  if (!ListRect().pointInside(where)) return;
  const int32_t index = top_ + (where.v - ListRect().top) / kRowHeight;
  if (index >= static_cast<int32_t>(entries_.size())) return;
  if (doubleClick && index == selected_) {
    Activate(index);
  } else {
    Select(index);
  }
}

void FileChooserModel::OnKey(const VstKeyCode& key) {
  switch (key.virt) {
    case VKEY_ESCAPE:
      Cancel();
      return;
    case VKEY_UP:
      Select(selected_ - 1);
      return;
    case VKEY_DOWN:
      Select(selected_ + 1);
      return;
    case VKEY_RETURN:
    case VKEY_ENTER:
      if (selected_ >= 0 && entries_[selected_].folder) {
        Activate(selected_);
      } else {
        Confirm();
      }
      return;
    case VKEY_BACK:
      if (mode_ == FileDialogRequest::kSave && !name_.empty()) name_.pop_back();
      return;
    default:
      break;
  }
  if (mode_ != FileDialogRequest::kSave) return;
  if (key.virt == VKEY_SPACE) name_ += ' ';
  if (key.character >= 0x21 && key.character < 0x7f && key.character != '/') name_ += static_cast<char>(key.character);
}

void FileChooserModel::Draw(CDrawContext& context) {
  context.setFillColor(gui::kDialogBack);
  context.fillRect(CRect(0, 0, Width(), Height()));
  context.setFont(kNormalFont);
  context.setFontColor(gui::kDialogInk);
  context.drawString(folder_.c_str(), CRect(8, 6, Width() - 8, 24), false, kLeftText);
  const CRect list = ListRect();
  context.setFillColor(kWhiteCColor);
  context.setFrameColor(gui::kDialogInk);
  context.drawRect(list, kDrawFilledAndStroked);
  context.setClipRect(list);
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
  if (mode_ == FileDialogRequest::kSave) {
    context.setFillColor(kWhiteCColor);
    context.drawRect(NameRect(), kDrawFilledAndStroked);
    context.setFontColor(gui::kDialogInk);
    const CRect name = NameRect();
    context.drawString(name_.c_str(), CRect(name.left + 4, name.top, name.right - 4, name.bottom), false, kLeftText);
  }
  const char* ok = mode_ == FileDialogRequest::kSave ? "Save" : mode_ == FileDialogRequest::kFolder ? "Choose" : "Open";
  gui::DrawDialogButton(context, OkButton(), ok, true);
  gui::DrawDialogButton(context, CancelButton(), "Cancel", false);
}
