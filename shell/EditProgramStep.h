#pragma once
// EditProgramStep: a controller's step of the edit instrument's program or
// bank (the routing's NRPN numbers) becomes a program or bank record for the
// idle side, where loading may happen. The newest step of a kind wins over
// one still waiting; the target is the edit instrument's current program
// (its settings) or the preset side's current bank, one up or down.
//
// Threads: any, the audio thread included (the post takes its own lane
// there; nothing allocates or blocks). Lifetime: a part of the Synth
// (SynthParts); what it refers to is the Synth's and outlives it.

#include <atomic>
#include <cstdint>

#include "shell/ControllerRouting.h"

class CommandPost;
class PresetFiles;
class SynGloIns_c;

class EditProgramStep final : public EditProgramStep_i {
 public:
  // edit: the edit instrument; settings: each instrument's program number.
  EditProgramStep(CommandPost& post, const std::atomic<int32_t>& edit, SynGloIns_c& settings,
                  const PresetFiles& presets)
      : post_(post), edit_(edit), settings_(settings), presets_(presets) {}
  EditProgramStep(const EditProgramStep&) = delete;
  EditProgramStep& operator=(const EditProgramStep&) = delete;

  void StepEditProgram(bool bank, int32_t direction) override;

 private:
  CommandPost& post_;
  const std::atomic<int32_t>& edit_;
  SynGloIns_c& settings_;
  const PresetFiles& presets_;
};
