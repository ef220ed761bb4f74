#pragma once
// What the program side (ProgramSide) and the preset side (PresetFiles) ask
// of their plug-in: the product's hooks around a program (capture, activate,
// redraw, react) and the Synth's own life-cycle steps a load takes (open,
// the idle queue, can-process). The Synth implements both interfaces with
// the very members a product overrides, so its overrides apply and no call
// is relayed.
//
// Threads: those of the caller (the host's main thread or the idle side,
// never the block).

#include <cstdint>

class Part_c;

// What a load, a capture and the host's state chunks need of the plug-in.
class ProgramSideHooks_i {
 public:
  // Whether a program block of an id no row has is skipped silently.
  virtual bool AcceptUnknownBlock(int32_t id) const = 0;
  // Whether a program slot is captured (else stored empty).
  virtual bool CanCaptureProgram(int32_t slot) = 0;
  // The stored block of a program slot, freshly captured (the product may
  // capture its own); its bytes.
  virtual int32_t GetProgramChunk(int32_t slot, void** data) = 0;
  // The program of an instrument takes effect, and every row hears of it.
  virtual void ActivateInstrumentProgram(int32_t instrument) = 0;
  // The reactions to a changed value (number -1: all of the set).
  virtual void OnParameterChanged(int32_t set, Part_c* part, int32_t number) = 0;
  virtual void OnEffectParameterChanged(int32_t effectPart, Part_c* part, int32_t number) = 0;
  // The instruments and effect parts start on their first programs.
  virtual void InitInstrumentPrograms(int32_t first, int32_t end) = 0;
  virtual void InitEffectParts(int32_t first, int32_t end) = 0;
  // The product redraws what depends on the settings of these.
  virtual void RefreshInstrument(int32_t instrument) = 0;
  virtual void RefreshInstruments(int32_t first, int32_t end) = 0;
  virtual void RefreshEffectPart(int32_t part) = 0;
  virtual void RefreshEffectParts(int32_t first, int32_t end) = 0;
  // The host redraws its program display.
  virtual void RequestDisplayUpdate() = 0;
  // The plug-in's own open (a host may send its state first), the idle
  // queue drained (queued program changes land before a state does), and
  // whether the block may process after a load.
  virtual void open() = 0;
  virtual void ProcessIdleQueue() = 0;
  virtual void UpdateCanProcess() = 0;

 protected:
  ~ProgramSideHooks_i() = default;
};

// What the host's program calls and the preset files need of the plug-in.
class PresetFileHooks_i {
 public:
  // The number the host reads back as its current program.
  virtual int32_t HostProgram() const = 0;
  // The product's start-up content (a host asked for names before it loaded).
  virtual void LoadStartupBank() = 0;
  // A preset file into an instrument's program slot (the product may load
  // its own); the bytes applied, 0: failed.
  virtual int32_t LoadPresetFile(int32_t instrument, const char* path) = 0;
  // The edit instrument's program block, as a preset file saves it.
  virtual int32_t GetProgramChunk(int32_t slot, void** data) = 0;
  // A value of the per-instrument settings changed (a preset path).
  virtual void OnParameterChanged(int32_t set, Part_c* part, int32_t number) = 0;
  // A scanned data folder's first preset.
  virtual void OnDataFolderScanned(const char* path) = 0;
  // The host hears of a value of one of its parameters, as automation.
  virtual void AutomateHostValue(int32_t hostIndex, float value) = 0;
  virtual void RequestDisplayUpdate() = 0;
  virtual void ProcessIdleQueue() = 0;

 protected:
  ~PresetFileHooks_i() = default;
};
