#pragma once
// NotePath: a note from an instrument to a voice and back. NoteOn asks the
// note table for a voice and starts it (StartVoice: the zone gain of the
// played note, legato for a mono instrument), NoteOff releases the held one,
// TriggerNote puts the instrument's choke rule (ChokeRule) around NoteOn and
// ChokeInstrument kills what a choke silences. "NotesOn" of the instrument
// follows every change. Instruments call it directly, as InstrumentNotes_i.
// The voices once placed are VoiceDriver's; the bulk
// releases come back here for each held note (VoiceDriverHooks_i).
//
// Threads: audio thread, inside the block while the instrument holds its
// render locks (or the life cycle with the audio gate closed); it allocates
// nothing and takes no lock. Lifetime: a part of the Synth (SynthParts), holding
// references to the Synth's tables, settings and router.

#include <cstdint>

#include "framework/Note.h"
#include "shell/InstrumentShell.h"
#include "shell/VoiceDriver.h"

class EditorNotices;
class InstrumentSlots;
class MidiRouter;
class PolyNoteTable_c;
class SynGloIns_c;
class VoiceTable;

class NotePath final : public VoiceDriverHooks_i, public InstrumentNotes_i {
 public:
  // What the path reads and writes; all outlive it.
  struct Parts {
    PolyNoteTable_c& notes;
    VoiceTable& voices;
    VoiceDriver& driver;
    const EditorNotices& notices;
    SynGloIns_c& settings;
    const MidiRouter& midi;
    const InstrumentSlots& instruments;
    int32_t voiceCount;
  };
  explicit NotePath(const Parts& parts) : parts_(parts) {}
  NotePath(const NotePath&) = delete;
  NotePath& operator=(const NotePath&) = delete;

  // note: the note to sound; played: key and velocity as they arrived (zone
  // gain). The voice, or -1 (muted instrument, no voice free or stealable).
  int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  void StartVoice(int32_t instrument, int32_t voice, bool legatoRequest, const NoteC_c& note);
  void NoteOff(int32_t instrument, const NoteC_c& note) override;
  void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  // Every voice of the instrument neither free nor killed already.
  void ChokeInstrument(int32_t instrument);

  // VoiceDriverHooks_i: "NotesOn" = the instrument's sounding voices; a held
  // note's note-off, after which the instrument forgets its key.
  void UpdateNotesOn(int32_t instrument) override;
  void ReleaseHeldNote(int32_t instrument, const NoteC_c& note) override;

 private:
  // No activity-indicator parameter is registered: nothing to redraw.
  void RefreshActivityIndicator(int32_t) {}

  const Parts parts_;
};
