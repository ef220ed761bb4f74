#pragma once
// ControllerRouting: MIDI controllers in both directions and the system
// messages of the first instrument, which hands them over through
// InstrumentMessages_i. Incoming controllers (after the
// instrument's own handling) become parameter changes through the controller
// assignments, four NRPN numbers step the edit instrument's program and bank,
// and learning takes what moves. Outgoing, a change of an assigned parameter
// goes back to the host as a control change while the feedback mode is
// "receive+send".
//
// Threads: incoming messages arrive inside the block and feedback is sent
// from queue A, so on the audio thread none of it allocates or blocks: a
// parameter lock is only tried there, and a step that finds it busy waits in
// DeferredChanges for the next block (off the audio side a step waits for
// the lock). The assignments are installed before audio runs; the feedback
// mode is an atomic the settings' side effects write from any thread.
//
// What it asks of others goes through narrow interfaces, so a test can stand
// in for each: the host and the product (ControllerRoutingHooks_i, the
// Synth), the values a controller moves (ControllerValues_i, the value core)
// and the program and bank steps (EditProgramStep_i, EditProgramStep).
//
// Lifetime: a part of the Synth (SynthParts); it keeps references to those
// and to the Synth's parameter map, host identity, life cycle (nothing goes
// to the host before open) and waiting changes.

#include <atomic>
#include <cstdint>

#include "framework/NRPN.h"
#include "shell/ControllerAssignments.h"
#include "shell/InstrumentShell.h"

class DeferredChanges;
class HostIdentity;
class LifeCycleState;
class Lock_c;
class ParameterMap;
class Part_c;
class NoteC_c;
struct VstEvents;

// What the routing asks of the Synth: MIDI to the host, whether map index
// m's feedback is inverted (a product's choice), a system reset's stop of
// every note.
class ControllerRoutingHooks_i {
 public:
  virtual void SendEventsToHost(VstEvents* events) = 0;
  virtual bool IsParameterInverted(int32_t mapIndex) = 0;
  virtual void ResetAllNotes() = 0;

 protected:
  ~ControllerRoutingHooks_i() = default;
};

// The values a controller reads and moves (the value core's controller path).
class ControllerValues_i {
 public:
  // The normalised value of map index m.
  virtual float GetParameterValue(int32_t mapIndex) = 0;
  // The value, the entry's callback, the mirrors.
  virtual void SetParameterWithMirrors(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) = 0;
  // The parameter lock that guards the owner's set; null when none does.
  virtual Lock_c* ParameterLockOfOwner(const Part_c* owner, int32_t set) = 0;

 protected:
  ~ControllerValues_i() = default;
};

// The edit instrument's program (bank false) or bank one step up or down.
class EditProgramStep_i {
 public:
  virtual void StepEditProgram(bool bank, int32_t direction) = 0;

 protected:
  ~EditProgramStep_i() = default;
};

class ControllerRouting final : public InstrumentMessages_i {
 public:
  // NRPN numbers that step programs and banks, and the data value that fires them.
  static constexpr int32_t kNrpnProgramDown = 1024;
  static constexpr int32_t kNrpnProgramUp = 1025;
  static constexpr int32_t kNrpnBankDown = 1026;
  static constexpr int32_t kNrpnBankUp = 1027;
  static constexpr int32_t kNrpnFireValue = 64;

  // owner: the key of the Synth's per-thread state (SynthThreadState.h); on
  // its audio side a value's lock is only tried.
  ControllerRouting(ControllerRoutingHooks_i& hooks, ControllerValues_i& values, EditProgramStep_i& steps,
                    const ParameterMap& map, const HostIdentity& host, const LifeCycleState& life,
                    DeferredChanges& deferred, const void* owner)
      : hooks_(hooks),
        values_(values),
        steps_(steps),
        map_(map),
        host_(host),
        life_(life),
        deferred_(deferred),
        owner_(owner) {}
  ControllerRouting(const ControllerRouting&) = delete;
  ControllerRouting& operator=(const ControllerRouting&) = delete;

  // The controller table; null routes and sends nothing. Set before audio runs.
  void SetAssignments(ControllerAssignments_i* table) { assignments_ = table; }
  ControllerAssignments_i* Assignments() const { return assignments_; }
  // "MIDI CC Mode": 0 receive only, above 0 send too. Answers the mode before.
  int32_t SetFeedbackMode(int32_t mode) { return feedbackMode_.exchange(mode, std::memory_order_relaxed); }
  int32_t FeedbackMode() const { return feedbackMode_.load(std::memory_order_relaxed); }

  // Incoming, from the first instrument.
  void HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) override;
  void ApplyControllerAssignments(int32_t channel, int32_t controller, int32_t value);
  // A data increment or decrement of an assigned parameter; false when its
  // lock was busy on the audio thread and nothing changed.
  bool StepAssignedParameter(int32_t slot, int32_t mapIndex, int32_t instrument, int32_t direction, float acceleration);
  // The status byte, or 0 after a system reset (which stops every note).
  int32_t HandleSystemMessage(uint8_t status) override;

  // Outgoing, to the host.
  void SendControlChange(int32_t channel, int32_t controller, int32_t value);
  void SendNote(const NoteC_c& note, bool on);
  void SendControllerFeedback(int32_t instrument, int32_t mapIndex);
  void SendAllControllerFeedback();

 private:
  // One MIDI message (data bytes clamped to 0..127).
  void SendMidiToHost(uint8_t status, int32_t data1, int32_t data2);

  ControllerRoutingHooks_i& hooks_;
  ControllerValues_i& values_;
  EditProgramStep_i& steps_;
  const ParameterMap& map_;
  const HostIdentity& host_;
  const LifeCycleState& life_;
  DeferredChanges& deferred_;
  const void* owner_;
  ControllerAssignments_i* assignments_ = nullptr;
  std::atomic<int32_t> feedbackMode_{0};
  NRPN_c nrpn_;
};
