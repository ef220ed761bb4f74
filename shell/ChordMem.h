// ChordMem_c: the chord memory between an instrument's note input and its
// arpeggiator. In "Play" every key becomes a chord of up to eight notes,
// moved so that the chord's first note lands on the key and with velocities
// shifted by the played velocity; in "Learn" the played keys are recorded as
// the chord; in "Off" every key passes unchanged. Each played key remembers
// the notes it produced, so its release ends exactly those, whatever the mode
// or the chord is by then. A key is played per MIDI channel: the same key
// held on two channels is two played notes, and each channel's note-off
// ends only what that channel's note-on produced.
//
// Threads: notes (NextChordNoteOn/Off, LearnNote) come from the instrument's
// event walk on the audio thread; Recalculate and ParameterChanged from the
// shell's parameter core. The mode crosses between them as an atomic; the
// chord itself is read from the bound parameter set, as every module reads
// its parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Flags128.h"
#include "framework/Note.h"
#include "framework/Part.h"

class Instrument_c;

class ChordMem_c : public Part_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kOpMode = 2,
    kPolyphony = 3,
    kNote0 = 4,  // chord note i: Note i = 4 + 2i, Velo i = 5 + 2i
    kVelo0 = 5,
    kCount = 20,
  };
  enum Mode : int32_t { kModeOff = 0, kModeLearn = 1, kModePlay = 2 };
  static constexpr int32_t kMaxChordNotes = 8;
  static constexpr int32_t kKeys = 128;
  static constexpr int32_t kChannels = 16;

  explicit ChordMem_c(Instrument_c* owner);
  ~ChordMem_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;

  // Records a played note as the next chord note while fewer than eight are
  // learnt; written straight into the bound set, without change notices.
  virtual void LearnNote(const NoteC_c& note);
  // The chord notes of one note-on, one per call: true while a note was
  // handed out. The caller's start flag is true on the first call and
  // cleared by it.
  virtual bool NextChordNoteOn(bool& start, const NoteC_c& played, NoteC_c& out);
  // The note-offs of a released key, one per call, from what that key last
  // produced on the release's channel, on that channel. A second release of
  // the key repeats them.
  virtual bool NextChordNoteOff(bool& start, const NoteC_c& played, NoteC_c& out);

  int32_t GetMode() const { return mode_.load(std::memory_order_relaxed); }
  Instrument_c* GetOwner() const { return owner_; }

 private:
  int32_t ParamInt(int32_t index) const;
  // What the played key produced on the played note's channel.
  Flags128_c& Produced(const NoteC_c& played);

  Instrument_c* owner_;
  std::atomic<int32_t> mode_{kModeOff};
  int32_t previousMode_ = kModeOff;
  int32_t outputIndex_ = 0;
  // By channel, then played key.
  Flags128_c produced_[kChannels][kKeys];
};
