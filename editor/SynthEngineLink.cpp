/*
 * Adapts the editor's engine interface onto a Synth: almost every call forwards to the Synth or
 * one of its parts, and calls that name a parameter index first check the parameter map, so an
 * unmapped index does nothing, or yields empty text. The constructor installs the relay as the
 * Synth's notice link and collects the instruments' bank and program lists once. The attached
 * editor is held in an atomic pointer. AttachEditor sets it, DetachEditor clears it only when it
 * matches, and the dialog owner reads it at each dialog. Range, default and curve reads run under
 * the parameter lock of the entry's set.
 */
#include "editor/SynthEngineLink.h"

#include "editor/SynthEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/os/Lock.h"
#include "shell/EditorNotices.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterLocks.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterValueCore.h"
#include "shell/PresetFiles.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"

SynthEngineLink_c::SynthEngineLink_c(Synth& synth) : synth_(synth) {
  // The relay is installed before anything else, so notices sent while the lists are gathered
  // already have a link to reach.
  synth_.Parts().Notices().SetLink(&relay_);
  // One entry per instrument counted at construction; an entry can be null when its list was not
  // allocated, which GetFileLists checks.
  for (int32_t i = 0; i < synth_.Parts().Config().instruments; ++i) {
    bankLists_.push_back(synth_.Parts().Presets().GetBankList(i));
    programLists_.push_back(synth_.Parts().Presets().GetProgramList(i));
  }
}

SynthEngineLink_c::~SynthEngineLink_c() {
  // The relay is detached first so no notice reaches the editor while the pointer below is
  // cleared.
  relay_.Detach();
  // exchange lets exactly one of this destructor and DetachEditor take the editor, so ForgetEngine
  // is called only for an editor still attached.
  if (SynthEditor_c* editor = editor_.exchange(nullptr)) editor->ForgetEngine();
  // The Synth's link is cleared only if it is still this relay; a link installed by other code is
  // left in place.
  if (synth_.Parts().Notices().Link() == &relay_) synth_.Parts().Notices().SetLink(nullptr);
}

AudioEffect* SynthEngineLink_c::GetEffect() {
  return &synth_;
}

bool SynthEngineLink_c::IsReady() {
  return synth_.IsReady();
}

void SynthEngineLink_c::ProcessIdleQueue() {
  // A drain running on another thread takes the records; this idle goes on
  // painting (SynthQueues.cpp).
  const TryLockGuard_c drain(synth_.Parts().GetSynthLock());
  // When the lock is busy this idle tick skips the queue instead of blocking the painting thread.
  if (drain.Held()) synth_.ProcessIdleQueue();
}

void SynthEngineLink_c::EnterEditorCall() {
  synth_.EnterEditorCall();
}

void SynthEngineLink_c::LeaveEditorCall() {
  synth_.LeaveEditorCall();
}

bool SynthEngineLink_c::IsMapped(int32_t index) {
  // A null owner is how the map marks an index it does not know.
  return synth_.Parts().GetParameterMap().Lookup(index).owner != nullptr;
}

template <class Read>
auto SynthEngineLink_c::UnderParameterLock(int32_t index, Read read) {
  const ParameterMap::Target target = synth_.Parts().GetParameterMap().Lookup(index);
  // Unmapped indices are read without any lock, since there is no set to choose one from.
  if (target.owner == nullptr) return read();
  // The storage kind of the owner's parameter set and the entry's instrument choose the lock,
  // which is held until read returns and the guard leaves scope.
  const ParameterLocks lock(synth_, ParameterLocks::Hold::kValues,
                            synth_.Parts().Graph().GetStorageKind(target.owner->GetParaSet()), target.instrument);
  return read();
}

void SynthEngineLink_c::ParameterTouched(int32_t index) {
  if (IsMapped(index)) synth_.TouchReadouts(index);
}

float SynthEngineLink_c::GetParameterValue(int32_t index) {
  return synth_.Parts().ValueCore().GetParameterValue(index);
}

int32_t SynthEngineLink_c::GetParameterInt(int32_t index) {
  return synth_.Parts().GetParameterMap().GetParameterInt(index);
}

// The editor's own settings (page, selectors, view switches): no host
// automation, but every control showing them follows.
void SynthEngineLink_c::SetParameterInt(int32_t index, int32_t value) {
  // Unmapped indices are dropped before the map is touched, so no notice goes out for them.
  if (!IsMapped(index)) return;
  synth_.Parts().GetParameterMap().SetParameterInt(index, value);
  // The notice follows the map change, so controls that refresh on it read the new value.
  synth_.Parts().Notices().UpdateEditorParameter(index, false);
}

int32_t SynthEngineLink_c::GetParameterMin(int32_t index) {
  return UnderParameterLock(index, [&] { return synth_.Parts().GetParameterMap().GetParameterMin(index); });
}

int32_t SynthEngineLink_c::GetParameterMax(int32_t index) {
  return UnderParameterLock(index, [&] { return synth_.Parts().GetParameterMap().GetParameterMax(index); });
}

int16_t SynthEngineLink_c::GetParameterDisplayMode(int32_t index) {
  return static_cast<int16_t>(synth_.Parts().GetParameterMap().GetParameterDisplayMode(index));
}

const char* SynthEngineLink_c::GetParameterListText(int32_t index) {
  return synth_.Parts().GetParameterMap().GetParameterListText(index);
}

int32_t SynthEngineLink_c::GetParameterDefault(int32_t index) {
  return UnderParameterLock(index, [&] { return synth_.Parts().GetParameterMap().GetParameterDefault(index); });
}

float SynthEngineLink_c::GetParameterDefaultNormalized(int32_t index) {
  return UnderParameterLock(index,
                            [&] { return synth_.Parts().GetParameterMap().GetParameterDefaultNormalized(index); });
}

float SynthEngineLink_c::GetParameterCurve(int32_t index) {
  return UnderParameterLock(index, [&] { return synth_.Parts().GetParameterMap().GetParameterCurve(index); });
}

int32_t SynthEngineLink_c::GetParameterType(int32_t index) {
  return static_cast<int32_t>(synth_.Parts().GetParameterMap().GetParameterType(index));
}

void SynthEngineLink_c::GetParameterDisplayText(int32_t index, char* text, int32_t capacity) {
  // With any usable buffer the text starts empty, so an unmapped index still leaves a terminated
  // string.
  if (text == nullptr || capacity <= 0) return;
  text[0] = 0;
  if (IsMapped(index)) synth_.GetParameterDisplayText(index, text, capacity);
}

void SynthEngineLink_c::GetParameterText(int32_t index, char* text, int32_t capacity) {
  if (text == nullptr || capacity <= 0) return;
  text[0] = 0;
  // The stored text (a whole path); empty before open.
  if (IsMapped(index) && synth_.Parts().Life().IsOpened())
    synth_.Parts().ValueCore().GetParameterText(index, text, capacity);
}

void SynthEngineLink_c::StepParameter(int32_t index, int32_t direction) {
  if (IsMapped(index)) synth_.StepParameter(index, direction);
}

void SynthEngineLink_c::SetParameterFromText(int32_t index, const char* text) {
  if (IsMapped(index)) synth_.SetParameterFromText(index, text);
}

void SynthEngineLink_c::ParameterClicked(int32_t index, bool /*rightButton*/) {
  // Both buttons lead to the same side effect; rightButton is not read.
  if (IsMapped(index)) synth_.Parts().SideEffects().ParameterClicked(index);
}

bool SynthEngineLink_c::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) {
  return synth_.HandleEditorCommand(code, a, b, data);
}

int32_t SynthEngineLink_c::InstrumentForNote(const NoteC_c& note) {
  return synth_.InstrumentForNote(note);
}

bool SynthEngineLink_c::HostNeedsWholeRedraw() {
  return synth_.Parts().Host().NeedsWholeEditorRedraw();
}

int32_t SynthEngineLink_c::GetEditInstrument() {
  return synth_.Parts().SideEffects().GetEditInstrument();
}

int32_t SynthEngineLink_c::GetFontColourSetting() {
  return synth_.Parts().GetSysGlo().GetInt(0, SysGlo_c::kFontColor);
}

int32_t SynthEngineLink_c::GetHostParameterCount() {
  // The count comes from the AEffect the Synth registers with the host.
  return synth_.getAeffect()->numParams;
}

// Host parameters go the host's way (it is told, then the Synth sets them);
// the Synth changes the editor's own indices quietly.
void SynthEngineLink_c::SetParameterAutomated(int32_t index, float value) {
  if (IsMapped(index)) synth_.setParameterAutomated(index, value);
}

int32_t SynthEngineLink_c::GetInstrumentCount() {
  return synth_.Parts().Config().instruments;
}

void SynthEngineLink_c::AttachEditor(SynthEditor_c* editor) {
  editor_.store(editor);
  relay_.Attach(editor);
}

void SynthEngineLink_c::DetachEditor(SynthEditor_c* editor) {
  SynthEditor_c* expected = editor;
  // A detach for an editor that is not the attached one changes nothing, so a late detach of an
  // old editor cannot drop a newer one.
  if (!editor_.compare_exchange_strong(expected, nullptr)) return;
  relay_.Detach();
}

const std::atomic<WaveSample_c*>* SynthEngineLink_c::GetShownSampleHolder(int32_t loopSampler) {
  return synth_.GetShownSampleHolder(loopSampler);
}

// No synth-wide list is ever made; an instance whose lists could not be
// allocated offers none, so its menus are not built.
FileList_c* const* SynthEngineLink_c::GetFileLists(bool synthWide, bool folders) {
  const std::vector<FileList_c*>& lists = folders ? bankLists_ : programLists_;
  // folders picks banks over programs; a synth-wide request always yields null.
  if (synthWide || lists.empty()) return nullptr;
  for (FileList_c* list : lists) {
    // One missing instrument list withholds all of them, so no caller sees a null entry.
    if (list == nullptr) return nullptr;
  }
  // The pointer is the vector's own buffer, with one entry per instrument and no terminator, valid
  // as long as the vector is not changed.
  return lists.data();
}

void* SynthEngineLink_c::DialogOwner::GetDialogParentWindow() {
  // The editor is loaded at each call, so a dialog opened after a detach gets a null parent window
  // rather than a stale one.
  SynthEditor_c* editor = link_.editor_.load();
  CFrame* frame = editor != nullptr ? editor->getFrame() : nullptr;
  FramePlatform_i* platform = frame != nullptr ? frame->getPlatform() : nullptr;
  return platform != nullptr ? platform->GetSystemHandle() : nullptr;
}
