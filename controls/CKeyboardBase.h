// CKeyboardBase: a keyboard that shows the notes sounding and plays notes
// with the mouse.
//
// Showing: one state per MIDI key (0 = silent, else the velocity shown),
// set by the engine's note events through the editor's note display from
// any thread, the audio thread included. The states are atomics and a
// change only raises an atomic redraw mark that isDirty reports; drawing
// happens on the GUI thread.
//
// Playing: while the left button is held the key under the pointer sounds
// (editor command 61 with the keyboard's tag and a Note_c; velocity 0 ends
// the note). Sliding to another key starts the new note before it ends the
// old one, so slides play legato; only x is tested against the keyboard.
// The mouse never changes the key states: the engine's notes come back
// through the note display. Subclasses give the key geometry (KeyFromPoint)
// and the drawing.
#pragma once

#include <atomic>

#include "controls/CControlZu.h"
#include "controls/NoteDisplay.h"
#include "framework/Note.h"

class EditorEngine_i;

class CKeyboardBase : public CControlZu, public NoteDisplay_i {
 public:
  static constexpr int32_t kKeys = 128;
  static constexpr int32_t kPlayCommand = 61;

  CKeyboardBase(const CRect& size, CControlListenerZu* listener, int32_t tag, EditorEngine_i* engine,
                int32_t baseOctave, int32_t octaves);
  ~CKeyboardBase() override;

  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  bool isDirty() const override;

  // NoteDisplay_i (any thread).
  void SetKey(int32_t key, int32_t velocity) override;
  void ClearKeys() override;
  int32_t GetNoteDisplayTag() const override { return GetTagAt(0); }

  // The key and velocity under a point relative to the control's top-left.
  virtual bool KeyFromPoint(CCoord x, CCoord y, Note_c& note) = 0;

  int32_t GetKeyState(int32_t key) const;
  int32_t GetBaseOctave() const { return baseOctave_; }
  int32_t GetOctaveCount() const { return octaves_; }

 protected:
  // Drawing takes the redraw mark (call at the start of draw).
  void TakeKeyChanges() { keysChanged_.store(false); }

 private:
  void Send(const Note_c& note);

  EditorEngine_i* engine_;
  std::atomic<int32_t> keys_[kKeys];
  std::atomic<bool> keysChanged_{false};
  int32_t baseOctave_;
  int32_t octaves_;
};
