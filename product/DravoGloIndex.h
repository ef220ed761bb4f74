// Numbers of the instrument-global parameters (DravoGlo_c). The parameter set
// is also a memory layout: parameter i of a set is the i-th Parameter_c of
// that set, so these numbers index the array Part_c::GetSetParameters returns.
// Layers and filter paths count from 0 here, as the parameter names do.
#pragma once

#include <cstdint>

namespace dravo_glo {

inline constexpr int32_t kParameterCount = 221;

inline constexpr int32_t kProgramName = 1;
inline constexpr int32_t kMainVolume = 2;
inline constexpr int32_t kScaleCentre = 3;
inline constexpr int32_t kOldDetune = 4;  // -1: none; replaced by kLayerCent

// Filter paths 0 and 1: filter type (LP12, LP24, BP, HP), envelope depth and
// inversion, key follow of the cutoff, kind of filter, level and pan.
inline constexpr int32_t kFilterType[2] = {5, 120};
inline constexpr int32_t kEnvDepth[2] = {6, 121};
inline constexpr int32_t kEnvInvert[2] = {7, 122};
inline constexpr int32_t kCutKeyFollow[2] = {118, 119};
inline constexpr int32_t kPathKind[2] = {106, 107};  // 0 ladder, 1 multimode
inline constexpr int32_t kPathVolume[2] = {206, 207};
inline constexpr int32_t kPathPan[2] = {199, 200};

// The modulation matrix: source, amount, destination and switch of route r
// are parameters kModSource + r, kModAmount + r, kModDestination + r and
// kModActive + r.
inline constexpr int32_t kRoutes = 24;
inline constexpr int32_t kModSource = 8;
inline constexpr int32_t kModAmount = 32;
inline constexpr int32_t kModDestination = 56;
inline constexpr int32_t kModActive = 125;
inline constexpr int32_t kModSources = 28;       // values 0..27; -1 is none
inline constexpr int32_t kModDestinations = 57;  // values 0..56; -1 is none

inline constexpr int32_t kOldVolumeSwitch = 80;
inline constexpr int32_t kOldVelocitySwitch = 81;
inline constexpr int32_t kOldWheelSwitch = 82;
inline constexpr int32_t kOldSpread = 83;
inline constexpr int32_t kOldGenMix = 84;

// How layer 1 feeds layer 2 and layer 3 feeds layer 4: Mix, AM or FM.
inline constexpr int32_t kGen0Routing = 87;
inline constexpr int32_t kGen2Routing = 101;
enum Routing : int32_t { kRoutingMix = 0, kRoutingAm = 1, kRoutingFm = 2 };

inline constexpr int32_t kGen0Type = 90;
inline constexpr int32_t kGen1Type = 91;
inline constexpr int32_t kGen0OnOff = 92;
inline constexpr int32_t kGen1OnOff = 93;
inline constexpr int32_t kGen2Type = 102;
inline constexpr int32_t kGen3Type = 103;
inline constexpr int32_t kGen2OnOff = 104;
inline constexpr int32_t kGen3OnOff = 105;
inline constexpr int32_t kLayerType[4] = {kGen0Type, kGen1Type, kGen2Type, kGen3Type};
inline constexpr int32_t kLayerOn[4] = {kGen0OnOff, kGen1OnOff, kGen2OnOff, kGen3OnOff};
enum GeneratorType : int32_t { kOscillator = 0, kTimeSampler = 1, kWavetable = 2, kLoopSampler = 3 };

// Polyphony: 1 is mono, 13 ("oo") all voices.
inline constexpr int32_t kVoices = 96;
inline constexpr int32_t kVoicesAll = 13;

// Effect slots 0 to 5: type, switch and mix amount.
inline constexpr int32_t kEffectSlots = 6;
inline constexpr int32_t kSlotType[kEffectSlots] = {97, 99, 108, 110, 112, 114};
inline constexpr int32_t kSlotOn[kEffectSlots] = {98, 100, 109, 111, 113, 115};
inline constexpr int32_t kSlotMix[kEffectSlots] = {186, 187, 188, 189, 190, 191};
enum EffectType : int32_t {
  kDelay = 0,
  kStereoDelay = 1,
  kPingPong = 2,
  kChorus = 3,
  kPhaser = 4,
  kFilter = 5,
  kReverb = 6,
  kFlanger = 7,
  kGator = 8,
  kStereoEnhancer = 9,
  kParamEq = 10,
  kCrusher = 11,
};
inline constexpr int32_t kEffectTypes = 12;

// Filter paths 1 and 2 run ("Var 0 On", "Var 1 On").
inline constexpr int32_t kPathOn[2] = {116, 117};

// Sound Font import into the multisample parts of layers 1 and 2.
inline constexpr int32_t kImportSf2Path[2] = {123, 124};

// LFO k runs on a free-running phase of the instrument.
inline constexpr int32_t kLfoPermanent[4] = {149, 150, 151, 152};
inline constexpr int32_t kEnvelopeSelect = 153;
inline constexpr int32_t kLfoSelect = 154;

// The two sample displays: page, zone within the page, shown zone, zoom,
// scroll position and scroll bar size.
inline constexpr int32_t kSampleScrolling[2] = {155, 158};
inline constexpr int32_t kSampleEditing[2] = {156, 159};
inline constexpr int32_t kSampleShown[2] = {157, 160};
inline constexpr int32_t kZoom[2] = {161, 162};
inline constexpr int32_t kSlider[2] = {163, 164};
inline constexpr int32_t kSliderSize[2] = {165, 166};

// Envelope kinds (0 ADSFR, 1 enhanced) of the filter, modulation and amp envelopes.
inline constexpr int32_t kEnvelopeType[7] = {167, 168, 169, 170, 171, 172, 173};

inline constexpr int32_t kVelocityToVolume = 174;
inline constexpr int32_t kVelocityToCutoff[2] = {175, 176};
inline constexpr int32_t kLayerCent[4] = {177, 178, 179, 180};
inline constexpr int32_t kLayerVolume[4] = {181, 182, 183, 184};
inline constexpr int32_t kKeys = 185;

// 5.1 placement switches: the two layer panners, the two filter-path
// panners, and the effect-bus panners after slots 0, 3 and 5.
inline constexpr int32_t kLayerPan51[2] = {192, 193};
inline constexpr int32_t kPathPan51[2] = {194, 195};
inline constexpr int32_t kEffectPan51[3] = {196, 197, 198};

inline constexpr int32_t kExactness = 201;

// Module menus (values: 0 load, 1 save, 2 copy, 3 paste, 4 init) of the
// selected envelope, the two filter envelopes, the selected LFO and the
// generators of layers 1 to 4.
inline constexpr int32_t kMenuEnvelope = 202;
inline constexpr int32_t kMenuFilterEnvelope[2] = {203, 204};
inline constexpr int32_t kMenuLfo = 205;
inline constexpr int32_t kMenuGenerator[4] = {208, 209, 210, 211};

// Export paths of the time-sampler and wavetable samples of layers 1 to 4.
inline constexpr int32_t kExportSample[4] = {212, 213, 214, 215};
inline constexpr int32_t kExportWavetable[4] = {216, 217, 218, 219};

inline constexpr int32_t kNewAnalogOsc = 220;

}  // namespace dravo_glo
