#include "framework/ModuleManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/ModuleFile.h"
#include "framework/Part.h"
#include "platform/os/Lock.h"
#include "platform/os/OsLib.h"

namespace {

// One block shared by every instance of the process, so a module copied in one
// plug-in instance pastes into another. Instances run on different host
// threads, hence the lock.
struct Clipboard {
  Lock_c lock;
  alignas(4) uint8_t bytes[ModuleManager_c::kClipboardBytes] = {};
  int32_t used = 0;
};

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

const char* const kNoFurtherPatterns[] = {nullptr};

// An instrument's render lock A (when given) and then its parameter lock,
// held for a scope in the shell's order; either may be missing.
class InstrumentLocks {
 public:
  InstrumentLocks(Lock_c* renderLockA, Lock_c* parameterLock) : a_(renderLockA), b_(parameterLock) {
    if (a_ != nullptr) a_->Enter();
    if (b_ != nullptr) b_->Enter();
  }
  ~InstrumentLocks() {
    if (b_ != nullptr) b_->Leave();
    if (a_ != nullptr) a_->Leave();
  }
  InstrumentLocks(const InstrumentLocks&) = delete;
  InstrumentLocks& operator=(const InstrumentLocks&) = delete;

 private:
  Lock_c* a_;
  Lock_c* b_;
};

}  // namespace

ModuleManager_c::ModuleManager_c(ModuleManagerShell_i* shell, FileDialogOwner_i* dialogOwner)
    : shell_(shell), dialog_(dialogOwner) {}

ModuleManager_c::~ModuleManager_c() = default;

bool ModuleManager_c::RefreshProductName() {
  std::memset(productName_, 0, sizeof productName_);
  if (shell_ == nullptr || !shell_->GetModuleProductName(productName_)) return false;
  productName_[kPathSize - 1] = '\0';
  return productName_[0] != '\0';
}

bool ModuleManager_c::FormatFolderValueName(const char* product, const char* module, char* out, int32_t size) {
  if (product == nullptr || module == nullptr || out == nullptr || size <= 0) return false;
  const int n = std::snprintf(out, static_cast<size_t>(size), "%s_MOD_%s", product, module);
  if (n < 0 || n >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void ModuleManager_c::EnsureModuleFolderSetting(const char* product, const char* module) {
  if (product == nullptr || module == nullptr || product[0] == '\0' || module[0] == '\0') return;
  char name[kPathSize];
  if (!FormatFolderValueName(product, module, name, kPathSize)) return;
  char existing[kPathSize] = {};
  if (OsLib_c::ReadRegistryString(name, existing, kPathSize)) return;
  // The plug-in's own folder may be read-only, so the default lives in the
  // user data folder: <data>/<product>Mod/<module>.
  char folder[kPathSize];
  if (!pathops::GetUserDataFolder(folder, kPathSize)) return;
  char path[kPathSize];
  const int n = std::snprintf(path, sizeof path, "%s/%sMod/%s", folder, product, module);
  if (n < 0 || n >= kPathSize) return;
  OsLib_c::WriteRegistryString(name, path);
}

void ModuleManager_c::ClearClipboard() {
  Clipboard& c = TheClipboard();
  LockGuard_c guard(c.lock);
  std::memset(c.bytes, 0, sizeof c.bytes);
  c.used = 0;
}

void ModuleManager_c::RunFileCommand(Part_c* part, int32_t instrument, int32_t command, const char* moduleName) {
  if (shell_ == nullptr || part == nullptr || moduleName == nullptr || moduleName[0] == '\0') return;
  if (!RefreshProductName()) return;

  if (!FormatFolderValueName(productName_, moduleName, valueName_, kPathSize)) return;
  dialog_.SetRegistryValueName(valueName_);
  std::snprintf(description_, sizeof description_, "%s Module Parameters", moduleName);
  CopyText(title_, moduleName, kPathSize);
  dialog_.description = description_;
  dialog_.title = title_;
  dialog_.firstPattern = "*.MOD";
  dialog_.furtherPatterns = kNoFurtherPatterns;

  switch (command) {
    case kLoad:
    case kSave: {
      dialog_.mode = command == kLoad ? FileDialog_c::kModeOpen : FileDialog_c::kModeSave;
      EnsureModuleFolderSetting(productName_, moduleName);
      // The dialog's buffer is reused by the next Run; keep our own copy.
      CopyText(chosenPath_, dialog_.Run(), kPathSize);
      if (command == kLoad) {
        LoadModuleFile(part, chosenPath_, instrument);
        shell_->RefreshEditor();
      } else {
        SaveModuleFile(part, chosenPath_, instrument);
      }
      break;
    }
    case kCopy:
      CopyModule(part, instrument);
      break;
    case kPaste:
      PasteModule(part, instrument);
      shell_->RefreshEditor();
      break;
    case kReset: {
      // Every set back to its defaults; the instrument's renderer waits meanwhile.
      {
        const InstrumentLocks held(shell_->GetRenderLockA(instrument), shell_->GetParameterLock(instrument));
        part->ResetParameters();
      }
      shell_->RefreshEditor();
      break;
    }
    default:
      break;
  }
}

int32_t ModuleManager_c::WriteBlock(ParaSet_c* set, int32_t instrument, int32_t maxBytes, std::vector<uint8_t>& block) {
  // Its texts are read while no change or load replaces them.
  const InstrumentLocks held(nullptr, shell_ != nullptr ? shell_->GetParameterLock(instrument) : nullptr);
  const int32_t need = set->GetChunkSize(instrument);
  if (need <= 0 || need > maxBytes) return 0;
  block.assign(static_cast<size_t>(need), 0);
  return set->WriteChunk(block.data(), need, instrument);
}

void ModuleManager_c::ApplyBlock(Part_c* part, const uint8_t* block, int32_t bytes, int32_t instrument,
                                 Lock_c& renderLockA) {
  // The input switched off, the audio thread stops the instrument's voices
  // itself before it renders it again.
  shell_->EnableEventInput(instrument, false);
  {
    const InstrumentLocks held(&renderLockA, shell_->GetParameterLock(instrument));
    part->GetParaSet()->ReadChunk(block, bytes, instrument);
    part->ParameterChanged(instrument, -1);
    shell_->PropagateMirrors();
  }
  shell_->RefreshInstrument(instrument);
  shell_->EnableEventInput(instrument, true);
}

bool ModuleManager_c::LoadModuleFile(Part_c* part, const char* path, int32_t instrument) {
  if (part == nullptr || path == nullptr || shell_ == nullptr) return false;
  Lock_c* lockA = shell_->GetRenderLockA(instrument);
  if (lockA == nullptr || !RefreshProductName() || path[0] == '\0') return false;
  if (part->GetParaSet() == nullptr) return false;
  std::vector<uint8_t> block;
  if (!modulefile::ReadBlock(path, part->GetTypeId(), block)) return false;
  ApplyBlock(part, block.data(), static_cast<int32_t>(block.size()), instrument, *lockA);
  return true;
}

bool ModuleManager_c::SaveModuleFile(Part_c* part, const char* path, int32_t instrument) {
  if (part == nullptr || path == nullptr || path[0] == '\0') return false;
  char target[kPathSize];
  if (!CopyText(target, path, kPathSize)) return false;  // a cut path names another file
  ParaSet_c* set = part->GetParaSet();
  if (set == nullptr) return false;
  std::vector<uint8_t> block;
  const int32_t written = WriteBlock(set, instrument, modulefile::kMaxBlockBytes, block);
  if (written <= 0) return false;
  if (!modulefile::WriteFileAtomically(target, block.data(), static_cast<size_t>(written))) {
    OsLib_c::ErrorBox("File Error - Save failed", target);
    return false;
  }
  return true;
}

bool ModuleManager_c::CopyModule(Part_c* part, int32_t instrument) {
  if (part == nullptr) return false;
  ParaSet_c* set = part->GetParaSet();
  if (set == nullptr) return false;
  // Written aside first, so a failed write leaves the clipboard as it was.
  std::vector<uint8_t> block;
  const int32_t written = WriteBlock(set, instrument, kClipboardBytes - 1, block);
  if (written <= 0) return false;
  Clipboard& c = TheClipboard();
  LockGuard_c guard(c.lock);
  std::memcpy(c.bytes, block.data(), static_cast<size_t>(written));
  c.used = written;
  return true;
}

bool ModuleManager_c::PasteModule(Part_c* part, int32_t instrument) {
  if (part == nullptr || shell_ == nullptr || part->GetParaSet() == nullptr) return false;
  Lock_c* lockA = shell_->GetRenderLockA(instrument);
  if (lockA == nullptr) return false;
  // Taken out under the clipboard lock and applied outside it, so the
  // clipboard lock is never held together with an instrument's locks.
  std::vector<uint8_t> block;
  {
    Clipboard& c = TheClipboard();
    LockGuard_c guard(c.lock);
    const int32_t bytes = modulefile::CheckBlock(c.bytes, static_cast<size_t>(c.used), part->GetTypeId());
    if (bytes == 0) return false;
    block.assign(c.bytes, c.bytes + bytes);
  }
  ApplyBlock(part, block.data(), static_cast<int32_t>(block.size()), instrument, *lockA);
  return true;
}
