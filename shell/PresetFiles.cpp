// PresetFiles: programs and banks as preset files (.fxp) and folders (see
// PresetFiles.h).
//
// Files are outside input (PresetFile). Saving writes a temporary file and
// renames it; a failed save says so and changes nothing else. Paths that do
// not fit their buffers are refused, never cut.
//
// Threads: the host's main thread and the idle side; setProgram only posts.
// A preset file lands as one load (ParameterLocks.h); the settings that name
// it are written under the instrument's parameter lock.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/CmdBuffer.h"
#include "framework/Disk.h"
#include "framework/ModuleFile.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/Utf8Cut.h"
#include "platform/os/OsLib.h"
#include "platform/vst/VstInterface.h"
#include "shell/CommandPost.h"
#include "shell/EditorNotices.h"
#include "shell/HostIdentity.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterLocks.h"
#include "shell/ParameterMap.h"
#include "shell/PresetFile.h"
#include "shell/PresetFiles.h"
#include "shell/ProgramSide.h"
#include "shell/QueueCommand.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"

namespace {

// Hosts send a program change right after restoring a bank; this keeps the
// bank's programs.
constexpr uint32_t kAfterBankMs = 1000;
constexpr uint32_t kAfterOpenMs = 1500;
constexpr int32_t kLastBank = 126;
constexpr int32_t kFirstProductModuleRow = 2;

bool CopyWhole(char* out, int32_t size, const char* text) {
  return PresetBrowser::CopyWhole(out, size, text);
}

}  // namespace

void PresetFiles::SetProgram(int32_t program) {
  if (program < 0 || program >= p_.config.hostPrograms) return;
  // Hosts read the number back at once; the program itself loads on the idle side.
  hooks_.SetHostProgram(program);
  p_.post.PostIdleCommand(IdleQueueCommand::kChangeProgram, 0, static_cast<int16_t>(program), nullptr, nullptr,
                          CmdBuffer_c::kNewestWins);
}

void PresetFiles::GetProgramName(char* name) {
  if (!p_.life.IsOpened() || name == nullptr) return;
  if (p_.host.ReadsRightAfterQueuingChanges()) plugin_.ProcessIdleQueue();
  GetProgramNameIndexed(plugin_.HostProgram(), name);
}

bool PresetFiles::GetProgramNameIndexed(int32_t index, char* text) {
  if (text == nullptr || index < 0 || index >= p_.config.hostPrograms) return false;
  if (!p_.life.IsStartupLoaded()) {
    // Hosts that ask for names before anything else get the start-up content.
    const HostCallScope call(p_.life, p_.owner);
    p_.programs.SetDisplayRefresh(false);
    plugin_.LoadStartupBank();
    p_.programs.SetDisplayRefresh(true);
  }
  FileList_c* list = GetProgramList(p_.sideEffects.GetEditInstrument());
  const char* name = list != nullptr ? list->GetItemName(index) : nullptr;
  CopyUtf8Cut(text, kProgramNameChars + 1, name != nullptr ? name : "unknown");
  return true;
}

void PresetFiles::SetProgramName(const char* name) {
  ModuleTable_c& table = p_.graph.Table();
  if (name == nullptr || table.GetRowCount() <= kFirstProductModuleRow) return;
  const HostCallScope call(p_.life, p_.owner);
  const ModuleRow* row = table.GetRow(kFirstProductModuleRow);
  if (row == nullptr || row->sharedSet == nullptr) return;
  const int32_t edit = p_.sideEffects.GetEditInstrument();
  char cut[kProgramNameChars + 1];
  CopyUtf8Cut(cut, sizeof cut, name);
  {
    const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, p_.graph.GetStorageKind(row->sharedSet), edit);
    row->sharedSet->SetText(edit, 1, cut);
  }
  if (Part_c* first = table.GetModule(kFirstProductModuleRow, 0))
    p_.notices.ParametersOf(first, 1, edit, edit == p_.sideEffects.GetEditInstrument(), true);
}

void PresetFiles::ChangeProgram(int32_t program) {
  const uint32_t now = OsLib_c::GetTimeMs();
  if (now - p_.programs.LastBankLoadMs() < kAfterBankMs ||
      (p_.host.ChangesProgramRightAfterOpen() && now - p_.life.OpenTimeMs() < kAfterOpenMs)) {
    // The bank's program stays, and so does the number the host reads.
    hooks_.SetHostProgram(p_.synGloIns.GetInt(p_.sideEffects.GetEditInstrument(), SynGloIns_c::kProgram));
    if (!inDisplayOnlyChange_) {
      inDisplayOnlyChange_ = true;
      plugin_.RequestDisplayUpdate();
      inDisplayOnlyChange_ = false;
    }
    return;
  }
  const int32_t edit = p_.sideEffects.GetEditInstrument();
  if (p_.life.IsOpened() && program != p_.synGloIns.GetInt(edit, SynGloIns_c::kProgram)) {
    SelectInstrumentProgram(edit, program);
  }
}

void PresetFiles::SelectInstrumentProgram(int32_t instrument, int32_t program) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr || instrument != p_.sideEffects.GetEditInstrument() || program < 0 ||
      program >= p_.config.hostPrograms)
    return;
  if (program >= list->GetCount()) return;
  ParaSet_c* set = p_.synGloIns.GetParaSet();
  if (set == nullptr) return;
  // Files are never read on the audio side or under a value lock: the choice
  // comes back on the idle side.
  if (MustDeferFileWorkOf(p_.owner)) {
    p_.post.PostIdleCommand(IdleQueueCommand::kInstrumentProgram, static_cast<int16_t>(instrument),
                            static_cast<int16_t>(program), nullptr, nullptr, CmdBuffer_c::kAppend);
    return;
  }
  const char* item = list->GetItemPath(program);
  const std::string path(item != nullptr ? item : "");
  // The file decides: a preset that does not load moves nothing, so the
  // instrument keeps its program and path and the host (which may have
  // moved its number already) reads the program that still plays.
  if (path.empty() || plugin_.LoadPresetFile(instrument, path.c_str()) == 0) {
    OsLib_c::ErrorBox("Load Error", "This preset could not be loaded!");
    hooks_.SetHostProgram(p_.synGloIns.GetInt(instrument, SynGloIns_c::kProgram));
    plugin_.RequestDisplayUpdate();
    return;
  }
  {
    // The load located its file already; the number chosen stands even where
    // the lists would find an equal name first.
    const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
    set->SetInt(instrument, SynGloIns_c::kProgram, program);
  }
  hooks_.SetHostProgram(program);
  plugin_.RequestDisplayUpdate();
}

void PresetFiles::SelectBank(int32_t instrument, int32_t bank) {
  FileList_c* banks = GetBankList(instrument);
  FileList_c* programs = GetProgramList(instrument);
  ParaSet_c* set = p_.synGloIns.GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr || bank < 0 || bank > kLastBank ||
      instrument != p_.sideEffects.GetEditInstrument() || bank >= banks->GetCount()) {
    return;
  }
  set->SetInt(instrument, SynGloIns_c::kBank, bank);
  set->SetInt(instrument, SynGloIns_c::kProgram, 0);
  const char* folder = banks->GetItemPath(bank);
  programs->Build(folder != nullptr ? folder : "", false);
  if (programs->GetCount() == 0) {
    p_.notices.FullRefresh();
  } else {
    {
      const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
      const char* path = programs->GetItemPath(0);
      set->SetText(instrument, SynGloIns_c::kPresetLoadPath, path != nullptr ? path : "");
    }
    plugin_.OnParameterChanged(instrument, &p_.synGloIns, SynGloIns_c::kPresetLoadPath);
    hooks_.SetHostProgram(0);
  }
  currentBank_.store(bank);
}

void PresetFiles::StepInstrumentProgram(int32_t instrument, bool up) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr) return;
  int32_t x = p_.synGloIns.GetInt(instrument, SynGloIns_c::kProgram) + (up ? 1 : -1);
  x = std::max(x, 0);
  // Past the end stays on the last program; an empty list selects nothing.
  if (x > list->GetCount() - 1) x = list->GetCount() - 1;
  SelectInstrumentProgram(instrument, x);
}

int32_t PresetFiles::LoadPresetPath(const char* path, bool keepDefault) {
  if (path == nullptr) return 0;
  if (!p_.sysGlo.IsLoaded()) p_.sysGlo.LoadFromRegistry();
  char folder[HostIdentity::kTextSize];
  if (Disk_c::IsAbsolutePath(path)) {
    if (!CopyWhole(folder, sizeof folder, path)) return 0;
  } else {
    const char* data = Disk_c::GetModuleFolder();
    const int n =
        std::snprintf(folder, sizeof folder, "%s%c%s", data != nullptr ? data : "", Disk_c::GetSeparator(), path);
    if (n < 0 || n >= static_cast<int>(sizeof folder)) return 0;
  }
  const int32_t result = LoadFolderIntoInstruments(folder, keepDefault);
  p_.life.MarkStartupLoaded();
  return result;
}

int32_t PresetFiles::LoadFolderIntoInstruments(const char* folder, bool keepDefault) {
  ChangeProgram(0);
  int32_t result = 0;
  for (int32_t i = 0; i < p_.config.instruments; ++i) {
    FileList_c* list = GetProgramList(i);
    if (list == nullptr) break;
    list->Build(folder, false);
    const char* path = GetDefaultPresetPath(list->GetItemPath(0), keepDefault);
    if (path == nullptr) break;
    // The list's and the default's buffers change as the file loads.
    const std::string file(path);
    result = plugin_.LoadPresetFile(i, file.c_str());
  }
  return result;
}

void PresetFiles::ScanDataFolder(const char* name, bool keepDefault) {
  if (name == nullptr) return;
  if (!p_.sysGlo.IsLoaded()) p_.sysGlo.LoadFromRegistry();
  char folder[HostIdentity::kTextSize];
  const char* data = Disk_c::GetModuleFolder();
  const int n = Disk_c::IsAbsolutePath(name) ? std::snprintf(folder, sizeof folder, "%s", name)
                                             : std::snprintf(folder, sizeof folder, "%s%c%s",
                                                             data != nullptr ? data : "", Disk_c::GetSeparator(), name);
  char first[512] = {};
  if (n > 0 && n < static_cast<int>(sizeof folder) && Disk_c::GetFirstKitFile(folder, first, 512, sizeof first)) {
    const char* path = GetDefaultPresetPath(first, keepDefault);
    if (path != nullptr) plugin_.OnDataFolderScanned(path);
  }
  p_.life.MarkStartupLoaded();
}

void PresetFiles::SetInstrumentPresetPath(int32_t instrument, const char* text) {
  if (text == nullptr || instrument < 0 || instrument >= p_.config.instruments ||
      p_.synGloIns.GetParaSet() == nullptr) {
    return;
  }
  const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
  p_.synGloIns.GetParaSet()->SetText(instrument, SynGloIns_c::kPresetLoadPath,
                                     std::strcmp(text, "fault") == 0 ? "" : text);
}

// The system settings' set 0 counts as the first instrument's: a change of
// it holds that instrument's parameter lock, and so does every reader of its
// texts here.
void PresetFiles::SetDefaultPresetPath(const char* path) {
  if (path == nullptr) return;
  {
    const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, kStorePerProgram, 0);
    p_.sysGlo.SetText(0, SysGlo_c::kDefaultPresetPath, path);
  }
  if (path[0] == 0) return;
  browser_.TakeRootFrom(path);
}

const char* PresetFiles::GetDefaultPresetPath(const char* path, bool keep) {
  char* defaultPath = browser_.DefaultPath();
  {
    const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues, kStorePerProgram, 0);
    p_.sysGlo.GetText(0, SysGlo_c::kDefaultPresetPath, defaultPath, PresetBrowser::kPathSize);
  }
  if (defaultPath[0] == 0 || !keep) {
    if (path == nullptr) return nullptr;
    // A path that does not fit is refused, never cut.
    char copy[HostIdentity::kTextSize];
    if (!CopyWhole(copy, sizeof copy, path)) return nullptr;
    SetDefaultPresetPath(copy);
    std::memcpy(defaultPath, copy, sizeof copy);
  }
  browser_.TakeRootFrom(defaultPath);
  return defaultPath;
}

void PresetFiles::LocateInstrumentPreset(int32_t instrument, const char* path) {
  if (p_.config.instruments <= 0 || path == nullptr || path[0] == 0) return;
  const int32_t i = std::clamp(instrument, 0, p_.config.instruments - 1);
  FileList_c* banks = GetBankList(i);
  FileList_c* programs = GetProgramList(i);
  ParaSet_c* set = p_.synGloIns.GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr) return;
  const int32_t bank = std::max(banks->FindIndexOf(path, true), 0);
  const int32_t program = std::max(programs->FindIndexOf(path, false), 0);
  set->SetInt(i, SynGloIns_c::kBank, bank);
  set->SetInt(i, SynGloIns_c::kProgram, program);
  if (i == p_.sideEffects.GetEditInstrument()) {
    hooks_.SetHostProgram(program);
    currentBank_.store(bank);
  }
  if (p_.programs.IsDisplayRefreshOn()) {
    p_.notices.FullRefresh();
    plugin_.RequestDisplayUpdate();
  }
}

void PresetFiles::AfterBankLoaded() {
  for (int32_t i = 0; i < p_.config.instruments; ++i) {
    char path[HostIdentity::kTextSize];
    const char* stored = p_.sideEffects.GetInstrumentPresetPath(i);
    if (stored == nullptr || !CopyWhole(path, sizeof path, stored)) continue;
    RebasePresetPath(path, sizeof path);
    LocateInstrumentPreset(i, path);
  }
}

void PresetFiles::MarkStateChanged() {
  const int32_t marker = p_.parameterMap.GetMarkerIndex();
  if (marker < 0) return;
  plugin_.AutomateHostValue(marker, 1.0f);
  plugin_.AutomateHostValue(marker, OsLib_c::RandomUnit());
}

void PresetFiles::SavePresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return;
  void* chunk = nullptr;
  const int32_t n = plugin_.GetProgramChunk(instrument, &chunk);
  if (n <= 0 || chunk == nullptr) return;
  FileList_c* list = GetProgramList(instrument);
  const int32_t program =
      p_.synGloIns.GetInt(std::clamp(instrument, 0, std::max(p_.config.instruments - 1, 0)), SynGloIns_c::kProgram);
  const char* name = list != nullptr ? list->GetItemName(program) : nullptr;
  std::vector<uint8_t> file;
  if (!presetfile::Build(p_.effect.uniqueID, name != nullptr ? name : "", chunk, n, file) ||
      !modulefile::WriteFileAtomically(path, file.data(), file.size())) {
    OsLib_c::ErrorBox("File Error - Save failed", path);
    return;
  }
  if (p_.sysGlo.GetBool(0, SysGlo_c::kJumpToSaveDir)) {
    const std::string saved(path);
    LocateInstrumentPreset(instrument, saved.c_str());
    SetInstrumentPresetPath(instrument, saved.c_str());
  }
  MarkStateChanged();
}

bool PresetFiles::IsAcceptedFormat(int32_t code) const {
  return PresetBrowser::IsAccepted(p_.config.acceptedFormats, code);
}

int32_t PresetFiles::LoadPresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return 0;
  std::vector<uint8_t> chunk;
  const auto accept = [](void* user, int32_t code) { return static_cast<PresetFiles*>(user)->IsAcceptedFormat(code); };
  if (presetfile::Read(path, accept, this, chunk) != presetfile::Result::kOk) return 0;
  int32_t result = 0;
  {
    // The program and the path it came from land as one load.
    const ParameterLocks load(p_.locks, ParameterLocks::Hold::kLoad, kStorePerProgram, instrument);
    result = p_.programs.SetProgramChunk(instrument, chunk.data(), static_cast<int32_t>(chunk.size()));
    if (result > 0) {
      const std::string loaded(path);
      SetInstrumentPresetPath(instrument, loaded.c_str());
      LocateInstrumentPreset(instrument, loaded.c_str());
    }
  }
  if (result > 0) MarkStateChanged();
  return std::max(result, 0);
}
