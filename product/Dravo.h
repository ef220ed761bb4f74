// Dravo_c: the product's plug-in object, the one object the factory makes
// for a host. It runs the shell with the product's configuration, sets the
// identity and output layout of the build (5.1 or stereo), describes its
// outputs and speaker arrangement, and falls back to stereo when the host
// connects fewer than six outputs.
//
// Members that later parts of the product add, in their construction order:
// the sample stores (four WaveRAM_c, four WaveTable_c, two WaveRAM2_c), the
// instrument DravoInst_c, 32 DravoTone_c voices, the preset folder, the global
// part DravoGlo_c, a Disk_c, the preset-loading flag and displayed zones, and
// the editor. Until voices exist the output is the shell's prefill.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/InBuffer2.h"
#include "shell/Synth.h"

class Dravo_c : public Synth {
 public:
  static constexpr int32_t kSurroundOutputs = 6;
  static constexpr int32_t kStereoOutputs = 2;
  static constexpr int32_t kBusesPerGroup = 6;
  static constexpr int32_t kVersionTextSize = 320;

  explicit Dravo_c(audioMasterCallback audioMaster);
  ~Dravo_c() override;

  static SynthConfig MakeConfig();

  void open() override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) override;
  bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput) override;
  void ProbeConnectedOutputs() override;
  void UpdateVersionText() override;

  // Outputs the product renders into (6 or 2); the host still sees the layout.
  int32_t GetActiveOutputs() const { return activeOutputs_.load(); }
  // Set once the instance renders stereo; never cleared for its lifetime.
  bool IsStereoOutput() const { return stereoOutput_.load(); }

 private:
  InBuffer2_c busesA_[kBusesPerGroup];
  InBuffer2_c busesB_[kBusesPerGroup];
  std::atomic<int32_t> activeOutputs_{0};
  std::atomic<bool> stereoOutput_{false};
  // Per instance, so queries from several instances never write shared records.
  VstSpeakerArrangement inputArrangement_{};
  VstSpeakerArrangement outputArrangement_{};
};
