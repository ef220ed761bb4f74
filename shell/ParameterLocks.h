#pragma once
// ParameterLocks: holds the locks that keep the parameter sets of an
// instrument (or of all of them) whole while one thread works on many values
// at once.
//
// Each instrument and effect part has two locks (Instrument.h): render lock A
// keeps the audio thread from rendering it, and its parameter lock (render
// lock B) guards its parameter sets; every value change takes the parameter
// lock at its outermost level (SynthParameterCore.cpp).
//
// Texts (names, paths, step patterns) are freed and reallocated whenever they
// change, so a text is written, and read, only under the parameter lock of
// the set it belongs to: a load or a change holds it while it writes; a
// display or a chunk being written holds it while it reads. That is the one
// rule, rather than handing readers copies: it costs readers off the audio
// thread a short wait, and the audio thread never waits at all, since it only
// tries the lock and leaves a read it cannot make to a later block.
//
// A load (a program or bank chunk, a preset file) changes many sets of an
// instrument at once: it switches the instrument's event input off (the
// audio thread then drops its queued events and stops its voices before it
// renders it again, and starts no note) and holds render lock A and the
// parameter lock from its first write to its last, so no block renders, no
// note starts, no change lands and no reader looks while the program is half
// in. The input is held rather than switched: holds nest, so neither a load
// inside a load nor one on another thread opens the input while a load is
// still under way, and a switch made elsewhere is left as it was.
//
// Order, for every thread that waits: the Synth lock, then the life-cycle
// lock (AudioGate), then per instrument in index order render lock A before
// its parameter lock, then the effect parts likewise. A load takes the
// life-cycle lock first, as open does before it sets its first values, so
// the life-cycle steps inside a load (a bank's settling, the can-process
// update) find it held; nothing that holds an instrument's lock waits for it.

#include <cstdint>

class AudioGate;
class EffectPartSlots;
class Instrument_c;
class InstrumentSlots;
class ParameterValueCore;
class Synth;

class ParameterLocks {
 public:
  enum class Hold {
    kTry,     // the parameter locks, only tried (the audio thread)
    kValues,  // the parameter locks
    kLoad,    // the event input off, the life-cycle lock, then render lock A and the parameter lock of each part
  };

  // What the locks are taken on: the parts whose locks they are, the value
  // core whose waiting changes a load voids, the gate whose life-cycle lock
  // a load holds. Views of the Synth's parts, handed to those that load.
  struct Parts {
    const InstrumentSlots& instruments;
    const EffectPartSlots& effects;
    ParameterValueCore& values;
    AudioGate& gate;
  };

  // Instrument (kStorePerProgram) or effect part (kStorePerEffectProgram)
  // `index`. A kStoreSingle set (its own lock-free storage) or a part that
  // does not exist holds nothing.
  ParameterLocks(const Parts& parts, Hold hold, int32_t kind, int32_t index);
  ParameterLocks(Synth& synth, Hold hold, int32_t kind, int32_t index);
  // Every instrument, then every effect part.
  ParameterLocks(const Parts& parts, Hold hold);
  ParameterLocks(Synth& synth, Hold hold);
  ~ParameterLocks();
  ParameterLocks(const ParameterLocks&) = delete;
  ParameterLocks& operator=(const ParameterLocks&) = delete;

  // False only when a tried lock was busy; nothing is held then.
  bool Held() const { return held_; }

 private:
  // Part j of the range: instruments first, then effect parts.
  Instrument_c* Part(int32_t j) const;
  void Take();
  // Leaves the locks of the first `count` parts of the range, last first.
  void Release(int32_t count);

  // The Synth's parts, for the callers that hold the Synth.
  static Parts PartsOf(Synth& synth);

  const Parts parts_;
  const Hold hold_;
  int32_t first_ = 0;
  int32_t end_ = 0;
  int32_t taken_ = 0;
  bool held_ = true;
  bool lifeCycle_ = false;
  // kLoad: this load holds the event input of every part of the range.
  bool inputsHeld_ = false;
};
