// The module menus of the global part: each names a module of the voice (the
// generator a layer plays, the envelope or LFO a selector points at, a
// filter's envelope) and offers load, save, copy, paste and init of that
// module's settings through the module manager. Voice 0's module stands for
// every voice: all 32 share its set.
//
// Load and save ask for a file and the others rewrite a module: the command
// runs on the idle side when the choice was made in the block or under a
// parameter lock.
#include <algorithm>
#include <iterator>

#include "framework/ModuleManager.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynthParts.h"

namespace {

using namespace dravo_glo;

// Graph ids of voice 0's modules (DravoGraphTables.h).
constexpr int32_t kFirstLfoId = 40;
// The envelopes the selector names M1 to M4, then the amplifier's.
constexpr int32_t kSelectableEnvelopeId[] = {44, 45, 46, 47, 50};
constexpr int32_t kFilterEnvelopeId[2] = {48, 49};
// Per generator type (oscillator, time sampler, wavetable) the first layer's id.
constexpr int32_t kFirstGeneratorId[3] = {52, 56, 60};
constexpr int32_t kLfoCount = 4;

// Module names: the module files' description and the settings value that
// remembers their folder. The padding of the wavetable's name is part of it.
constexpr const char* kGeneratorName[4] = {"Oscillator", "TimeSampler", "Tolvaren   ", "LoopSampler"};
constexpr const char* kEnvelopeName = "Envelope";
constexpr const char* kLfoName = "LFO";

}  // namespace

void Dravo_c::HandleModuleMenu(int32_t set, Part_c* part, int32_t number) {
  if (part != &globals_) return;
  Part_c* module = nullptr;
  const char* name = nullptr;
  for (int32_t layer = 0; layer < kLayers; ++layer) {
    if (number != kMenuGenerator[layer]) continue;
    const int32_t type = std::clamp<int32_t>(globals_.GetInt(set, kLayerType[layer]), 0, kLoopSampler);
    name = kGeneratorName[type];
    if (type != kLoopSampler) {
      module = VoiceModule(kFirstGeneratorId[type] + layer);
    } else if (layer < kLoopLayers) {
      module = &multisamples_[layer];
    }
  }
  if (number == kMenuLfo) {
    module = VoiceModule(kFirstLfoId + std::clamp(globals_.GetInt(set, kLfoSelect), 0, kLfoCount - 1));
    name = kLfoName;
  } else if (number == kMenuEnvelope) {
    const int32_t selected = std::clamp(globals_.GetInt(set, kEnvelopeSelect), 0,
                                        static_cast<int32_t>(std::size(kSelectableEnvelopeId)) - 1);
    module = VoiceModule(kSelectableEnvelopeId[selected]);
    name = kEnvelopeName;
  } else if (number == kMenuFilterEnvelope[0] || number == kMenuFilterEnvelope[1]) {
    module = VoiceModule(kFilterEnvelopeId[number == kMenuFilterEnvelope[0] ? 0 : 1]);
    name = kEnvelopeName;
  }
  // Layers 3 and 4 have no loop sampler: their menu does nothing then.
  if (module == nullptr) return;
  if (MustDeferFileWork()) {
    Parts().SideEffects().PostParameterReaction(set, part, number);
    return;
  }
  Parts().GetModuleManager().RunFileCommand(module, set, globals_.GetInt(set, number), name);
}
