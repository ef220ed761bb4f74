// InstrumentShell_i: what an instrument asks of the shell that owns it.
//
// The instrument never reaches into the shell's members; every note, voice,
// bus and settings operation goes through these calls. The shell's
// InstrumentLink implements them; tests drive an instrument against a small
// fake.
//
// Threads: everything here is called on the audio thread from inside the
// instrument's block or its event intake. A loading thread never stops voices
// itself: it switches the instrument's event input off, and the audio thread
// calls StopInstrumentVoices before it renders the instrument again.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "shell/ToneLinks.h"

class ModuleTable_c;
class SynGloIns_c;

class InstrumentShell_i {
 public:
  virtual ~InstrumentShell_i() = default;

  // --- Notes and voices ------------------------------------------------------
  // Allocates and starts a voice for the note; the voice index or -1.
  virtual int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) = 0;
  virtual void NoteOff(int32_t instrument, const NoteC_c& note) = 0;
  // Note-on with the instrument's choke handling around it.
  virtual void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) = 0;
  // Channel and key/velocity zone test of an instrument.
  virtual bool IsNoteForInstrument(int32_t instrument, const NoteC_c& note) = 0;
  virtual void FreeVoice(int32_t voice) = 0;
  virtual void StopInstrumentVoices(int32_t instrument) = 0;
  // Note-off for every held voice of the instrument, with Instrument_c::ClearKey.
  virtual void ReleaseInstrumentNotes(int32_t instrument) = 0;

  // --- Voice table walk (audio thread only) ------------------------------------
  // First voice of the instrument: its index, -2 when none, -3 when
  // no slot is in use. Next: the following one, -2 at the end, -1 once finished.
  virtual int32_t FirstVoiceOf(int32_t instrument) = 0;
  virtual int32_t NextVoiceOf(int32_t instrument) = 0;
  // The same walk a group at a time: from its start (first) or on from where
  // the last group ended, the instrument's next voices, at most max, into
  // voices, with each voice's object in tones, or null where the voice is
  // rendered by its index (the calls below). The count, fewer than max only
  // at the walk's end. Voices the walk handed out may be freed before the
  // next group is asked for. The instrument renders a piece through this
  // call: a shell that has the objects spares each voice two forwarding
  // chains per piece.
  virtual int32_t NextVoicesOf(int32_t instrument, bool first, int32_t* voices, ShellVoice_c** tones, int32_t max) {
    int32_t n = 0;
    if (max <= 0) return 0;
    for (int32_t v = first ? FirstVoiceOf(instrument) : NextVoiceOf(instrument); v >= 0; v = NextVoiceOf(instrument)) {
      voices[n] = v;
      tones[n] = nullptr;
      if (++n == max) break;
    }
    return n;
  }
  // Halves (ShellVoice_c::GetHalves) right for every voice object the walk
  // hands out, asked once per piece.
  virtual ShellVoice_c::Halves VoiceHalves() { return ShellVoice_c::ByTable(); }
  // Held or released voice of the instrument on key and channel, or -1.
  virtual int32_t FindVoice(int32_t instrument, int32_t key, int32_t channel) = 0;
  // The voice renders one piece in two halves (ShellVoice_c::RenderControl,
  // RenderAudio): the control half, then, once the control halves of the
  // voices after it may have run, the audio half; true when it finished.
  virtual void RenderVoiceControl(int32_t voice, int32_t frames) = 0;
  virtual bool RenderVoiceAudio(int32_t voice, int32_t frames) = 0;
  virtual void SetVoiceChannelPressure(int32_t voice, float pressure) = 0;
  virtual void SetVoicePolyPressure(int32_t voice, float pressure) = 0;

  // --- Buses and inputs --------------------------------------------------------
  // Shared buses cleared with each piece / with each voice restart for n frames.
  virtual void BeginPieceBuses(int32_t frames) = 0;
  virtual void BeginVoiceBuses(int32_t frames) = 0;
  // The table whose BeginVoiceBuses the one above is, so the voice walk
  // restarts through it without a call through this interface for every
  // voice; null where the call above does more or other.
  virtual ModuleTable_c* GetVoiceBusTable() { return nullptr; }
  // Moves the running host-input pointers (negative: back).
  virtual void AdvanceInputPointers(int32_t frames) = 0;

  // --- Controllers, system messages, transport, settings ----------------------
  virtual bool PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) = 0;
  virtual void HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) = 0;
  // The status byte, or 0 after a system reset.
  virtual int32_t HandleSystemMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Bar length and position inside the bar in frames; whether the transport plays.
  virtual bool GetBarPosition(int32_t* barFrames, int32_t* position) = 0;
  virtual SynGloIns_c& GetSynGloIns() = 0;
};
