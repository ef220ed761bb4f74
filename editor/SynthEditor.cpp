/*
 * Connects the host's editor calls to an engine seen only through EditorEngine_i. The constructor
 * attaches to the engine, counts itself in the shared bitmap cache and takes its size from PNG
 * headers alone; open decodes the pictures and builds a frame holding a main panel, with an
 * optional back panel shown by flipping. Engine notices may come from any thread: each one counts
 * itself through NoticeScope and checks open_. Off the GUI thread a notice only queues a slot or
 * sets a pending flag, and idle handles these later. Teardown detaches the engine, clears open_
 * and waits for running notices before any view is released.
 */
#include "editor/SynthEditor.h"

#include <algorithm>
#include <new>
#include <thread>

#include "controls/CControlZu.h"
#include "editor/CModulFrameZu.h"
#include "editor/EditorBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace {

// Slots redrawn together with one parameter, at most.
constexpr int32_t kMaxDependents = 128;

// Whether view lies inside (or is) container.
bool IsInside(const CView* view, const CView* container) {
  // A null view, such as a cleared hover or sender pointer, gives false, so callers need no check
  // of their own.
  for (const CView* v = view; v != nullptr; v = v->getParentView()) {
    if (v == container) return true;
  }
  return false;
}

}  // namespace

// The count is raised before Open reads open_, so a teardown that clears open_ and then waits sees
// either this notice finish or this notice find the editor closed.
class SynthEditor_c::NoticeScope {
 public:
  explicit NoticeScope(SynthEditor_c& editor) : editor_(editor) { editor_.noticesInFlight_.fetch_add(1); }
  ~NoticeScope() { editor_.noticesInFlight_.fetch_sub(1); }
  NoticeScope(const NoticeScope&) = delete;
  NoticeScope& operator=(const NoticeScope&) = delete;
  bool Open() const { return editor_.open_.load(); }

 private:
  SynthEditor_c& editor_;
};

// The engine is attached before anything can fail, so the destructor's detach always has a
// matching attach; if any later step fails, constructed_ stays false and open refuses.
SynthEditor_c::SynthEditor_c(EditorEngine_i* engine, int32_t controlSlots, int32_t backgroundId, int32_t backFrameId)
    : AEffGUIEditor(engine != nullptr ? engine->GetEffect() : nullptr),
      engine_(engine),
      controlSlots_(std::clamp(controlSlots, 0, kMaxControlSlots)),
      backgroundId_(backgroundId),
      backFrameId_(backFrameId),
      queue_(std::clamp(controlSlots, 0, kMaxControlSlots)) {
  if (engine != nullptr) engine->AttachEditor(this);
  if (!EditorBitmapCache::AddEditor()) return;
  // Marks a successful AddEditor, so the destructor removes only a count that was actually made.
  countedInCache_ = true;
  // The host asks for the size before it opens: the headers tell it, and the
  // pictures wait for open.
  CCoord backWidth = 0;
  CCoord backHeight = 0;
  // A back frame id below 0 means there is no back panel; a given id whose header cannot be read
  // stops construction here.
  if (backFrameId_ >= 0 && !EditorBitmapCache::PictureSize(backFrameId_, backWidth, backHeight)) return;
  if (!EditorBitmapCache::PictureSize(backgroundId_, width_, height_)) return;
  // ERect is top, left, bottom, right, so an 800 by 600 background gives {0, 0, 600, 800}.
  rect_ = ERect{0, 0, static_cast<VstInt16>(height_), static_cast<VstInt16>(width_)};
  backShown_.store(false);
  textColour_ = CColor{255, 255, 255, 255};
  constructed_ = true;
  ResetControlTable();
}

// The order matters: the exchange makes DetachEditor run at most once even if teardown is reached
// twice, clearing open_ turns new notices away, and the wait then drains the notices already past
// their check.
void SynthEditor_c::BeginTeardown() {
  stopIdleTimer();
  // From here on no notice of the engine reaches this editor.
  if (EditorEngine_i* engine = engine_.exchange(nullptr)) engine->DetachEditor(this);
  open_.store(false);
  WaitForNotices();
}

SynthEditor_c::~SynthEditor_c() {
  BeginTeardown();
  {
    // Frames go only after teardown, so no notice can still be using a view while it is being
    // released.
    EditorCallScope scope(this);
    if (frame_ != nullptr) DestroyFrames();
  }
  if (countedInCache_) EditorBitmapCache::RemoveEditor();
  delete table_;
}

CBitmap* SynthEditor_c::GetBitmap(int32_t id) {
  // The cache owns the bitmap until the last editor goes, so the editor never forgets what it gets
  // here.
  return EditorBitmapCache::Get(id);
}

bool SynthEditor_c::MakeControlTable() {
  // The table is made on first open, so an instance whose editor is never shown does not allocate
  // it.
  if (table_ != nullptr) return true;
  table_ = new (std::nothrow) ControlTable;
  if (table_ == nullptr) return false;
  // Every slot edits its own parameter until a page maps it elsewhere.
  for (int32_t i = 0; i < kMaxControlSlots; ++i) table_->map[i] = i;
  return true;
}

bool SynthEditor_c::FetchFramePictures() {
  // Pictures are kept across closes; a failed decode leaves the pointer null, so the next open
  // asks the cache again, and the cache then retries.
  if (background_ == nullptr) background_ = GetBitmap(backgroundId_);
  if (backFrameId_ >= 0 && backFrameBitmap_ == nullptr) backFrameBitmap_ = GetBitmap(backFrameId_);
  return background_ != nullptr && (backFrameId_ < 0 || backFrameBitmap_ != nullptr);
}

void SynthEditor_c::WaitForNotices() {
  while (noticesInFlight_.load() != 0) std::this_thread::yield();
}

// --- Host ------------------------------------------------------------------------

bool SynthEditor_c::open(void* ptr) {
  EditorCallScope scope(this);
  EditorEngine_i* engine = engine_.load();
  // Refuses before touching the host window when there is no engine, construction failed, or a
  // picture or the table is missing.
  if (engine == nullptr || !constructed_ || !FetchFramePictures() || !MakeControlTable()) return false;
  // A second open without a close in between first tears down the old frame.
  if (frame_ != nullptr) close();
  EngineCallScope busy(engine);
  AEffGUIEditor::open(ptr);
  lastHovered_ = nullptr;
  hoverCount_ = 0;
  // The decoded background's size replaces the size read from its header.
  width_ = background_->getWidth();
  height_ = background_->getHeight();
  rect_ = ERect{0, 0, static_cast<VstInt16>(height_), static_cast<VstInt16>(width_)};
  CFrame* frame = new (std::nothrow) CFrame(CRect(0, 0, width_, height_), ptr, this);
  // A frame that did not open is released and the base editor closed, so a failed open leaves
  // nothing half built.
  if (frame == nullptr || !frame->isOpen()) {
    if (frame != nullptr) frame->forget();
    AEffGUIEditor::close();
    return false;
  }
  frame_ = frame;
  frame_->setTransparency(true);
  mainContainer_ = new (std::nothrow) CModulFrameZu(0, 0, width_, height_, frame_, background_, "MainEditFrame");
  if (backFrameBitmap_ != nullptr) {
    backContainer_ = new (std::nothrow) CModulFrameZu(0, 0, backFrameBitmap_->getWidth(), backFrameBitmap_->getHeight(),
                                                      frame_, backFrameBitmap_, "MainBackFrame");
  }
  // Only the main panel goes into the frame here; the back panel is added only when DoFlipFrame
  // shows it.
  if (mainContainer_ == nullptr || (backFrameBitmap_ != nullptr && backContainer_ == nullptr) ||
      !frame_->addView(mainContainer_)) {
    DestroyFrames();
    AEffGUIEditor::close();
    return false;
  }
  backShown_.store(false);
  ApplyTextColour(engine->GetFontColourSetting());
  return true;
}

void SynthEditor_c::close() {
  EditorCallScope scope(this);
  // Pending flips, knob modes and colours are dropped after the notices drain, so the next open
  // does not replay work meant for the old frame.
  open_.store(false);
  WaitForNotices();
  flipPending_.store(false);
  knobModePending_.store(false);
  colourPending_.store(false);
  // Also a frame whose pages were never finished goes.
  if (frame_ != nullptr) DestroyFrames();
  AEffGUIEditor::close();
}

void SynthEditor_c::idle() {
  EditorCallScope scope(this);
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || !open_.load()) return;
  EngineCallScope busy(engine);
  engine->ProcessIdleQueue();
  // open_ is read again after the engine's idle work, so a close during that work stops the pass
  // before the frame is touched.
  if (!open_.load()) return;
  RunDeferred();
  // While the control that last sent a change is still tracking the mouse, no hover is reported.
  if (lastSending_ == nullptr || !lastSending_->IsTracking()) ReportHover();
  DrainQueue();
  AEffGUIEditor::idle();
}

void SynthEditor_c::RunDeferred() {
  // Each exchange takes its flag exactly once, even if another thread sets it again while the work
  // runs.
  if (flipPending_.exchange(false)) DoFlipFrame();
  if (knobModePending_.exchange(false)) ApplyKnobMode();
  if (colourPending_.exchange(false))
    SetTextColour(textColour_.red, textColour_.green, textColour_.blue, textColour_.alpha);
}

void SynthEditor_c::ReportHover() {
  CView* view = frame_ != nullptr ? frame_->getCurrentView() : nullptr;
  while (auto* panel = dynamic_cast<CModulFrameZu*>(view)) view = panel->getCurrentView();
  auto* control = dynamic_cast<CControlZu*>(view);
  if (control == nullptr) {
    if (lastHovered_ != nullptr) lastHovered_->OnMouseExit();
    lastHovered_ = nullptr;
    return;
  }
  // A change of control sends the old one an exit and restarts the count.
  if (control != lastHovered_) {
    if (lastHovered_ != nullptr) lastHovered_->OnMouseExit();
    hoverCount_ = 0;
  }
  if (!control->HasHover()) {
    lastHovered_ = nullptr;
    return;
  }
  control->OnMouseOver();
  ++hoverCount_;
  // From the pass after kHoverThreshold onward, every idle pass over the same control reports its
  // tag to the engine as touched.
  if (hoverCount_ > kHoverThreshold) {
    if (EditorEngine_i* engine = engine_.load()) engine->ParameterTouched(control->getTag());
  }
  lastHovered_ = control;
}

void SynthEditor_c::DrainQueue() {
  if (!queue_.IsFullRefreshPending() && queue_.Count() == 0) return;
  // The busy mark lets DestroyFrames wait until a redraw in progress has finished.
  queue_.SetBusy(true);
  EditorUpdateQueue::Drained drained;
  queue_.Drain(drained);
  if (drained.fullRefresh) {
    // Reactions that ask for a full refresh while this one runs are covered
    // by it; kept, they would refresh every control on every idle pass.
    refreshing_.store(true);
    UpdateAllControls();
    refreshing_.store(false);
  } else {
    // The slots arrive oldest first and are redrawn newest first.
    for (int32_t i = drained.count - 1; i >= 0; --i) UpdateControl(drained.slots[i], true);
  }
  queue_.SetBusy(false);
}

bool SynthEditor_c::onKeyDown(VstKeyCode& key) {
  EditorCallScope scope(this);
  EditorEngine_i* engine = engine_.load();
  if (engine != nullptr &&
      engine->HandleEditorCommand(kCommandKeyDown, key.character, key.virt + 256 * key.modifier, nullptr)) {
    return true;
  }
  return AEffGUIEditor::onKeyDown(key);
}

bool SynthEditor_c::onKeyUp(VstKeyCode& key) {
  EditorCallScope scope(this);
  EditorEngine_i* engine = engine_.load();
  if (engine != nullptr &&
      engine->HandleEditorCommand(kCommandKeyUp, key.character, key.virt + 256 * key.modifier, nullptr)) {
    return true;
  }
  return AEffGUIEditor::onKeyUp(key);
}

bool SynthEditor_c::onWheel(float distance) {
  return AEffGUIEditor::onWheel(distance);
}

bool SynthEditor_c::setKnobMode(VstInt32 mode) {
  EditorCallScope scope(this);
  EditorEngine_i* engine = engine_.load();
  // Reports success even when it does nothing, so the host keeps its own knob mode.
  if (engine == nullptr || !engine->IsReady()) return true;
  mode = std::clamp<VstInt32>(mode, 0, 2);
  EngineCallScope busy(engine);
  if (knobModeParameter_ >= 0) {
    // Clamped mode 2 stores 1 and modes 0 and 1 store 0; ParameterChanged then redraws the
    // parameter and its dependents.
    engine->SetParameterInt(knobModeParameter_, mode == 2 ? 1 : 0);
    ApplyKnobMode();
    ParameterChanged(knobModeParameter_, true);
  }
  return true;
}

void SynthEditor_c::viewRemoved(CView* view, bool released) {
  // Hover and sender pointers inside the removed subtree are cleared, so ReportHover never calls a
  // view that is gone.
  if (IsInside(lastHovered_, view)) lastHovered_ = nullptr;
  if (IsInside(lastSending_, view)) lastSending_ = nullptr;
  // A page or area switch only detaches the panel that holds a note display:
  // the display lives on and shows the engine's notes again when its panel
  // comes back, so only a release lets go of it.
  if (!released) return;
  // The display is cleared before the wait, so a notice that has already loaded it finishes before
  // the view is released.
  for (auto& slot : noteDisplays_) {
    if (!IsInside(dynamic_cast<CView*>(slot.load()), view)) continue;
    // The engine may be showing a note on it right now.
    slot.store(nullptr);
    WaitForNotices();
  }
}

// --- Engine notices ----------------------------------------------------------------

void SynthEditor_c::QueueParameterUpdate(int32_t slot, bool immediate) {
  NoticeScope notice(*this);
  if (!notice.Open()) return;
  queue_.Push(slot);
  // The immediate redraw happens only on the GUI thread; the slot is queued as well, so idle draws
  // it again.
  if (immediate && isGuiThread()) UpdateControl(slot, true);
}

void SynthEditor_c::ParameterChanged(int32_t parameter, bool immediate) {
  NoticeScope notice(*this);
  if (!notice.Open() || parameter < 0) return;
  QueueParameterUpdate(parameter, immediate);
  int32_t dependents[kMaxDependents];
  // GetDependents may report more slots than fit in the array; only the first 128 are queued.
  const int32_t count = std::min(GetDependents(parameter, dependents, kMaxDependents), kMaxDependents);
  for (int32_t i = 0; i < count; ++i) QueueParameterUpdate(dependents[i], immediate);
  if (parameter == knobModeParameter_) {
    // The knob mode is applied now on the GUI thread, otherwise on the next idle pass.
    if (isGuiThread()) {
      ApplyKnobMode();
    } else {
      knobModePending_.store(true);
    }
  }
}

void SynthEditor_c::RequestFullRefresh() {
  // Only the GUI thread's own requests made during a full refresh are dropped; requests from other
  // threads still set the flag.
  if (refreshing_.load() && isGuiThread()) return;
  NoticeScope notice(*this);
  if (notice.Open()) queue_.RequestFullRefresh();
}

void SynthEditor_c::FlipFrame(int32_t /*instrument*/) {
  if (!isGuiThread()) {
    NoticeScope notice(*this);
    if (notice.Open()) flipPending_.store(true);
    return;
  }
  // On the GUI thread the flip needs no open check, as DoFlipFrame checks for a frame itself.
  DoFlipFrame();
}

bool SynthEditor_c::ShowPanel(CModulFrameZu* panel, CBitmap* bitmap) {
  // The frame, its mouse area and rect_ all take the size of the panel's picture; the result is
  // whether the frame accepted the panel.
  width_ = bitmap->getWidth();
  height_ = bitmap->getHeight();
  frame_->setSize(width_, height_);
  frame_->setMouseableArea(CRect(0, 0, width_, height_));
  rect_.right = static_cast<VstInt16>(width_);
  rect_.bottom = static_cast<VstInt16>(height_);
  return frame_->addView(panel);
}

void SynthEditor_c::DoFlipFrame() {
  if (engine_.load() == nullptr || backContainer_ == nullptr || frame_ == nullptr) return;
  if (frame_->isChild(mainContainer_)) {
    if (backFrameBitmap_ == nullptr) return;
    frame_->removeView(mainContainer_, false);
    ShowPanel(backContainer_, backFrameBitmap_);
    backShown_.store(true);
  } else {
    if (frame_->isChild(backContainer_)) frame_->removeView(backContainer_, false);
    ShowPanel(mainContainer_, background_);
    backShown_.store(false);
  }
  frame_->setDirty();
}

// The setting is not used: the colour already stored (white from the constructor) is applied
// again.
void SynthEditor_c::ApplyTextColour(int32_t /*setting*/) {
  if (!isGuiThread()) {
    colourPending_.store(true);
    return;
  }
  SetTextColour(textColour_.red, textColour_.green, textColour_.blue, textColour_.alpha);
}

void SynthEditor_c::SetTextColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  textColour_ = CColor{red, green, blue, alpha};
  // The colour is always stored but reaches the controls only while the editor is open, so a
  // colour set while closed is kept for later.
  if (open_.load()) ApplyTextColourToSlots(textColour_);
}

void SynthEditor_c::ApplyKnobMode() {
  EditorEngine_i* engine = engine_.load();
  if (!open_.load() || knobModeParameter_ < 0 || engine == nullptr) return;
  // A stored value below 0.5 means circular: mode 2 stores 1, which gives non-circular knobs.
  const bool circular = engine->GetParameterValue(knobModeParameter_) < 0.5f;
  ApplyCircularModeToSlots(circular);
}

void SynthEditor_c::AttachNoteDisplay(int32_t index, NoteDisplay_i* display) {
  // An index outside the table is ignored.
  if (index < 0 || index >= kNoteDisplays) return;
  noteDisplays_[index].store(display);
}

void SynthEditor_c::SetNoteDisplay(int32_t index, const NoteC_c& note) {
  NoticeScope notice(*this);
  if (index < 0 || index >= kNoteDisplays || !notice.Open()) return;
  NoteDisplay_i* display = noteDisplays_[index].load();
  // Notes are not shown while the back panel covers the displays; the redraw goes through the
  // display's tag and is never immediate.
  if (display == nullptr || backShown_.load()) return;
  display->SetKey(note.key, note.velocity);
  ParameterChanged(display->GetNoteDisplayTag(), false);
}

void SynthEditor_c::ShowNoteEvent(bool allDisplays, const NoteC_c& note) {
  NoticeScope notice(*this);
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr) return;
  if (allDisplays) {
    for (int32_t i = 0; i < kNoteDisplays; ++i) SetNoteDisplay(i, note);
  } else {
    // The engine picks the display; an index outside the table is dropped by SetNoteDisplay.
    SetNoteDisplay(engine->InstrumentForNote(note), note);
  }
}

void SynthEditor_c::ClearNoteDisplays() {
  NoticeScope notice(*this);
  if (!notice.Open()) return;
  for (auto& slot : noteDisplays_) {
    NoteDisplay_i* display = slot.load();
    if (display == nullptr) continue;
    display->ClearKeys();
    // Each cleared display is redrawn through its tag on the next idle pass.
    ParameterChanged(display->GetNoteDisplayTag(), false);
  }
}

// --- Teardown ------------------------------------------------------------------------

void SynthEditor_c::RemoveView(CModulFrameZu** stored) {
  if (stored == nullptr || *stored == nullptr) return;
  CModulFrameZu* view = *stored;
  // Children are released first, then the panel leaves its parent, is forgotten, and the stored
  // pointer is cleared.
  view->removeAll(true);
  // A sub-frame still in a container leaves it first, so nothing points at it.
  if (auto* parent = dynamic_cast<CViewContainer*>(view->getParentView())) parent->removeView(view, false);
  view->forget();
  *stored = nullptr;
}

void SynthEditor_c::DestroyFrames() {
  if (frame_ == nullptr) return;
  FramePlatform_i* platform = frame_->getPlatform();
  // Waits while a queue drain is marked busy, for at most kTeardownWaits sleeps of kTeardownWaitMs
  // each, and not at all without a platform.
  for (int32_t i = 0; i < kTeardownWaits && queue_.IsBusy() && platform != nullptr; ++i) {
    platform->SleepMs(kTeardownWaitMs);
  }
  // Every sub-frame leaves its parent first, so releasing one never takes a
  // sub-frame nested in it along.
  for (CModulFrameZu* sub : subFrames_) {
    if (sub == nullptr || sub == mainContainer_ || sub == backContainer_) continue;
    if (auto* parent = dynamic_cast<CViewContainer*>(sub->getParentView())) parent->removeView(sub, false);
  }
  for (CModulFrameZu*& sub : subFrames_) {
    // The main and back panels are only dropped from the list here; they are released below, after
    // the note displays are cleared.
    if (sub == mainContainer_ || sub == backContainer_) {
      sub = nullptr;
      continue;
    }
    RemoveView(&sub);
  }
  // Displays are cleared and running notices drained before the panels release the children that
  // hold them.
  for (auto& slot : noteDisplays_) slot.store(nullptr);
  WaitForNotices();
  if (mainContainer_ != nullptr) mainContainer_->removeAll(true);
  if (backContainer_ != nullptr) backContainer_->removeAll(true);
  // Each panel leaves the frame before it is forgotten, so the frame holds no pointer to a
  // released panel.
  if (mainContainer_ != nullptr && frame_->isChild(mainContainer_)) frame_->removeView(mainContainer_, false);
  if (backContainer_ != nullptr && frame_->isChild(backContainer_)) frame_->removeView(backContainer_, false);
  if (mainContainer_ != nullptr) mainContainer_->forget();
  if (backContainer_ != nullptr) backContainer_->forget();
  frame_->forget();
  mainContainer_ = nullptr;
  backContainer_ = nullptr;
  frame_ = nullptr;
  lastHovered_ = nullptr;
  lastSending_ = nullptr;
  backShown_.store(false);
  ClearFrameSwitchRules();
  // The rules, control table and queue are reset, so the next open starts fresh and redraws no
  // stale slots.
  ResetControlTable();
  open_.store(false);
  queue_.Clear();
}
