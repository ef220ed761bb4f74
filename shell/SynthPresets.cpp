// Programs and banks as preset files and folders. Each instrument browses a
// folder tree: the folders under the preset root are its banks, the preset
// files (.fxp) of the chosen bank its programs; choosing a program loads that
// file into the instrument's program slot. The numbers live in the
// per-instrument settings ("Program", "Bank", "Preset Load Path"); the host's
// program calls and the idle commands 'I', 'J', 'K', 'M' and 'N' land here.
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
#include "shell/ParameterLocks.h"
#include "shell/PresetBrowser.h"
#include "shell/PresetFile.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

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

void Synth::setProgram(VstInt32 program) {
  if (program < 0 || program >= config_.hostPrograms) return;
  // Hosts read the number back at once; the program itself loads on the idle side.
  curProgram = program;
  PostIdleCommand(IdleQueueCommand::kChangeProgram, 0, static_cast<int16_t>(program), nullptr, nullptr,
                  CmdBuffer_c::kNewestWins);
}

void Synth::getProgramName(char* name) {
  if (!opened_.load() || name == nullptr) return;
  if (host_.Id() == kHostKore) ProcessIdleQueue();
  getProgramNameIndexed(0, curProgram, name);
}

bool Synth::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
  if (text == nullptr || index < 0 || index >= config_.hostPrograms) return false;
  if (!startupLoaded_.load()) {
    // Hosts that ask for names before anything else get the start-up content.
    HostCallScope call(*this);
    programs_.SetDisplayRefresh(false);
    LoadStartupBank();
    programs_.SetDisplayRefresh(true);
  }
  FileList_c* list = GetProgramList(GetEditInstrument());
  const char* name = list != nullptr ? list->GetItemName(index) : nullptr;
  CopyUtf8Cut(text, kProgramNameChars + 1, name != nullptr ? name : "unknown");
  return true;
}

void Synth::setProgramName(char* name) {
  if (name == nullptr || moduleTable_.GetRowCount() <= kFirstProductModuleRow) return;
  HostCallScope call(*this);
  const ModuleRow* row = moduleTable_.GetRow(kFirstProductModuleRow);
  if (row == nullptr || row->sharedSet == nullptr) return;
  const int32_t edit = GetEditInstrument();
  char cut[kProgramNameChars + 1];
  CopyUtf8Cut(cut, sizeof cut, name);
  {
    const ParameterLocks values(*this, ParameterLocks::Hold::kValues, GetStorageKind(row->sharedSet), edit);
    row->sharedSet->SetText(edit, 1, cut);
  }
  if (Part_c* first = moduleTable_.GetModule(kFirstProductModuleRow, 0)) UpdateEditorParametersOf(first, 1, edit, true);
}

void Synth::HandleProgramRecord(const HoldData_c& record) {
  switch (record.code) {
    case IdleQueueCommand::kChangeProgram:
      ChangeProgram(record.b);
      break;
    case IdleQueueCommand::kInstrumentProgram:
    case IdleQueueCommand::kMidiProgram:
      SelectInstrumentProgram(record.a, record.b);
      break;
    case IdleQueueCommand::kSelectBank:
    case IdleQueueCommand::kMidiBank:
      SelectBank(record.a, record.b);
      break;
    default:
      // A synth-wide preset list ('E', 'F') is never made here.
      break;
  }
}

void Synth::ChangeProgram(int32_t program) {
  const uint32_t now = OsLib_c::GetTimeMs();
  if (now - programs_.LastBankLoadMs() < kAfterBankMs ||
      (host_.Id() == kHostFruity && now - openTime_.load() < kAfterOpenMs)) {
    // The bank's program stays, and so does the number the host reads.
    curProgram = synGloIns_.GetInt(GetEditInstrument(), SynGloIns_c::kProgram);
    if (!inDisplayOnlyChange_) {
      inDisplayOnlyChange_ = true;
      RequestDisplayUpdate();
      inDisplayOnlyChange_ = false;
    }
    return;
  }
  const int32_t edit = GetEditInstrument();
  if (opened_.load() && program != synGloIns_.GetInt(edit, SynGloIns_c::kProgram)) {
    SelectInstrumentProgram(edit, program);
  }
}

void Synth::SelectInstrumentProgram(int32_t instrument, int32_t program) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr || instrument != GetEditInstrument() || program < 0 || program >= config_.hostPrograms) return;
  if (program >= list->GetCount()) return;
  ParaSet_c* set = synGloIns_.GetParaSet();
  if (set == nullptr) return;
  {
    const ParameterLocks values(*this, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
    set->SetInt(instrument, SynGloIns_c::kProgram, program);
    const char* path = list->GetItemPath(program);
    set->SetText(instrument, SynGloIns_c::kPresetLoadPath, path != nullptr ? path : "");
  }
  curProgram = program;
  OnParameterChanged(instrument, &synGloIns_, SynGloIns_c::kPresetLoadPath);
  RequestDisplayUpdate();
}

void Synth::SelectBank(int32_t instrument, int32_t bank) {
  FileList_c* banks = GetBankList(instrument);
  FileList_c* programs = GetProgramList(instrument);
  ParaSet_c* set = synGloIns_.GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr || bank < 0 || bank > kLastBank ||
      instrument != GetEditInstrument() || bank >= banks->GetCount()) {
    return;
  }
  set->SetInt(instrument, SynGloIns_c::kBank, bank);
  set->SetInt(instrument, SynGloIns_c::kProgram, 0);
  const char* folder = banks->GetItemPath(bank);
  programs->Build(folder != nullptr ? folder : "", false);
  if (programs->GetCount() == 0) {
    RefreshEditor();
  } else {
    {
      const ParameterLocks values(*this, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
      const char* path = programs->GetItemPath(0);
      set->SetText(instrument, SynGloIns_c::kPresetLoadPath, path != nullptr ? path : "");
    }
    OnParameterChanged(instrument, &synGloIns_, SynGloIns_c::kPresetLoadPath);
    curProgram = 0;
  }
  SetCurrentBank(bank);
}

void Synth::StepInstrumentProgram(int32_t instrument, bool up) {
  FileList_c* list = GetProgramList(instrument);
  if (list == nullptr) return;
  int32_t x = synGloIns_.GetInt(instrument, SynGloIns_c::kProgram) + (up ? 1 : -1);
  x = std::max(x, 0);
  // Past the end stays on the last program; an empty list selects nothing.
  if (x > list->GetCount() - 1) x = list->GetCount() - 1;
  SelectInstrumentProgram(instrument, x);
}

int32_t Synth::LoadPresetPath(const char* path, bool keepDefault) {
  if (path == nullptr) return 0;
  if (!sysGlo_.IsLoaded()) sysGlo_.LoadFromRegistry();
  char folder[kHostTextSize];
  if (Disk_c::IsAbsolutePath(path)) {
    if (!CopyWhole(folder, sizeof folder, path)) return 0;
  } else {
    const char* data = GetPluginFolder();
    const int n =
        std::snprintf(folder, sizeof folder, "%s%c%s", data != nullptr ? data : "", Disk_c::GetSeparator(), path);
    if (n < 0 || n >= static_cast<int>(sizeof folder)) return 0;
  }
  const int32_t result = LoadFolderIntoInstruments(folder, keepDefault);
  startupLoaded_.store(true);
  return result;
}

int32_t Synth::LoadFolderIntoInstruments(const char* folder, bool keepDefault) {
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
    result = LoadPresetFile(i, file.c_str());
  }
  return result;
}

void Synth::ScanDataFolder(const char* name, bool keepDefault) {
  if (name == nullptr) return;
  if (!sysGlo_.IsLoaded()) sysGlo_.LoadFromRegistry();
  char folder[kHostTextSize];
  const char* data = GetPluginFolder();
  const int n = Disk_c::IsAbsolutePath(name) ? std::snprintf(folder, sizeof folder, "%s", name)
                                             : std::snprintf(folder, sizeof folder, "%s%c%s",
                                                             data != nullptr ? data : "", Disk_c::GetSeparator(), name);
  char first[512] = {};
  if (n > 0 && n < static_cast<int>(sizeof folder) && Disk_c::GetFirstKitFile(folder, first, 512, sizeof first)) {
    const char* path = GetDefaultPresetPath(first, keepDefault);
    if (path != nullptr) OnDataFolderScanned(path);
  }
  startupLoaded_.store(true);
}

void Synth::SetInstrumentPresetPath(int32_t instrument, const char* text) {
  if (text == nullptr || instrument < 0 || instrument >= config_.instruments || synGloIns_.GetParaSet() == nullptr) {
    return;
  }
  synGloIns_.GetParaSet()->SetText(instrument, SynGloIns_c::kPresetLoadPath,
                                   std::strcmp(text, "fault") == 0 ? "" : text);
}

void Synth::SetDefaultPresetPath(const char* path) {
  if (path == nullptr) return;
  sysGlo_.SetText(0, SysGlo_c::kDefaultPresetPath, path);
  if (path[0] == 0) return;
  presets_.TakeRootFrom(path);
}

const char* Synth::GetDefaultPresetPath(const char* path, bool keep) {
  char* defaultPath = presets_.DefaultPath();
  sysGlo_.GetText(0, SysGlo_c::kDefaultPresetPath, defaultPath, PresetBrowser::kPathSize);
  if (defaultPath[0] == 0 || !keep) {
    if (path == nullptr) return nullptr;
    // A path that does not fit is refused, never cut.
    char copy[kHostTextSize];
    if (!CopyWhole(copy, sizeof copy, path)) return nullptr;
    SetDefaultPresetPath(copy);
    std::memcpy(defaultPath, copy, sizeof copy);
  }
  presets_.TakeRootFrom(defaultPath);
  return defaultPath;
}

void Synth::LocateInstrumentPreset(int32_t instrument, const char* path) {
  if (config_.instruments <= 0 || path == nullptr || path[0] == 0) return;
  const int32_t i = std::clamp(instrument, 0, config_.instruments - 1);
  FileList_c* banks = GetBankList(i);
  FileList_c* programs = GetProgramList(i);
  ParaSet_c* set = synGloIns_.GetParaSet();
  if (banks == nullptr || programs == nullptr || set == nullptr) return;
  const int32_t bank = std::max(banks->FindIndexOf(path, true), 0);
  const int32_t program = std::max(programs->FindIndexOf(path, false), 0);
  set->SetInt(i, SynGloIns_c::kBank, bank);
  set->SetInt(i, SynGloIns_c::kProgram, program);
  if (i == GetEditInstrument()) {
    curProgram = program;
    SetCurrentBank(bank);
  }
  if (programs_.IsDisplayRefreshOn()) {
    RefreshEditor();
    RequestDisplayUpdate();
  }
}

void Synth::AfterBankLoaded() {
  for (int32_t i = 0; i < config_.instruments; ++i) {
    char path[kHostTextSize];
    const char* stored = GetInstrumentPresetPath(i);
    if (stored == nullptr || !CopyWhole(path, sizeof path, stored)) continue;
    RebasePresetPath(path, sizeof path);
    LocateInstrumentPreset(i, path);
  }
}

void Synth::MarkStateChanged() {
  const int32_t marker = parameterMap_.GetMarkerIndex();
  if (marker < 0) return;
  AudioEffectX::setParameterAutomated(marker, 1.0f);
  AudioEffectX::setParameterAutomated(marker, OsLib_c::RandomUnit());
}

void Synth::SavePresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return;
  void* chunk = nullptr;
  const int32_t n = GetProgramChunk(instrument, &chunk);
  if (n <= 0 || chunk == nullptr) return;
  FileList_c* list = GetProgramList(instrument);
  const int32_t program =
      synGloIns_.GetInt(std::clamp(instrument, 0, std::max(config_.instruments - 1, 0)), SynGloIns_c::kProgram);
  const char* name = list != nullptr ? list->GetItemName(program) : nullptr;
  std::vector<uint8_t> file;
  if (!presetfile::Build(getAeffect()->uniqueID, name != nullptr ? name : "", chunk, n, file) ||
      !modulefile::WriteFileAtomically(path, file.data(), file.size())) {
    OsLib_c::ErrorBox("File Error - Save failed", path);
    return;
  }
  if (sysGlo_.GetBool(0, SysGlo_c::kJumpToSaveDir)) {
    const std::string saved(path);
    LocateInstrumentPreset(instrument, saved.c_str());
    SetInstrumentPresetPath(instrument, saved.c_str());
  }
  MarkStateChanged();
}

int32_t Synth::LoadPresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return 0;
  std::vector<uint8_t> chunk;
  const auto accept = [](void* user, int32_t code) { return static_cast<Synth*>(user)->IsAcceptedFormat(code); };
  if (presetfile::Read(path, accept, this, chunk) != presetfile::Result::kOk) return 0;
  int32_t result = 0;
  {
    // The program and the path it came from land as one load.
    const ParameterLocks load(*this, ParameterLocks::Hold::kLoad, kStorePerProgram, instrument);
    result = programs_.SetProgramChunk(instrument, chunk.data(), static_cast<int32_t>(chunk.size()));
    if (result > 0) {
      const std::string loaded(path);
      SetInstrumentPresetPath(instrument, loaded.c_str());
      LocateInstrumentPreset(instrument, loaded.c_str());
    }
  }
  if (result > 0) MarkStateChanged();
  return std::max(result, 0);
}
