// AEffEditor: the editor object a plug-in hands to AudioEffect::setEditor.
//
// The dispatcher forwards the host's editor opcodes here: the editor lives as
// a child of the window the host passes to open and is pumped from idle. The
// base class is a closed editor that does nothing; a GUI layer derives from it.
#pragma once

#include "platform/vst/VstInterface.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect = nullptr);
  virtual ~AEffEditor();

  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // Hands out a rectangle that the editor owns; the dispatcher guarantees
  // a non-null rect.
  virtual bool getRect(ERect** rect);
  // ptr is the host's parent window (an X11 Window carried in a pointer).
  virtual bool open(void* ptr);
  virtual void close();
  virtual bool isOpen();
  virtual void idle();

  virtual bool onKeyDown(VstKeyCode& keyCode);
  virtual bool onKeyUp(VstKeyCode& keyCode);
  virtual bool onWheel(float distance);
  virtual bool setKnobMode(VstInt32 val);

  // The dispatcher brackets every host call into the editor with these, so
  // an editor that also runs from a thread of its own can keep its work on
  // one thread at a time.
  virtual void enterHostCall() {}
  virtual void leaveHostCall() {}

  AudioEffect* getEffect() { return effect; }
  void* getSystemWindow() { return systemWindow; }

 protected:
  AudioEffect* effect = nullptr;
  void* systemWindow = nullptr;
};

// Holds AEffEditor::enterHostCall for a scope (null editor: nothing).
class EditorCallScope {
 public:
  explicit EditorCallScope(AEffEditor* editor) : editor_(editor) {
    if (editor_ != nullptr) editor_->enterHostCall();
  }
  ~EditorCallScope() {
    if (editor_ != nullptr) editor_->leaveHostCall();
  }
  EditorCallScope(const EditorCallScope&) = delete;
  EditorCallScope& operator=(const EditorCallScope&) = delete;

 private:
  AEffEditor* editor_;
};
