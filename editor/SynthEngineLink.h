// SynthEngineLink_c: the editor's engine interface answered by a Synth.
//
// The product keeps one beside its Synth and hands it to its editor. It
// installs an EditorLinkRelay_c as the Synth's editor link for its whole
// life, so the Synth never holds a pointer to the editor itself: attaching
// and detaching the editor only swap the relay's target, atomically, and a
// detach waits for notices in flight (the editor may be deleted right after).
// When the link goes before the editor, the editor forgets the engine.
//
// Parameters are read from the Synth's parameter map and changed through its
// value core (setParameterAutomated: host automation for host parameters, a
// quiet change for the editor's own); the editor's calls count as host calls
// of the Synth (EnterEditorCall) so its life-cycle waits for them.
//
// File work: the editor's file buttons open their dialogs over the editor's
// window (the link is their owner), and its file-list menus read the
// Synth's per-instrument bank and program lists, which live as long as the
// Synth.
#pragma once

#include <atomic>
#include <vector>

#include "controls/EditorEngine.h"
#include "editor/EditorLinkRelay.h"
#include "platform/os/FileDialogBackend.h"

class Synth;

class SynthEngineLink_c final : public EditorEngine_i {
 public:
  explicit SynthEngineLink_c(Synth& synth);
  ~SynthEngineLink_c() override;
  SynthEngineLink_c(const SynthEngineLink_c&) = delete;
  SynthEngineLink_c& operator=(const SynthEngineLink_c&) = delete;

  AudioEffect* GetEffect() override;
  bool IsReady() override;
  void ProcessIdleQueue() override;
  void EnterEditorCall() override;
  void LeaveEditorCall() override;
  void ParameterTouched(int32_t index) override;
  float GetParameterValue(int32_t index) override;
  int32_t GetParameterInt(int32_t index) override;
  void SetParameterInt(int32_t index, int32_t value) override;
  int32_t GetParameterMin(int32_t index) override;
  int32_t GetParameterMax(int32_t index) override;
  int16_t GetParameterDisplayMode(int32_t index) override;
  const char* GetParameterListText(int32_t index) override;
  int32_t GetParameterDefault(int32_t index) override;
  float GetParameterDefaultNormalized(int32_t index) override;
  float GetParameterCurve(int32_t index) override;
  int32_t GetParameterType(int32_t index) override;
  void GetParameterDisplayText(int32_t index, char* text, int32_t capacity) override;
  void GetParameterText(int32_t index, char* text, int32_t capacity) override;
  void StepParameter(int32_t index, int32_t direction) override;
  void SetParameterFromText(int32_t index, const char* text) override;
  void ParameterClicked(int32_t index, bool rightButton) override;
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) override;
  int32_t InstrumentForNote(const NoteC_c& note) override;
  bool HostNeedsWholeRedraw() override;
  int32_t GetEditInstrument() override;
  int32_t GetFontColourSetting() override;
  int32_t GetHostParameterCount() override;
  void SetParameterAutomated(int32_t index, float value) override;
  int32_t GetInstrumentCount() override;
  const std::atomic<WaveSample_c*>* GetShownSampleHolder(int32_t loopSampler) override;
  FileList_c* const* GetFileLists(bool synthWide, bool folders) override;
  FileDialogOwner_i* GetDialogOwner() override { return &dialogOwner_; }
  void AttachEditor(SynthEditor_c* editor) override;
  void DetachEditor(SynthEditor_c* editor) override;

  EditorLinkRelay_c& GetRelay() { return relay_; }

 private:
  // Whether index names an entry of the map (editor indices included).
  bool IsMapped(int32_t index);
  // A parameter's range and default change when a load brings, say, a sample
  // of another length: the editor reads them under the parameter lock of the
  // entry's set, as the host's display texts are read.
  template <class Read>
  auto UnderParameterLock(int32_t index, Read read);

  // Dialogs open over the window of the editor attached at that moment.
  class DialogOwner final : public FileDialogOwner_i {
   public:
    explicit DialogOwner(SynthEngineLink_c& link) : link_(link) {}
    void* GetDialogParentWindow() override;

   private:
    SynthEngineLink_c& link_;
  };

  Synth& synth_;
  DialogOwner dialogOwner_{*this};
  // Per instrument: the Synth's bank (folder) and program (preset) lists.
  std::vector<FileList_c*> bankLists_;
  std::vector<FileList_c*> programLists_;
  EditorLinkRelay_c relay_;
  std::atomic<SynthEditor_c*> editor_{nullptr};
};
