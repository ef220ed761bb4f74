#pragma once
// InstrumentLink: the few answers the shell puts together for its
// instruments, voices and arpeggiators out of several parts: the host's bar
// and tempo (one reading of its time information each), the arpeggiator
// sync asked of the other instruments, and what a voice reads at a note
// start (the instrument, velocity curve, bend range, tuning step). Every
// other call an instrument makes goes straight to the part that does the
// job (InstrumentShell); the Synth hands out only these narrow interfaces,
// so no instrument, voice or arpeggiator reaches the rest of the shell (its
// life cycle, parameter core, programs or host calls). The host's time
// information, which only the plug-in object can ask for, comes through
// InstrumentLinkHooks_i, which the Synth implements.
//
// Threads: audio thread (inside the block, or at a note start). It keeps no
// state of its own. Lifetime: a part of the Synth (SynthParts), made after
// the parts it names.

#include <cstdint>

#include "shell/InstrumentShell.h"
#include "shell/StepSeqShell.h"
#include "shell/ToneLinks.h"

class BlockRunner;
class InstrumentSlots;
class LifeCycleState;
class NoteFreqTable_c;
class SynGlo_c;
class SynGloIns_c;
struct VstTimeInfo;

class InstrumentLinkHooks_i {
 public:
  // One reading of the host's time information with the bar's fields
  // (signature, tempo, position, transport); null when the host gives none.
  virtual const VstTimeInfo* BarTimeInfo() = 0;

 protected:
  ~InstrumentLinkHooks_i() = default;
};

class InstrumentLink final : public InstrumentClock_i, public StepSeqClock_i, public ToneShell_i {
 public:
  // What the answers are made of; all outlive the link.
  struct Parts {
    // The host's time information; the sample rate; the frame of the
    // current piece within the host's block.
    InstrumentLinkHooks_i& hooks;
    const LifeCycleState& life;
    const BlockRunner& blocks;
    // The instruments; the instance's and each instrument's settings; the tuning.
    const InstrumentSlots& instruments;
    SynGlo_c& globals;
    SynGloIns_c& settings;
    const NoteFreqTable_c& tuning;
  };
  explicit InstrumentLink(const Parts& parts) : parts_(parts) {}
  InstrumentLink(const InstrumentLink&) = delete;
  InstrumentLink& operator=(const InstrumentLink&) = delete;

  // Bar length and position in frames from one reading of the host's time
  // information; whether the transport plays.
  bool GetBarPosition(int32_t* barFrames, int32_t* position) override;
  // The first non-negligible step offset another instrument answers, else
  // the last answer (0 with one instrument).
  float GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) override;
  // Tempo and bar position from one reading of the host's time information,
  // the position at the start of the piece that renders now (at a note-on).
  StepSeqHostTiming GetHostTiming() override;
  // The instrument held to the table; without instruments, no bend.
  ToneNoteSettings NoteSettings(int32_t instrument) override;

 private:
  const Parts parts_;
};
