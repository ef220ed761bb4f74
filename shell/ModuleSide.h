// ModuleSide: what the module layer asks of the shell. The module table binds
// its rows through it (ModuleTableHost_i: the rows' link, the tuning, the
// slot counts, the sample rate); the module-file manager applies files
// through it (ModuleManagerShell_i: the product name, an instrument's locks
// and event input, mirrors and redraws) and places its dialogs by it
// (FileDialogOwner_i: the shell has no window of its own); the settings keep
// the program numbers and the defaults of values it offers.
//
// The modules and the manager reach only these answers, never the rest of
// the shell. The editor's full redraw is the editor notices'; what only the
// Synth or its product can do (the host's program number, the product's
// redraw of an instrument) it asks of ModuleSideHooks_i, which the Synth
// implements.
//
// Threads: rows bind on the thread that opens; the manager runs on the idle
// side (or the thread of a file command). The instrument table is read as
// the Synth's other non-audio readers read it. Lifetime: a member of its
// Synth, constructed before the table and the manager it is handed to; what
// it refers to is the Synth's and outlives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/ModuleManagerShell.h"
#include "platform/os/FileDialogBackend.h"
#include "shell/ModuleTable.h"

class EditorNotices;
class Instrument_c;
class LifeCycleState;
class ParameterValueCore;
class ShellLink_c;
class SynGlo_c;
class SynGloIns_c;
class TuningLink_c;
struct SynthConfig;

class ModuleSideHooks_i {
 public:
  // The host's current program number becomes this.
  virtual void SetHostProgram(int32_t program) = 0;
  // The product redraws what depends on an instrument's settings.
  virtual void RefreshInstrument(int32_t instrument) = 0;

 protected:
  ~ModuleSideHooks_i() = default;
};

class ModuleSide final : public ModuleTableHost_i, public ModuleManagerShell_i, public FileDialogOwner_i {
 public:
  // The shell's state the answers come from, all the Synth's.
  struct Sources {
    const SynthConfig& config;
    ShellLink_c& rowLink;
    TuningLink_c& tuning;
    const LifeCycleState& life;
    const std::unique_ptr<Instrument_c*[]>& instruments;
    const std::atomic<int32_t>& editInstrument;
    SynGlo_c& synGlo;
    SynGloIns_c& synGloIns;
    ParameterValueCore& values;
    EditorNotices& notices;
  };

  ModuleSide(const Sources& sources, ModuleSideHooks_i& hooks) : s_(sources), hooks_(hooks) {}
  ModuleSide(const ModuleSide&) = delete;
  ModuleSide& operator=(const ModuleSide&) = delete;

  // --- ModuleTableHost_i --------------------------------------------------------
  ShellLink_c* GetRowShellLink() override { return &s_.rowLink; }
  TuningLink_c* GetRowTuning() override { return &s_.tuning; }
  int32_t GetProgramSlots() override;
  int32_t GetEffectProgramSlots() override;
  bool GetValidSampleRate(float* rate) override;

  // --- ModuleManagerShell_i -----------------------------------------------------
  bool GetModuleProductName(char* text) override;
  // Null for an instrument outside the table or an unset one.
  Lock_c* GetRenderLockA(int32_t instrument) override;
  Lock_c* GetParameterLock(int32_t instrument) override;
  void EnableEventInput(int32_t instrument, bool on) override;
  void PropagateMirrors() override;
  void RefreshInstrument(int32_t instrument) override { hooks_.RefreshInstrument(instrument); }
  void RefreshEditor() override;

  // --- Services of the module table ---------------------------------------------
  // "Program" of the synth settings (global) or of the edit instrument's
  // settings; the value read back (clamped by its parameter) also becomes the
  // host's current program.
  int32_t SetProgramNumber(int32_t program, bool global);
  int32_t GetProgramNumber(bool global);
  int32_t GetInstrumentProgram(int32_t instrument);
  // Writes a settings value only when none is stored yet.
  static void SetRegistryDefault(const char* name, const char* value);
  // Stores the default folder of a module's files unless one is remembered;
  // writer and reader use the one value name "<product>_MOD_<module>".
  void EnsureModuleFolderSetting(const char* moduleName);

 private:
  Instrument_c* InstrumentAt(int32_t instrument) const;

  const Sources s_;
  ModuleSideHooks_i& hooks_;
};
