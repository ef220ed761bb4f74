// What the editor, its controls and its menus ask of the engine.
//
// The editor knows the engine only through this interface; the plug-in's
// shell answers it (SynthEngineLink_c adapts a Synth), tests answer it with a
// fake. Every operation has a neutral default, so an engine answers only what
// it has. Indices are editor parameter indices (parameter-map indices).
//
// Threads: the editor calls these on the GUI thread. AttachEditor and
// DetachEditor connect the editor's notices (EditorLink_i): after
// DetachEditor returns, no notice reaches the editor any more, from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Note.h"

class AudioEffect;
class FileDialogOwner_i;
class FileList_c;
class PSUData_i;
class SynthEditor_c;
class WaveSample_c;

class EditorEngine_i {
 public:
  virtual ~EditorEngine_i() = default;

  // The plug-in object the host talks to (begin and end edit go there).
  virtual AudioEffect* GetEffect() { return nullptr; }
  virtual bool IsReady() { return false; }
  virtual void ProcessIdleQueue() {}
  // Raise and lower the engine's host-call busy counter around editor work.
  virtual void EnterEditorCall() {}
  virtual void LeaveEditorCall() {}

  virtual void ParameterTouched(int32_t /*index*/) {}
  virtual float GetParameterValue(int32_t /*index*/) { return 0.0f; }
  virtual int32_t GetParameterInt(int32_t /*index*/) { return 0; }
  virtual void SetParameterInt(int32_t /*index*/, int32_t /*value*/) {}
  virtual int32_t GetParameterMin(int32_t /*index*/) { return 0; }
  virtual int32_t GetParameterMax(int32_t /*index*/) { return 0; }
  // For a list parameter: the width of one entry text.
  virtual int16_t GetParameterDisplayMode(int32_t /*index*/) { return 0; }
  // The entry texts of a list parameter, one after the other without
  // terminators; null for an unmapped index.
  virtual const char* GetParameterListText(int32_t /*index*/) { return nullptr; }

  // The parameter's descriptor (integer range, default, curve factor, type).
  virtual int32_t GetParameterDefault(int32_t /*index*/) { return 0; }
  virtual float GetParameterDefaultNormalized(int32_t /*index*/) { return 0.0f; }
  virtual float GetParameterCurve(int32_t /*index*/) { return 0.0f; }
  virtual int32_t GetParameterType(int32_t /*index*/) { return 0; }
  // The value as the user reads it, at most capacity - 1 characters.
  virtual void GetParameterDisplayText(int32_t /*index*/, char* text, int32_t capacity) {
    if (text != nullptr && capacity > 0) text[0] = 0;
  }
  // The value's stored text (a path whole), at most capacity - 1 characters.
  virtual void GetParameterText(int32_t /*index*/, char* text, int32_t capacity) {
    if (text != nullptr && capacity > 0) text[0] = 0;
  }

  // Changes made in the editor. Host parameters (0 .. GetHostParameterCount
  // - 1) reach the host as automation; the others only the engine.
  virtual int32_t GetHostParameterCount() { return 0; }
  virtual void SetParameterAutomated(int32_t /*index*/, float /*value*/) {}
  // One step of the parameter's own size up (+1) or down (-1).
  virtual void StepParameter(int32_t /*index*/, int32_t /*direction*/) {}
  virtual void SetParameterFromText(int32_t /*index*/, const char* /*text*/) {}
  // A gesture made with the right button: the change for the parameter's
  // group (null: the gesture reset the control).
  virtual void HandleUpdateData(int32_t /*index*/, PSUData_i* /*record*/) {}
  // A press on a parameter's control (controller learning picks it).
  virtual void ParameterClicked(int32_t /*index*/, bool /*rightButton*/) {}

  virtual bool HandleEditorCommand(int32_t /*code*/, int32_t /*a*/, int32_t /*b*/, void* /*data*/) { return false; }
  virtual int32_t InstrumentForNote(const NoteC_c& note) { return note.channel; }
  // Whether the host needs every control redrawn after a rule pass.
  virtual bool HostNeedsWholeRedraw() { return false; }
  virtual int32_t GetEditInstrument() { return 0; }
  // The system settings' "Font Color" value.
  virtual int32_t GetFontColourSetting() { return 0; }
  // Preset or folder lists: the synth-wide one, or one per instrument
  // (indexed by instrument, GetInstrumentCount entries); null when none.
  virtual FileList_c* const* GetFileLists(bool /*synthWide*/, bool /*folders*/) { return nullptr; }
  virtual int32_t GetInstrumentCount() { return 1; }
  // What the editor's file dialogs open over.
  virtual FileDialogOwner_i* GetDialogOwner() { return nullptr; }

  // Where the plug-in keeps the sample of loop sampler n's shown zone (the
  // display reads through it at every draw, while a parameter change may
  // point it at another zone); null: no sample to show.
  virtual const std::atomic<WaveSample_c*>* GetShownSampleHolder(int32_t /*loopSampler*/) { return nullptr; }

  virtual void AttachEditor(SynthEditor_c* /*editor*/) {}
  virtual void DetachEditor(SynthEditor_c* /*editor*/) {}
};

// Holds the engine's busy counter for a scope (null engine: nothing).
class EngineCallScope {
 public:
  explicit EngineCallScope(EditorEngine_i* engine) : engine_(engine) {
    if (engine_ != nullptr) engine_->EnterEditorCall();
  }
  ~EngineCallScope() {
    if (engine_ != nullptr) engine_->LeaveEditorCall();
  }
  EngineCallScope(const EngineCallScope&) = delete;
  EngineCallScope& operator=(const EngineCallScope&) = delete;

 private:
  EditorEngine_i* engine_;
};
