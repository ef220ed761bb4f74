/*
 * Passes engine notices to the optional editor link and skips each one while no link is set; a
 * parameter notice also goes to the map indices linked to it.
 */
#include "shell/EditorNotices.h"

#include "shell/EPAS.h"

void EditorNotices::UpdateEditorParameter(int32_t mapIndex, bool flag) const {
  if (link_ == nullptr) return;
  link_->ParameterChanged(mapIndex, flag);
  for (int32_t k = 0; k < ParameterMap::kLinksPerEntry; ++k) {
    const int32_t linked = map_.GetLink(mapIndex, k);
    // Links fill from slot 0, so the first negative one ends the list.
    if (linked < 0) break;
    link_->ParameterChanged(linked, flag);
  }
}

void EditorNotices::ParametersOf(const Part_c* owner, int32_t number, int32_t instrument, bool edited,
                                 bool flag) const {
  for (int32_t i = 0; i < map_.GetTotal(); ++i) {
    const EPAS_c* entry = map_.GetEntry(i);
    // A null entry stops the walk, so entries past it get no notice.
    if (entry == nullptr) return;
    if (entry->GetOwner() != owner || entry->GetNumber() != number) continue;
    // An entry fixed to this instrument always matches; an edit-instrument entry (-1) matches only
    // when edited is true. With instrument 2 not edited, entries holding 2 redraw and entries
    // holding -1 do not.
    if (entry->GetInstrument() == instrument || (entry->GetInstrument() == -1 && edited))
      UpdateEditorParameter(i, flag);
  }
}

void EditorNotices::StepDisplay() const {
  const int32_t display = map_.GetStepDisplayIndex();
  // A negative index means the map has no step display entry.
  if (display >= 0) UpdateEditorParameter(display, true);
}

void EditorNotices::FullRefresh() const {
  if (link_ != nullptr) link_->RequestFullRefresh();
}

void EditorNotices::EditInstrument(int32_t instrument) const {
  if (link_ != nullptr) link_->EditInstrumentChanged(instrument);
}

void EditorNotices::FlipFrame(int32_t instrument) const {
  if (link_ != nullptr) link_->FlipFrame(instrument);
}

void EditorNotices::SpareHook2(bool on) const {
  if (link_ != nullptr) link_->SpareHook2(on);
}

void EditorNotices::TextColour(int32_t colour) const {
  if (link_ != nullptr) link_->ApplyTextColour(colour);
}

void EditorNotices::Note(const NoteC_c& note) const {
  // Notes are sent with allDisplays false.
  if (link_ != nullptr) link_->ShowNoteEvent(false, note);
}

void EditorNotices::ClearNotes() const {
  if (link_ != nullptr) link_->ClearNoteDisplays();
}
