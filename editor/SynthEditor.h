// SynthEditor_c: the editor base of a plug-in built on the shell.
//
// It is the editor the host sees: it opens the frame with the full-size panel
// "MainEditFrame" (and "MainBackFrame" when it has a back-frame bitmap) in the
// host's window, forwards keys and the wheel, reports the control resting
// under the mouse to the engine and keeps every control in step with the
// engine's parameters through its update queue, drained on the idle pass. A
// product editor derives from it, builds its pages in its own open (after
// calling this open) and then sets the open flag (SetOpenFlag).
//
// Threads (see AEffGUIEditor for the GUI lock): views are touched only on the
// GUI thread. The engine's notices (EditorLink_i) may come from any thread:
// ParameterChanged, RequestFullRefresh and the note displays only write the
// update queue and atomics; a notice that would touch views (an immediate
// redraw, the knob mode, the text colour, a frame flip) is done at once on
// the GUI thread and otherwise left to the next idle pass. close clears the
// open flag and waits for notices in flight before it releases any view; the
// destructor detaches from the engine, which waits the same way; derived
// editors call BeginTeardown first in their own destructors.
//
// Bitmaps come from the process-wide EditorBitmapCache by PNG resource id
// (GetBitmap); the editor's size is its background bitmap's.
//
// The control table and bindings, the sub-frames and frame-switch rules and
// the dependency list of the editor come through the protected hooks below
// (UpdateControl, UpdateAllControls, ResetControlTable, GetDependents, ...),
// which the control-binding layer overrides.
#pragma once

#include <atomic>
#include <cstdint>

#include "controls/CControlListenerZu.h"
#include "editor/EditorEngine.h"
#include "editor/EditorUpdateQueue.h"
#include "editor/NoteDisplay.h"
#include "platform/gui/AEffGUIEditor.h"
#include "shell/EditorLink.h"

class CBitmap;
class CControlZu;
class CModulFrameZu;
class CView;

class SynthEditor_c : public AEffGUIEditor, public CControlListenerZu, public EditorLink_i {
 public:
  static constexpr int32_t kMaxControlSlots = 8192;
  static constexpr int32_t kHoverThreshold = 25;
  static constexpr int32_t kSubFrames = 768;
  static constexpr int32_t kNoteDisplays = 3;
  static constexpr int32_t kTeardownWaitMs = 50;
  static constexpr int32_t kTeardownWaits = 5;
  // Editor commands of the engine.
  static constexpr int32_t kCommandKeyDown = 5;
  static constexpr int32_t kCommandKeyUp = 6;

  SynthEditor_c(EditorEngine_i* engine, int32_t controlSlots, int32_t backgroundId, int32_t backFrameId);
  ~SynthEditor_c() override;

  // --- Host (GUI thread) -----------------------------------------------------
  bool open(void* ptr) override;
  void close() override;
  void idle() override;
  bool onKeyDown(VstKeyCode& key) override;
  bool onKeyUp(VstKeyCode& key) override;
  bool onWheel(float distance) override;
  bool setKnobMode(VstInt32 mode) override;
  void viewRemoved(CView* view) override;

  // --- Engine notices (any thread) ---------------------------------------------
  void ParameterChanged(int32_t parameter, bool immediate) override;
  void RequestFullRefresh() override;
  void EditInstrumentChanged(int32_t instrument) override {}
  void FlipFrame(int32_t instrument) override;
  void SpareHook2(bool flag) override {}
  void ApplyTextColour(int32_t setting) override;
  void ShowNoteEvent(bool allDisplays, const NoteC_c& note) override;
  void ClearNoteDisplays() override;

  virtual void QueueParameterUpdate(int32_t slot, bool immediate);
  virtual void RefreshDisplay() { RequestFullRefresh(); }
  virtual void SetTextColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  virtual void ApplyKnobMode();
  virtual void RemoveView(CModulFrameZu** stored);
  virtual void DestroyFrames();
  virtual void TextEntered(int32_t slot, const char* text) {}
  virtual int32_t SpareQuery() { return -1; }
  virtual void SpareHook1() {}
  virtual void OnFramesSwitched() {}

  // --- Controls (CControlListenerZu); the binding layer takes the values ---------
  void valueChanged(CDrawContext* context, CControl* control) override {}
  void ControlClicked(CDrawContext* context, CControl* control, bool rightButton) override {}

  // --- For derived editors --------------------------------------------------------
  CBitmap* GetBitmap(int32_t id);
  void SetOpenFlag(bool open) { open_.store(open); }
  bool IsEditorOpen() const { return open_.load(); }
  void SetNoteDisplay(int32_t index, const NoteC_c& note);
  void AttachNoteDisplay(int32_t index, NoteDisplay_i* display);
  void SetKnobModeParameter(int32_t parameter) { knobModeParameter_ = parameter; }
  int32_t GetKnobModeParameter() const { return knobModeParameter_; }
  // The engine goes before the editor: nothing calls it from then on.
  void ForgetEngine() { engine_.store(nullptr); }
  // First thing in every derived editor's destructor (and again in this
  // one): stops the idle timer and detaches from the engine, waiting for
  // notices in flight, so nothing reaches a half-destroyed editor.
  void BeginTeardown();

  EditorEngine_i* GetEngine() const { return engine_.load(); }
  bool IsConstructed() const { return constructed_; }
  CModulFrameZu* GetMainContainer() const { return mainContainer_; }
  CModulFrameZu* GetBackContainer() const { return backContainer_; }
  CBitmap* GetBackgroundBitmap() const { return background_; }
  CBitmap* GetBackFrameBitmap() const { return backFrameBitmap_; }
  bool IsBackFrameShown() const { return backShown_.load(); }
  CCoord GetEditorWidth() const { return width_; }
  CCoord GetEditorHeight() const { return height_; }
  int32_t GetControlSlotCount() const { return controlSlots_; }
  CColor GetTextColour() const { return textColour_; }
  CControlZu* GetLastHovered() const { return lastHovered_; }
  int32_t GetHoverCount() const { return hoverCount_; }
  CControlZu* GetLastSending() const { return lastSending_; }
  void SetLastSending(CControlZu* control) { lastSending_ = control; }
  EditorUpdateQueue& GetUpdateQueue() { return queue_; }

  CColor secondColour_{255, 255, 255, 255};
  CColor thirdColour_{0, 0, 0, 255};
  CColor fourthColour_{0, 0, 0, 255};

 protected:
  // --- Hooks of the control-binding layer (empty here) ----------------------------
  virtual void ResetControlTable() {}
  virtual void UpdateAllControls() {}
  virtual void UpdateControl(int32_t slot, bool applyRules) {}
  virtual void ClearFrameSwitchRules() {}
  // Every control of every slot takes the circular (or linear) knob mode.
  virtual void ApplyCircularModeToSlots(bool circular) {}
  // Every slot takes the text colour, by its kind.
  virtual void ApplyTextColourToSlots(const CColor& colour) {}
  // Slots redrawn with a parameter (any thread: read only what is fixed
  // before the open flag is set). Answers how many it wrote.
  virtual int32_t GetDependents(int32_t parameter, int32_t* out, int32_t capacity) { return 0; }

  // Numbered sub-frames (1..767); DestroyFrames releases them.
  CModulFrameZu* subFrames_[kSubFrames] = {};

 private:
  // Counts the engine notices running, so close can wait for them.
  class NoticeScope;
  void ReportHover();
  void DrainQueue();
  void RunDeferred();
  void DoFlipFrame();
  void WaitForNotices();
  bool ShowPanel(CModulFrameZu* panel, CBitmap* bitmap);

  std::atomic<EditorEngine_i*> engine_;
  int32_t controlSlots_;
  int32_t backgroundId_;
  int32_t backFrameId_;
  bool constructed_ = false;
  bool countedInCache_ = false;
  CModulFrameZu* mainContainer_ = nullptr;
  CModulFrameZu* backContainer_ = nullptr;
  CBitmap* background_ = nullptr;
  CBitmap* backFrameBitmap_ = nullptr;
  CColor textColour_{255, 255, 255, 255};
  CCoord height_ = 0;
  CCoord width_ = 0;
  std::atomic<bool> open_{false};
  CControlZu* lastHovered_ = nullptr;
  CControlZu* lastSending_ = nullptr;
  EditorUpdateQueue queue_;
  std::atomic<NoteDisplay_i*> noteDisplays_[kNoteDisplays] = {};
  std::atomic<bool> backShown_{false};
  int32_t knobModeParameter_ = -1;
  int32_t hoverCount_ = 0;
  std::atomic<int32_t> noticesInFlight_{0};
  // Work a notice asked for off the GUI thread, done by the next idle pass.
  std::atomic<bool> flipPending_{false};
  std::atomic<bool> knobModePending_{false};
  std::atomic<bool> colourPending_{false};
};
