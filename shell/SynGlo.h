#pragma once
// SynGlo_c: synth-wide settings of the shell (edit instrument, global tune,
// velocity curve, outputs, master volume, pitch-bend ranges, MIDI CC mode, ...).
// One set; module row 0, written into every bank. The host, the editor and the
// chunks reach it through the parameter map like any module.

#include <cstdint>

#include "framework/Part.h"

class SynGlo_c : public Part_c {
 public:
  enum : int32_t {
    kVersion = 0,
    kEditIns = 1,
    kUndoRedo = 2,
    kGloTune = 3,
    kCCAssignActive = 4,
    kSavedOrLoadedPresets = 5,
    kCpuLoad = 6,
    kSRFactor = 7,
    kVelCurve = 8,
    kAutomatik1 = 9,
    kKeyboard = 10,
    kStereoOuts = 11,
    kMonoOuts = 12,
    kWQInsMPD = 13,
    kKnobMode = 14,
    kUnnamedSwitch = 15,
    kGenerationRange = 16,
    kECSSavePath = 17,
    kECSLoadPath = 18,
    kVersionText = 19,
    kSystemErrorCode = 20,
    kSynthEdited = 21,
    kChoke = 22,
    kSampleDisplay = 23,
    kKitNameDisplay = 24,
    kEditPage = 25,
    kProgram = 26,
    kBank = 27,
    kMasterVol = 28,
    kMultiSave = 29,
    kMultiLoad = 30,
    kPitchBendUp = 31,
    kPitchBendDown = 32,
    kMidiCCMode = 33,
    kCount = 34,
  };

  // outputs: stereo pairs plus mono outputs; bounds "Stereo Outs" and "Mono Outs".
  explicit SynGlo_c(int32_t outputs);
  ~SynGlo_c() override;

  // Always one set: the sets argument is not used.
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void SetupGlobalParameters(ParaSet_c** shared) override;
  int32_t GetTypeId() override;

  int32_t GetOutputs() const { return outputs_; }

 private:
  int32_t outputs_;
};
