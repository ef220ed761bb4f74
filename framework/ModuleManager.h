// ModuleManager_c: one module's settings for one instrument saved to and
// loaded from a module file (*.MOD), copied to a clipboard shared by every
// plug-in instance of the process and pasted back, or reset. The shell owns
// one and reaches it through RunFileCommand (an arpeggiator through
// ModuleFileCommands_i); the manager reaches the shell
// through ModuleManagerShell_i.
//
// Load and paste share one apply path: event input off (the audio thread
// then stops the instrument's voices itself), the set rewritten and announced
// under the instrument's render lock A (the audio thread only try-locks it and
// skips the instrument meanwhile) and its parameter lock, mirrors and
// instrument refreshed, event input on. Everything is checked before the first
// change, so a refused file or clipboard changes nothing. Save and copy read
// the set under the parameter lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/FileDialog.h"
#include "framework/ModuleFileCommands.h"
#include "framework/ModuleManagerShell.h"
#include "framework/PathOps.h"

class ParaSet_c;
class Part_c;

class ModuleManager_c : public ModuleFileCommands_i {
 public:
  enum Command : int32_t { kLoad = 0, kSave = 1, kCopy = 2, kPaste = 3, kReset = 4 };
  // The process-wide clipboard holds one block of at most this many bytes.
  static constexpr int32_t kClipboardBytes = 16384;

  ModuleManager_c(ModuleManagerShell_i* shell, FileDialogOwner_i* dialogOwner);
  virtual ~ModuleManager_c();
  ModuleManager_c(const ModuleManager_c&) = delete;
  ModuleManager_c& operator=(const ModuleManager_c&) = delete;

  void RunFileCommand(Part_c* part, int32_t instrument, int32_t command, const char* moduleName) override;
  bool LoadModuleFile(Part_c* part, const char* path, int32_t instrument);
  // Reports a failed write with "File Error - Save failed" and the path.
  bool SaveModuleFile(Part_c* part, const char* path, int32_t instrument);
  bool CopyModule(Part_c* part, int32_t instrument);
  bool PasteModule(Part_c* part, int32_t instrument);

  // The settings value that remembers a module's folder: "<product>_MOD_<module>".
  // Writer and reader use this one name. False when it does not fit or a
  // text is missing.
  static bool FormatFolderValueName(const char* product, const char* module, char* out, int32_t size);
  // Stores a default folder for the module's files (under the user data
  // folder) when the value does not exist yet; an existing value is kept.
  static void EnsureModuleFolderSetting(const char* product, const char* module);

  // Empties the process-wide clipboard (tests start from a known state).
  static void ClearClipboard();

 private:
  bool RefreshProductName();
  // The instrument's block of the set, read under its parameter lock: the
  // bytes written, 0 when it would exceed maxBytes.
  int32_t WriteBlock(ParaSet_c* set, int32_t instrument, int32_t maxBytes, std::vector<uint8_t>& block);
  // The shared apply path of load and paste; block already checked.
  void ApplyBlock(Part_c* part, const uint8_t* block, int32_t bytes, int32_t instrument, Lock_c& renderLockA);

  ModuleManagerShell_i* shell_;
  FileDialog_c dialog_;
  char productName_[kPathSize] = {};
  char valueName_[kPathSize] = {};
  char description_[kPathSize] = {};
  char title_[kPathSize] = {};
  char chosenPath_[kPathSize] = {};
};
