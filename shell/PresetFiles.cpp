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

#include "framework/ModuleFile.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/Utf8Cut.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterLocks.h"
#include "shell/PresetFiles.h"
#include "shell/PresetFile.h"
#include "shell/ProgramSide.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "shell/SynthThreadState.h"
#include "framework/CmdBuffer.h"
#include "shell/CommandPost.h"
#include "shell/SignalGraph.h"
#include "shell/SynGloIns.h"
#include "shell/SysGlo.h"
#include "shell/ParameterMap.h"
#include "shell/ShellSideEffects.h"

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
  if (program < 0 || program >= config_.hostPrograms) return;
  // Hosts read the number back at once; the program itself loads on the idle side.
  hooks_.SetHostProgram(program);
  synth_.Parts().Post().PostIdleCommand(IdleQueueCommand::kChangeProgram, 0, static_cast<int16_t>(program), nullptr,
                                        nullptr, CmdBuffer_c::kNewestWins);
}

void PresetFiles::GetProgramName(char* name) {
  if (!synth_.Parts().Life().IsOpened() || name == nullptr) return;
  if (synth_.Parts().Host().ReadsRightAfterQueuingChanges()) synth_.ProcessIdleQueue();
  synth_.getProgramNameIndexed(0, synth_.getProgram(), name);
}

bool PresetFiles::GetProgramNameIndexed(int32_t index, char* text) {
  if (text == nullptr || index < 0 || index >= config_.hostPrograms) return false;
  if (!synth_.Parts().Life().IsStartupLoaded()) {
    // Hosts that ask for names before anything else get the start-up content.
    const HostCallScope call(synth_);
    synth_.Parts().Programs().SetDisplayRefresh(false);
    synth_.LoadStartupBank();
    synth_.Parts().Programs().SetDisplayRefresh(true);
  }
  FileList_c* list = GetProgramList(synth_.Parts().SideEffects().GetEditInstrument());
  const char* name = list != nullptr ? list->GetItemName(index) : nullptr;
  CopyUtf8Cut(text, kProgramNameChars + 1, name != nullptr ? name : "unknown");
  return true;
}

void PresetFiles::SetProgramName(const char* name) {
  ModuleTable_c& table = synth_.Parts().Graph().Table();
  if (name == nullptr || table.GetRowCount() <= kFirstProductModuleRow) return;
  const HostCallScope call(synth_);
  const ModuleRow* row = table.GetRow(kFirstProductModuleRow);
  if (row == nullptr || row->sharedSet == nullptr) return;
  const int32_t edit = synth_.Parts().SideEffects().GetEditInstrument();
  char cut[kProgramNameChars + 1];
  CopyUtf8Cut(cut, sizeof cut, name);
  {
    const ParameterLocks values(synth_, ParameterLocks::Hold::kValues,
                                synth_.Parts().Graph().GetStorageKind(row->sharedSet), edit);
    row->sharedSet->SetText(edit, 1, cut);
  }
  if (Part_c* first = table.GetModule(kFirstProductModuleRow, 0)) synth_.UpdateEditorParametersOf(first, 1, edit, true);
}

void PresetFiles::ChangeProgram(int32_t program) {
  const uint32_t now = OsLib_c::GetTimeMs();
  if (now - synth_.Parts().Programs().LastBankLoadMs() < kAfterBankMs ||
      (synth_.Parts().Host().ChangesProgramRightAfterOpen() && now - life_.OpenTimeMs() < kAfterOpenMs)) {
    // The bank's program stays, and so does the number the host reads.
    hooks_.SetHostProgram(
        synth_.Parts().GetSynGloIns().GetInt(synth_.Parts().SideEffects().GetEditInstrument(), SynGloIns_c::kProgram));
    if (!inDisplayOnlyChange_) {
      inDisplayOnlyChange_ = true;
      synth_.RequestDisplayUpdate();
      inDisplayOnlyChange_ = false;
    }
    return;
  }
  const int32_t edit = synth_.Parts().SideEffects().GetEditInstrument();
  if (synth_.Parts().Life().IsOpened() &&
      program != synth_.Parts().GetSynGloIns().GetInt(edit, SynGloIns_c::kProgram)) {
    SelectInstrumentProgram(edit, program);
  }
}

void PresetFiles::SelectInstrumentProgram(int32_t instrument, int32_t program) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr || instrument != synth_.Parts().SideEffects().GetEditInstrument() || program < 0 ||
      program >= config_.hostPrograms)
    return;
  if (program >= list->GetCount()) return;
  ParaSet_c* set = synth_.Parts().GetSynGloIns().GetParaSet();
  if (set == nullptr) return;
  // Files are never read on the audio side or under a value lock: the choice
  // comes back on the idle side.
  if (MustDeferFileWorkOf(&synth_)) {
    synth_.Parts().Post().PostIdleCommand(IdleQueueCommand::kInstrumentProgram, static_cast<int16_t>(instrument),
                                          static_cast<int16_t>(program), nullptr, nullptr, CmdBuffer_c::kAppend);
    return;
  }
  const char* item = list->GetItemPath(program);
  const std::string path(item != nullptr ? item : "");
  // The file decides: a preset that does not load moves nothing, so the
  // instrument keeps its program and path and the host (which may have
  // moved its number already) reads the program that still plays.
  if (path.empty() || synth_.LoadPresetFile(instrument, path.c_str()) == 0) {
    OsLib_c::ErrorBox("Load Error", "This preset could not be loaded!");
    hooks_.SetHostProgram(synth_.Parts().GetSynGloIns().GetInt(instrument, SynGloIns_c::kProgram));
    synth_.RequestDisplayUpdate();
    return;
  }
  {
    // The load located its file already; the number chosen stands even where
    // the lists would find an equal name first.
    const ParameterLocks values(synth_, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
    set->SetInt(instrument, SynGloIns_c::kProgram, program);
  }
  hooks_.SetHostProgram(program);
  synth_.RequestDisplayUpdate();
}

void PresetFiles::SelectBank(int32_t instrument, int32_t bank) {
  FileList_c* banks = GetBankList(instrument);
  FileList_c* programs = GetProgramList(instrument);
  ParaSet_c* set = synth_.Parts().GetSynGloIns().GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr || bank < 0 || bank > kLastBank ||
      instrument != synth_.Parts().SideEffects().GetEditInstrument() || bank >= banks->GetCount()) {
    return;
  }
  set->SetInt(instrument, SynGloIns_c::kBank, bank);
  set->SetInt(instrument, SynGloIns_c::kProgram, 0);
  const char* folder = banks->GetItemPath(bank);
  programs->Build(folder != nullptr ? folder : "", false);
  if (programs->GetCount() == 0) {
    synth_.RefreshEditor();
  } else {
    {
      const ParameterLocks values(synth_, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
      const char* path = programs->GetItemPath(0);
      set->SetText(instrument, SynGloIns_c::kPresetLoadPath, path != nullptr ? path : "");
    }
    synth_.OnParameterChanged(instrument, &synth_.Parts().GetSynGloIns(), SynGloIns_c::kPresetLoadPath);
    hooks_.SetHostProgram(0);
  }
  currentBank_.store(bank);
}

void PresetFiles::StepInstrumentProgram(int32_t instrument, bool up) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr) return;
  int32_t x = synth_.Parts().GetSynGloIns().GetInt(instrument, SynGloIns_c::kProgram) + (up ? 1 : -1);
  x = std::max(x, 0);
  // Past the end stays on the last program; an empty list selects nothing.
  if (x > list->GetCount() - 1) x = list->GetCount() - 1;
  SelectInstrumentProgram(instrument, x);
}

int32_t PresetFiles::LoadPresetPath(const char* path, bool keepDefault) {
  if (path == nullptr) return 0;
  if (!synth_.Parts().GetSysGlo().IsLoaded()) synth_.Parts().GetSysGlo().LoadFromRegistry();
  char folder[Synth::kHostTextSize];
  if (Disk_c::IsAbsolutePath(path)) {
    if (!CopyWhole(folder, sizeof folder, path)) return 0;
  } else {
    const char* data = synth_.GetPluginFolder();
    const int n =
        std::snprintf(folder, sizeof folder, "%s%c%s", data != nullptr ? data : "", Disk_c::GetSeparator(), path);
    if (n < 0 || n >= static_cast<int>(sizeof folder)) return 0;
  }
  const int32_t result = LoadFolderIntoInstruments(folder, keepDefault);
  life_.MarkStartupLoaded();
  return result;
}

int32_t PresetFiles::LoadFolderIntoInstruments(const char* folder, bool keepDefault) {
  ChangeProgram(0);
  int32_t result = 0;
  for (int32_t i = 0; i < config_.instruments; ++i) {
    FileList_c* list = GetProgramList(i);
    if (list == nullptr) break;
    list->Build(folder, false);
    const char* path = GetDefaultPresetPath(list->GetItemPath(0), keepDefault);
    if (path == nullptr) break;
    // The list's and the default's buffers change as the file loads.
    const std::string file(path);
    result = synth_.LoadPresetFile(i, file.c_str());
  }
  return result;
}

void PresetFiles::ScanDataFolder(const char* name, bool keepDefault) {
  if (name == nullptr) return;
  if (!synth_.Parts().GetSysGlo().IsLoaded()) synth_.Parts().GetSysGlo().LoadFromRegistry();
  char folder[Synth::kHostTextSize];
  const char* data = synth_.GetPluginFolder();
  const int n = Disk_c::IsAbsolutePath(name) ? std::snprintf(folder, sizeof folder, "%s", name)
                                             : std::snprintf(folder, sizeof folder, "%s%c%s",
                                                             data != nullptr ? data : "", Disk_c::GetSeparator(), name);
  char first[512] = {};
  if (n > 0 && n < static_cast<int>(sizeof folder) && Disk_c::GetFirstKitFile(folder, first, 512, sizeof first)) {
    const char* path = GetDefaultPresetPath(first, keepDefault);
    if (path != nullptr) synth_.OnDataFolderScanned(path);
  }
  life_.MarkStartupLoaded();
}

void PresetFiles::SetInstrumentPresetPath(int32_t instrument, const char* text) {
  if (text == nullptr || instrument < 0 || instrument >= config_.instruments ||
      synth_.Parts().GetSynGloIns().GetParaSet() == nullptr) {
    return;
  }
  const ParameterLocks values(synth_, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
  synth_.Parts().GetSynGloIns().GetParaSet()->SetText(instrument, SynGloIns_c::kPresetLoadPath,
                                                      std::strcmp(text, "fault") == 0 ? "" : text);
}

// The system settings' set 0 counts as the first instrument's: a change of
// it holds that instrument's parameter lock, and so does every reader of its
// texts here.
void PresetFiles::SetDefaultPresetPath(const char* path) {
  if (path == nullptr) return;
  {
    const ParameterLocks values(synth_, ParameterLocks::Hold::kValues, kStorePerProgram, 0);
    synth_.Parts().GetSysGlo().SetText(0, SysGlo_c::kDefaultPresetPath, path);
  }
  if (path[0] == 0) return;
  browser_.TakeRootFrom(path);
}

const char* PresetFiles::GetDefaultPresetPath(const char* path, bool keep) {
  char* defaultPath = browser_.DefaultPath();
  {
    const ParameterLocks values(synth_, ParameterLocks::Hold::kValues, kStorePerProgram, 0);
    synth_.Parts().GetSysGlo().GetText(0, SysGlo_c::kDefaultPresetPath, defaultPath, PresetBrowser::kPathSize);
  }
  if (defaultPath[0] == 0 || !keep) {
    if (path == nullptr) return nullptr;
    // A path that does not fit is refused, never cut.
    char copy[Synth::kHostTextSize];
    if (!CopyWhole(copy, sizeof copy, path)) return nullptr;
    SetDefaultPresetPath(copy);
    std::memcpy(defaultPath, copy, sizeof copy);
  }
  browser_.TakeRootFrom(defaultPath);
  return defaultPath;
}

void PresetFiles::LocateInstrumentPreset(int32_t instrument, const char* path) {
  if (config_.instruments <= 0 || path == nullptr || path[0] == 0) return;
  const int32_t i = std::clamp(instrument, 0, config_.instruments - 1);
  FileList_c* banks = GetBankList(i);
  FileList_c* programs = GetProgramList(i);
  ParaSet_c* set = synth_.Parts().GetSynGloIns().GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr) return;
  const int32_t bank = std::max(banks->FindIndexOf(path, true), 0);
  const int32_t program = std::max(programs->FindIndexOf(path, false), 0);
  set->SetInt(i, SynGloIns_c::kBank, bank);
  set->SetInt(i, SynGloIns_c::kProgram, program);
  if (i == synth_.Parts().SideEffects().GetEditInstrument()) {
    hooks_.SetHostProgram(program);
    currentBank_.store(bank);
  }
  if (synth_.Parts().Programs().IsDisplayRefreshOn()) {
    synth_.RefreshEditor();
    synth_.RequestDisplayUpdate();
  }
}

void PresetFiles::AfterBankLoaded() {
  for (int32_t i = 0; i < config_.instruments; ++i) {
    char path[Synth::kHostTextSize];
    const char* stored = synth_.Parts().SideEffects().GetInstrumentPresetPath(i);
    if (stored == nullptr || !CopyWhole(path, sizeof path, stored)) continue;
    RebasePresetPath(path, sizeof path);
    LocateInstrumentPreset(i, path);
  }
}

void PresetFiles::MarkStateChanged() {
  const int32_t marker = synth_.Parts().GetParameterMap().GetMarkerIndex();
  if (marker < 0) return;
  synth_.AudioEffectX::setParameterAutomated(marker, 1.0f);
  synth_.AudioEffectX::setParameterAutomated(marker, OsLib_c::RandomUnit());
}

void PresetFiles::SavePresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return;
  void* chunk = nullptr;
  const int32_t n = synth_.GetProgramChunk(instrument, &chunk);
  if (n <= 0 || chunk == nullptr) return;
  FileList_c* list = GetProgramList(instrument);
  const int32_t program = synth_.Parts().GetSynGloIns().GetInt(
      std::clamp(instrument, 0, std::max(config_.instruments - 1, 0)), SynGloIns_c::kProgram);
  const char* name = list != nullptr ? list->GetItemName(program) : nullptr;
  std::vector<uint8_t> file;
  if (!presetfile::Build(synth_.getAeffect()->uniqueID, name != nullptr ? name : "", chunk, n, file) ||
      !modulefile::WriteFileAtomically(path, file.data(), file.size())) {
    OsLib_c::ErrorBox("File Error - Save failed", path);
    return;
  }
  if (synth_.Parts().GetSysGlo().GetBool(0, SysGlo_c::kJumpToSaveDir)) {
    const std::string saved(path);
    LocateInstrumentPreset(instrument, saved.c_str());
    SetInstrumentPresetPath(instrument, saved.c_str());
  }
  MarkStateChanged();
}

bool PresetFiles::IsAcceptedFormat(int32_t code) const {
  return PresetBrowser::IsAccepted(config_.acceptedFormats, code);
}

int32_t PresetFiles::LoadPresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return 0;
  std::vector<uint8_t> chunk;
  const auto accept = [](void* user, int32_t code) { return static_cast<PresetFiles*>(user)->IsAcceptedFormat(code); };
  if (presetfile::Read(path, accept, this, chunk) != presetfile::Result::kOk) return 0;
  int32_t result = 0;
  {
    // The program and the path it came from land as one load.
    const ParameterLocks load(synth_, ParameterLocks::Hold::kLoad, kStorePerProgram, instrument);
    result = synth_.Parts().Programs().SetProgramChunk(instrument, chunk.data(), static_cast<int32_t>(chunk.size()));
    if (result > 0) {
      const std::string loaded(path);
      SetInstrumentPresetPath(instrument, loaded.c_str());
      LocateInstrumentPreset(instrument, loaded.c_str());
    }
  }
  if (result > 0) MarkStateChanged();
  return std::max(result, 0);
}
