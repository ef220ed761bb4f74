// InstrumentShell: what an instrument is handed by the shell that owns it,
// a narrow interface per part of the shell it calls: the note path, the
// voices once placed, the zone test, the buses, the host inputs, controller
// and system messages, the idle queue and the bar clock, with the
// instruments' settings. Each interface is implemented by the part that
// does the job (named at each), so a call reaches that part in one virtual
// call; tests hand an instrument small fakes instead. Nothing here reaches
// the shell's life cycle, parameter core, programs or host calls.
//
// Threads: everything here is called on the audio thread from inside the
// instrument's block or its event intake. A loading thread never stops voices
// itself: it switches the instrument's event input off, and the audio thread
// calls StopInstrumentVoices before it renders the instrument again.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "shell/StepSeqShell.h"
#include "shell/ToneLinks.h"

class ModuleTable_c;
class SynGloIns_c;

// The notes an instrument starts and ends (NotePath).
class InstrumentNotes_i {
 public:
  // Allocates and starts a voice for the note; the voice index or -1.
  virtual int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) = 0;
  virtual void NoteOff(int32_t instrument, const NoteC_c& note) = 0;
  // Note-on with the instrument's choke handling around it.
  virtual void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) = 0;

 protected:
  ~InstrumentNotes_i() = default;
};

// The instrument's voices once the note path placed them (VoiceDriver).
class InstrumentVoices_i {
 public:
  virtual void FreeVoice(int32_t voice) = 0;
  virtual void StopInstrumentVoices(int32_t instrument) = 0;
  // Note-off for every held voice of the instrument, with Instrument_c::ClearKey.
  virtual void ReleaseInstrumentNotes(int32_t instrument) = 0;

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
  // call: a side that has the objects spares each voice two calls per piece.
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
  virtual int32_t FindVoice(int32_t instrument, int32_t key, int32_t channel) const = 0;
  // The voice renders one piece in two halves (ShellVoice_c::RenderControl,
  // RenderAudio): the control half, then, once the control halves of the
  // voices after it may have run, the audio half; true when it finished.
  virtual void RenderVoiceControl(int32_t voice, int32_t frames) = 0;
  virtual bool RenderVoiceAudio(int32_t voice, int32_t frames) = 0;
  virtual void SetChannelPressure(int32_t voice, float pressure) = 0;
  virtual void SetPolyPressure(int32_t voice, float pressure) = 0;

 protected:
  ~InstrumentVoices_i() = default;
};

// The shared buses the voices write (ModuleTable_c).
class InstrumentBuses_i {
 public:
  // Cleared with each piece / with each voice restart for n frames.
  virtual void BeginPieceBuses(int32_t frames) = 0;
  virtual void BeginVoiceBuses(int32_t frames) = 0;
  // The table whose BeginVoiceBuses the one above is, so the voice walk
  // restarts through it without a virtual call for every voice; null where
  // the call above does more or other.
  virtual ModuleTable_c* GetVoiceBusTable() { return nullptr; }

 protected:
  ~InstrumentBuses_i() = default;
};

// The running pointers into the host's inputs (AudioPorts).
class InstrumentInputs_i {
 public:
  // Moves them on by frames (negative: back).
  virtual void AdvanceInputPointers(int32_t frames) = 0;

 protected:
  ~InstrumentInputs_i() = default;
};

// Which notes an instrument hears (MidiRouter).
class InstrumentZones_i {
 public:
  // Channel and key/velocity zone test of an instrument.
  virtual bool IsNoteForInstrument(int32_t instrument, const NoteC_c& note) const = 0;

 protected:
  ~InstrumentZones_i() = default;
};

// Controller and system messages the shell as a whole hears (ControllerRouting).
class InstrumentMessages_i {
 public:
  virtual void HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) = 0;
  // The status byte, or 0 after a system reset.
  virtual int32_t HandleSystemMessage(uint8_t status) = 0;

 protected:
  ~InstrumentMessages_i() = default;
};

// Work for the idle side, such as a program or bank MIDI asked for (CommandPost).
class IdleRequests_i {
 public:
  virtual bool PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) = 0;

 protected:
  ~IdleRequests_i() = default;
};

// The host's bar (InstrumentLink).
class InstrumentClock_i {
 public:
  // Bar length and position inside the bar in frames; whether the transport plays.
  virtual bool GetBarPosition(int32_t* barFrames, int32_t* position) = 0;

 protected:
  ~InstrumentClock_i() = default;
};

// The collaborators, all set by the shell before the instrument runs (the
// arpeggiator's only where the shell offers them); they outlive the instrument.
struct InstrumentShell {
  InstrumentNotes_i* notes = nullptr;
  InstrumentVoices_i* voices = nullptr;
  InstrumentBuses_i* buses = nullptr;
  InstrumentInputs_i* inputs = nullptr;
  InstrumentZones_i* zones = nullptr;
  InstrumentMessages_i* messages = nullptr;
  IdleRequests_i* requests = nullptr;
  InstrumentClock_i* clock = nullptr;
  // Each instrument's settings (read by controllers, the registered-parameter reader).
  SynGloIns_c* settings = nullptr;
  StepSeqShell seq;

  // Handed by a shell (a default one stands for none).
  bool Bound() const { return notes != nullptr; }
};
