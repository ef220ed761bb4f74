// AEffGUIEditor: the bridge between the host's editor calls (AEffEditor) and a
// CFrame.
//
// Threads: the host calls open, close, idle, keys, wheel and knob mode on its
// GUI thread, bracketed by enterHostCall / leaveHostCall, which hold the
// editor's GUI lock (re-entrant). When the host gives the editor no idle
// calls, a timer of ours (every kTimerPeriodMs) runs idle instead, under the
// same lock, once kHostIdleTimeoutMs passed without a host idle; so exactly
// one thread at a time touches the views. isGuiThread tells whether the
// calling thread holds the lock.
//
// Idle: idle has an in-idle guard: it lets the frame deliver events and
// redraw (CFrame::idle) unless it is already doing so further up the stack.
// Gestures call doIdleStuff on every pass, which runs the (derived) idle work
// and redraws without delivering new events.
//
// Platform: frames ask createPlatform for their window; the default makes an
// X11 child window of the host's window, tied to the GUI lock (a dialog opened
// by the thread that holds it belongs to this editor and repaints it), and
// starts the timer. Tests give a
// platform of their own with setPlatformFactory.
//
// Derived editors stop the timer first thing in their destructor
// (stopIdleTimer), so no tick reaches a half-destroyed editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gui/GuiTypes.h"
#include "platform/os/Lock.h"
#include "platform/os/Timer.h"
#include "platform/vst/AEffEditor.h"

class CFrame;
class CView;
class FramePlatform_i;

// Makes the platform of a frame; the frame owns what it answers.
class FramePlatformFactory_i {
 public:
  virtual ~FramePlatformFactory_i() = default;
  virtual FramePlatform_i* CreatePlatform(void* systemWindow, const CRect& size) = 0;
};

class AEffGUIEditor : public AEffEditor {
 public:
  static constexpr int32_t kTimerPeriodMs = 25;
  static constexpr uint32_t kHostIdleTimeoutMs = 100;

  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override;

  bool getRect(ERect** rect) override;
  bool open(void* ptr) override;
  void close() override;
  void idle() override;
  bool onKeyDown(VstKeyCode& key) override;
  bool onKeyUp(VstKeyCode& key) override;
  bool onWheel(float distance) override;
  bool setKnobMode(VstInt32 mode) override;
  void enterHostCall() override;
  void leaveHostCall() override;

  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  // Host notices around an edit gesture (the effect's begin and end edit).
  virtual void beginEdit(VstInt32 index);
  virtual void endEdit(VstInt32 index);
  // The work of one idle pass inside a gesture: idle, then a redraw.
  virtual void doIdleStuff();
  // A view left its container (the frame tells); editors forget pointers
  // into it here. released: the container let go of its reference too, so
  // the view may be gone; otherwise it lives on, detached (a hidden panel).
  virtual void viewRemoved(CView* /*view*/, bool /*released*/) {}

  CFrame* getFrame() const { return frame_; }
  static int32_t getKnobMode() { return knobMode_.load(); }

  // The platform for a frame in systemWindow; null when none can be made.
  virtual FramePlatform_i* createPlatform(void* systemWindow, const CRect& size);
  // Tests: frames get their platform here instead (not owned; null resets).
  void setPlatformFactory(FramePlatformFactory_i* factory) { factory_ = factory; }

  Lock_c& getGuiLock() { return guiLock_; }
  bool isGuiThread() const;
  // One timer pass (public for tests, which drive it with their own clock).
  void timerTick();
  void stopIdleTimer();
  bool isIdleTimerRunning() const;
  bool isInIdle() const { return inIdle_; }

 protected:
  void startIdleTimer();
  static void TimerCallback(void* user, uint32_t message, uintptr_t id, uint32_t timeMs);

  ERect rect_{};
  CFrame* frame_ = nullptr;

 private:
  static std::atomic<int32_t> knobMode_;
  FramePlatformFactory_i* factory_ = nullptr;
  Lock_c guiLock_;
  std::atomic<int32_t> guiDepth_{0};
  std::atomic<uintptr_t> guiOwner_{0};
  std::unique_ptr<Timer_c> timer_;
  std::atomic<uint32_t> lastHostIdle_{0};
  bool inIdle_ = false;
  bool inTimerTick_ = false;
};
