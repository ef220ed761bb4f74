#pragma once
// PresetFiles: programs and banks as preset files and folders. Each
// instrument browses a folder tree (PresetBrowser): the folders under the
// preset root are its banks, the preset files of the chosen bank its
// programs; choosing a program loads that file into the instrument's program
// slot (ProgramSide). The numbers live in the per-instrument settings
// ("Program", "Bank", "Preset Load Path"); the host's program calls and the
// idle commands 'I', 'J', 'K', 'M' and 'N' land here.
//
// The product's hooks (SavePresetFile, LoadPresetFile, GetProgramChunk,
// OnDataFolderScanned, ...) are reached through the Synth's public
// operations, so its overrides apply; what only the Synth's inside knows
// comes through ProgramHooks_i, the life cycle's flags and open time through
// LifeCycleState.
//
// Threads: the host's main thread and the idle side; the host's setProgram
// only posts. Lifetime: a part of the Synth (SynthParts), made with it; the browser's
// lists are made at construction.

#include <atomic>
#include <cstdint>

#include "shell/PresetBrowser.h"
#include "shell/ProgramHooks.h"

class LifeCycleState;
class Synth;
struct SynthConfig;

class PresetFiles {
 public:
  // VST 2.4 program names hold at most this many characters.
  static constexpr int32_t kProgramNameChars = 23;

  PresetFiles(Synth& synth, ProgramHooks_i& hooks, LifeCycleState& life, const SynthConfig& config)
      : synth_(synth), hooks_(hooks), life_(life), config_(config) {}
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

  Synth& synth_;
  ProgramHooks_i& hooks_;
  LifeCycleState& life_;
  const SynthConfig& config_;
  PresetBrowser browser_;
  std::atomic<int32_t> currentBank_{0};
  // A program change right after a bank load only redraws; never re-entered.
  bool inDisplayOnlyChange_ = false;
};
