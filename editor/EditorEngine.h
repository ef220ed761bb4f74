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

#include <cstdint>

#include "framework/Note.h"

class AudioEffect;
class FileList_c;
class SynthEditor_c;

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

  virtual void ParameterTouched(int32_t index) {}
  virtual float GetParameterValue(int32_t index) { return 0.0f; }
  virtual int32_t GetParameterInt(int32_t index) { return 0; }
  virtual void SetParameterInt(int32_t index, int32_t value) {}
  virtual int32_t GetParameterMin(int32_t index) { return 0; }
  virtual int32_t GetParameterMax(int32_t index) { return 0; }
  // For a list parameter: the width of one entry text.
  virtual int16_t GetParameterDisplayMode(int32_t index) { return 0; }
  // The entry texts of a list parameter, one after the other without
  // terminators; null for an unmapped index.
  virtual const char* GetParameterListText(int32_t index) { return nullptr; }

  virtual bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) { return false; }
  virtual int32_t InstrumentForNote(const NoteC_c& note) { return note.channel; }
  virtual int32_t GetHostId() { return 0; }
  virtual int32_t GetEditInstrument() { return 0; }
  // The system settings' "Font Color" value.
  virtual int32_t GetFontColourSetting() { return 0; }

  virtual void AttachEditor(SynthEditor_c* editor) {}
  virtual void DetachEditor(SynthEditor_c* editor) {}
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
