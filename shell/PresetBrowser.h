#pragma once
// PresetBrowser: the folder tree each instrument browses for its programs.
// The folders under the preset root are the banks, the preset files of the
// chosen bank the programs; each instrument keeps its own bank and program
// list. The preset root is the folder two levels above the default preset
// file (root/bank/file.fxp); a stored path is rebased under the local root
// so a bank made elsewhere finds its presets here. Paths that do not fit
// are refused, never cut.
//
// A user root (the user's own banks, where the preset root may be a
// system-wide folder the user cannot write) joins the preset root: the bank
// lists show the banks of both, and a path under it is never rebased.
//
// Also the per-instance path buffers the shell hands out, so two instances
// never share one. Main thread and idle side only.

#include <cstdint>
#include <memory>

#include "framework/FileList.h"

class PresetBrowser {
 public:
  static constexpr int32_t kPathSize = 320;

  // A bank and a program list per instrument (lists that cannot be made stay
  // null and are never handed out).
  void Init(int32_t instruments);
  // Null outside the instruments or without lists.
  FileList_c* BankList(int32_t instrument);
  FileList_c* ProgramList(int32_t instrument);

  // The root becomes the folder two levels above the preset file.
  void TakeRootFrom(const char* presetPath);
  const char* Root() const { return root_; }
  void SetUserRoot(const char* folder);
  const char* UserRoot() const { return userRoot_; }
  // Rebuilds the path under the root (its bank folder and file name kept); a
  // path that would not fit, or no root, leaves it as it was. size: of path.
  void Rebase(char* path, int32_t size) const;

  // A buffer of kPathSize characters for the default preset path as the shell answers it.
  char* DefaultPath() { return defaultPath_; }

  // Whether a four-character code (either byte order) is one of the formats
  // listed ("Vmt3,QRNE": codes of four, separated by one character).
  static bool IsAccepted(const char* formats, int32_t code);
  // Copies text whole into out of size characters; false (out untouched)
  // when it does not fit.
  static bool CopyWhole(char* out, int32_t size, const char* text);

 private:
  int32_t instruments_ = 0;
  std::unique_ptr<FileList_c[]> banks_;
  std::unique_ptr<FileList_c[]> programs_;
  void JoinRoots();

  char root_[kPathSize] = {};
  char userRoot_[kPathSize] = {};
  char defaultPath_[kPathSize] = {};
};
