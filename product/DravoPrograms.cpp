// The product's rules around programs: defaults of a freshly initialised
// instrument, the rules applied whenever an instrument's program data
// changed, and the conversion of programs stored by older versions.
//
// Every write goes through the owning part's Part_c operations, so each part
// runs its own change reaction (voice modules recalculate in every voice);
// none of these writes runs the product's parameter reactions.
//
// Voice parameters live in voice 0's modules, whose sets all voices share.
// The envelopes the editor's envelope selector names M1 to M4 are the first
// four envelope members (the two generator envelopes, then the two
// modulation envelopes); "modulation envelopes 1 and 2" below are M1 and M2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "generators/OscAnalog4.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "modulators/EnvADSFR.h"
#include "product/Dravo.h"
#include "product/DravoEffectTypes.h"
#include "product/DravoGloIndex.h"
#include "shell/ProgramSide.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "variators/Chorus1.h"
#include "variators/FilterMoogSI.h"
#include "variators/GloFil.h"
#include "variators/Pan.h"
#include "variators/SaturParameters.h"

namespace {

using namespace dravo_glo;

// Graph ids of voice 0's modules (DravoGraphTables.h).
constexpr int32_t kFirstEnvelopeId = 44;
constexpr int32_t kFirstOscillatorId = 52;
constexpr int32_t kFirstTimeSamplerId = 56;
constexpr int32_t kProgramFirstWavetableId = 60;
constexpr int32_t kFirstClassicFilterId = 66;
constexpr int32_t kFirstSaturationId = 70;
constexpr int32_t kFirstBalanceId = 80;
constexpr int32_t kDistortionId = 88;

// Envelope members (DravoTone_c::Envelope).
constexpr int32_t kEnvM1 = DravoTone_c::kGenEnv1;
constexpr int32_t kEnvM2 = DravoTone_c::kGenEnv2;
constexpr int32_t kAllEnvelopes[] = {DravoTone_c::kAmpEnv,  DravoTone_c::kFilEnv1, DravoTone_c::kFilEnv2,
                                     DravoTone_c::kGenEnv1, DravoTone_c::kGenEnv2, DravoTone_c::kModEnv1,
                                     DravoTone_c::kModEnv2};

// Filter envelopes of a new instrument: decay 0.100 s and sustain 0.269 on
// the parameters' curves; the first two modulation envelopes release over
// their longest time.
constexpr float kNewFilterDecay = 0.1064f;
constexpr float kNewFilterSustain = 0.5f;

// The editor shows one instrument and seven pages.
constexpr int32_t kLastEditInstrument = 0;
constexpr int32_t kLastEditPage = 6;

constexpr int32_t kRacks = 3;

// A legacy spread of d cents becomes +-d/20 on the layers, at least 1.
constexpr int32_t kDetuneSpreadDivisor = 20;

}  // namespace

Part_c* Dravo_c::VoiceModule(int32_t graphId) {
  return voices_[0].GraphModule(graphId);
}

void Dravo_c::InitInstrumentPrograms(int32_t first, int32_t end) {
  Synth::InitInstrumentPrograms(first, end);
  const int32_t from = std::max(first, 0);
  const int32_t to = std::min(end, Parts().Config().instruments);
  for (int32_t i = from; i < to; ++i) {
    for (int32_t e : {DravoTone_c::kFilEnv1, DravoTone_c::kFilEnv2}) {
      if (Part_c* env = VoiceModule(kFirstEnvelopeId + e)) {
        env->SetNormalised(i, EnvADSFR_c::kDTime, kNewFilterDecay);
        env->SetNormalised(i, EnvADSFR_c::kSLevel, kNewFilterSustain);
      }
    }
    for (int32_t e : {kEnvM1, kEnvM2}) {
      if (Part_c* env = VoiceModule(kFirstEnvelopeId + e)) env->SetNormalised(i, EnvADSFR_c::kRTime, 1.0f);
    }
    // The default program is announced to every module as a loaded one is,
    // so a new instance already is the state its saved chunk loads back to
    // (modules that fold older values or pass values to their inner parts do
    // that now, not at the first load).
    Parts().Programs().ApplyProgramToModules(i, kStorePerProgram);
  }
}

void Dravo_c::RefreshInstruments(int32_t first, int32_t end) {
  Synth::RefreshInstruments(first, end);
  Parts().GetSynGlo().SetMaxOverride(0, SynGlo_c::kEditIns, kLastEditInstrument);
  Parts().GetSynGlo().SetMaxOverride(0, SynGlo_c::kEditPage, kLastEditPage);
}

void Dravo_c::RefreshInstrument(int32_t instrument) {
  Synth::RefreshInstrument(instrument);
  const int32_t i = instrument;
  // No envelope time follows the key or the velocity.
  for (int32_t e : kAllEnvelopes) {
    if (Part_c* env = VoiceModule(kFirstEnvelopeId + e)) {
      env->SetInt(i, EnvADSFR_c::kPitchScale, 0);
      env->SetInt(i, EnvADSFR_c::kVelocityScale, 0);
    }
  }
  if (Part_c* osc = VoiceModule(kFirstOscillatorId)) osc->SetInt(i, OscAnalog4_c::kOffOn, 1);
  if (Part_c* sampler = VoiceModule(kFirstTimeSamplerId + 1)) sampler->SetInt(i, SamTC3_c::kOnOff, 1);
  for (int32_t rack = 0; rack < kRacks; ++rack) {
    if (VariatorInst_c* chorus = instrument_.GetRack(rack).Module(kChorus)) chorus->SetInt(i, Chorus1_c::kMode, 1);
  }
  KeepEffectTypesDistinct(i, -1);
  // The modules' wet levels are the slots' mix amounts: a module that folded
  // an older level of its own while the program landed (after the reaction
  // that set the mix) takes the mix again, as its next load would give it.
  for (int32_t slot = 0; slot < DravoInst_c::kSlots; ++slot) ApplySlotMix(i, slot);
}

void Dravo_c::KeepEffectTypesDistinct(int32_t set, int32_t kept) {
  int32_t types[dravo_fx::kRackXSlots];
  for (int32_t k = 0; k < dravo_fx::kRackXSlots; ++k) types[k] = globals_.GetInt(set, dravo_fx::kRackXType[k]);
  dravo_fx::MakeDistinct(types, kept);
  for (int32_t k = 0; k < dravo_fx::kRackXSlots; ++k) globals_.SetInt(set, dravo_fx::kRackXType[k], types[k]);
}

void Dravo_c::UpgradeIfLegacy(int32_t number, Part_c* part) {
  const bool all = number == -1 && part == nullptr;
  if ((all || (part == &globals_ && number == kOldDetune)) && globals_.GetInt(0, kOldDetune) >= 0) {
    UpgradeLegacyProgram();
  }
}

int32_t Dravo_c::LegacyMixVolume(double gain, int32_t parameter) {
  // Silence (log10 of 0) is the lowest volume the parameter has.
  if (!(gain > 0.0)) {
    const Parameter_c* p = globals_.GetParameter(0, parameter);
    return p ? p->GetMin() : std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(std::trunc(100.0 * std::log10(gain) + 0.5));
}

void Dravo_c::UpgradeLegacyProgram() {
  constexpr int32_t s0 = 0;
  DravoGlo_c& g = globals_;

  // 1-2: the common detune becomes a spread over the four layers, and the
  // program counts as converted.
  const int32_t d = g.GetInt(s0, kOldDetune);
  int32_t b = d / kDetuneSpreadDivisor;
  if (d > 0 && b == 0) b = 1;
  const int32_t signs[4] = {1, -1, 1, -1};
  for (int32_t n = 0; n < 4; ++n) g.SetInt(s0, kLayerCent[n], signs[n] * b);
  g.SetInt(s0, kOldDetune, -1);

  // 3-4: the second filter and effect slot 1 start off; no saturation.
  g.SetInt(s0, kPathOn[1], 0);
  g.SetInt(s0, kSlotOn[1], 0);
  if (Part_c* satur = VoiceModule(kFirstSaturationId)) satur->SetNormalised(s0, satur_parameters::kIntense, 0.0f);

  // 5: the older spread goes to the layers' generators (layer 1 only when
  // it was mixed with layer 2).
  const int32_t spread = g.GetInt(s0, kOldSpread);
  const bool mix = g.GetInt(s0, kGen0Routing) == kRoutingMix;
  for (int32_t layer = mix ? 0 : 1; layer < 2; ++layer) {
    if (Part_c* p = VoiceModule(kFirstOscillatorId + layer)) p->SetInt(s0, OscAnalog4_c::kSpread, spread);
    if (Part_c* p = VoiceModule(kFirstTimeSamplerId + layer)) p->SetInt(s0, SamTC3_c::kSpread, spread);
    if (Part_c* p = VoiceModule(kProgramFirstWavetableId + layer)) p->SetInt(s0, SamWT_c::kSpread, spread);
  }

  // 6: the older mix of layers 1 and 2 as two volumes in 0.2 dB steps.
  const double h = 0.999 * static_cast<double>(g.GetNormalised(s0, kOldGenMix));
  g.SetInt(s0, kLayerVolume[0], LegacyMixVolume(1.0 - h, kLayerVolume[0]));
  g.SetInt(s0, kLayerVolume[1], mix ? LegacyMixVolume(h, kLayerVolume[1]) : 0);

  // 7: filter path 1 runs when its filter did.
  if (Part_c* filter = VoiceModule(kFirstClassicFilterId)) {
    g.SetInt(s0, kPathOn[0], filter->GetInt(s0, FilterMoogSI_c::kOnOff));
  }

  // 8-9: effect slot 0's old type moves to the first slot of rack X; slot 0
  // becomes the filter.
  g.SetInt(s0, kSlotType[2], g.GetInt(s0, kSlotType[0]));
  KeepEffectTypesDistinct(s0, 0);
  g.SetInt(s0, kSlotOn[2], g.GetInt(s0, kSlotOn[0]));
  g.SetInt(s0, kSlotType[0], kFilter);

  // 10-11: the old distortion becomes the saturation of an open filter in
  // effect slot 0.
  int32_t e = 0;
  if (Part_c* dist = VoiceModule(kDistortionId)) e = dist->GetInt(s0, satur_parameters::kIntense);
  VariatorInst_c* filter = instrument_.GetRack(0).Module(kFilter);
  if (filter) filter->SetInt(s0, GloFil_c::kSaturation, e);
  g.SetNormalised(s0, kSlotMix[0], 1.0f);
  if (e > 0) {
    g.SetInt(s0, kSlotOn[0], 1);
    if (filter) {
      filter->SetNormalised(s0, GloFil_c::kCutoff, 1.0f);
      filter->SetNormalised(s0, GloFil_c::kResonance, 0.0f);
      filter->SetNormalised(s0, GloFil_c::kModDepth, 0.0f);
    }
  } else {
    g.SetInt(s0, kSlotOn[0], 0);
  }

  // 12: generators 1 and 2 panned to their lowest value.
  for (int32_t layer = 0; layer < 2; ++layer) {
    if (Part_c* pan = VoiceModule(kFirstBalanceId + layer)) pan->SetNormalised(s0, Pan_c::kPan, 0.0f);
  }

  // 13: the first two modulation envelopes release over their longest time.
  for (int32_t env : {kEnvM1, kEnvM2}) {
    if (Part_c* p = VoiceModule(kFirstEnvelopeId + env)) p->SetNormalised(s0, EnvADSFR_c::kRTime, 1.0f);
  }

  // 14: velocity reaches the volume as the older switch said, not the cutoffs.
  g.SetNormalised(s0, kVelocityToVolume, g.GetInt(s0, kOldVolumeSwitch) != 0 ? 1.0f : 0.0f);
  g.SetNormalised(s0, kVelocityToCutoff[0], 0.0f);
  g.SetNormalised(s0, kVelocityToCutoff[1], 0.0f);
}
