// A note start of the voice: what stays fixed for the whole note is read here
// once (generators, filters, free-running LFOs, route lists, analog spread,
// filter envelope settings, loop sampler start); everything continuous is
// read again at every piece (DravoToneRender.cpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "platform/os/OsLib.h"
#include "product/DravoGlo.h"
#include "product/DravoTone.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"

namespace {

namespace glo = dravo_glo;

// Sources the note start registers: the instrument's controllers (pitch
// wheel, modulation wheel, breath, foot, expression, general purpose 16 to
// 19) and its arpeggiator's step value.
constexpr int32_t kFirstControllerSource = 4;
constexpr int32_t kFirstGeneralPurposeSource = 9;
constexpr int32_t kArpeggiatorSource = 25;

// Routes 1 to 4 can have their amounts modulated (destinations 32 to 35).
constexpr int32_t kFirstAmountDestination = 32;
constexpr int32_t kAmountDestinations = 4;

// Scale of each analog spread field's random draw, in field order.
constexpr float kSpreadScale[DravoTone_c::kSpreadFields] = {
    0.02f, 0.02f, 0.02f, 0.02f,  // layer pitch
    1.2f,  1.2f,  1.2f,  1.2f,   // layer auxiliary
    1.4f,  1.4f,  1.4f,  1.4f,   // layer balance
    0.5f,                        // filter auxiliary
    2.0f,  2.0f,  2.0f,  2.0f,   // layer gain factor
    0.5f,  0.5f,                 // path cutoff
    0.7f,  0.7f,                 // path resonance
    1.0f,                        // filter pan
    0.5f,  0.5f,                 // LFO speed
};

// Loop sampler start: frames per unit of the sample-start destination.
constexpr double kSampleStartFrames = 10000.0;

}  // namespace

void DravoTone_c::StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) {
  if (GetToneShell() == nullptr || instruments_ == nullptr) return;
  Instrument_c* owner = instruments_->Get(instrument);
  if (owner == nullptr) return;

  if (const int32_t last = owner->GetChannelLastNote(note.channel); last >= 0) {
    glide_.SetLastNote(instrument, last, !owner->IsChannelSingleNote(note.channel));
  }
  RegisterInstrumentSources(*owner);

  Tone_c::StartVoice(instrument, note, flag, legato);
  known_ &= static_cast<uint8_t>(~(kBlockValuesKept | kRoutingKnown));
  modulesKnown_ = false;
  const Parameter_c* p = NoteGlobals();
  noteGlobals_ = p;
  if (p == nullptr) return;

  if (!p[glo::kOldWheelSwitch].IsOn()) {
    bendUp_ = 0.0f;
    bendDown_ = 0.0f;
  }
  RunLfosFree(p, *owner);
  // The LFOs' rate offsets are checked afresh with every note.
  std::fill(std::begin(lfoSpeedKnown_), std::end(lfoSpeedKnown_), false);
  lfoSpeedsTold_ = false;
  StartRoutes(p);
  // Any other note chose them as it started its modules.
  if (legato) ChooseModules(p);
  FindBlockParameters();
  DrawAnalogSpread(p[glo::kExactness].GetReal());
  for (int32_t path = 0; path < kPaths; ++path) {
    baseCutoff_[path] = activeFilter_[path]->GetControlValue(0);
    envelopeTarget_[path] = p[glo::kEnvInvert[path]].IsOn() ? 0.0f : 1.0f;
    envelopeDepth_[path] = p[glo::kEnvDepth[path]].GetReal();
  }
  record_[kSampleStart] = 0.0f;
  record_[kSampleStart + 1] = 0.0f;
  ApplyModulationMatrix();
  if (!legato) {
    // These five have stage-time destinations: their attack starts again
    // with the times the note-start routes have just set. One that started
    // with the note already took its attack from an attack input of zero
    // (the note start clears it) and everything else its attack reads is
    // as it was: with no route having moved that input, it would take the
    // very same attack again.
    for (int32_t e : {kAmpEnv, kFilEnv1, kFilEnv2, kModEnv1, kModEnv2}) {
      EnvADSFR_c& envelope = envelope_[e];
      if (!envelope.IsActive() || *envelope.GetModOutput(EnvADSFR_c::kAttackTimeInput) != 0.0f) {
        envelope.EnterStage(EnvADSFR_c::kAttack);
      }
    }
  }
  StartLoopSamplers();
}

void DravoTone_c::StartRoutes(const Parameter_c* p) {
  // Read before the parameters: a write during the build moves it after its
  // value, and the next note builds again.
  const uint32_t epoch = parameterEpoch_->Read();
  if (p == routesParameters_ && epoch == routesEpoch_ && !RouteInputsMoved()) {
    ForgetPieceState();
    return;
  }
  BuildModRoutes(glo::kModSource, glo::kModAmount, glo::kModDestination, kFirstAmountDestination, kPlayedRoutes,
                 kAmountDestinations);
  routesParameters_ = p;
  routesEpoch_ = epoch;
}

void DravoTone_c::RegisterInstrumentSources(Instrument_c& instrument) {
  // The instrument's values lie within it: the instrument of the note before,
  // with the same step value, would register every pointer as it stands.
  // Measured by bench_product NoteOn.
  const float* const step = instrument.GetStepValuePtr();
  if (&instrument == sourcesOwner_ && step == sourcesStep_) return;
  sourcesOwner_ = &instrument;
  sourcesStep_ = step;
  constexpr bool kBlock = true;
  const float* controllers = instrument.GetControllerValues();
  for (int32_t c = 0; c < Instrument_c::kControllers; ++c) {
    SetModSource(kFirstControllerSource + c, &controllers[c], kBlock, false);
  }
  const float* general = instrument.GetGeneralPurposeValues();
  for (int32_t g = 0; g < Instrument_c::kGeneralPurpose; ++g) {
    SetModSource(kFirstGeneralPurposeSource + g, &general[g], kBlock, false);
  }
  // Only an instrument with an arpeggiator has a step value; without one the
  // source keeps what it read before (the constant until then).
  if (step != nullptr) SetModSource(kArpeggiatorSource, step, false, false);
  pitchWheel_ = &controllers[Instrument_c::kPitchBend];
  controls_ = instrument.GetVolumePtr();
  DRAVO_ASSERT(instrument.GetPanPtr() == controls_ + 1);
}

void DravoTone_c::RunLfosFree(const Parameter_c* p, const Instrument_c& instrument) {
  for (int32_t k = 0; k < kLfos; ++k) {
    if (p[glo::kLfoPermanent[k]].IsOn()) lfo_[k].RunFreeAt(static_cast<float>(instrument.GetSyncPhase(k)));
  }
}

const Parameter_c* DravoTone_c::NoteGlobals() const {
  // The set is read by number up to the last global: a shorter one is none.
  return instrumentParameterCount_ >= glo::kParameterCount ? static_cast<const Parameter_c*>(instrumentParameters_)
                                                           : nullptr;
}

std::array<Generator_c*, 4> DravoTone_c::LayerKinds(int32_t layer) {
  return {&oscillator_[layer], &timeSampler_[layer], &wavetable_[layer],
          layer < kLoopLayers ? &loopSampler_[layer] : nullptr};
}

void DravoTone_c::StartModules(int32_t instrument, Note_c note, bool flag, bool legato) {
  const Parameter_c* p = NoteGlobals();
  // A legato note starts every module as before: one the phrase switches to
  // on the way keeps what the phrase's first note gave it.
  if (legato || p == nullptr) {
    Tone_c::StartModules(instrument, note, flag, legato);
    return;
  }
  // The generators and filters the note does not play are passed by: their
  // starts (the loop sampler's zone choice above all) were much of a note
  // start's work, and the next note that plays one starts it afresh. The
  // choice is read once, here, so what starts is what plays.
  ChooseModules(p);
  // The walk visits only the children that start and the oscillators passed
  // by, by masks kept as the choice moves: a search of the chosen six for
  // every child cost more than most modules' own starts.
  // Measured by bench_product NoteOn.
  uint64_t chosen = 0;
  for (const uint64_t bit : chosenChild_) chosen |= bit;
  const uint64_t starts = presentChildren_ & (~choiceChildren_ | chosen);
  // A module passed by is not asked whether it is active unless it is an
  // oscillator, whose draws the note takes: a voice's pieces leave those
  // modules alone, and the question was a fetch from memory for each.
  // Measured by bench_product NoteOn.
  const uint64_t draws = oscillatorChildren_ & ~chosen;
  for (uint64_t walk = starts | draws; walk != 0; walk &= walk - 1) {
    const int32_t i = std::countr_zero(walk);
    Part_c* child = children_[i];
    if (!child->IsActive()) continue;
    if (((starts >> i) & 1) != 0) {
      child->NoteOn(instrument, note, flag, legato);
      continue;
    }
    for (OscAnalog4_c& oscillator : oscillator_) {
      if (child == &oscillator) oscillator.TakeNoteDraws();
    }
  }
}

uint64_t DravoTone_c::ChildBit(const Part_c* part) const {
  static_assert(kMaxChildren <= 64);
  for (int32_t i = 0; i < childCount_; ++i) {
    if (part != nullptr && children_[i] == part) return uint64_t{1} << i;
  }
  return 0;
}

void DravoTone_c::FindChoiceChildren() {
  choiceChildren_ = 0;
  presentChildren_ = 0;
  oscillatorChildren_ = 0;
  for (int32_t i = 0; i < childCount_; ++i) {
    if (children_[i] != nullptr) presentChildren_ |= uint64_t{1} << i;
  }
  for (int32_t n = 0; n < kLayers; ++n) {
    const std::array<Generator_c*, 4> kinds = LayerKinds(n);
    for (size_t k = 0; k < kinds.size(); ++k) {
      layerKind_[n][k] = kinds[k];
      layerKindChild_[n][k] = ChildBit(kinds[k]);
      choiceChildren_ |= layerKindChild_[n][k];
    }
    oscillatorChildren_ |= ChildBit(&oscillator_[n]);
  }
  for (int32_t path = 0; path < kPaths; ++path) {
    pathKindChild_[path][0] = ChildBit(&classicFilter_[path]);
    pathKindChild_[path][1] = ChildBit(&alltypeFilter_[path]);
    choiceChildren_ |= pathKindChild_[path][0] | pathKindChild_[path][1];
  }
  for (int32_t n = 0; n < kLayers; ++n) chosenChild_[n] = ChildBit(activeGenerator_[n]);
  for (int32_t path = 0; path < kPaths; ++path) chosenChild_[kLayers + path] = ChildBit(activeFilter_[path]);
}

void DravoTone_c::ChooseModules(const Parameter_c* p) {
  // The choice follows the set's values and the choice before (a value
  // outside the list keeps it): the set at the epoch of the last choice
  // would choose what it chose. Read before the parameters: a write during
  // the choice moves it after its value, and the next note chooses again.
  // Measured by bench_product NoteOn.
  const uint32_t epoch = parameterEpoch_->Read();
  if (p != choiceParameters_ || epoch != choiceEpoch_) {
    ChooseKinds(p);
    choiceParameters_ = p;
    choiceEpoch_ = epoch;
  }
  // Mostly active already: a look costs nothing where the activation's
  // locked store would, note after note.
  for (Generator_c* g : activeGenerator_) {
    if (!g->IsActive()) g->Activate();
  }
  for (VariatorTone_c* f : activeFilter_) {
    if (!f->IsActive()) f->Activate();
  }
}

void DravoTone_c::ChooseKinds(const Parameter_c* p) {
  // The kinds by a table made with the voice: built note after note for
  // every layer, the list cost more than the choice.
  // Measured by bench_product NoteOn.
  for (int32_t n = 0; n < kLayers; ++n) {
    const uint32_t type = static_cast<uint32_t>(p[glo::kLayerType[n]].GetInt());
    // A value outside the list keeps the previous note's generator.
    if (type < std::size(layerKind_[n]) && layerKind_[n][type] != nullptr) {
      activeGenerator_[n] = layerKind_[n][type];
      chosenChild_[n] = layerKindChild_[n][type];
    }
  }
  for (int32_t path = 0; path < kPaths; ++path) {
    const int32_t kind = p[glo::kPathKind[path]].GetInt();
    if (kind == 0 || kind == 1) {
      activeFilter_[path] = kind == 0 ? static_cast<VariatorTone_c*>(&classicFilter_[path]) : &alltypeFilter_[path];
      chosenChild_[kLayers + path] = pathKindChild_[path][kind];
    }
  }
  const bool classic = activeFilter_[0] == &classicFilter_[0] && activeFilter_[1] == &classicFilter_[1];
  known_ = static_cast<uint8_t>(classic ? known_ | kClassicPaths : known_ & ~kClassicPaths);
}

void DravoTone_c::DrawAnalogSpread(float exactness) {
  // Exactness 100 % plays every copy of the voice alike; at the lowest,
  // 85 %, the width reaches about 0.232.
  // The width of the exactness last drawn at, kept by its bits: most notes
  // play the one before, and the power was much of a draw.
  // Measured by bench_product NoteOn.
  const uint32_t bits = std::bit_cast<uint32_t>(exactness);
  if (!spreadWidthKnown_ || bits != spreadExactness_) {
    const double inexact = std::clamp(1.0 - static_cast<double>(exactness), 0.0, 1.0);
    spreadWidth_ = static_cast<float>(4.0 * std::pow(inexact, 1.5));
    spreadExactness_ = bits;
    spreadWidthKnown_ = true;
  }
  const float width = spreadWidth_;
  float draws[kSpreadFields];
  OsLib_c::RandomUnits(draws, kSpreadFields);
  // Every field's product first, the gain fields' difference after: a loop
  // without a branch goes four fields at once, each field's operations as
  // before. Measured by bench_product NoteOn.
  for (int32_t i = 0; i < kSpreadFields; ++i) spread_[i] = draws[i] * width * kSpreadScale[i];
  for (int32_t n = 0; n < kLayers; ++n) spread_[kSpreadLayerGain + n] = 1.0f - spread_[kSpreadLayerGain + n];
}

void DravoTone_c::StartLoopSamplers() {
  for (int32_t n = 0; n < kLoopLayers; ++n) {
    loopSampler_[n].OffsetZoneStarts(kSampleStartFrames * record_[kSampleStart + n]);
  }
}

void DravoTone_c::ApplyModulationMatrix() {
  const Parameter_c* p = noteGlobals_;
  if (p == nullptr) return;
  for (int32_t r = 0; r < kPlayedRoutes; ++r) routeAmounts_[r] = p[glo::kModAmount + r].GetReal();
  ApplyList(kOwnMul);
  ApplyList(kOwnAdd);
}
