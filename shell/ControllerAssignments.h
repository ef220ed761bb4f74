#pragma once
// ControllerAssignments_i: what the shell asks of the table of MIDI controller
// assignments (the controller-learning part). The shell uses the table in
// both directions: incoming controllers of the first instrument move the
// parameters assigned to them, and parameter changes are sent back to the
// host as control changes on the controllers assigned to them. The table
// itself (slots, ranges, learning, storage) lives with controller learning;
// without one installed the shell routes and sends nothing.
//
// Threads: SetLearnTarget comes from the editor's thread; everything else is
// called on the audio thread, inside the block, where an implementation
// allocates nothing and takes no blocking lock.

#include <cstdint>

class ControllerAssignments_i {
 public:
  virtual ~ControllerAssignments_i() = default;

  // One assignment matched by an incoming controller.
  struct Match {
    int32_t slot = -1;
    int32_t instrument = 0;
    int32_t mapIndex = -1;
    bool inverted = false;
    // 1 plain controller, 2 data increment (96), 3 data decrement (97).
    int32_t kind = 1;
    float acceleration = 0.0f;  // 0 .. 1, for increments and decrements
  };

  // Where an assignment sends its feedback.
  struct Binding {
    int32_t slot = -1;
    int32_t channel = 0;
    int32_t key = 0;
    int32_t instrument = 0;
    int32_t mapIndex = -1;
  };

  // Whether learning is switched on.
  virtual bool IsLearning() = 0;
  // The editor pressed the control of map index m of an instrument while learning.
  virtual void SetLearnTarget(int32_t instrument, int32_t mapIndex) = 0;
  // A controller of the first instrument while learning.
  virtual void LearnFromController(int32_t channel, int32_t controller, int32_t value) = 0;
  // The next used assignment after *position whose decoded controller and
  // channel match; moves *position to it. False when none is left (and for
  // an NRPN number byte, which matches nothing).
  virtual bool NextMatchingAssignment(int32_t channel, int32_t controller, int32_t value, int32_t* position,
                                      Match* match) = 0;
  // Normalised parameter value for a controller value of the slot.
  virtual float ControllerToParameter(int32_t slot, int32_t value) = 0;
  // Controller value for a normalised parameter value of the slot.
  virtual int32_t ParameterToController(int32_t slot, float value) = 0;
  // min parameter + (max - min) x fraction of the slot's parameter range.
  virtual float ScaleToParameterRange(int32_t slot, float fraction) = 0;
  // Slot by slot: false at the first slot not in use.
  virtual bool GetAssignmentInfo(int32_t slot, Binding* binding) = 0;
  // The n-th used slot whose instrument and target are these; false when none.
  virtual bool FindFeedbackAssignment(int32_t instrument, int32_t mapIndex, int32_t n, Binding* binding) = 0;
};
