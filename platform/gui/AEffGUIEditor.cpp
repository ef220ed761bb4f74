/*
 * Hosts the plugin's editor: the host's idle, key and wheel calls go to the frame, and a timer
 * idles the frame when the host stops calling idle. Every host call takes guiLock_ and records the
 * owning thread and nesting depth, which isGuiThread reads. The X11 platform is built with the
 * same lock, and creating it starts the timer; close and the destructor stop it. The timer never
 * waits for the lock.
 */
#include "platform/gui/AEffGUIEditor.h"

#include <pthread.h>

#include <new>

#include "platform/gui/CFrame.h"
#include "platform/gui/X11Dialogs.h"
#include "platform/gui/X11Platform.h"
#include "platform/os/Clock.h"
#include "platform/vst/AudioEffectX.h"

std::atomic<int32_t> AEffGUIEditor::knobMode_{0};

namespace {

// Thread identity as an integer so it fits the atomic guiOwner_, where 0 means no owner.
uintptr_t ThisThread() {
  return static_cast<uintptr_t>(pthread_self());
}

}  // namespace

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

AEffGUIEditor::~AEffGUIEditor() {
  stopIdleTimer();
}

bool AEffGUIEditor::getRect(ERect** rect) {
  *rect = &rect_;
  return true;
}

bool AEffGUIEditor::open(void* ptr) {
  systemWindow = ptr;
  // Counts opening as a host idle, so the timer waits a full kHostIdleTimeoutMs before idling on
  // its own.
  lastHostIdle_.store(platform::NowMs());
  return true;
}

void AEffGUIEditor::close() {
  stopIdleTimer();
  systemWindow = nullptr;
}

void AEffGUIEditor::enterHostCall() {
  guiLock_.Enter();
  guiOwner_.store(ThisThread());
  guiDepth_.fetch_add(1);
}

void AEffGUIEditor::leaveHostCall() {
  // fetch_sub returns the old depth: 1 means the outermost call is leaving, so the owner is
  // cleared before the lock is released.
  if (guiDepth_.fetch_sub(1) == 1) guiOwner_.store(0);
  guiLock_.Leave();
}

bool AEffGUIEditor::isGuiThread() const {
  return guiDepth_.load() > 0 && guiOwner_.load() == ThisThread();
}

void AEffGUIEditor::idle() {
  EditorCallScope scope(this);
  // Idles run by the timer leave the stamp alone, so the timer keeps idling until the host calls
  // again.
  if (!inTimerTick_) lastHostIdle_.store(platform::NowMs());
  // inIdle_ stops a nested call from re-entering frame_->idle while it is still running.
  if (inIdle_ || frame_ == nullptr) return;
  inIdle_ = true;
  frame_->idle();
  inIdle_ = false;
}

void AEffGUIEditor::doIdleStuff() {
  EditorCallScope scope(this);
  idle();
  if (frame_ != nullptr) frame_->update();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) {
  EditorCallScope scope(this);
  return frame_ != nullptr && frame_->onKeyDownEvent(key) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
  EditorCallScope scope(this);
  return frame_ != nullptr && frame_->onKeyUpEvent(key) == 1;
}

bool AEffGUIEditor::onWheel(float distance) {
  EditorCallScope scope(this);
  if (frame_ == nullptr || frame_->getPlatform() == nullptr) return false;
  return frame_->onWheelEvent(frame_->getPlatform()->GetMouseLocation(), distance);
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
  knobMode_.store(mode);
  return true;
}

void AEffGUIEditor::beginEdit(VstInt32 index) {
  if (auto* effectX = dynamic_cast<AudioEffectX*>(effect)) effectX->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
  if (auto* effectX = dynamic_cast<AudioEffectX*>(effect)) effectX->endEdit(index);
}

FramePlatform_i* AEffGUIEditor::createPlatform(void* systemWindow, const CRect& size) {
  if (factory_ != nullptr) return factory_->CreatePlatform(systemWindow, size);
  FramePlatform_i* platform = gui::CreateX11Platform(systemWindow, size, &guiLock_);
  if (platform == nullptr) return nullptr;
  // A display is there: the engine's questions and file choices get windows.
  gui::InstallX11Dialogs();
  startIdleTimer();
  return platform;
}

void AEffGUIEditor::startIdleTimer() {
  // If the allocation fails, no timer runs and only the host's idle calls reach the frame.
  if (!timer_) timer_.reset(new (std::nothrow) Timer_c());
  if (timer_) timer_->Start(&AEffGUIEditor::TimerCallback, kTimerPeriodMs, this);
}

void AEffGUIEditor::stopIdleTimer() {
  if (timer_) timer_->Stop();
}

bool AEffGUIEditor::isIdleTimerRunning() const {
  return timer_ && timer_->IsRunning();
}

void AEffGUIEditor::TimerCallback(void* user, uint32_t, uintptr_t, uint32_t) {
  static_cast<AEffGUIEditor*>(user)->timerTick();
}

void AEffGUIEditor::timerTick() {
  // Never wait here: the host may hold the lock for a long modal call.
  if (!guiLock_.TryEnter()) return;
  guiOwner_.store(ThisThread());
  guiDepth_.fetch_add(1);
  // Unsigned subtraction: with the last host idle at 1000 ms and now at 1300 ms, the gap is 300
  // ms.
  const uint32_t sinceHostIdle = platform::NowMs() - lastHostIdle_.load();
  if (isOpen() && sinceHostIdle >= kHostIdleTimeoutMs) {
    inTimerTick_ = true;
    idle();
    inTimerTick_ = false;
  }
  // Undoes the owner and depth set above and releases the lock taken by TryEnter.
  leaveHostCall();
}
