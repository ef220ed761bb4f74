// Stand-ins for what the shell's small parts ask of their Synth, for tests
// that build a part on its own: routing and ports that do nothing (an editor
// link that records is map_test::RecordingEditor).
#pragma once

#include <cstdint>
#include <memory>

#include "shell/AudioPorts.h"
#include "shell/ControllerRouting.h"
#include "shell/HostIdentity.h"
#include "shell/InstrumentSlots.h"

namespace shell_fakes {

// The Synth, the values and the program steps of a routing, all inert.
class NoRoutingHooks : public ControllerRoutingHooks_i, public ControllerValues_i, public EditProgramStep_i {
 public:
  void SendEventsToHost(VstEvents*) override {}
  bool IsParameterInverted(int32_t) override { return false; }
  void ResetAllNotes() override {}
  float GetParameterValue(int32_t) override { return 0.0f; }
  void SetParameterWithMirrors(int32_t, Part_c*, int32_t, int32_t, float) override {}
  Lock_c* ParameterLockOfOwner(const Part_c*, int32_t) override { return nullptr; }
  void StepEditProgram(bool, int32_t) override {}
};

class NoPortHooks : public AudioPortHooks_i {
 public:
  bool IsPortConnected(int32_t) override { return true; }
  void AnnounceOutputCount() override {}
  void ProbeConnectedOutputs() override {}
  void OnOutputBuffersChanged() override {}
  void RefreshEditor() override {}
  void RequestDisplayUpdate() override {}
};

// An instrument table before open: every index reads null.
struct NoInstruments {
  std::unique_ptr<Instrument_c*[]> table;
  InstrumentSlots slots{table, 0};
};

}  // namespace shell_fakes
