// A view that shows played notes (the editor's keyboards). The engine sets
// and clears keys from any thread, the audio thread included, so an
// implementation keeps its key states in atomics and only marks itself for
// redraw through the editor's queue (the tag below); it draws on the GUI
// thread.
#pragma once

#include <cstdint>

class NoteDisplay_i {
 public:
  virtual ~NoteDisplay_i() = default;
  // Velocity 0 releases the key.
  virtual void SetKey(int32_t key, int32_t velocity) = 0;
  virtual void ClearKeys() = 0;
  // The control slot whose redraw shows the change.
  virtual int32_t GetNoteDisplayTag() const = 0;
};
