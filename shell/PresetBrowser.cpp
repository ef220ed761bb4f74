// The lists are built lazily by their users (a bank choice builds the
// program list); here they are only made and handed out.
#include "shell/PresetBrowser.h"

#include <cstring>
#include <new>

#include "framework/Disk.h"

namespace {

const char* const kPresetExtensions[] = {"fxp", nullptr};
constexpr const char* kPlaceholder = "empty";

}  // namespace

void PresetBrowser::Init(int32_t instruments) {
  instruments_ = instruments > 0 ? instruments : 0;
  const auto n = static_cast<size_t>(instruments_);
  banks_.reset(new (std::nothrow) FileList_c[n + 1]);
  programs_.reset(new (std::nothrow) FileList_c[n + 1]);
  // Each list that was made is initialised even when the other array could not be made.
  for (size_t i = 0; i <= n; ++i) {
    if (banks_) banks_[i].Init(kPathSize, kPlaceholder, nullptr, false);
    if (programs_) programs_[i].Init(kPathSize, kPlaceholder, kPresetExtensions, false);
  }
  JoinRoots();
}

FileList_c* PresetBrowser::BankList(int32_t instrument) {
  if (!banks_ || instrument < 0 || instrument >= instruments_) return nullptr;
  return &banks_[static_cast<size_t>(instrument)];
}

FileList_c* PresetBrowser::ProgramList(int32_t instrument) {
  if (!programs_ || instrument < 0 || instrument >= instruments_) return nullptr;
  return &programs_[static_cast<size_t>(instrument)];
}

void PresetBrowser::TakeRootFrom(const char* presetPath) {
  if (presetPath == nullptr) return;
  char folder[kPathSize];
  // Two folder steps up from the file: a/b/c.fxp gives a/b, then a. If the first step fails, root_
  // is left unchanged.
  if (Disk_c::GetFolder(presetPath, folder, sizeof folder)) Disk_c::GetFolder(folder, root_, sizeof root_);
  JoinRoots();
}

void PresetBrowser::SetUserRoot(const char* folder) {
  // A null folder or one too long for the buffer clears the user root instead of keeping a cut
  // path.
  if (folder == nullptr || !CopyWhole(userRoot_, sizeof userRoot_, folder)) userRoot_[0] = 0;
  JoinRoots();
}

void PresetBrowser::JoinRoots() {
  if (!banks_) return;
  for (int32_t i = 0; i < instruments_; ++i) banks_[static_cast<size_t>(i)].JoinFolders(root_, userRoot_);
}

void PresetBrowser::Rebase(char* path, int32_t size) const {
  if (path == nullptr || path[0] == 0 || root_[0] == 0) return;
  char folder[kPathSize];
  char bank[kPathSize];
  char file[kPathSize];
  char root[kPathSize];
  // Example: x/Bank/p.fxp gives folder x/Bank, bank Bank, file p.fxp and root x. The result is
  // root_ joined with Bank and p.fxp.
  if (!Disk_c::GetFolder(path, folder, sizeof folder) || !Disk_c::GetFileName(folder, bank, sizeof bank) ||
      !Disk_c::GetFileName(path, file, sizeof file) || !Disk_c::GetFolder(folder, root, sizeof root)) {
    return;
  }
  // The user's own banks are where they are.
  if (userRoot_[0] != 0 && pathops::EqualNoCase(root, userRoot_)) return;
  char rebased[kPathSize];
  if (!CopyWhole(rebased, sizeof rebased, root_) || !Disk_c::AppendPathPart(rebased, bank, sizeof rebased) ||
      !Disk_c::AppendPathPart(rebased, file, sizeof rebased)) {
    return;
  }
  // Copied only when the text and its terminator fit in size; otherwise path keeps its old value.
  if (std::strlen(rebased) < static_cast<size_t>(size)) std::memcpy(path, rebased, std::strlen(rebased) + 1);
}

bool PresetBrowser::IsAccepted(const char* formats, int32_t code) {
  const char* text = formats != nullptr ? formats : "";
  const auto c = static_cast<uint32_t>(code);
  // Codes sit every five characters: "Vmt3,QRNE" is read at 0 and at 5. The loop stops when fewer
  // than four characters remain or when the code ends the string.
  for (size_t at = 0; std::strlen(text + at) >= 4; at += 5) {
    const auto* e = reinterpret_cast<const uint8_t*>(text + at);
    const uint32_t forward = (uint32_t{e[0]} << 24) | (uint32_t{e[1]} << 16) | (uint32_t{e[2]} << 8) | e[3];
    // The forward value puts the first character in the top byte; the backward value matches the
    // same code stored with its bytes reversed.
    const uint32_t backward = (uint32_t{e[3]} << 24) | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    if (c == forward || c == backward) return true;
    if (text[at + 4] == 0) break;
  }
  return false;
}

bool PresetBrowser::CopyWhole(char* out, int32_t size, const char* text) {
  const size_t n = std::strlen(text);
  // n equal to size is refused too, since the terminator needs one more byte.
  if (n >= static_cast<size_t>(size)) return false;
  std::memcpy(out, text, n + 1);
  return true;
}
