// What the shell asks of the editor. The editor is optional: a headless
// instance has none, so the shell reaches it only through Synth's editor
// helpers, which check for it on every call.
#pragma once

#include <cstdint>

#include "framework/Note.h"

class EditorLink_i {
 public:
  virtual ~EditorLink_i() = default;

  // Queues the map index (and the indices linked to it) for redraw.
  virtual void ParameterChanged(int32_t mapIndex, bool flag) = 0;
  // Every control is redrawn at the next editor idle.
  virtual void RequestFullRefresh() = 0;
  virtual void EditInstrumentChanged(int32_t instrument) = 0;
  virtual void FlipFrame(int32_t instrument) = 0;
  virtual void SpareHook2(bool flag) = 0;
  // Re-applies the stored text colour; the argument is ignored.
  virtual void ApplyTextColour(int32_t ignored) = 0;
  virtual void ShowNoteEvent(bool allDisplays, const NoteC_c& note) = 0;
  virtual void ClearNoteDisplays() = 0;
};
