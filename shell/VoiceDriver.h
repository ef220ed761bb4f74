#pragma once
// VoiceDriver: the voices as the instruments and the shell's bulk resets
// drive them, once the note path has placed a note in a slot. It walks an
// instrument's voices (the note table's cursor), finds a voice by key and
// channel, frees and kills slots, renders a voice and hands it pressure, and
// runs the bulk walks: stopping every voice of an instrument outright and
// releasing the held notes of one instrument or of all. Instruments call it
// directly, as InstrumentVoices_i.
//
// The editor's keyboard hears of released and cleared notes (EditorNotices,
// null-safe). What the note path knows (the "NotesOn" readout and its
// indicator, the note-off with the instrument's key state) comes through
// VoiceDriverHooks_i, which NotePath implements.
//
// Threads: audio thread, inside the block (or the life cycle with the audio
// gate closed), like the note table it walks; it allocates nothing and takes
// no lock. Lifetime: a part of the Synth (SynthParts), made after the tables it holds.

#include <cstdint>

#include "framework/Note.h"
#include "shell/InstrumentShell.h"
#include "shell/ToneLinks.h"

class EditorNotices;
class PolyNoteTable_c;
class VoiceTable;

class VoiceDriverHooks_i {
 public:
  // The instrument's sounding-voice count changed (index may be any value).
  virtual void UpdateNotesOn(int32_t instrument) = 0;
  // The note-off of a held note, and the instrument forgets its key.
  virtual void ReleaseHeldNote(int32_t instrument, const NoteC_c& note) = 0;

 protected:
  ~VoiceDriverHooks_i() = default;
};

class VoiceDriver final : public InstrumentVoices_i {
 public:
  VoiceDriver(PolyNoteTable_c& notes, const VoiceTable& voices, const EditorNotices& notices, int32_t instruments,
              VoiceDriverHooks_i& hooks)
      : notes_(notes), voices_(voices), notices_(notices), instruments_(instruments), hooks_(hooks) {}
  VoiceDriver(const VoiceDriver&) = delete;
  VoiceDriver& operator=(const VoiceDriver&) = delete;

  // The walk of an instrument's voices (PolyNoteTable_c's results).
  int32_t FirstVoiceOf(int32_t instrument) override;
  int32_t NextVoiceOf(int32_t instrument) override;
  // The walk a group at a time (InstrumentVoices_i::NextVoicesOf), with each
  // slot's voice object (null for a slot without one).
  int32_t NextVoicesOf(int32_t instrument, bool first, int32_t* voices, ShellVoice_c** tones, int32_t max) override;
  // The halves every voice object of the walk shares (VoiceTable::SharedHalves),
  // with their class's lines (ShellVoice_c::GetAudioLines).
  ShellVoice_c::Halves VoiceHalves() override;
  int32_t FindVoice(int32_t instrument, int32_t key, int32_t channel) const override;
  // Which voice plays which note.
  PolyNoteTable_c& NoteTable() { return notes_; }

  // The zone cross-fade gain of the voice's current note (1 with one instrument).
  float LayerGain(int32_t voice) const;
  // The voice has ended: its slot is free.
  void FreeVoice(int32_t voice) override;
  // The slot ends in a fast release (a choke, a mute).
  void KillVoice(int32_t voice);
  // A piece of the voice in its two halves (ShellVoice_c::RenderControl and
  // RenderAudio); the audio half tells whether the voice has finished, and
  // a slot without a voice object has.
  void RenderVoiceControl(int32_t voice, int32_t frames) override;
  bool RenderVoiceAudio(int32_t voice, int32_t frames) override;
  void SetChannelPressure(int32_t voice, float pressure) override;
  void SetPolyPressure(int32_t voice, float pressure) override;

  // Every voice of the instrument, held or released, freed at once.
  void StopInstrumentVoices(int32_t instrument) override;
  // Every held note of the instrument released.
  void ReleaseInstrumentNotes(int32_t instrument) override;
  // Every held note of every instrument released; the keyboard cleared.
  void ReleaseAllHeldNotes();

 private:
  // Releases held slots whose owner is in [first, last].
  void ReleaseHeld(int32_t first, int32_t last);

  PolyNoteTable_c& notes_;
  const VoiceTable& voices_;
  const EditorNotices& notices_;
  const int32_t instruments_;
  VoiceDriverHooks_i& hooks_;
  // The lines of the halves last handed out, asked of a voice only when the
  // halves change: halves of their own name one class, whose lines they are.
  ShellVoice_c::Halves linesOf_ = ShellVoice_c::ByTable();
  const ShellVoice_c::AudioLines* lines_ = nullptr;
};
