// One piece of a sounding voice. First the control half: the block values of
// the destination record (levels, pans, filter settings, the spread), the
// block-rate routes, then every 8-frame step (modulators, step-rate routes,
// filter envelopes) written into the voice's control streams. Then the audio
// half: the layers' generators and balance panners, the filter paths, each a
// virtual call per piece; the per-frame loops live in those modules and read
// the streams written here. The shell may run the control halves of other
// voices in between (ShellVoice_c): the audio half reads nothing another
// voice's control half writes.
//
// The step loop runs the stretch up to the nearest modulator event without
// checking for events, and asks a modulator for its next segment only there.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "framework/OpaqueAddress.h"
#include "framework/ParameterEpoch.h"
#include "generators/OscAnalog4.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "platform/os/Assert.h"
#include "product/DravoGlo.h"
#include "product/DravoTone.h"
#include "shell/SynGlo.h"

namespace {

namespace glo = dravo_glo;

// The base cutoff follows its filter's control every tenth step: the filter's
// own cutoff knob glides in rather than jumping at every step.
constexpr int32_t kCutoffFollowSteps = 10;
constexpr double kCutoffKeep = 0.98;
// Its factors for two paths side by side: the base's, then the control's.
alignas(16) constexpr double kCutoffFactors[4] = {kCutoffKeep, kCutoffKeep, 1.0 - kCutoffKeep, 1.0 - kCutoffKeep};

// The layer-pair switches: "Gen0 Routing" for layers 1-2, "Gen2 Routing" for 3-4.
constexpr int32_t kRoutingParameter[2] = {glo::kGen0Routing, glo::kGen2Routing};

// Spread copies of a directly heard oscillator or any spread generator would
// sum louder than one; these scales keep a layer's level as set.
constexpr float kDirectOscillatorScale = 0.5f;
constexpr float kSpreadCopiesScale = 0.45f;

// Parameter that switches a generator's spread copies on, by generator type
// (oscillator, time sampler, wavetable); the loop sampler has none.
constexpr int32_t kSpreadParameter[3] = {OscAnalog4_c::kSpread, SamTC3_c::kSpread, SamWT_c::kSpread};

// "Glo Tune" in tenths of a hertz around 440 Hz.
constexpr double kConcertPitchTenths = 4400.0;

}  // namespace

namespace {
// A piece's frames within 0 to Generator_c::kMaxFrames: one unsigned
// compare on the way every piece takes, where the clamp takes seven.
inline int32_t PieceFrames(int32_t frames) {
  if (static_cast<uint32_t>(frames) <= static_cast<uint32_t>(Generator_c::kMaxFrames)) [[likely]]
    return frames;
  return frames < 0 ? 0 : Generator_c::kMaxFrames;
}

// The halves final in DravoTone_c, called without the voice's function table.
void ControlHalf(ShellVoice_c& voice, int32_t frames) {
  static_cast<DravoTone_c&>(voice).DravoTone_c::RenderControl(frames);
}

[[gnu::flatten]] bool AudioHalf(ShellVoice_c& voice, int32_t frames) {
  return static_cast<DravoTone_c&>(voice).DravoTone_c::RenderAudio(frames);
}
}  // namespace

ShellVoice_c::Halves DravoTone_c::GetHalves() const {
  return {&ControlHalf, &AudioHalf};
}

bool DravoTone_c::Render(int32_t frames) {
  RenderControl(frames);
  return RenderAudio(frames);
}

// Inline: its one caller runs it every piece, and a call of its own would
// save and restore six registers for it.
// Measured by bench_product Sustain/*.
inline bool DravoTone_c::RenderModules(int32_t frames) {
  const uint32_t on = moduleSwitches_;
  bool finished = true;
  static_assert(kLayers <= Pan_c::kMaxTogether);
  Pan_c* balances[kLayers];
  int32_t heard = 0;
  for (uint32_t layers = on & ((kLayerSwitch << kLayers) - kLayerSwitch); layers != 0; layers &= layers - 1) {
    const int32_t n = std::countr_zero(layers) - std::countr_zero(kLayerSwitch);
    // The oscillator, by name: the look-up would fetch its first line.
    Generator_c* const generator = activeGenerator_[n];
    const bool ended =
        generator == &oscillator_[n] ? oscillator_[n].RenderAs<OscAnalog4_c>(frames) : generator->Render(frames);
    finished = finished && ended;
    balances[heard++] = &balance_[n];
  }
  // The balance panners after all layers: a generator writes its own
  // layer's pan bus or the next layer's modulation bus, never what a panner
  // reads or writes, so they hear what they heard in between. Layers that
  // hold their balance go in one pass over the filter paths' buses.
  // Measured by bench_variators BM_PanTogether.
  if (heard < 2 || !Pan_c::ProcessHeldTogether(balances, heard, frames)) {
    // Named rather than looked up: the look-up alone would fetch the
    // panner's first line.
    for (int32_t k = 0; k < heard; ++k) balances[k]->Pan_c::Process(frames);
  }
  // The layers' direct 5.1 panners, each reading its own layer's bus only
  // and adding into the output, which no other module of the voice reads
  // or writes: after all layers they hear what they heard in between.
  for (uint32_t pans = on & (kLayerPan51Switch * 3); pans != 0; pans &= pans - 1)
    pan51_[std::countr_zero(pans) - std::countr_zero(kLayerPan51Switch)].Process(frames);
  // The filter paths' 5.1 panners read the effect buses all voices add into;
  // the instrument runs them once per piece (DravoInst_c).
  // Two ladder paths run side by side (their saturations first: neither
  // path reads the other's buses), possibly with the next voice's pair.
  constexpr uint32_t kBothPaths = kPathSwitch | (kPathSwitch << 1);
  if ((on & kBothPaths) == kBothPaths && activeFilter_[0] == &classicFilter_[0] &&
      activeFilter_[1] == &classicFilter_[1]) {
    RenderLadderPaths<false>(frames);
  } else if ((on & kBothPaths) == kBothPaths && activeFilter_[0] == &alltypeFilter_[0] &&
             activeFilter_[1] == &alltypeFilter_[1]) {
    // The same for two alltype paths, side by side in one loop, possibly
    // with the next voice's pair.
    saturation_[0].Process(frames);
    saturation_[1].Process(frames);
    if (!DravoAlltypeBatch_c::ProcessPair(alltypeFilter_[0], alltypeFilter_[1], frames, alltypeBatch_)) {
      alltypeFilter_[0].Process(frames);
      alltypeFilter_[1].Process(frames);
    }
  } else {
    for (int32_t path = 0; path < kPaths; ++path) {
      if ((on & (kPathSwitch << path)) != 0) {
        saturation_[path].Process(frames);
        activeFilter_[path]->Process(frames);
      } else {
        amplifier_[path].Process(frames);
      }
    }
  }
  return Finished(finished);
}

template <bool Whole>
inline void DravoTone_c::RenderLadderPaths(int32_t frames) {
  // By name: after the first call the compiler no longer knows the
  // second's kind and would look its function up. Each module found from
  // the voice just before its call (FreshAddress).
  DravoTone_c* voice = this;
  voice = FreshAddress(voice);
  if constexpr (Whole) {
    Satur_c::ProcessWholePair(voice->saturation_, frames);
  } else {
    voice->saturation_[0].Satur_c::Process(frames);
    voice = FreshAddress(voice);
    voice->saturation_[1].Satur_c::Process(frames);
  }
  voice = FreshAddress(voice);
  if (!DravoLadderBatch_c::ProcessPair(voice->classicFilter_[0], voice->classicFilter_[1], frames,
                                       voice->ladderBatch_) &&
      !DravoLadderBatch_c::ProcessMonoPair(voice->classicFilter_[0], voice->classicFilter_[1], frames,
                                           voice->ladderBatch_)) {
    voice = FreshAddress(voice);
    voice->classicFilter_[0].Process(frames);
    voice = FreshAddress(voice);
    voice->classicFilter_[1].Process(frames);
  }
}

inline bool DravoTone_c::Finished(bool generatorsFinished) {
  // A finished envelope holds its output at 0 (GoIdle): while the output
  // moves or stands elsewhere, the envelope's own line need not be fetched.
  // Value and increment read as one word, their signs dropped: zero where
  // both are zero, one test for the two float compares.
  static_assert(offsetof(ModulatorOutput_c, increment) == offsetof(ModulatorOutput_c, value) + 4);
  constexpr uint64_t kMagnitudes = 0x7fffffff7fffffffull;
  if (generatorsFinished) [[unlikely]]
    return true;
  uint64_t word = 0;
  std::memcpy(&word, &modulatorOutput_[kAmpEnv].value, sizeof(word));
  if ((word & kMagnitudes) != 0) [[likely]]
    return false;
  return envelope_[kAmpEnv].IsFinished();
}

inline uint64_t DravoTone_c::ModulesWord() const {
  static_assert(std::endian::native == std::endian::little);
  const auto at = [this](const void* member) {
    return reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&modulesEpoch_);
  };
  DRAVO_ASSERT(at(&modulesKnown_) == 4 && at(&modulesSpare_) == 5 && at(&moduleSwitches_) == 6 && modulesSpare_ == 0);
  uint64_t word = 0;
  std::memcpy(&word, &modulesEpoch_, sizeof(word));
  return word;
}

bool DravoTone_c::RenderAudio(int32_t frames) {
  // The plain module set, known as of this epoch (see kPlainModules), in a
  // piece of whole groups: its modules by name, without the walk over the
  // switches and the look-ups, and the panner and saturations without a
  // length test each. Any other piece of the plain set takes the same
  // modules the general way.
  if (ModulesWord() == PlainWord(parameterEpoch_->Read()) && VariatorBase_c::WholeGroups(frames)) [[likely]] {
    // What the test implies, told to the compiler: the generator's own
    // clamp of the length then costs nothing.
    if (static_cast<uint32_t>(frames) > static_cast<uint32_t>(Generator_c::kMaxFrames)) __builtin_unreachable();
    // Whether the voice finished, asked before the modules after the
    // generator: they do not touch the amplifier envelope, and the answer
    // then need not wait in a register of its own beside the voice's.
    // Measured by bench_product Sustain/*.
    const bool finished = Finished(oscillator_[0].RenderAs<OscAnalog4_c>(frames));
    DravoTone_c* voice = this;
    voice = FreshAddress(voice);
    voice->balance_[0].Pan_c::ProcessWhole(frames);
    voice->RenderLadderPaths<true>(frames);
    return finished;
  }
  return RenderAudioFully(frames);
}

[[gnu::noinline]] bool DravoTone_c::RenderAudioFully(int32_t frames) {
  // Known switches were read from the note's set: no need to look at it.
  const uint32_t epoch = parameterEpoch_->Read();
  if (!modulesKnown_ || epoch != modulesEpoch_) {
    const Parameter_c* p = noteGlobals_;
    if (p == nullptr) return true;
    // The switches alone follow nothing but the set and its writes: the
    // next note of the set at the same epoch reads them as they were.
    // Measured by bench_product NoteOn.
    if (p != switchesParameters_ || epoch != switchesEpoch_) {
      switchesRead_ = ReadModuleSwitches(p);
      switchesParameters_ = p;
      switchesEpoch_ = epoch;
    }
    const uint32_t on = DropSilentLayers(switchesRead_);
    // The modules chosen at note start, which clears modulesKnown_.
    const bool plain = on == (kPlainSet & ~kPlainModules) && activeGenerator_[0] == &oscillator_[0] &&
                       activeFilter_[0] == &classicFilter_[0] && activeFilter_[1] == &classicFilter_[1];
    moduleSwitches_ = static_cast<uint16_t>(on | (plain ? kPlainModules : 0));
    modulesEpoch_ = epoch;
    modulesKnown_ = true;
  }
  return RenderModules(std::clamp(frames, 0, Generator_c::kMaxFrames));
}

void DravoTone_c::RenderControl(int32_t frames) {
  frames = PieceFrames(frames);
  // A held note's piece: modes and block values as the piece before left
  // them, no step to take back, no route. It calls nothing before the step
  // loop, so it saves no registers for calls it does not make.
  // Measured by bench_product Sustain/*.
  const int32_t steps = (frames + 7) / 8;
  const int32_t debt = frameDebt_ + 8 * steps - frames;
  const uint32_t epoch = parameterEpoch_->Read();
  // Block values known were derived by a piece of the note's set (a note
  // start forgets them) without piece routes (the lists built since tell
  // PieceListsChanged). The routing modes known were set at the block
  // values' epoch (RenderControlFully): one epoch answers for both.
  DRAVO_ASSERT((known_ & kBlockValuesKnown) == 0 || (!HasPieceRoutes() && noteGlobals_ != nullptr));
  DRAVO_ASSERT((known_ & kRoutingKnown) == 0 || (known_ & kBlockValuesKnown) == 0 || routingEpoch_ == blockEpoch_);
  if (known_ == kHeldKnown && debt <= 8 && BlockValuesStand(epoch)) {
    frameDebt_ = debt;
    const float wheel = *pitchWheel_;
    const float bend = wheel * (wheel >= 0.0f ? bendUp_ : bendDown_);
    RunHeldSteps(steps, bend);
    return;
  }
  const Parameter_c* p = noteGlobals_;
  if (p == nullptr) return;
  RenderControlFully(p, frames);
}

// Also where the held note's piece would go: the same steps, each asked.
[[gnu::noinline]] void DravoTone_c::RenderControlFully(const Parameter_c* p, int32_t frames) {
  // The modes follow parameters and the generators chosen at note start.
  lfoSpeedsTold_ = false;
  const uint32_t epoch = parameterEpoch_->Read();
  if ((known_ & kRoutingKnown) == 0 || epoch != routingEpoch_) {
    SetRoutingModes(p);
    routingEpoch_ = epoch;
    known_ |= kRoutingKnown;
  }

  const int32_t steps = (frames + 7) / 8;
  frameDebt_ += 8 * steps - frames;
  if (frameDebt_ > 8) {
    StepModulatorsBack();
    frameDebt_ -= 8;
  }

  const float wheel = *pitchWheel_;
  const float bend = wheel * (wheel >= 0.0f ? bendUp_ : bendDown_);
  // A note's set is taken only with a shell (StartVoice), which a voice
  // keeps once bound: the shell's pointer, on the object's first line, need
  // not be read (the shell calls the halves without that line, GetHalves).
  DRAVO_ASSERT(GetToneShell() != nullptr);
  const bool routed = HasPieceRoutes();
  const bool recordKept = SetBlockValues(p, routed);
  if (routed) ApplyBlockRoutes(HasStepRoutes());
  // The held note's piece asks the block values' epoch for both.
  if (routingEpoch_ != blockEpoch_) known_ &= static_cast<uint8_t>(~kRoutingKnown);
  RunControlSteps(steps, bend, recordKept);
}

void DravoTone_c::SetRoutingModes(const Parameter_c* p) {
  for (int32_t pair = 0; pair < 2; ++pair) {
    switch (p[kRoutingParameter[pair]].GetInt()) {
      case glo::kRoutingMix:
        routingMode_[pair] = Generator_c::kNoInput;
        break;
      case glo::kRoutingAm:
        routingMode_[pair] = Generator_c::kAmpMod;
        break;
      case glo::kRoutingFm:
        routingMode_[pair] = Generator_c::kRateMod;
        break;
      default:
        break;  // keeps the previous mode
    }
    // Only these calls set a generator's modes: told once, a generator
    // keeps them until the mode or the layer's generator changes.
    Generator_c* const first = activeGenerator_[2 * pair];
    Generator_c* const second = activeGenerator_[2 * pair + 1];
    if (first == modeTold_[2 * pair] && second == modeTold_[2 * pair + 1] &&
        routingMode_[pair] == modeToldValue_[pair]) {
      continue;
    }
    first->SetMonoOutput(routingMode_[pair]);
    second->SetInputMode(routingMode_[pair]);
    modeTold_[2 * pair] = first;
    modeTold_[2 * pair + 1] = second;
    modeToldValue_[pair] = routingMode_[pair];
  }
}

void DravoTone_c::FindBlockParameters() {
  // Every piece reads these; looked up here once per note rather than
  // through each module's parameter map per piece. A parameter's place
  // depends on the set and on the module's parameter set alone (a set's
  // table is fixed once built), so a note of the set before, with every
  // module bound to the sets as before, finds them where they were: the
  // lookups were a sixth of a voice start's own work.
  // Measured by bench_product NoteOn.
  const int32_t set = GetInstrumentIndex();
  const ParaSet_c* const* bound = blockParaSets_;
  bool same = set == blockParametersSet_;
  for (int32_t n = 0; n < kLayers; ++n) {
    same = same && oscillator_[n].GetParaSet() == bound[0] && timeSampler_[n].GetParaSet() == bound[1] &&
           wavetable_[n].GetParaSet() == bound[2] && balance_[n].GetParaSet() == bound[3];
    bound += 4;
  }
  const ParaSet_c* const settingsSet = settings_ != nullptr ? settings_->GetParaSet() : nullptr;
  if (same && settings_ == blockSettings_ && settingsSet == *bound) return;

  const ParaSet_c** record = blockParaSets_;
  for (int32_t n = 0; n < kLayers; ++n) {
    Generator_c* const kinds[] = {&oscillator_[n], &timeSampler_[n], &wavetable_[n]};
    for (int32_t type = 0; type < 3; ++type) {
      spreadSwitch_[n][type] = kinds[type]->GetParameter(set, kSpreadParameter[type]);
      record[type] = kinds[type]->GetParaSet();
    }
    balancePan_[n] = balance_[n].GetParameter(set, Pan_c::kPan);
    record[3] = balance_[n].GetParaSet();
    record += 4;
  }
  tune_ = settings_ != nullptr ? settings_->GetParameter(0, SynGlo_c::kGloTune) : nullptr;
  *record = settingsSet;
  blockSettings_ = settings_;
  blockParametersSet_ = set;
}

bool DravoTone_c::PiecesKeepFrom(const ParaSet_c* set, int32_t index) const {
  // Each layer's and each path's module has a set of its own.
  const auto of = [set](const auto& modules) {
    return std::any_of(std::begin(modules), std::end(modules),
                       [set](const Part_c& module) { return module.GetParaSet() == set; });
  };
  // Whether a time sampler found a sample decides whether its layer is left
  // out as silent (DropSilentLayers).
  if (of(timeSampler_)) return true;
  if (of(oscillator_)) return index == kSpreadParameter[0];
  if (of(wavetable_)) return index == kSpreadParameter[2];
  if (of(balance_)) return index == Pan_c::kPan;
  // The classic filter's resonance is a block value; its cutoff and key
  // tracking reach the piece through the filter's own recalculation, which
  // every piece asks for.
  if (of(classicFilter_)) return index == FilterMoogSI_c::kResonance;
  // The all-type filter's values are read every piece (RefreshBlockValues);
  // the envelopes, LFOs, glide and the other modules follow their
  // parameters themselves.
  return false;
}

// Both controllers as one word: one compare.
inline bool DravoTone_c::ControlsAsBefore() const {
  uint64_t now = 0;
  uint64_t before = 0;
  std::memcpy(&now, controls_, sizeof(now));
  std::memcpy(&before, blockControls_, sizeof(before));
  return now == before;
}

bool DravoTone_c::SetBlockValues(const Parameter_c* p, bool routed) {
  // The values follow parameters, the two controllers and what the note
  // start fixed (spread, velocity, modules; StartVoice forgets the values).
  // Routes move the record after this: the next piece derives it afresh.
  const bool known =
      (known_ & kBlockValuesKnown) != 0 && !routed && parameterEpoch_->Read() == blockEpoch_ && ControlsAsBefore();
  if (known && activeFilter_[0] == &classicFilter_[0] && activeFilter_[1] == &classicFilter_[1]) return true;
  RefreshBlockValues(p, routed, known);
  return false;
}

inline bool DravoTone_c::BlockValuesStand(uint32_t epoch) const {
  // As SetBlockValues asks it, without routes, the values known and both
  // filters classic (the all-type filter's values are read every piece).
  return epoch == blockEpoch_ && ControlsAsBefore();
}

void DravoTone_c::RefreshBlockValues(const Parameter_c* p, bool routed, bool known) {
  float* r = record_;
  const float* s = spread_;
  // Read before the values it stands for.
  const uint32_t epoch = parameterEpoch_->Read();
  // Routes moved the record since the values were derived: where nothing
  // they follow moved, the derived values are put back, the classic
  // filters' among them. The all-type filters' values below come after, as
  // they come before the derivation's.
  const bool kept = routed && (known_ & kDerivedKept) != 0 && epoch == blockEpoch_ && ControlsAsBefore();
  if (kept) {
    std::memcpy(r, derivedRecord_, sizeof(derivedRecord_));
    std::memcpy(routeAmounts_, derivedAmounts_, sizeof(derivedAmounts_));
  }
  // The all-type filter's values come from its own state, which follows a
  // parameter write only after the write's epoch: read every piece. The
  // classic filter's resonance is its parameter's and its auxiliary value
  // none, both as known as the rest; its pending recalculation, if any, is
  // taken by the step loop's cutoff read before anything reads its state.
  for (int32_t path = 0; path < kPaths; ++path) {
    if ((known || kept) && activeFilter_[path] == &classicFilter_[path]) continue;
    const float sign = path == 0 ? 1.0f : -1.0f;
    r[kPathResonance + path] = activeFilter_[path]->GetControlValue(1) + s[kSpreadResonance + path];
    r[kPathAux + path] = activeFilter_[path]->GetControlValue(2) + sign * s[kSpreadFilterAux];
  }
  if (known || kept) return;
  known_ = static_cast<uint8_t>((known_ & ~kBlockValuesKept) | (routed ? kDerivedKept : kBlockValuesKnown));
  blockEpoch_ = epoch;
  std::memcpy(blockControls_, controls_, sizeof(blockControls_));
  DeriveBlockValues(p, routed);
  if (!routed) return;
  // With the classic filters' fields, which the next piece takes from here.
  std::memcpy(derivedRecord_, r, sizeof(derivedRecord_));
  std::memcpy(derivedAmounts_, routeAmounts_, sizeof(derivedAmounts_));
}

void DravoTone_c::DeriveBlockValues(const Parameter_c* p, bool routed) {
  float* r = record_;
  const float* s = spread_;
  // Only the routes of a piece read the amounts (those of a note start take
  // their own): without such routes their ten parameters stay unread.
  if (routed) {
    for (int32_t route = 0; route < kPlayedRoutes; ++route) routeAmounts_[route] = p[glo::kModAmount + route].GetReal();
  }

  for (int32_t n = 0; n < kLayers; ++n) {
    float amplitude = p[glo::kLayerVolume[n]].GetGain() * s[kSpreadLayerGain + n];
    const int32_t type = p[glo::kLayerType[n]].GetInt();
    // Layers 1 and 3 are heard directly only with Mix; 2 and 4 always.
    const bool mixed = (n & 1) != 0 || routingMode_[n / 2] == Generator_c::kNoInput;
    if (type == glo::kOscillator && mixed) amplitude *= kDirectOscillatorScale;
    if (type >= glo::kOscillator && type <= glo::kWavetable) {
      const Parameter_c* const spreadSwitch = spreadSwitch_[n][type];
      const bool copies = spreadSwitch != nullptr && spreadSwitch->GetInt() > 0;
      const bool mixSwitch = (n & 1) != 0 || p[kRoutingParameter[n / 2]].GetInt() == glo::kRoutingMix;
      if (copies && mixSwitch) amplitude *= kSpreadCopiesScale;
    }
    r[kLayerAmplitude + n] = amplitude;
    r[kLayerPitch + n] = s[kSpreadPitch + n];
    r[kLayerAux + n] = s[kSpreadAux + n];
    const int32_t pan = balancePan_[n] != nullptr ? balancePan_[n]->GetInt() : 0;
    r[kLayerBalance + n] = static_cast<float>(pan) * 0.01f + s[kSpreadBalance + n];
  }

  const float pan = controls_[1];
  r[kPathPan] = std::clamp(pan + p[glo::kPathPan[0]].GetReal() + s[kSpreadFilterPan], -1.0f, 1.0f);
  r[kPathPan + 1] = std::clamp(pan - s[kSpreadFilterPan] + p[glo::kPathPan[1]].GetReal(), -1.0f, 1.0f);
  for (int32_t path = 0; path < kPaths; ++path) {
    r[kPathCutoff + path] = s[kSpreadCutoff + path];
    r[kPathEnvDepth + path] = 0.0f;
    r[kPathAmplitude + path] = p[glo::kPathVolume[path]].GetGain();
  }
  r[kMainAmplitude] = p[glo::kMainVolume].GetGain();
  r[kMainPitch] = MainPitchOffset();
  r[kLfoSpeed] = s[kSpreadLfoSpeed];
  r[kLfoSpeed + 2] = s[kSpreadLfoSpeed];
  r[kLfoSpeed + 1] = s[kSpreadLfoSpeed + 1];
  r[kLfoSpeed + 3] = s[kSpreadLfoSpeed + 1];
  for (int32_t i = kSpare; i < kSampleStart; ++i) r[i] = 0.0f;

  // The instrument keeps controller 7 as value / 127 - 1.
  if (p[glo::kOldVolumeSwitch].IsOn()) r[kMainAmplitude] *= controls_[0] + 1.0f;
  const float velocity = velocityCurved_;
  r[kMainAmplitude] *= p[glo::kVelocityToVolume].GetReal() * velocity + 1.0f;
  for (int32_t path = 0; path < kPaths; ++path) {
    r[kPathCutoff + path] += p[glo::kVelocityToCutoff[path]].GetReal() * velocity * 0.5f;
  }
}

float DravoTone_c::MainPitchOffset() {
  // Read once per piece, converted only when the setting moves.
  const int32_t tune = tune_ != nullptr ? tune_->GetInt() : 0;
  if (tune != tuneValue_) {
    tuneValue_ = tune;
    tuneOffset_ = tune > 0 ? static_cast<float>(std::log2(tune / kConcertPitchTenths) / 4.0) : 0.0f;
  }
  return tuneOffset_;
}

void DravoTone_c::StepModulatorsBack() {
  for (ModulatorOutput_c& m : modulatorOutput_) {
    m.value -= m.increment;
    if (m.ticks < Modulator_c::kHoldTicks) ++m.ticks;
  }
}

void DravoTone_c::RunControlSteps(int32_t steps, float bend, bool recordKept) {
  if (HasStepRoutes()) {
    RunSteps<true>(steps, bend, false);
  } else {
    RunSteps<false>(steps, bend, recordKept);
  }
}

namespace {

// The streams that only carry a record field (stream, field): without step
// routes they hold one value for the whole piece.
using T = DravoTone_c;
constexpr int32_t kHeldStreams = T::kHeldStreamCount;
// In runs of the record: the gather below reads the fields four and two at
// a time.
constexpr int32_t kHeldStream[kHeldStreams] = {
    T::kStreamLayer + 2, T::kStreamLayer + 5,   T::kStreamLayer + 8,      T::kStreamLayer + 11,
    T::kStreamBalance,   T::kStreamBalance + 1, T::kStreamBalance + 2,    T::kStreamBalance + 3,
    T::kStreamLayer + 6, T::kStreamLayer + 9,   T::kStreamPathCutoff + 1, T::kStreamPathCutoff + 3,
    T::kStreamPathAux,   T::kStreamPathAux + 1, T::kStreamPathPan,        T::kStreamPathPan + 1,
    T::kStreamLoopEnd,   T::kStreamLoopEnd + 1};
constexpr int32_t kHeldField[kHeldStreams] = {
    T::kLayerAux,         T::kLayerAux + 1,      T::kLayerAux + 2,     T::kLayerAux + 3,       T::kLayerBalance,
    T::kLayerBalance + 1, T::kLayerBalance + 2,  T::kLayerBalance + 3, T::kLayerAmplitude + 2, T::kLayerAmplitude + 3,
    T::kPathResonance,    T::kPathResonance + 1, T::kPathAux,          T::kPathAux + 1,        T::kPathPan,
    T::kPathPan + 1,      T::kLoopEnd,           T::kLoopEnd + 1};
static_assert(T::kLayerBalance == T::kLayerAux + 4 && T::kPathResonance + 4 == T::kPathAux);
// Their slots in the voice's StreamHold (-1: none), and the bits of those
// that have one.
constexpr auto kHeldSlot = [] {
  std::array<int32_t, kHeldStreams> slot{};
  for (int32_t h = 0; h < kHeldStreams; ++h) slot[h] = T::HoldSlotOf(kHeldStream[h]);
  return slot;
}();
constexpr uint32_t SlotBits(const int32_t* slots, int32_t count) {
  uint32_t bits = 0;
  for (int32_t i = 0; i < count; ++i) bits |= slots[i] >= 0 ? 1u << slots[i] : 0;
  return bits;
}
constexpr uint32_t kHeldSlots = SlotBits(kHeldSlot.data(), kHeldStreams);
// The slots of the streams the standing modulators feed (see Standing):
// layer 1's amplitude and pitch, the path gains.
constexpr int32_t kStandAmplitude = T::HoldSlotOf(T::kStreamLayer);
constexpr int32_t kStandPitch = T::HoldSlotOf(T::kStreamLayer + 1);
constexpr int32_t kStandGain[T::kPaths] = {T::HoldSlotOf(T::kStreamPathGain), T::HoldSlotOf(T::kStreamPathGain + 1)};
constexpr int32_t kStandSlot[] = {kStandAmplitude, kStandPitch, kStandGain[0], kStandGain[1]};
constexpr uint32_t kStandSlots = SlotBits(kStandSlot, 4);
static_assert(kStandAmplitude >= 0 && kStandPitch >= 0 && kStandGain[0] >= 0 && kStandGain[1] >= 0);
static_assert((kHeldSlots & kStandSlots) == 0 && std::bit_width(kHeldSlots | kStandSlots) <= StreamHold::kSlots);

// The held fields in the order above (two spare places at the end, zero),
// four to a vector.
// The record is read in place, at any alignment: two fields at a time
// through the unaligned 64-bit load.
inline void GatherHeld(const float* r, __m128* v) {
  auto two = [r](int32_t a) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + a)); };
  auto pair = [&two](int32_t a, int32_t b) { return _mm_castsi128_ps(_mm_unpacklo_epi64(two(a), two(b))); };
  v[0] = _mm_loadu_ps(r + T::kLayerAux);
  v[1] = _mm_loadu_ps(r + T::kLayerBalance);
  v[2] = pair(T::kLayerAmplitude + 2, T::kPathResonance);
  v[3] = pair(T::kPathAux, T::kPathPan);
  v[4] = _mm_castsi128_ps(two(T::kLoopEnd));
}

// Writes value into the first `count` places of a stream, four at a time: a
// piece has at most 32 steps, too few to pay for a general fill's set-up.
// The last four overlap the ones before rather than ending in single stores
// (small blocks have 2 steps a piece); nothing past `count` is written, as
// readers may look one step ahead into the previous writer's values.
inline void Hold(float* stream, int32_t count, float value) {
  const __m128 four = _mm_set1_ps(value);
  if (count >= 4) {
    for (int32_t i = 0; i + 4 < count; i += 4) _mm_storeu_ps(stream + i, four);
    _mm_storeu_ps(stream + count - 4, four);
    return;
  }
  if ((count & 2) != 0) _mm_storel_pi(reinterpret_cast<__m64*>(stream), four);
  if ((count & 1) != 0) _mm_store_ss(stream + (count & 2), four);
}

// Every held stream and its hold slot, as Hold and WriteHeldStreams' walk
// write them one by one.
template <size_t... H>
inline void HoldAll(float (*stream)[StreamHold::kRowStride], float* holdValue, const float* r, int32_t steps,
                    std::index_sequence<H...>) {
  if (steps == 1) {
    ((stream[kHeldStream[H]][0] = r[kHeldField[H]]), ...);
  } else if (steps >= 4) {
    const auto fill = [steps](float* s, float value) {
      const __m128 four = _mm_set1_ps(value);
      for (int32_t i = 0; i + 4 < steps; i += 4) _mm_storeu_ps(s + i, four);
      _mm_storeu_ps(s + steps - 4, four);
    };
    (fill(stream[kHeldStream[H]], r[kHeldField[H]]), ...);
  } else {
    (Hold(stream[kHeldStream[H]], steps, r[kHeldField[H]]), ...);
  }
  const auto slot = [holdValue, r](int32_t h) {
    if (kHeldSlot[h] >= 0) holdValue[kHeldSlot[h]] = r[kHeldField[h]];
  };
  (slot(static_cast<int32_t>(H)), ...);
}

// The modulator outputs four at a time: values and increments of outputs
// 4k to 4k + 3, read as (value, increment) pairs. The same single-precision
// adds as one output at a time, three per step rather than twelve.
constexpr int32_t kModulatorQuads = T::kModulators / 4;
static_assert(T::kModulators % 4 == 0 && sizeof(ModulatorOutput_c) == 12);
static_assert(offsetof(ModulatorOutput_c, increment) == offsetof(ModulatorOutput_c, value) + 4);

inline __m128 PairOf(const ModulatorOutput_c& m) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&m.value)));
}

inline void LoadQuads(const ModulatorOutput_c* mod, __m128* value, __m128* increment) {
  for (int32_t k = 0; k < kModulatorQuads; ++k) {
    const ModulatorOutput_c* const m = mod + 4 * k;
    const __m128 low = _mm_unpacklo_ps(PairOf(m[0]), PairOf(m[1]));  // v0 v1 i0 i1
    const __m128 high = _mm_unpacklo_ps(PairOf(m[2]), PairOf(m[3]));
    value[k] = _mm_movelh_ps(low, high);
    increment[k] = _mm_movehl_ps(high, low);
  }
}

// Writes the values back, each with its increment as it was read: two
// outputs a store. The opaque address keeps the compiler from taking the
// eight places as so many loop-wide pointers (spilled, then reloaded per
// store): each is an offset from the voice.
inline void StoreQuads(ModulatorOutput_c* mod, const __m128* value, const __m128* increment,
                       uint32_t quads = (1u << kModulatorQuads) - 1) {
  mod = OpaqueAddress(mod);
  for (int32_t k = 0; k < kModulatorQuads; ++k) {
    if (((quads >> k) & 1) == 0) continue;
    ModulatorOutput_c* const m = mod + 4 * k;
    const __m128 low = _mm_unpacklo_ps(value[k], increment[k]);  // v0 i0 v1 i1
    const __m128 high = _mm_unpackhi_ps(value[k], increment[k]);
    _mm_storel_pi(reinterpret_cast<__m64*>(&m[0].value), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&m[1].value), low);
    _mm_storel_pi(reinterpret_cast<__m64*>(&m[2].value), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&m[3].value), high);
  }
}

// The outputs a held piece steps (see RunHeldSteps), four to a vector: the
// filter envelopes first (lanes 0 and 1, the cutoffs' own), then the
// modulation envelopes, and the LFOs. The standing outputs are left out.
constexpr int32_t kHeldQuads = 2;
constexpr int32_t kHeldQuad[kHeldQuads][4] = {
    {T::kFilEnv1, T::kFilEnv2, T::kModEnv1, T::kModEnv2},
    {T::kFirstLfoOutput, T::kFirstLfoOutput + 1, T::kFirstLfoOutput + 2, T::kFirstLfoOutput + 3}};
static_assert(T::kModEnv1 == 2 && T::kModEnv2 == 3 && T::kFilEnv1 == 4 && T::kFilEnv2 == 5);

inline void LoadHeldQuads(const ModulatorOutput_c* mod, __m128* value, __m128* increment) {
  for (int32_t k = 0; k < kHeldQuads; ++k) {
    const int32_t* const q = kHeldQuad[k];
    const __m128 low = _mm_unpacklo_ps(PairOf(mod[q[0]]), PairOf(mod[q[1]]));
    const __m128 high = _mm_unpacklo_ps(PairOf(mod[q[2]]), PairOf(mod[q[3]]));
    value[k] = _mm_movelh_ps(low, high);
    increment[k] = _mm_movehl_ps(high, low);
  }
}

inline void StoreHeldQuads(ModulatorOutput_c* mod, const __m128* value, const __m128* increment) {
  mod = OpaqueAddress(mod);
  for (int32_t k = 0; k < kHeldQuads; ++k) {
    const int32_t* const q = kHeldQuad[k];
    const __m128 low = _mm_unpacklo_ps(value[k], increment[k]);
    const __m128 high = _mm_unpackhi_ps(value[k], increment[k]);
    _mm_storel_pi(reinterpret_cast<__m64*>(&mod[q[0]].value), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&mod[q[1]].value), low);
    _mm_storel_pi(reinterpret_cast<__m64*>(&mod[q[2]].value), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&mod[q[3]].value), high);
  }
}

// A standing output's value is taken as it is, not added its zero
// increment: exact only for a value that adding +0 leaves alone whatever
// the rounding and denormal modes (+0 or a normal number), which Standing
// asks before an output may stand.
inline bool KeepsItsBitsPlusZero(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t exponent = bits & 0x7f800000u;
  return bits == 0 || (exponent != 0 && exponent != 0x7f800000u);
}

// An output whose increment moves its value neither up nor down (below
// half the value's last place: an envelope's sustain reached by a curve, a
// fall too slow to move a float) has that value at every step of its
// segment, as one without increment has; its increment is made +0, so that
// it counts as standing. The step's add and a step taken back give the
// same bits either way: the same adds on the same values, in the block's
// own floating-point modes, decide it.
// Measured by bench_product Sustain/*.
inline void SettleIncrement(ModulatorOutput_c& m) {
  const float value = m.value;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if (std::bit_cast<uint32_t>(m.increment) == 0 || !KeepsItsBitsPlusZero(value)) return;
  if (std::bit_cast<uint32_t>(value + m.increment) == bits && std::bit_cast<uint32_t>(value - m.increment) == bits)
    m.increment = 0.0f;
}

// ticks -= steps; true where the ticks ran out within them (ticks <= steps
// before). The subtraction's own flags answer: one instruction and its
// branch per output, where the compiler loads, subtracts, stores and tests.
// Measured by bench_product Sustain/*.
inline bool CountDown(int32_t& ticks, int32_t steps) {
  bool ranOut;
  asm("subl %2, %0" : "+m"(ticks), "=@ccle"(ranOut) : "r"(steps));
  return ranOut;
}

// The rest of CountDown's outputs (from `first` on) counted down too; true
// where no segment ends before the last of the steps. Otherwise every
// output's count is taken back: the general way counts again.
[[gnu::noinline]] bool CountRestDown(ModulatorOutput_c* mod, int32_t first, int32_t steps) {
  for (int32_t i = first; i < T::kModulators; ++i) mod[i].ticks -= steps;
  bool short_ = false;
  for (int32_t i = 0; i < T::kModulators; ++i) short_ = short_ || mod[i].ticks < 0;
  if (!short_) return true;
  for (int32_t i = 0; i < T::kModulators; ++i) mod[i].ticks += steps;
  return false;
}

// Two floats from p as lanes 0 and 1, the others zero.
inline __m128 TwoOf(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

template <int32_t kLane>
inline float Lane(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
}

}  // namespace

// Inline: every piece without step routes asks, and the answer is a few
// compares on lines the step loop reads anyway.
inline DravoTone_c::StandCheck DravoTone_c::CompareStanding(int32_t steps, float bend) const {
  // Standing: no increment and no segment end before the piece's last step,
  // so each of these outputs has one value through the piece.
  // Named by index (kStandingOutput): an array of their addresses would be
  // kept on the stack.
  // Value and increment read as one word against the value last written
  // and a zero increment: one compare asks both.
  static_assert(offsetof(ModulatorOutput_c, increment) == offsetof(ModulatorOutput_c, value) + 4);
  StandCheck check{std::bit_cast<uint32_t>(bend) ^ standBits_[kStandingOutputs], 0};
  for (int32_t i = 0; i < kStandingOutputs; ++i) {
    const ModulatorOutput_c& out = modulatorOutput_[kStandingOutput[i]];
    uint64_t word = 0;
    std::memcpy(&word, &out.value, sizeof(word));
    check.differ |= word ^ standBits_[i];
    check.shortOf |= out.ticks - steps;
  }
  return check;
}

// CompareStanding's bits one output at a time, leaving at the first that
// differs: a compare each rather than gathering them all.
inline bool DravoTone_c::StandsAsBefore(float bend) const {
  if (std::bit_cast<uint32_t>(bend) != standBits_[kStandingOutputs]) return false;
  for (int32_t i = 0; i < kStandingOutputs; ++i) {
    uint64_t word = 0;
    std::memcpy(&word, &modulatorOutput_[kStandingOutput[i]].value, sizeof(word));
    if (word != standBits_[i]) return false;
  }
  return true;
}

inline bool DravoTone_c::Standing(int32_t steps, float bend, bool recordKept) {
  const StandCheck check = CompareStanding(steps, bend);
  const int32_t short_ = check.shortOf;
  if (check.differ == 0 && short_ >= 0 && recordKept && steps <= standSteps_) return true;
  ModulatorOutput_c* out[kStandingOutputs];
  for (int32_t i = 0; i < kStandingOutputs; ++i) out[i] = &modulatorOutput_[kStandingOutput[i]];
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  uint32_t moving = 0;
  bool kept = true;
  for (ModulatorOutput_c* o : out) {
    SettleIncrement(*o);
    moving |= bits(o->increment);
    kept = kept && KeepsItsBitsPlusZero(o->value);
  }
  if (moving != 0 || short_ < 0 || !kept) {
    standSteps_ = 0;
    return false;
  }
  for (int32_t i = 0; i < kStandingOutputs; ++i) standBits_[i] = bits(out[i]->value);
  standBits_[kStandingOutputs] = bits(bend);
  standSteps_ = steps;
  // What the step loop writes into these streams this piece, for their
  // readers once they stand (hold_): the same operations on the same values.
  const float* const r = record_;
  float v[kStandingOutputs];
  for (int32_t i = 0; i < kStandingOutputs; ++i) v[i] = out[i]->value + out[i]->increment;
  hold_.value[kStandAmplitude] = r[kLayerAmplitude] * v[0];
  const float pitch = r[kMainPitch] + bend + v[2];
  hold_.value[kStandPitch] = pitch + r[kLayerPitch];
  const float pathGain = v[3] * r[kMainAmplitude];
  for (int32_t path = 0; path < kPaths; ++path) hold_.value[kStandGain[path]] = r[kPathAmplitude + path] * pathGain;
  return false;
}

void DravoTone_c::RunHeldSteps(int32_t steps, float bend) {
  // The held streams hold the piece's steps and the standing ones stand
  // (RunSteps<false> would leave both alone), and no modulator's segment
  // ends before the last step: one run of steps. Anything else goes the
  // general way, which asks all of it again. The fewest ticks of all
  // outputs answer for the standing ones' too. Every call it makes is its
  // last act (the rarer ways out of line): it keeps nothing across a call,
  // so it saves no registers.
  // Measured by bench_product Sustain/*.
  ModulatorOutput_c* const mod = modulatorOutput_;
  // 1 to standSteps_ steps (never below 0): one unsigned compare. The held
  // streams hold at least as many steps as the standing ones (RunSteps).
  DRAVO_ASSERT(standSteps_ <= heldSteps_);
  const bool stepsStand = static_cast<uint32_t>(steps - 1) < static_cast<uint32_t>(standSteps_);
  if (!StandsAsBefore(bend) || !stepsStand) {
    RunSteps<false>(steps, bend, true);
    return;
  }
  // The ticks counted down first, each asked on the way: most pieces find
  // every segment going on past their last step.
  for (int32_t i = 0; i < kModulators; ++i) {
    if (CountDown(mod[i].ticks, steps)) [[unlikely]] {
      RunHeldStepsEnding(i + 1, steps, bend);
      return;
    }
  }
  // Pieces up to 80 frames follow the filters once, and most find every
  // LFO speed told and neither filter with a recalculation to apply before
  // its cutoff is read (a call): the rest go on out of line.
  if (steps > kCutoffFollowSteps || !lfoSpeedsTold_ || !classicFilter_[0].CutoffSettled() ||
      !classicFilter_[1].CutoffSettled()) [[unlikely]] {
    RunHeldStepsOn(steps, false);
    return;
  }
  hold_.held = kHeldSlots | kStandSlots;
  RunHeldFollow<true>(0, steps);
  stepIndex_ = steps;
  TickSteps(steps);
}

[[gnu::noinline]] void DravoTone_c::RunHeldStepsEnding(int32_t next, int32_t steps, float bend) {
  // Some segment ends within the piece: the others counted down too, and
  // where one ends before the last step the count is taken back and the
  // piece goes the general way.
  if (!CountRestDown(modulatorOutput_, next, steps)) {
    RunSteps<false>(steps, bend, true);
    return;
  }
  RunHeldStepsOn(steps, true);
}

[[gnu::noinline]] void DravoTone_c::RunHeldStepsOn(int32_t steps, bool segmentEnds) {
  hold_.held = kHeldSlots | kStandSlots;
  RunHeldFollows(steps);
  stepIndex_ = steps;
  TickMany(steps);
  // Told as the piece before left them: the record stands since.
  if (segmentEnds || !lfoSpeedsTold_) EndModulatorRun(segmentEnds);
}

template <bool kSettled>
inline void DravoTone_c::RunHeldFollow(int32_t first, int32_t end) {
  float(*const stream)[kStreamStride] = streams_;
  const float* const r = record_;
  // As RunSteps<false>: the filters are the classic ones (kClassicPaths),
  // settled ones (CutoffSettled) read without the call.
  const float control0 = kSettled ? classicFilter_[0].GetCutoffPosition() : classicFilter_[0].CutoffControl();
  const float control1 = kSettled ? classicFilter_[1].GetCutoffPosition() : classicFilter_[1].CutoffControl();
  // Both paths side by side, lanes 0 and 1 (the others zero): lane by lane
  // the operations RunSteps<false> takes one path at a time.
  const __m128 control = _mm_unpacklo_ps(_mm_set_ss(control0), _mm_set_ss(control1));
  // The factors read from memory by their multiplies, through an address
  // the compiler cannot see through: a broadcast of each it rebuilt would
  // take two instructions.
  // Measured by bench_product Sustain/*.
  const double* const factors = OpaqueAddress(kCutoffFactors);
  const __m128 base = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_load_pd(factors), _mm_cvtps_pd(TwoOf(baseCutoff_))),
                                              _mm_mul_pd(_mm_load_pd(factors + 2), _mm_cvtps_pd(control))));
  _mm_storel_pi(reinterpret_cast<__m64*>(baseCutoff_), base);
  const __m128 depth = _mm_add_ps(TwoOf(envelopeDepth_), TwoOf(r + kPathEnvDepth));
  const __m128 scale = _mm_mul_ps(depth, _mm_sub_ps(TwoOf(envelopeTarget_), base));
  const __m128 cutoff = _mm_add_ps(TwoOf(r + kPathCutoff), base);
  // The standing outputs have no increment, and their values keep their
  // bits through an add of zero (Standing): left as they are.
  ModulatorOutput_c* const mod = modulatorOutput_;
  __m128 value[kHeldQuads];
  __m128 increment[kHeldQuads];
  LoadHeldQuads(mod, value, increment);
  int32_t step = first;
  do {
    for (int32_t k = 0; k < kHeldQuads; ++k) value[k] = _mm_add_ps(value[k], increment[k]);
    // The filter envelopes, lanes 0 and 1 as the paths.
    const __m128 cutoffs = _mm_add_ps(_mm_mul_ps(value[0], scale), cutoff);
    stream[kStreamPathCutoff][step] = _mm_cvtss_f32(cutoffs);
    stream[kStreamPathCutoff + 2][step] = Lane<1>(cutoffs);
  } while (++step < end);
  StoreHeldQuads(mod, value, increment);
}

inline void DravoTone_c::TickMany(int32_t steps) {
  // More than 8 steps reach past a multiple of 64 frames, which
  // TickStepsOver takes at once: the other ways would ask first.
  if (steps > 8) {
    TickStepsOver(steps);
  } else {
    TickSteps(steps);
  }
}

inline void DravoTone_c::RunHeldFollows(int32_t steps) {
  for (int32_t j = 0; j < steps; j += kCutoffFollowSteps)
    RunHeldFollow<false>(j, std::min(steps, j + kCutoffFollowSteps));
}

namespace {

// The streams of the held and stand slots, each with the record fields it
// is made of and the modulator output it follows (-1: none): what a piece
// that writes them step by step asks before it tells their readers.
struct SlotStream {
  int32_t slot;
  int32_t stream;
  uint64_t fields;
  int32_t modulator;
};
static_assert(T::kRecordFields <= 64);
constexpr uint64_t FieldBit(int32_t field) { return uint64_t{1} << field; }
constexpr int32_t kTellCount = std::popcount(kHeldSlots | kStandSlots);
constexpr auto kTellStream = [] {
  std::array<SlotStream, kTellCount> tell{};
  int32_t n = 0;
  for (int32_t h = 0; h < kHeldStreams; ++h)
    if (kHeldSlot[h] >= 0) tell[n++] = {kHeldSlot[h], kHeldStream[h], FieldBit(kHeldField[h]), -1};
  tell[n++] = {kStandAmplitude, T::kStreamLayer, FieldBit(T::kLayerAmplitude), T::kGenEnv1};
  tell[n++] = {kStandPitch, T::kStreamLayer + 1, FieldBit(T::kMainPitch) | FieldBit(T::kLayerPitch), T::kGlideOutput};
  for (int32_t path = 0; path < T::kPaths; ++path)
    tell[n++] = {kStandGain[path], T::kStreamPathGain + path,
                 FieldBit(T::kPathAmplitude + path) | FieldBit(T::kMainAmplitude), T::kAmpEnv};
  return tell;
}();

// The stream of each slot above, by slot (-1: none).
constexpr auto kTellStreamOfSlot = [] {
  std::array<int32_t, StreamHold::kSlots> stream{};
  stream.fill(-1);
  for (const SlotStream& t : kTellStream) stream[t.slot] = t.stream;
  return stream;
}();

inline bool IsZero(float f) { return (std::bit_cast<uint32_t>(f) << 1) == 0; }

// The stand slots whose modulator output is among the standing ones.
inline uint32_t SlotsFollowing(uint32_t standingOutputs) {
  uint32_t slots = 0;
  for (const SlotStream& t : kTellStream)
    if (t.modulator >= 0 && ((standingOutputs >> t.modulator) & 1) != 0) slots |= 1u << t.slot;
  return slots;
}

// The record field p points at, -1 where none.
inline int32_t FieldAt(const float* record, const float* p) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(record);
  return offset < T::kRecordFields * sizeof(float) && offset % sizeof(float) == 0
             ? static_cast<int32_t>(offset / sizeof(float))
             : -1;
}

// Places routes write: record fields (their bits) and others (amounts), by
// address. The step lists hold at most kRouteCount routes.
struct Places {
  uint64_t fields = 0;
  const float* other[T::kRouteCount] = {};
  int32_t others = 0;

  bool Has(const float* record, const float* p) const {
    const int32_t field = FieldAt(record, p);
    if (field >= 0) return ((fields >> field) & 1) != 0;
    for (int32_t i = 0; i < others; ++i)
      if (other[i] == p) return true;
    return false;
  }
  // False where p was there already.
  bool Add(const float* record, const float* p) {
    if (Has(record, p)) return false;
    const int32_t field = FieldAt(record, p);
    if (field >= 0) {
      fields |= FieldBit(field);
    } else {
      DRAVO_ASSERT(others < T::kRouteCount);
      other[others++] = p;
    }
    return true;
  }
};

}  // namespace

inline void DravoTone_c::WriteHeldStreams(int32_t steps, uint32_t moved) {
  // Written first: the modules read these streams right after the step
  // loop, and a read of values still waiting in the store queue stalls.
  // A stream that holds the value for the piece's steps already is left
  // alone: each stream written costs a store miss. A record kept from the
  // piece before holds what the streams were last compared with.
  // Measured by bench_product Sustain/*.
  const float* const r = record_;
  __m128 now[kHeldVectors];
  GatherHeld(r, now);
  uint32_t changed = 0;
  for (int32_t i = 0; i < kHeldVectors; ++i) {
    const __m128i before = _mm_load_si128(reinterpret_cast<const __m128i*>(heldBits_) + i);
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(now[i]), before);
    changed |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same)) ^ 15) << (4 * i);
  }
  if (changed != 0) {
    for (int32_t i = 0; i < kHeldVectors; ++i)
      _mm_store_si128(reinterpret_cast<__m128i*>(heldBits_) + i, _mm_castps_si128(now[i]));
  }
  if (steps > heldSteps_) changed = (1u << kHeldStreams) - 1;
  // The moved ones the step loop writes; their bits above are not theirs
  // (the lists that move them are the voice's until PieceListsChanged).
  changed &= ~moved;
  if (changed != 0) heldSteps_ = steps;
  // A note's first piece writes them all: one sweep by constant places,
  // where the walk by bits cost some twenty instructions a stream.
  // Measured by bench_product NoteOn.
  if (changed == (1u << kHeldStreams) - 1) {
    HoldAll(streams_, hold_.value, r, steps, std::make_index_sequence<kHeldStreams>());
    return;
  }
  for (; changed != 0; changed &= changed - 1) {
    const int32_t h = std::countr_zero(changed);
    Hold(streams_[kHeldStream[h]], steps, r[kHeldField[h]]);
    if (kHeldSlot[h] >= 0) hold_.value[kHeldSlot[h]] = r[kHeldField[h]];
  }
}

uint32_t DravoTone_c::HeldMovedByRoutes() const {
  uint64_t fields = 0;
  for (const RouteList list : {kStepAdd, kStepMul}) {
    for (const RouteEntry* e = GetRouteList(list); e->source != nullptr; ++e) {
      const int32_t field = FieldAt(record_, e->destination);
      if (field >= 0) fields |= FieldBit(field);
    }
  }
  uint32_t moved = 0;
  for (int32_t h = 0; h < kHeldStreams; ++h) moved |= ((fields >> kHeldField[h]) & 1) << h;
  return static_cast<uint32_t>(moved);
}

namespace {

// Four steps of RunSteps<false>'s loop: the outputs stepped one step at a
// time as there, then each stream's four values made and written at once,
// with the same operations on the same values lane by lane (so the same
// bits): a step takes a quarter of the stores and products.
inline void WriteFourSteps(float (*stream)[StreamHold::kRowStride], const float* r, int32_t step, __m128* value,
                           const __m128* increment, float bend, bool standing, const float* scale,
                           const float* cutoff) {
  // Quads 0 and 1 at each step, turned into each output's four steps.
  __m128 first[4];
  __m128 second[4];
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t k = 0; k < kModulatorQuads; ++k) value[k] = _mm_add_ps(value[k], increment[k]);
    first[i] = value[0];
    second[i] = value[1];
  }
  _MM_TRANSPOSE4_PS(first[0], first[1], first[2], first[3]);
  _MM_TRANSPOSE4_PS(second[0], second[1], second[2], second[3]);
  const auto put = [&](int32_t s, __m128 v) { _mm_storeu_ps(stream[s] + step, v); };
  const auto times = [](float f, __m128 v) { return _mm_mul_ps(_mm_set1_ps(f), v); };
  if (!standing) {
    const __m128 pitch = _mm_add_ps(_mm_set1_ps(r[T::kMainPitch] + bend), second[3]);
    put(T::kStreamLayer, times(r[T::kLayerAmplitude], first[0]));
    put(T::kStreamLayer + 3, times(r[T::kLayerAmplitude + 1], first[1]));
    for (int32_t n = 0; n < T::kLayers; ++n)
      put(T::kStreamLayer + 3 * n + 1, _mm_add_ps(pitch, _mm_set1_ps(r[T::kLayerPitch + n])));
    const __m128 pathGain = _mm_mul_ps(second[2], _mm_set1_ps(r[T::kMainAmplitude]));
    for (int32_t path = 0; path < T::kPaths; ++path)
      put(T::kStreamPathGain + path, times(r[T::kPathAmplitude + path], pathGain));
  }
  for (int32_t path = 0; path < T::kPaths; ++path)
    put(T::kStreamPathCutoff + 2 * path,
        _mm_add_ps(_mm_mul_ps(second[path], _mm_set1_ps(scale[path])), _mm_set1_ps(cutoff[path])));
}

}  // namespace

template <bool kRouted>
void DravoTone_c::RunSteps(int32_t steps, float bend, bool recordKept) {
  // The voice's own streams, where its table points: addressed from the
  // voice rather than through the table, one cache line fewer to fetch.
  // Measured by bench_product Sustain/*.
  float(*const stream)[kStreamStride] = streams_;
  ModulatorOutput_c* const mod = modulatorOutput_;
  const float target[kPaths] = {envelopeTarget_[0], envelopeTarget_[1]};
  const float depth[kPaths] = {envelopeDepth_[0], envelopeDepth_[1]};
  float base[kPaths] = {baseCutoff_[0], baseCutoff_[1]};
  const float* const r = record_;
  // Step routes move the held streams of the fields they write step by
  // step; the others hold the block's value through the piece.
  float* movedStream[kHeldStreams];
  const float* movedField[kHeldStreams];
  int32_t moved = 0;
  if constexpr (kRouted) {
    const uint32_t movedBits = heldMoved_;
    for (uint32_t b = movedBits; b != 0; b &= b - 1) {
      const int32_t h = std::countr_zero(b);
      movedStream[moved] = stream[kHeldStream[h]];
      movedField[moved++] = r + kHeldField[h];
    }
    WriteHeldStreams(steps, movedBits);
  } else if (!recordKept || steps > heldSteps_) {
    WriteHeldStreams(steps, 0);
  }
  // The streams of standing modulators are left alone where they hold what
  // this piece would write: each one written costs a store miss.
  bool standing = false;
  if constexpr (!kRouted) standing = Standing(steps, bend, recordKept);
  // Asked before the loop moves the modulators on.
  RoutedStand routesStand{};
  if constexpr (kRouted) {
    routesStand = StepRoutesStand(steps);
  } else if (!standing) {
    // Some output moves (a fading amplifier envelope, say): the streams
    // that follow the others still stand, and their readers are told.
    routesStand.slots = SlotsFollowing(StandingOutputs(steps));
  }
  // Step routes move the held streams step by step.
  hold_.held = kRouted ? 0 : standing ? kHeldSlots | kStandSlots : kHeldSlots;
  // The step routes as the piece's steps last applied them (the snapshot
  // and the saved amounts are the block's).
  StepSources applied;
  applied.known = false;
  int32_t step = 0;
  int32_t remaining = steps;
  while (remaining > 0) {
    int32_t first = mod[0].ticks;
    for (int32_t i = 1; i < kModulators; ++i) first = std::min(first, mod[i].ticks);
    // A modulator that has not moved on yet still lets one step through.
    const int32_t m = std::max(std::min(first, remaining), 1);
    for (int32_t j = 0; j < m;) {
      // The base cutoff follows the filters at the first step of every run
      // and every tenth step after: read before the modulator values are
      // taken up, so that no value waits out the calls on the stack.
      for (int32_t path = 0; path < kPaths; ++path) {
        // The classic filter, chosen unless note start chose the other, is
        // asked by name: its first line, where the call would look its
        // function up, is one the piece need not fetch. A settled one is
        // read without the call: a note's first piece follows the filters
        // at every run of its steps, as segments end one after another.
        // Measured by bench_product NoteOn.
        FilterMoogSI_c& classic = classicFilter_[path];
        const double control = activeFilter_[path] != &classic ? activeFilter_[path]->GetControlValue(0)
                               : classic.CutoffSettled()       ? classic.GetCutoffPosition()
                                                               : classic.CutoffControl();
        base[path] = static_cast<float>(kCutoffKeep * base[path] + (1.0 - kCutoffKeep) * control);
      }
      float scale[kPaths];
      float cutoff[kPaths];
      auto envelopeRange = [&] {
        for (int32_t path = 0; path < kPaths; ++path) {
          scale[path] = (depth[path] + r[kPathEnvDepth + path]) * (target[path] - base[path]);
          cutoff[path] = r[kPathCutoff + path] + base[path];
        }
      };
      if constexpr (!kRouted) envelopeRange();
      const int32_t end = std::min(m, j + kCutoffFollowSteps);
      __m128 value[kModulatorQuads];
      __m128 increment[kModulatorQuads];
      LoadQuads(mod, value, increment);
      static_assert(kGenEnv1 == 0 && kGenEnv2 == 1 && kFilEnv1 == 4 && kFilEnv2 == 5 && kAmpEnv == 6 &&
                    kGlideOutput == 7);
      if constexpr (!kRouted) {
        for (; j + 4 <= end; j += 4, step += 4)
          WriteFourSteps(stream, r, step, value, increment, bend, standing, scale, cutoff);
      }
      for (; j < end; ++j, ++step) {
        for (int32_t k = 0; k < kModulatorQuads; ++k) value[k] = _mm_add_ps(value[k], increment[k]);
        if constexpr (kRouted) {
          if (step == 0 || !routesStand.sourcesStand) {
            // The routes read the modulators where they were registered:
            // the quads that hold none wait for the run's end.
            StoreQuads(mod, value, increment, routesStand.sourceQuads);
            // Read after the tick, which may move the controllers.
            if (!routesStand.sourcesOutputs) TickSteps(1);
            if (routesStand.sourcesMove || StepSourcesMoved(applied)) ReapplyStepRoutes();
          } else if (!routesStand.sourcesOutputs) {
            // Their sources stand: the record holds what the first step's
            // routes left, which these would write again.
            TickSteps(1);
          }
          envelopeRange();
        }
        // The record holds the block's values with this step's routes: the
        // base is added here, not into it.
        if (!standing) {
          const float pitch = r[kMainPitch] + bend + Lane<3>(value[1]);
          stream[kStreamLayer][step] = r[kLayerAmplitude] * Lane<0>(value[0]);
          stream[kStreamLayer + 3][step] = r[kLayerAmplitude + 1] * Lane<1>(value[0]);
          for (int32_t n = 0; n < kLayers; ++n) stream[kStreamLayer + 3 * n + 1][step] = pitch + r[kLayerPitch + n];
          const float pathGain = Lane<2>(value[1]) * r[kMainAmplitude];
          for (int32_t path = 0; path < kPaths; ++path)
            stream[kStreamPathGain + path][step] = r[kPathAmplitude + path] * pathGain;
        }
        stream[kStreamPathCutoff][step] = Lane<0>(value[1]) * scale[0] + cutoff[0];
        stream[kStreamPathCutoff + 2][step] = Lane<1>(value[1]) * scale[1] + cutoff[1];
        if constexpr (kRouted) {
          for (int32_t h = 0; h < moved; ++h) movedStream[h][step] = *movedField[h];
        }
      }
      StoreQuads(mod, value, increment);
    }
    // Routes that read modulator outputs alone read nothing the ticks move:
    // the run's ticks are taken at once.
    if (!kRouted || routesStand.sourcesOutputs) TickMany(m);
    for (int32_t i = 0; i < kModulators; ++i) mod[i].ticks -= m;
    // A segment ends where a modulator's ticks run out: only the first to
    // run out can, and only when the run reaches it.
    const bool segmentEnds = first <= m;
    if (segmentEnds || !LfoSpeedsTold()) EndModulatorRun(segmentEnds);
    remaining -= m;
  }
  // The step loop wrote the streams of the standing modulators step by
  // step; the held ones it left hold what WriteHeldStreams notes.
  if constexpr (kRouted) {
    standSteps_ = 0;
    hold_.held = 0;
    if (routesStand.slots != 0 && steps > 0) TellStanding(routesStand);
  } else if (routesStand.slots != 0 && steps > 0) {
    TellStanding(routesStand);
  }
  baseCutoff_[0] = base[0];
  baseCutoff_[1] = base[1];
  stepIndex_ = step;
}

uint32_t DravoTone_c::StandingOutputs(int32_t steps) const {
  // An output without increment has one value (its value + 0) from the
  // first step on, and a segment ending after the last step changes
  // nothing within the piece.
  uint32_t standing = 0;
  for (int32_t i = 0; i < kFirstLfoOutput; ++i) {
    const ModulatorOutput_c& m = modulatorOutput_[i];
    if (IsZero(m.increment) && m.ticks >= steps) standing |= 1u << i;
  }
  return standing;
}

DravoTone_c::RoutedStand DravoTone_c::StepRoutesStand(int32_t steps) {
  const uint32_t standing = StandingOutputs(steps);
  // An envelope or the glide whose segment goes on past the piece and
  // whose increment leaves its first step's value as it is (none, or one
  // below half its last place, as a sustain reached by a curve leaves)
  // keeps that value through every step: the same add of the same values.
  const auto sourceSettles = [this, steps](const float* source) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(&modulatorOutput_[0].value);
    if (offset >= kFirstLfoOutput * sizeof(ModulatorOutput_c) || offset % sizeof(ModulatorOutput_c) != 0) return false;
    const ModulatorOutput_c& m = modulatorOutput_[offset / sizeof(ModulatorOutput_c)];
    const float first = m.value + m.increment;
    return m.ticks >= steps && std::bit_cast<uint32_t>(first + m.increment) == std::bit_cast<uint32_t>(first);
  };
  // The slots follow from the lists, the standing outputs and which
  // amounts are zero: found again only where one of the last two moved.
  bool settle = true;
  bool move = false;
  bool outputs = true;
  uint32_t quads = 0;
  uint32_t zeroAmounts = 0;
  int32_t n = 0;
  for (const RouteList list : {kStepAdd, kStepMul}) {
    for (const RouteEntry* e = GetRouteList(list); e->source != nullptr; ++e, ++n) {
      settle = settle && sourceSettles(e->source);
      const uintptr_t offset =
          reinterpret_cast<uintptr_t>(e->source) - reinterpret_cast<uintptr_t>(&modulatorOutput_[0].value);
      if (offset < sizeof(modulatorOutput_) && offset % sizeof(ModulatorOutput_c) == 0) {
        const int32_t output = static_cast<int32_t>(offset / sizeof(ModulatorOutput_c));
        quads |= 1u << (output / 4);
        move = move || !IsZero(modulatorOutput_[output].increment);
      } else {
        outputs = false;
      }
      zeroAmounts |= static_cast<uint32_t>(IsZero(*e->amount)) << n;
    }
  }
  static_assert(kRouteCount + kFirstLfoOutput <= 63);
  const uint64_t key = kStandKnown | standing | uint64_t{zeroAmounts} << kFirstLfoOutput;
  if (key != standKey_) {
    standKey_ = key;
    standSlots_ = FindRoutedStand(standing);
  }
  RoutedStand stand = standSlots_;
  stand.sourcesStand = settle;
  stand.sourcesMove = move;
  stand.sourcesOutputs = outputs;
  stand.sourceQuads = static_cast<uint8_t>(quads);
  return stand;
}

DravoTone_c::RoutedStand DravoTone_c::FindRoutedStand(uint32_t standing) const {
  // The LFOs (whose rate a route may change within the piece), the
  // controllers and pressure (which move at control ticks) and the
  // arpeggiator are taken as moving.
  const auto sourceStands = [this, standing](const float* source) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(&modulatorOutput_[0].value);
    return offset < kFirstLfoOutput * sizeof(ModulatorOutput_c) && offset % sizeof(ModulatorOutput_c) == 0 &&
           ((standing >> (offset / sizeof(ModulatorOutput_c))) & 1) != 0;
  };
  // The places the routes move, until no route adds one: a route moved
  // through its amount moves its own destination. A moving source at depth
  // zero adds or scales by a zero whose sign follows the source's: it
  // leaves its destination alone unless that is a zero.
  const RouteEntry* const lists[2] = {GetRouteList(kStepAdd), GetRouteList(kStepMul)};
  // An amount another route writes is known only as the step leaves it.
  Places written;
  for (const RouteEntry* list : lists)
    for (const RouteEntry* e = list; e->source != nullptr; ++e) written.Add(record_, e->destination);
  Places moving;
  Places zeroSigned;
  for (bool more = true; more;) {
    more = false;
    for (const RouteEntry* list : lists) {
      for (const RouteEntry* e = list; e->source != nullptr; ++e) {
        const bool amountMoves = moving.Has(record_, e->amount) || zeroSigned.Has(record_, e->amount);
        if (!amountMoves && sourceStands(e->source)) continue;
        if (!amountMoves && IsZero(*e->amount) && !written.Has(record_, e->amount) &&
            FieldAt(record_, e->destination) >= 0) {
          more = zeroSigned.Add(record_, e->destination) || more;
        } else {
          more = moving.Add(record_, e->destination) || more;
        }
      }
    }
  }
  RoutedStand stand{0, 0, false, false, false, 0};
  for (const SlotStream& t : kTellStream) {
    if ((t.fields & moving.fields) != 0 || (t.modulator >= 0 && ((standing >> t.modulator) & 1) == 0)) continue;
    stand.slots |= 1u << t.slot;
    if ((t.fields & zeroSigned.fields) != 0) stand.zeroSigned |= 1u << t.slot;
  }
  return stand;
}

void DravoTone_c::PieceListsChanged() {
  ForgetPieceState();
  heldMoved_ = HeldMovedByRoutes();
}

void DravoTone_c::ForgetPieceState() {
  known_ &= static_cast<uint8_t>(~kBlockValuesKept);
  // The held streams the old lists moved step by step hold no one value.
  heldSteps_ = 0;
  standKey_ = 0;
}

void DravoTone_c::TellStanding(RoutedStand stand) {
  // A held stream no step route moves holds the value the hold was given
  // with it (WriteHeldStreams), as the held pieces take it: its row, on a
  // line of its own the piece need not have touched, is left unread.
  uint32_t fromRows = ~kHeldSlots;
  for (uint32_t b = heldMoved_; b != 0; b &= b - 1) {
    const int32_t slot = kHeldSlot[std::countr_zero(b)];
    if (slot >= 0) fromRows |= 1u << slot;
  }
  // By the slots that stand, mostly few of them: a walk of every slot cost
  // more than the slots told. Measured by bench_product NoteOn.
  uint32_t held = 0;
  for (uint32_t b = stand.slots & (kHeldSlots | kStandSlots); b != 0; b &= b - 1) {
    const int32_t slot = std::countr_zero(b);
    const float value = ((fromRows >> slot) & 1) != 0 ? streams_[kTellStreamOfSlot[slot]][0] : hold_.value[slot];
    if (((stand.zeroSigned >> slot) & 1) != 0 && IsZero(value)) continue;
    hold_.value[slot] = value;
    held |= 1u << slot;
  }
  hold_.held |= held;
}

void DravoTone_c::ForgetStreams() {
  heldSteps_ = 0;
  standSteps_ = 0;
  hold_.held = 0;
}

void DravoTone_c::EndModulatorRun(bool segmentEnds) {
  if (segmentEnds) {
    for (int32_t e = 0; e < kEnvelopes; ++e) {
      if (modulatorOutput_[e].ticks <= 0) envelope_[e].NextSegment();
    }
    if (modulatorOutput_[kGlideOutput].ticks <= 0) glide_.NextSegment();
  }
  for (int32_t k = 0; k < kLfos; ++k) {
    const float speed = record_[kLfoSpeed + k];
    if (modulatorOutput_[kFirstLfoOutput + k].ticks <= 0) {
      lfo_[k].SetRateOffset(speed);
      lfo_[k].NextSegment();
    } else if (lfoSpeedKnown_[k] && std::bit_cast<uint32_t>(speed) == std::bit_cast<uint32_t>(lfoSpeedTold_[k])) {
      continue;  // the rate offset already follows this speed
    } else if (Modulator_c::SanitiseRateOffset(speed) != lfo_[k].GetRateOffset()) {
      lfo_[k].ChangeRate(speed);
    }
    lfoSpeedTold_[k] = speed;
    lfoSpeedKnown_[k] = true;
  }
  lfoSpeedsTold_ = true;
}

bool DravoTone_c::LfoSpeedsTold() const {
  static_assert(kLfos == 4 && sizeof(lfoSpeedKnown_) == sizeof(uint32_t));
  uint32_t known = 0;
  std::memcpy(&known, lfoSpeedKnown_, sizeof(known));
  return known == 0x01010101u && std::memcmp(record_ + kLfoSpeed, lfoSpeedTold_, sizeof(lfoSpeedTold_)) == 0;
}

uint32_t DravoTone_c::DropSilentLayers(uint32_t on) {
  // A direct 5.1 panner runs with its layer only.
  for (int32_t n = 0; n < 2; ++n) {
    if ((on & (kLayerSwitch << n)) == 0) on &= ~(kLayerPan51Switch << n);
  }
  // A time sampler whose note found no sample renders nothing until the
  // next note start or rate change (both make the switches be read again),
  // and a balance panner finds nothing to divide on a bus nothing wrote.
  // Left out, the layer fetches neither module each piece. Its finished
  // answer is the one the rest of the voice gives alone. Its 5.1 panner, if
  // on, still runs: it adds the silent bus (the near-silent template) into
  // the output.
  for (int32_t n = 0; n < kLayers; ++n) {
    SamTC3_c& sampler = timeSampler_[n];
    if ((on & (kLayerSwitch << n)) == 0 || activeGenerator_[n] != &sampler || !sampler.RendersNothing()) continue;
    DRAVO_ASSERT(sampler.GetMayFinish());
    // What its render would take; a request raised without a parameter
    // write waits for the next note start, which takes it before any read.
    sampler.ApplyRecalculateRequest();
    on &= ~(kLayerSwitch << n);
  }
  return on;
}

uint32_t DravoTone_c::ReadModuleSwitches(const Parameter_c* p) {
  uint32_t on = 0;
  for (int32_t n = 0; n < kLayers; ++n) {
    if (p[glo::kLayerOn[n]].IsOn()) on |= kLayerSwitch << n;
  }
  for (int32_t n = 0; n < 2; ++n) {
    if (p[glo::kLayerPan51[n]].IsOn()) on |= kLayerPan51Switch << n;
  }
  for (int32_t path = 0; path < kPaths; ++path) {
    if (p[glo::kPathOn[path]].IsOn()) on |= kPathSwitch << path;
  }
  return on;
}
