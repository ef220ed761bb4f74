#pragma once
// PresetFiles: programs and banks as preset files and folders. Each
// instrument browses a folder tree (PresetBrowser): the folders under the
// preset root are its banks, the preset files of the chosen bank its
// programs; choosing a program loads that file into the instrument's program
// slot (ProgramSide). The numbers live in the per-instrument settings
// ("Program", "Bank", "Preset Load Path"); the host's program calls and the
// idle commands 'I', 'J', 'K', 'M' and 'N' land here.
//
// What it needs (Parts): the settings that hold the numbers and paths, the
// rows a program name is written to, the program side a preset lands in,
// the parts a load locks (ParameterLocks), the idle queue a choice is
// deferred to, the editor's notices, the host's quirks and its marker
// parameter, the life cycle's flags and open time, the edit instrument and
// its preset path (ShellSideEffects), and the plug-in's record for the id a
// preset file carries. The product's hooks (LoadPresetFile, GetProgramChunk,
// LoadStartupBank, ...) and the program number the host reads come through
// PresetFileHooks_i, which the Synth implements, so its overrides apply; the
// number is set through ProgramHooks_i.
//
// Threads: the host's main thread and the idle side; the host's setProgram
// only posts. Lifetime: a part of the Synth (SynthParts), made with it; the browser's
// lists are made at construction.

#include <atomic>
#include <cstdint>

#include "shell/ParameterLocks.h"
#include "shell/PresetBrowser.h"
#include "shell/ProgramHooks.h"
#include "shell/ProgramPluginHooks.h"

class CommandPost;
class EditorNotices;
class HostIdentity;
class LifeCycleState;
class ParameterMap;
class ProgramSide;
class ShellSideEffects;
class SignalGraph;
class SynGloIns_c;
class SysGlo_c;
struct AEffect;
struct SynthConfig;

class PresetFiles {
 public:
  // VST 2.4 program names hold at most this many characters.
  static constexpr int32_t kProgramNameChars = 23;

  struct Parts {
    const SynthConfig& config;
    SysGlo_c& sysGlo;
    SynGloIns_c& synGloIns;
    SignalGraph& graph;
    ProgramSide& programs;
    ParameterLocks::Parts locks;
    CommandPost& post;
    EditorNotices& notices;
    const ParameterMap& parameterMap;
    const HostIdentity& host;
    LifeCycleState& life;
    ShellSideEffects& sideEffects;
    // The plug-in's VST record: its unique id goes into a saved preset.
    const AEffect& effect;
    // The key of the Synth's per-thread state (a name query is a host call).
    const void* owner;
  };

  PresetFiles(const Parts& parts, PresetFileHooks_i& plugin, ProgramHooks_i& hooks)
      : p_(parts), plugin_(plugin), hooks_(hooks) {}
  PresetFiles(const PresetFiles&) = delete;
  PresetFiles& operator=(const PresetFiles&) = delete;

  PresetBrowser& Browser() { return browser_; }
  FileList_c* GetBankList(int32_t instrument) { return browser_.BankList(instrument); }
  FileList_c* GetProgramList(int32_t instrument) { return browser_.ProgramList(instrument); }

  // --- The host's program calls ------------------------------------------------
  void SetProgram(int32_t program);
  void GetProgramName(char* name);
  bool GetProgramNameIndexed(int32_t index, char* text);
  void SetProgramName(const char* name);

  // --- Programs and banks of an instrument -------------------------------------
  void ChangeProgram(int32_t program);
  void SelectInstrumentProgram(int32_t instrument, int32_t program);
  void SelectBank(int32_t instrument, int32_t bank);
  // The Synth's StepInstrumentProgram (a hook) ends here.
  void StepInstrumentProgram(int32_t instrument, bool up);
  // The current bank of the edit instrument.
  int32_t CurrentBank() const { return currentBank_.load(); }
  void SetCurrentBank(int32_t bank) { currentBank_.store(bank); }

  // --- Preset files and folders ------------------------------------------------
  // The Synth's SavePresetFile and LoadPresetFile (hooks) end here. Loading
  // answers the bytes applied (0: failed).
  void SavePresetFile(int32_t instrument, const char* path);
  int32_t LoadPresetFile(int32_t instrument, const char* path);
  // Whether a four-character code (either byte order) is an accepted preset id.
  bool IsAcceptedFormat(int32_t code) const;
  int32_t LoadPresetPath(const char* path, bool keepDefault);
  int32_t LoadFolderIntoInstruments(const char* folder, bool keepDefault);
  void ScanDataFolder(const char* name, bool keepDefault);
  void SetInstrumentPresetPath(int32_t instrument, const char* text);
  void SetDefaultPresetPath(const char* path);
  const char* GetDefaultPresetPath(const char* path, bool keep);
  void RebasePresetPath(char* path, int32_t size) { browser_.Rebase(path, size); }
  // The folder of the user's own banks, listed beside the preset root's.
  void SetUserBankRoot(const char* folder) { browser_.SetUserRoot(folder); }
  void LocateInstrumentPreset(int32_t instrument, const char* path);
  // After a bank chunk landed: each instrument finds its preset again.
  void AfterBankLoaded();

 private:
  // Tells the host that the state changed (the marker index moves).
  void MarkStateChanged();

  const Parts p_;
  PresetFileHooks_i& plugin_;
  ProgramHooks_i& hooks_;
  PresetBrowser browser_;
  std::atomic<int32_t> currentBank_{0};
  // A program change right after a bank load only redraws; never re-entered.
  bool inDisplayOnlyChange_ = false;
};
