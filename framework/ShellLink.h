#pragma once
// What a module asks of the world around it. The plug-in shell implements
// ShellLink_c (routing a starting part, spreading a parameter change over the
// copies of a module); the tuning table implements TuningLink_c. Modules hold
// only these interfaces, so the framework builds and tests without the shell.

#include <atomic>
#include <cstdint>

class Part_c;

class ShellLink_c {
 public:
  virtual ~ShellLink_c() = default;

  // A part starting a note without routing pointers asks for the links of its set.
  virtual void RouteStartingPart(Part_c* part, int32_t set) = 0;
  // Runs the change on every other module sharing the part's parameter set.
  virtual void ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) = 0;
  // The calling thread's count of ApplyToModuleCopies runs, and whether its
  // last run came after the count `since` and ran the change flag, set,
  // index for part: a change whose module handed it to the copies itself
  // needs no second round. Nothing counts here (0, false).
  virtual uint32_t HandOffs() const { return 0; }
  virtual bool HandedOver(uint32_t /*since*/, int32_t /*flag*/, int32_t /*set*/, const Part_c* /*part*/,
                          int32_t /*index*/) const {
    return false;
  }
  // The instance's count of parameter writes its modules' sets are made with
  // (ParameterEpoch.h); null: the sets count as bound to no instance.
  virtual std::atomic<uint32_t>* ParameterWrites() { return nullptr; }
};

class TuningLink_c {
 public:
  virtual ~TuningLink_c() = default;

  // Frequencies of notes 0..128 (kTableSize floats), or null when there is no table.
  virtual const float* GetFrequencyTable() const = 0;
  // Keys per octave of the table, which an octave transposition moves by;
  // a tuning that does not say is taken as equal temperament.
  virtual int32_t GetNotesPerOctave() const { return kEqualNotesPerOctave; }

  static constexpr int32_t kTableSize = 129;
  static constexpr int32_t kEqualNotesPerOctave = 12;
};
