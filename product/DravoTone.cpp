// The voice's construction: its children in broadcast order, the modulation
// destinations and sources it registers, the modulator outputs it owns, and
// the map from graph ids to its modules.
#include "product/DravoTone.h"

#include <algorithm>
#include <iterator>

namespace {

using Voice = DravoTone_c;

// What a modulation destination writes.
enum class Target : uint8_t {
  // Writes record_[index] directly, and several rows may share one field: destinations 2 and 38
  // both write layer 1's auxiliary field.
  kRecord,       // a field of the destination record
  // Writes the amount that RouteAmountPtr gives for the route index; these rows are never
  // note-start.
  kRouteAmount,  // the amount of a matrix route
  // Writes envelope_[index].GetModOutput(stage); every row of this kind is built note-start by
  // Stage.
  kStageTime,    // a stage-time input of an envelope (its per-note values)
};

// One row per destination number, turned into one SetModDestination call by RegisterDestinations.
// additive false makes the route scale the target rather than add to it, and noteStart marks the
// routes that act once per note.
struct DestinationRow {
  int8_t number;
  Target target;
  int8_t index;  // record field, route, or envelope
  int8_t stage;  // stage-time input 0 (attack), 1 (decay), 2 (release)
  bool additive;
  bool noteStart;
};

// Record rows default to additive and per piece; the amplitude rows pass kMultiply and the sample
// starts pass noteStart true. The field is narrowed to int8_t, which holds every field below
// kRecordFields (40).
constexpr DestinationRow Field(int8_t number, int32_t field, bool additive = true, bool noteStart = false) {
  return {number, Target::kRecord, static_cast<int8_t>(field), 0, additive, noteStart};
}
constexpr DestinationRow Amount(int8_t number, int8_t route) {
  return {number, Target::kRouteAmount, route, 0, true, false};
}
constexpr DestinationRow Stage(int8_t number, int32_t envelope, int8_t stage) {
  return {number, Target::kStageTime, static_cast<int8_t>(envelope), stage, true, true};
}

// Named false for the additive argument, so Field(n, f, kMultiply) reads as a route that scales
// the field.
constexpr bool kMultiply = false;

// The "Mod.Dest." values and what each modulates.
constexpr DestinationRow kDestinations[] = {
    Field(0, Voice::kLayerAmplitude + 0, kMultiply),
    Field(1, Voice::kLayerPitch + 0),
    Field(2, Voice::kLayerAux + 0),
    Field(3, Voice::kLayerBalance + 0),
    Field(4, Voice::kSampleStart + 0, true, true),
    Field(5, Voice::kLayerAmplitude + 1, kMultiply),
    Field(6, Voice::kLayerPitch + 1),
    Field(7, Voice::kLayerAux + 1),
    Field(8, Voice::kLayerBalance + 1),
    Field(9, Voice::kSampleStart + 1, true, true),
    Field(10, Voice::kLayerAmplitude + 2, kMultiply),
    Field(11, Voice::kLayerPitch + 2),
    Field(12, Voice::kLayerAux + 2),
    Field(13, Voice::kLayerBalance + 2),
    Field(14, Voice::kLayerAmplitude + 3, kMultiply),
    Field(15, Voice::kLayerPitch + 3),
    Field(16, Voice::kLayerAux + 3),
    Field(17, Voice::kLayerBalance + 3),
    Field(18, Voice::kPathCutoff + 0),
    Field(19, Voice::kPathResonance + 0),
    Field(20, Voice::kPathEnvDepth + 0),
    Field(21, Voice::kPathAux + 0),
    Field(22, Voice::kPathPan + 0),
    Field(23, Voice::kPathAmplitude + 0, kMultiply),
    Field(24, Voice::kPathCutoff + 1),
    Field(25, Voice::kPathResonance + 1),
    Field(26, Voice::kPathEnvDepth + 1),
    Field(27, Voice::kPathAux + 1),
    Field(28, Voice::kPathPan + 1),
    Field(29, Voice::kPathAmplitude + 1, kMultiply),
    Field(30, Voice::kMainAmplitude, kMultiply),
    Field(31, Voice::kMainPitch),
    Amount(32, 0),
    Amount(33, 1),
    Amount(34, 2),
    Amount(35, 3),
    Field(36, Voice::kLfoSpeed + 0),
    Field(37, Voice::kLfoSpeed + 1),
    // Loop starts ride on the layers' auxiliary fields.
    Field(38, Voice::kLayerAux + 0),
    Field(39, Voice::kLoopEnd + 0),
    Field(40, Voice::kLayerAux + 1),
    Field(41, Voice::kLoopEnd + 1),
    Stage(42, Voice::kAmpEnv, 0),
    Stage(43, Voice::kAmpEnv, 1),
    Stage(44, Voice::kAmpEnv, 2),
    Stage(45, Voice::kFilEnv1, 0),
    Stage(46, Voice::kFilEnv1, 1),
    Stage(47, Voice::kFilEnv1, 2),
    Stage(48, Voice::kFilEnv2, 0),
    Stage(49, Voice::kFilEnv2, 1),
    Stage(50, Voice::kFilEnv2, 2),
    Stage(51, Voice::kModEnv1, 0),
    Stage(52, Voice::kModEnv1, 1),
    Stage(53, Voice::kModEnv1, 2),
    Stage(54, Voice::kModEnv2, 0),
    Stage(55, Voice::kModEnv2, 1),
    Stage(56, Voice::kModEnv2, 2),
};
// Numbers run 0 to 56 in row order, so each row's number equals its position; a row added or
// dropped trips this count.
static_assert(std::size(kDestinations) == 57);

// Modulation sources of the voice itself (the instrument's controllers and
// arpeggiator join at note start).
constexpr int32_t kKeyLogSource = 0;
constexpr int32_t kKeyLinSource = 1;
constexpr int32_t kVelocitySource = 2;
constexpr int32_t kPressureSource = 3;
// The four LFO sources take slots 13 to 16, the seven envelope sources 17 to 23, and the glide 24.
constexpr int32_t kFirstLfoSource = 13;
constexpr int32_t kFirstEnvelopeSource = 17;
constexpr int32_t kGlideSource = 24;
constexpr int32_t kAlternateSource = 26;
constexpr int32_t kConstantSource = 27;

// Children in broadcast order: the first child index of each member group.
constexpr int32_t kChildLfo = 0;
// Each group's size follows from the next start: envelopes 4 to 10, glide 11, oscillators 12 to
// 15, loop samplers 24 and 25, panners 37 to 40 and amplifiers 41 and 42, so the voice has 43
// children.
constexpr int32_t kChildEnvelope = 4;
constexpr int32_t kChildGlide = 11;
constexpr int32_t kChildOscillator = 12;
constexpr int32_t kChildTimeSampler = 16;
constexpr int32_t kChildWavetable = 20;
constexpr int32_t kChildLoopSampler = 24;
constexpr int32_t kChildBalance = 26;
constexpr int32_t kChildSaturation = 30;
constexpr int32_t kChildClassic = 32;
constexpr int32_t kChildAlltype = 34;
constexpr int32_t kChildDistortion = 36;
constexpr int32_t kChildPan51 = 37;
constexpr int32_t kChildAmplifier = 41;

// Graph ids of the voice's modules: a run of ids and the child index of its
// first module. The LFOs' inner parts (72 to 79) are not children.
struct GraphRun {
  // Ids firstId to firstId + count - 1 map to the children from firstChild on, in the same order.
  int32_t firstId;
  int32_t count;
  int32_t firstChild;
};
// Graph id order differs from child order: the classic filters (66) come before the saturations
// (70), and the balances (80) after the inner LFO ids. For example, id 85 falls in {84, 4,
// kChildPan51} and gives child 37 + 1 = 38, which is pan51_[1].
constexpr GraphRun kGraphRuns[] = {
    {40, 4, kChildLfo},         {44, 7, kChildEnvelope},   {51, 1, kChildGlide},       {52, 4, kChildOscillator},
    {56, 4, kChildTimeSampler}, {60, 4, kChildWavetable},  {64, 2, kChildLoopSampler}, {66, 2, kChildClassic},
    {68, 2, kChildAlltype},     {70, 2, kChildSaturation}, {80, 4, kChildBalance},     {84, 4, kChildPan51},
    {88, 1, kChildDistortion},  {89, 2, kChildAmplifier},
};
// Ids 72 to 75 name the inner LFO of lfo_[0] to lfo_[3], and 76 to 79 their fades, each range
// kLfos wide.
constexpr int32_t kFirstInnerLfoId = 72;
constexpr int32_t kFirstInnerFadeId = 76;

// Output gains of the 5.1 panners: the layers direct at 1, the filter paths
// at 2 (the paths run at half level through their amplifiers).
constexpr float kPan51Gain[4] = {1.0f, 1.0f, 2.0f, 2.0f};

}  // namespace

// The bus table points at streams_ before any Attach, which needs it set. The sources register
// addresses of modulatorOutput_ values. FindChoiceChildren runs last because its masks come from
// the children that RegisterChildren sets.
DravoTone_c::DravoTone_c() {
  for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) busTable_.Set(k, streams_[k]);
  RegisterChildren();
  RegisterDestinations();
  RegisterSources();
  for (int32_t e = 0; e < kEnvelopes; ++e) modulatorOutput_[e].Bind(envelope_[e]);
  modulatorOutput_[kGlideOutput].Bind(glide_);
  for (int32_t k = 0; k < kLfos; ++k) modulatorOutput_[kFirstLfoOutput + k].Bind(lfo_[k]);
  // All four panners keep LFE low-pass and stereo fold-down off; inputs 2 and 3 (the paths) take
  // gain 2 from kPan51Gain.
  for (int32_t i = 0; i < 4; ++i) {
    pan51_[i].SetLfeLowPass(false);
    pan51_[i].SetStereoFoldDown(false);
    pan51_[i].SetInputGain(kPan51Gain[i]);
  }
  // Until a note chooses kinds, each layer plays its oscillator and each path its classic filter.
  // The spread's layer gains start at 1, while every other spread field stays 0.
  for (int32_t n = 0; n < kLayers; ++n) {
    activeGenerator_[n] = &oscillator_[n];
    spread_[kSpreadLayerGain + n] = 1.0f;
  }
  for (int32_t p = 0; p < kPaths; ++p) activeFilter_[p] = &classicFilter_[p];
  FindChoiceChildren();
}

DravoTone_c::~DravoTone_c() = default;

// Clearing modulesKnown_ makes ModulesWord differ from PlainWord, whose bit 32 is the known flag,
// so the next piece reads the switches and finds the silent layers afresh.
void DravoTone_c::SetSampleRate(float rate) {
  Tone_c::SetSampleRate(rate);
  // Whether a layer renders anything may turn on the rate.
  modulesKnown_ = false;
}

// The indices come from the kChild constants. The broadcast order is therefore LFOs, envelopes,
// glide, oscillators, time samplers, wavetables, loop samplers, balances, saturations, classic and
// alltype filters, distortion, panners, amplifiers, whatever order these calls run in.
void DravoTone_c::RegisterChildren() {
  for (int32_t k = 0; k < kLfos; ++k) SetChild(kChildLfo + k, &lfo_[k]);
  for (int32_t e = 0; e < kEnvelopes; ++e) SetChild(kChildEnvelope + e, &envelope_[e]);
  SetChild(kChildGlide, &glide_);
  for (int32_t n = 0; n < kLayers; ++n) {
    SetChild(kChildOscillator + n, &oscillator_[n]);
    SetChild(kChildTimeSampler + n, &timeSampler_[n]);
    SetChild(kChildWavetable + n, &wavetable_[n]);
    SetChild(kChildBalance + n, &balance_[n]);
  }
  for (int32_t n = 0; n < kLoopLayers; ++n) SetChild(kChildLoopSampler + n, &loopSampler_[n]);
  for (int32_t p = 0; p < kPaths; ++p) {
    SetChild(kChildSaturation + p, &saturation_[p]);
    SetChild(kChildClassic + p, &classicFilter_[p]);
    SetChild(kChildAlltype + p, &alltypeFilter_[p]);
    SetChild(kChildAmplifier + p, &amplifier_[p]);
  }
  SetChild(kChildDistortion, &distortion_);
  for (int32_t i = 0; i < 4; ++i) SetChild(kChildPan51 + i, &pan51_[i]);
}

// Resolves each row to a float pointer (a record field, a route amount or an envelope stage
// input); the fourth SetModDestination argument is false for every row.
void DravoTone_c::RegisterDestinations() {
  for (const DestinationRow& d : kDestinations) {
    float* target = nullptr;
    switch (d.target) {
      case Target::kRecord:
        target = &record_[d.index];
        break;
      case Target::kRouteAmount:
        target = RouteAmountPtr(d.index);
        break;
      case Target::kStageTime:
        target = envelope_[d.index].GetModOutput(d.stage);
        break;
    }
    SetModDestination(d.number, target, d.additive, false, d.noteStart);
  }
}

// Keyboard, velocity, pressure, alternate sign and the constant register as block sources
// (kBlock). The modulator outputs register as step sources (kStep). The last argument is false for
// all.
void DravoTone_c::RegisterSources() {
  constexpr bool kBlock = true;
  constexpr bool kStep = false;
  SetModSource(kKeyLogSource, &keySquared_, kBlock, false);
  SetModSource(kKeyLinSource, &keyLinear_, kBlock, false);
  SetModSource(kVelocitySource, &velocityCurved_, kBlock, false);
  SetModSource(kPressureSource, &smoothedPressure_, kBlock, false);
  for (int32_t k = 0; k < kLfos; ++k) {
    // LFO k is source 13 + k but output kFirstLfoOutput + k, that is 8 + k, since the outputs run
    // envelopes, glide, then LFOs.
    SetModSource(kFirstLfoSource + k, &modulatorOutput_[kFirstLfoOutput + k].value, kStep, false);
  }
  for (int32_t e = 0; e < kEnvelopes; ++e) {
    SetModSource(kFirstEnvelopeSource + e, &modulatorOutput_[e].value, kStep, false);
  }
  SetModSource(kGlideSource, &modulatorOutput_[kGlideOutput].value, kStep, false);
  SetModSource(kAlternateSource, &alternateSign_, kBlock, false);
  SetModSource(kConstantSource, &one_, kBlock, false);
}

// Inner ids are tested first, and the rest go through the run table; any id outside 40 to 90 falls
// through to null. Examples: 74 gives the LFO of lfo_[2], 77 the fade of lfo_[1], and 52 child 12,
// which is oscillator_[0].
Part_c* DravoTone_c::GraphModule(int32_t graphId) {
  if (graphId >= kFirstInnerLfoId && graphId < kFirstInnerLfoId + kLfos)
    return &lfo_[graphId - kFirstInnerLfoId].GetLfo();
  if (graphId >= kFirstInnerFadeId && graphId < kFirstInnerFadeId + kLfos) {
    return &lfo_[graphId - kFirstInnerFadeId].GetFade();
  }
  for (const GraphRun& run : kGraphRuns) {
    if (graphId >= run.firstId && graphId < run.firstId + run.count) {
      return GetChild(run.firstChild + graphId - run.firstId);
    }
  }
  return nullptr;
}

// Out-of-range indices clamp rather than fail: layer 7 reads activeGenerator_[3] and layer -1
// reads activeGenerator_[0]. The getters below clamp the same way.
Generator_c* DravoTone_c::GetActiveGenerator(int32_t layer) const {
  return activeGenerator_[std::clamp(layer, 0, kLayers - 1)];
}

VariatorTone_c* DravoTone_c::GetActiveFilter(int32_t path) const {
  return activeFilter_[std::clamp(path, 0, kPaths - 1)];
}

ModulatorOutput_c& DravoTone_c::GetModulatorOutput(int32_t i) {
  return modulatorOutput_[std::clamp(i, 0, kModulators - 1)];
}

Pan51_c& DravoTone_c::GetPan51(int32_t i) {
  return pan51_[std::clamp(i, 0, 3)];
}
