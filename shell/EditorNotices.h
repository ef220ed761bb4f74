// EditorNotices: what the engine tells the editor. The editor is optional
// (a headless instance has none), so every notice checks for it; a
// parameter's notice also reaches the indices linked to it in the map, and
// a changed module value reaches every map entry that shows it. The
// arpeggiator shows its step through StepDisplay_i.
//
// Threads: notices come from any thread (the editor's update queue takes
// writers from everywhere and only its GUI thread touches views); the link
// is set by the product before the editor can run and never changes after.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "shell/EditorLink.h"
#include "shell/ParameterMap.h"
#include "shell/StepSeqShell.h"

class Part_c;

class EditorNotices final : public StepDisplay_i {
 public:
  explicit EditorNotices(const ParameterMap& map) : map_(map) {}
  EditorNotices(const EditorNotices&) = delete;
  EditorNotices& operator=(const EditorNotices&) = delete;

  void SetLink(EditorLink_i* link) { link_ = link; }
  EditorLink_i* Link() const { return link_; }

  // The map index and the indices linked to it are queued for redraw.
  void UpdateEditorParameter(int32_t mapIndex, bool flag) const;
  // Every entry showing the owner's value `number` for the instrument: the
  // entries fixed to it, and the edit-instrument entries when it is edited.
  void ParametersOf(const Part_c* owner, int32_t number, int32_t instrument, bool edited, bool flag) const;
  // The step sequencer's display entry, when the map has one.
  void StepDisplay() const override;
  void FullRefresh() const;
  void EditInstrument(int32_t instrument) const;
  void FlipFrame(int32_t instrument) const;
  void SpareHook2(bool on) const;
  void TextColour(int32_t colour) const;
  void Note(const NoteC_c& note) const;
  void ClearNotes() const;

 private:
  const ParameterMap& map_;
  EditorLink_i* link_ = nullptr;
};
