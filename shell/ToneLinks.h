#pragma once
// The two-way link between the shell and its voices, so that neither layer
// includes the other: what the shell asks of a voice (ShellVoice_c, which
// the voice base Tone_c derives from) and what the voice base needs from the
// shell and from the instrument of its note (ToneShell_i, ToneInstrument_i),
// kept to a few calls so voices build and test without either. The shell's
// InstrumentLink answers ToneShell_i, Instrument_c ToneInstrument_i.

#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/Note.h"
#include "framework/PartGroup.h"

class Instrument_c;
class Tone_c;

// One voice of the shared pool as the shell drives it: a part group (reset,
// resume, sample rate, parameter broadcasts, note-off and fast release come
// from there) that starts a note, renders and takes pressure. Audio thread.
class ShellVoice_c : public PartGroup_c {
 public:
  ~ShellVoice_c() override = default;
  virtual void StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) = 0;
  // True when the voice has finished.
  virtual bool Render(int32_t frames) = 0;
  // The same piece in two halves, for a driver that runs the control half of
  // several voices before their audio halves (each half's code then stays in
  // the instruction cache from voice to voice). Between a voice's halves the
  // control halves of the voices after it and the audio halves of the voices
  // before it may run, in voice order; the halves together sound as Render.
  // A voice that keeps nothing of its own between them renders the whole
  // piece in the audio half.
  // Measured by bench_product Sustain/*.
  virtual void RenderControl(int32_t /*frames*/) {}
  // True when the voice has finished.
  virtual bool RenderAudio(int32_t frames) { return Render(frames); }
  virtual void SetPolyPressure(float p) = 0;
  virtual void SetChannelPressure(float p) = 0;
  // The voice's own memory, for a driver that fetches it into the caches
  // while no block runs (at resume): the first chord after a load then
  // finds its voices there, not in main memory. Empty by default.
  // Measured by bench_product NoteOn (first_chord_us).
  virtual std::span<const std::byte> OwnMemory() const { return {}; }

  // Where a piece's audio half starts reading in the voice (byte offsets
  // from the object's start, one per cache line): a driver may fetch the
  // next voice's while one voice's audio half runs, as 32 voices' lines do
  // not stay in the first-level cache from one piece to the next. Fixed per
  // class: offsets, not addresses, so nothing a note start or a module
  // change does can leave them pointing elsewhere, and a driver only ever
  // prefetches them (never reads through them).
  // Measured by bench_product Sustain/*.
  static constexpr int32_t kAudioLines = 11;
  struct AudioLines {
    uint32_t offset[kAudioLines];
  };

  // The two halves as plain functions, for a driver that calls them for
  // many voices: a call through a voice's function table reads the object's
  // first line, which a voice may keep clear of what a piece reads. Asked
  // once, when the driver takes the voice in; the functions stand for the
  // voice's own halves. By default they make those calls (ByTable).
  struct Halves {
    void (*control)(ShellVoice_c& voice, int32_t frames);
    bool (*audio)(ShellVoice_c& voice, int32_t frames);
    // The lines of every voice that names these halves; null for none.
    const AudioLines* lines = nullptr;
    bool operator==(const Halves&) const = default;
  };
  virtual Halves GetHalves() const { return ByTable(); }
  // The class's AudioLines, for the halves it names (GetHalves); null for none.
  virtual const AudioLines* GetAudioLines() const { return nullptr; }
  // Halves that call the voice's virtual halves: right for any voice.
  static Halves ByTable();
};

class ToneInstrument_i {
 public:
  virtual ~ToneInstrument_i() = default;
  // The instrument's current channel pressure, 0..1.
  virtual float GetVoicePressure() const = 0;
  // -1 or +1, flipped by the instrument at every note start.
  virtual float GetVoiceAlternateSign() const = 0;
  // Moves the voice's smoothed controllers on by one 64-frame segment.
  virtual void VoiceControllerStep(int32_t voiceIndex, Tone_c* voice) = 0;
  // The shell's instrument object behind this interface, for the product's
  // voice (controller values, phases, sequencer); null for other instruments.
  virtual Instrument_c* AsInstrument() { return nullptr; }
};

// What a note start reads of the shell, for the instrument of the note, in
// one call: the voice asks it once per note.
struct ToneNoteSettings {
  // Instrument n held to the table (a negative n giving the first, one
  // beyond the count the last); null only when the shell has no instrument.
  ToneInstrument_i* instrument = nullptr;
  // Normalised global "VelCurve" (0..1).
  float velocityCurve = 0.0f;
  // "Pitch Bend Up Amount" / "Pitch Bend Down Amount" of the instrument in
  // semitones; a negative down amount means "link" (use the up amount).
  float bendUpSemitones = 0.0f;
  float bendDownSemitones = 0.0f;
  // Semitones per step of the tuning table (1 for equal temperament).
  float tuningStepSemitones = 1.0f;
};

class ToneShell_i {
 public:
  virtual ~ToneShell_i() = default;
  virtual ToneNoteSettings NoteSettings(int32_t instrument) = 0;
};
