#pragma once
// ShellSideEffects: what the shell itself does when one of its own settings
// changes, and the editor commands it answers. A changed synth-wide or
// per-instrument setting becomes an action: the edit instrument, the global
// tuning (an offset and a factor), the controller-feedback mode, the on-screen
// keyboard, program and bank numbers, preset paths, mute and solo, output
// selection, the MIDI receive switches and transposition. Number -1 (a whole
// program arrived) refreshes everything derived from the settings.
//
// It switches the edit instrument (whose atomic the map reads too, so its
// owner keeps it), and owns the global tuning and the buffer an
// instrument's preset path is answered in. It reaches the Synth and the
// product (the host's program and display, mute and solo, preset files,
// program steps, the audition, the command entry itself) through
// SideEffectsHooks_i, which the Synth implements with its members of the
// same names, so a product's override is what runs.
//
// Threads: a reaction runs on whatever thread changed the value, the audio
// thread included (controllers), inside the value change that caused it. So
// what loads, saves or redraws everything is posted to the idle queue when
// it would otherwise run on the audio side or under a parameter lock, and
// notes and controller feedback go to the audio queue. Editor commands come
// from the editor's thread or the idle side. Lifetime: a member of its
// Synth, holding references to the Synth's parts, all older than it; the
// instrument table is filled by open and empty before.

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/IdleDispatch.h"
#include "shell/PresetBrowser.h"

class AudioPorts;
class CommandPost;
class ControllerRouting;
class ECS2_c;
class EditorNotices;
class Instrument_c;
class LifeCycleState;
class NoteC_c;
class NoteFreqTable_c;
class ParameterMap;
class Part_c;
class SynGlo_c;
class SynGloIns_c;
class SysGlo_c;

// What the side effects ask of their owner. The product's hooks keep the
// names the Synth gives them.
class SideEffectsHooks_i {
 public:
  virtual void SetHostProgram(int32_t program) = 0;
  // The host redraws its display (from the idle side when asked on the audio side).
  virtual void RequestDisplayUpdate() = 0;
  // A solo (soloChanged) or mute switch of an instrument changed; the
  // alternate handling, for instruments first .. last.
  virtual void ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) = 0;
  virtual void SavePresetFile(int32_t instrument, const char* path) = 0;
  // Bytes applied; 0: failed.
  virtual int32_t LoadPresetFile(int32_t instrument, const char* path) = 0;
  virtual void StepInstrumentProgram(int32_t instrument, bool up) = 0;
  virtual void AuditionNote(int32_t instrument, const NoteC_c& note) = 0;
  virtual bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) = 0;
  virtual void SetParameterFromText(int32_t mapIndex, const char* text) = 0;

 protected:
  ~SideEffectsHooks_i() = default;
};

class ShellSideEffects final : public EditInstrumentSwitch_i {
 public:
  // The shell's own settings parts: each is a switch of the shell.
  struct Settings {
    SysGlo_c& system;
    SynGlo_c& synth;
    SynGloIns_c& instruments;
    ECS2_c& controllerTable;
    NoteFreqTable_c& tuning;
  };
  // What the reactions act on.
  struct Targets {
    CommandPost& post;
    ControllerRouting& controllers;
    AudioPorts& ports;
    EditorNotices& notices;
  };

  // edit: the edit instrument, which the map reads too (its owner keeps it);
  // owner: the key of the owner's per-thread state (SynthThreadState.h),
  // which says whether file work or an edit-instrument switch must wait
  // for the idle side; life: whether the owner is still being constructed.
  ShellSideEffects(const Settings& settings, const Targets& targets, const ParameterMap& map, int32_t instruments,
                   const std::unique_ptr<Instrument_c*[]>& table, std::atomic<int32_t>& edit, const void* owner,
                   const LifeCycleState& life, SideEffectsHooks_i& hooks)
      : settings_(settings),
        targets_(targets),
        map_(map),
        instruments_(instruments),
        table_(table),
        edit_(edit),
        owner_(owner),
        life_(life),
        hooks_(hooks) {}
  ShellSideEffects(const ShellSideEffects&) = delete;
  ShellSideEffects& operator=(const ShellSideEffects&) = delete;

  // The shell's reactions to a changed value of set `set` (number -1: every parameter).
  void OnParameterChanged(int32_t set, Part_c* part, int32_t number);
  // Whether a change of this shell parameter loads or saves files.
  bool IsFileParameter(const Part_c* part, int32_t number) const;
  // Runs OnParameterChanged again on the idle side; one record per change
  // however often it is posted before the next drain.
  bool PostParameterReaction(int32_t set, Part_c* part, int32_t number);
  // The same for a reaction that allocates or frees, met on the audio side:
  // the idle side runs it as a change of the set, under its parameter lock.
  bool PostLockedReaction(int32_t set, Part_c* part, int32_t number);

  // The instrument the editor's pages show (clamped to the table); the
  // settings, the editor and the host's program follow.
  void SelectEditInstrument(int32_t instrument) override;
  // After an editor change of map index m: its fixed instrument becomes the
  // edit instrument when the entry follows edit.
  void FollowEditInstrument(int32_t mapIndex, const Part_c* owner);
  int32_t GetEditInstrument() const { return edit_.load(); }
  // Instruments first .. end - 1 start on the program of their own number;
  // the first is the one edited.
  void InitInstrumentPrograms(int32_t first, int32_t end);
  // "Preset Load Path" of the instrument in this instance's buffer; null
  // outside the instruments.
  const char* GetInstrumentPresetPath(int32_t instrument);
  // "Glo Tune" as the voices read it: an offset of a quarter octave per unit,
  // and the factor 2^(4 x offset).
  float GetGlobalTuneOffset() const { return tuneOffset_.load(std::memory_order_relaxed); }
  float GetGlobalTuneFactor() const { return tuneFactor_.load(std::memory_order_relaxed); }

  // The shell's editor commands; whether the code was consumed.
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1);
  // Left and right step the edit instrument's program; whether the key was used.
  bool HandleNavigationKey(int32_t key);
  // While controller learning runs, the clicked parameter becomes its target.
  void ParameterClicked(int32_t mapIndex);

 private:
  // Whether an edit-instrument switch waits for the idle side: it came from
  // a controller (no host call on this thread) or the audio side, and the
  // instance is fully constructed.
  bool EditSwitchWaits() const;
  void ApplyGlobalTune();
  // The receive switches and transposition of instrument i.
  void ApplyInstrumentSwitches(int32_t i, int32_t number, bool all);
  // Reads or writes an instrument's preset path under its parameter lock.
  void ReadPresetPath(int32_t instrument, int32_t number, char* out, int32_t size);
  Instrument_c* InstrumentAt(int32_t i) const;

  Settings settings_;
  Targets targets_;
  const ParameterMap& map_;
  const int32_t instruments_;
  const std::unique_ptr<Instrument_c*[]>& table_;
  std::atomic<int32_t>& edit_;
  const void* owner_;
  const LifeCycleState& life_;
  SideEffectsHooks_i& hooks_;

  std::atomic<float> tuneOffset_{0.0f};
  std::atomic<float> tuneFactor_{1.0f};
  char presetPath_[PresetBrowser::kPathSize] = {};
};
