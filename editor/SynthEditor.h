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
// (GetBitmap), on the GUI thread from open on: construction reads only the
// background's size from its header, so an instance whose editor never opens
// decodes no picture. The background and back-frame bitmaps are null until
// the first open fetches them.
//
// Controls (SynthEditorControls.cpp): every editor parameter has a control
// slot and an Edit. A page binds a control to a slot directly (the editor is
// its listener and sends its changes: BindControl and the Add creators) or
// through the slot's Edit (InitEdit, GetEdit). Engine values come back
// through UpdateControl from the update queue. Binders and creators take over
// the reference of the control they are given or make: it belongs to the
// container it joins, and is released when it cannot be bound.
//
// Sub-frames and frame-switch rules (SynthEditorFrames.cpp): numbered
// panels (1..767) that pages nest in each other, and rules by which a
// parameter's integer value picks the shown sub-frame of a group. A rule
// pass repeats while it changes something, at most rule count + 1 times, so
// rules that fight over one sub-frame cannot loop forever.
//
// Begin and end edit of a gesture reach the host only for host parameters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "controls/CControlListenerZu.h"
#include "controls/CFileDialog3Zu.h"
#include "controls/EditorEngine.h"
#include "controls/NoteDisplay.h"
#include "editor/ControlSlot.h"
#include "editor/Dependency.h"
#include "editor/Edit.h"
#include "editor/EditorUpdateQueue.h"
#include "editor/FrameSwitchRule.h"
#include "platform/gui/AEffGUIEditor.h"
#include "shell/EditorLink.h"

class CBitmap;
class CControlZu;
class CMenuFileList;
class CModulFrameZu;
class CView;
class CViewContainer;

class SynthEditor_c : public AEffGUIEditor, public CControlListenerZu, public EditorLink_i, public FileWorkSource_i {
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
  static constexpr int32_t kMaxRules = 256;
  static constexpr int32_t kDependencyCapacity = 128;
  static constexpr int32_t kDisplayTextSize = 320;
  // A file-list entry's value: index / 127.
  static constexpr float kFileListStep = 0.007874016f;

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
  void viewRemoved(CView* view, bool released) override;
  void beginEdit(VstInt32 index) override;
  void endEdit(VstInt32 index) override;

  // --- Engine notices (any thread) ---------------------------------------------
  void ParameterChanged(int32_t parameter, bool immediate) override;
  void RequestFullRefresh() override;
  void EditInstrumentChanged(int32_t /*instrument*/) override {}
  void FlipFrame(int32_t instrument) override;
  void SpareHook2(bool /*flag*/) override {}
  void ApplyTextColour(int32_t setting) override;
  void ShowNoteEvent(bool allDisplays, const NoteC_c& note) override;
  void ClearNoteDisplays() override;

  virtual void QueueParameterUpdate(int32_t slot, bool immediate);
  virtual void RefreshDisplay() { RequestFullRefresh(); }
  virtual void SetTextColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  virtual void ApplyKnobMode();
  virtual void RemoveView(CModulFrameZu** stored);
  virtual void DestroyFrames();
  virtual void TextEntered(int32_t /*slot*/, const char* /*text*/) {}
  virtual int32_t SpareQuery() { return -1; }
  virtual void SpareHook1() {}
  virtual void OnFramesSwitched() {}

  // --- Controls (CControlListenerZu, SynthEditorControls.cpp) ----------------------
  void valueChanged(CDrawContext* context, CControl* control) override;
  void ControlClicked(CDrawContext* context, CControl* control, bool rightButton) override;
  void DispatchControl(CDrawContext* context, CControlZu* control);
  void SendControlChange(CControlZu* control);
  void SendGroupDelta(CControlZu* control, int32_t slot, float before);

  // Creators and binders (rectangles as x, y, width, height). All need the
  // engine and a container; slots are clamped into the slots in use.
  void InitEdit(int32_t slot);
  void AddRadioButtons(CViewContainer* container, int32_t slot, CCoord x, CCoord y, int32_t columns, int32_t rows,
                       CBitmap* bitmap, bool rowMajor);
  void AddMenu(CViewContainer* container, const CColor& fontColour, int32_t slot, CCoord x, CCoord y, CCoord width,
               CCoord height, CHoriTxtAlign align, bool submenuText, bool checkStyle, bool drawFlag,
               int32_t menuOption);
  void AddMenuPlain(CViewContainer* container, const CColor& fontColour, int32_t slot, CCoord x, CCoord y, CCoord width,
                    CCoord height, bool checkStyle, bool drawFlag, int32_t menuOption, CHoriTxtAlign align);
  void AddBitmapMenu(CViewContainer* container, const CColor& fontColour, CBitmap* bitmap, int32_t slot, CCoord x,
                     CCoord y, bool submenuText, bool checkStyle, bool drawFlag, int32_t menuOption);
  void AddBitmapMenuPlain(CViewContainer* container, const CColor& fontColour, CBitmap* bitmap, int32_t slot, CCoord x,
                          CCoord y, bool checkStyle, bool drawFlag);
  // listIndex: an instrument (-1 = the edit instrument) for instrument lists.
  void AddFileListMenu(CViewContainer* container, int32_t slot, int32_t listIndex, CCoord x, CCoord y, CCoord width,
                       CCoord height, bool folders, bool synthWide, const char* name);
  void BindFileListMenu(CMenuFileList* menu, int32_t slot, CViewContainer* container);
  void AddModDepthDisplay(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height);
  void AddTextEdit(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height,
                   const CColor& fontColour, int32_t face, CHoriTxtAlign align, bool freeText, bool transparent);
  void AddValueDisplay(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height,
                       const CColor& colour);
  void AddOnOffButton(CViewContainer* container, int32_t slot, CCoord x, CCoord y, CBitmap* bitmap, bool transparent);
  void AddTouchArea(CViewContainer* container, int32_t slot, int32_t command, int32_t first, int32_t second, CCoord x,
                    CCoord y, CCoord width, CCoord height, bool repeat);
  void AddSlider(int32_t slot, CCoord x, CCoord y, CCoord width, CCoord height, CCoord travelX, CCoord travelY,
                 CCoord travelWidth, CCoord travelHeight, CBitmap* handle, CBitmap* background,
                 CViewContainer* container);
  // types: null-terminated patterns ("*.fxp", ...); mode 0 load, 1 save;
  // startFolder: where the dialog starts without a usable remembered folder.
  void AddFileDialogButton(CViewContainer* container, int32_t slot, const char* title, const char* description,
                           const char* const* types, const char* valueName, int32_t mode, CCoord x, CCoord y,
                           CCoord width, CCoord height, const char* startFolder = nullptr);
  // FileWorkSource_i: none here; a product names the file of each button.
  std::string FileWorkPath(int32_t /*slot*/) override { return {}; }
  // A slot's stored text (a path whole); empty without an engine.
  std::string SlotText(int32_t slot);
  void BindControl(CControlZu* control, int32_t slot, CViewContainer* container);
  // One control for several parameters: entry i gets tag slots[i].
  void BindMultiParameterControl(CControlZu* control, const int32_t* slots, int32_t count, CViewContainer* container);
  void SetControlEnabled(int32_t slot, bool enabled);
  void SetSlotKind(int32_t slot, int32_t kind);

  // Null when the table could not be made; slots outside it give null.
  Edit* GetEdit(int32_t slot);
  const ControlSlot* GetControlSlot(int32_t slot) const;
  int32_t GetSlotParameter(int32_t slot) const;
  int32_t ClampSlot(int32_t slot) const { return std::clamp(slot, 0, controlSlots_ > 0 ? controlSlots_ - 1 : 0); }
  // Font by text height: 10 very small, 11..13 small, else normal.
  static int32_t FontForHeight(CCoord height);

  // --- Sub-frames and frame-switch rules (SynthEditorFrames.cpp) -----------------
  // The new sub-frame joins no container; the caller adds it where it belongs.
  void AddSubFrame(int32_t number, CCoord x, CCoord y, CBitmap* bitmap, const char* name);
  CModulFrameZu* GetSubFrame(int32_t number) const;
  // With release the sub-frame goes and its number is free again.
  void DetachSubFrame(CViewContainer* container, int32_t number, bool release);
  void DetachSubFrameFrom(int32_t outer, int32_t inner, bool release);
  void DetachNestedSubFrames(int32_t number, int32_t count);
  void DetachAllSubFrames(int32_t count);
  // frames: the group's sub-frames in value order (count of them, at most
  // FrameSwitchRule::kFrames). A rule beyond kMaxRules is ignored.
  void AddFrameSwitchRule(int32_t parameter, int32_t groupFrame, const int32_t* frames, int32_t count);
  void AddFrameSwitchRule(int32_t parameter, int32_t groupFrame, std::initializer_list<int32_t> frames) {
    AddFrameSwitchRule(parameter, groupFrame, frames.begin(), static_cast<int32_t>(frames.size()));
  }
  // parameter -1: all rules.
  void ApplyFrameSwitchRules(int32_t parameter);
  // list: at most FrameSwitchRule::kFrames numbers, ending at one of 0 or less.
  virtual void ShowFrameOfGroup(CViewContainer* group, const int32_t* list, int32_t position, bool& changed);
  // views: null-terminated.
  virtual void ShowViewOfGroup(CViewContainer* group, CView* const* views, int32_t position);
  virtual void SwapSubFrames(int32_t outer, int32_t inner);
  int32_t GetRuleCount() const { return ruleCount_; }
  const FrameSwitchRule& GetRule(int32_t i) const { return rules_[std::clamp(i, 0, kMaxRules - 1)]; }
  Dependency_c& GetDependencies() { return dependencies_; }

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
  // --- The control table (SynthEditorControls.cpp) --------------------------------
  virtual void ResetControlTable();
  virtual void UpdateAllControls();
  virtual void UpdateControl(int32_t slot, bool applyRules);
  virtual void ClearFrameSwitchRules();
  // Every control of every slot takes the circular (or linear) knob mode.
  virtual void ApplyCircularModeToSlots(bool circular);
  // Every slot takes the text colour, by its kind.
  virtual void ApplyTextColourToSlots(const CColor& colour);
  // Slots redrawn with a parameter (any thread: read only what is fixed
  // before the open flag is set). Answers how many it wrote.
  virtual int32_t GetDependents(int32_t parameter, int32_t* out, int32_t capacity);

  // Numbered sub-frames (1..767); DestroyFrames releases them.
  CModulFrameZu* subFrames_[kSubFrames] = {};

 private:
  // The per-slot tables, on the heap (about a megabyte), made by the first
  // open: an instance whose editor never opens does not pay for them.
  struct ControlTable {
    ControlSlot slots[kMaxControlSlots];
    Edit edits[kMaxControlSlots];
    int32_t map[kMaxControlSlots];
  };
  ControlSlot* SlotAt(int32_t slot);
  // Binds a control as the slot's bound or special control.
  void PlaceInSlot(CControl* control, bool special, int32_t slot, CViewContainer* container);
  // Adds a view to a container, or releases it when that fails.
  static bool AddToContainer(CViewContainer* container, CView* view);
  // One pass over all rules; answers whether it changed something.
  bool RunRulePass();
  // Whether the view lies in the window now.
  bool IsOnScreen(const CView* view) const;
  // Counts the engine notices running, so close can wait for them.
  class NoticeScope;
  // The background and back-frame bitmaps, fetched at the first open; false
  // when one cannot be decoded.
  bool FetchFramePictures();
  // The control table, made at the first open; false when it cannot be.
  bool MakeControlTable();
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
  // The idle pass is refreshing every control (GUI thread).
  std::atomic<bool> refreshing_{false};
  ControlTable* table_ = nullptr;
  FrameSwitchRule rules_[kMaxRules];
  int32_t ruleCount_ = 0;
  Dependency_c dependencies_{kDependencyCapacity};
};
