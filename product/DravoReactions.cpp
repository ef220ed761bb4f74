// The product's reactions to changed parameters. Every change of a parameter
// outside the effect parts reaches OnParameterChanged: first the shell's
// reactions, then the product's, which keep what the instrument derives from
// its settings in step with them: the modulation rows, the filters' inner
// copies, the effect slots and their mix, the patch routes, the free-running
// LFO phases, the polyphony, the sample displays, and the file commands the
// global part carries (exports, imports, module menus). After a program has
// landed the shell calls it once with number -1 and no owner, so every
// derived state follows the program.
//
// Reactions run on the thread that made the change, the audio thread
// included (controllers, host automation). Those that load, save, export,
// import, ask the user or write settings never run there nor under a
// parameter lock: they are posted to the idle side, which runs the whole
// handler again for the same change once nothing is held (DeferFileReaction).
// Those that allocate or free (the effect slots) never run on the audio
// side: the idle side runs the handler again under the parameter lock.
//
// The order below is the order of the reactions; a later one may read what
// an earlier one wrote.
#include <algorithm>
#include <iterator>

#include "modulators/AdvLFO.h"
#include "platform/os/Assert.h"
#include "product/Dravo.h"
#include "product/DravoEffectTypes.h"
#include "product/DravoGloIndex.h"
#include "shell/NoteFreqTable.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "variators/FilterFree.h"
#include "variators/FilterMoogSI.h"
#include "variators/Flanger2.h"

namespace {

using namespace dravo_glo;

// Graph ids of voice 0's modules (DravoGraphTables.h).
constexpr int32_t kClassicFilterId[2] = {66, 67};
constexpr int32_t kAlltypeFilterId[2] = {68, 69};

// Modulation rows that a program switches on when it has them off (their
// amount then 0), so every older program's first ten rows can be edited.
constexpr int32_t kRowsKeptActive = 10;

// The modulators tick once every 8 frames; the phases advance per frame.
constexpr double kTicksPerFrame = 0.125;

// The classic filter's settings the alltype filter of the same path copies:
// {classic parameter, alltype parameter}.
struct FilterCopy {
  int32_t classic;
  int32_t alltype;
};
constexpr FilterCopy kFilterCopies[] = {
    {FilterMoogSI_c::kCutoff, FilterFree_c::kCutoff},
    {FilterMoogSI_c::kResonance, FilterFree_c::kResonance},
    {FilterMoogSI_c::kKeyTrack, FilterFree_c::kKeyTrack},
};

constexpr int32_t kReactionRacks = 3;

// The selector (0..3) of a rack-X type parameter, -1 for any other.
int32_t RackXSelector(int32_t number) {
  for (int32_t x = 0; x < dravo_fx::kRackXSlots; ++x) {
    if (number == dravo_fx::kRackXType[x]) return x;
  }
  return -1;
}

// The slot (0..5) whose switch is parameter number, -1 for any other.
int32_t SwitchedSlot(int32_t number) {
  const auto* found = std::find(std::begin(kSlotOn), std::end(kSlotOn), number);
  return found != std::end(kSlotOn) ? static_cast<int32_t>(found - std::begin(kSlotOn)) : -1;
}

}  // namespace

void Dravo_c::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  Synth::OnParameterChanged(set, part, number);
  ReactToChange(Change{set, part, number});
}

void Dravo_c::ReactToChange(const Change& c) {
  const bool all = c.All();
  const auto global = [&c, this](int32_t n) { return c.Is(&globals_, n); };
  if (all) ActivateModulationRows(c.set);
  UpgradeIfLegacy(c.number, c.part);
  ExportTimeSample(c);
  for (int32_t n : kExportWavetable) {
    if (global(n) && !DeferFileReaction(c)) TrimWavetableSample(c.set, n);
  }
  FollowZoneLoads(c);
  KeepKnobMovementLinear();
  FollowFilterSettings(c);
  FollowFlangerInversion(c);
  if (all || global(kGen0Routing) || global(kGen2Routing)) Parts().Graph().ApplySignalRoutes(c.set);
  // The slots' mix amounts go with their types: a slot's mix lives in the
  // module of its type.
  ReactToEffectSlots(c.set, c.part, c.number);
  FollowFreeRunningLfos(c);
  if (!FollowVoiceCount(c)) return;
  UpdateSampleNameControls(c);
  FollowSampleDisplays(c);
  if (all || c.Is(&Parts().GetNoteFreqTable(), NoteFreqTable_c::kLoadCommand)) RefreshEditor();
  ImportSoundFont(c);
  HandleModuleMenu(c.set, c.part, c.number);
}

bool Dravo_c::IsFileParameter(const Part_c* part, int32_t number) {
  // A sample store's own change hook loads, reverses or re-windows its
  // samples under their locks: such a change never runs on the audio side.
  for (const WaveRAM_c& store : timeSamples_) {
    if (part == &store) return true;
  }
  for (const WaveRAM2_c& store : multisamples_) {
    if (part == &store) return true;
  }
  for (const WaveTable_c& store : wavetables_) {
    if (part == &store) return true;
  }
  return Synth::IsFileParameter(part, number);
}

bool Dravo_c::DeferFileReaction(const Change& c) {
  if (!MustDeferFileWork()) return false;
  Parts().SideEffects().PostParameterReaction(c.set, c.part, c.number);
  return true;
}

Instrument_c* Dravo_c::InstrumentOfSet(int32_t set) const {
  return set >= 0 && set < Parts().Config().instruments ? GetInstrument(set) : nullptr;
}

void Dravo_c::ActivateModulationRows(int32_t set) {
  for (int32_t r = 0; r < kRowsKeptActive; ++r) {
    if (globals_.GetBool(set, kModActive + r)) continue;
    globals_.SetInt(set, kModActive + r, 1);
    globals_.SetInt(set, kModAmount + r, 0);
  }
}

void Dravo_c::KeepKnobMovementLinear() {
  constexpr int32_t kLinear = 1;
  if (Parts().GetSysGlo().GetParaSet() == nullptr || Parts().GetSysGlo().GetInt(0, SysGlo_c::kKnobMovement) == kLinear)
    return;
  // The setting lives in the settings store, written at every change: the
  // idle side writes it, as a change of that setting.
  if (MustDeferFileWork()) {
    Parts().SideEffects().PostParameterReaction(0, &Parts().GetSysGlo(), SysGlo_c::kKnobMovement);
    return;
  }
  Parts().GetSysGlo().SetInt(0, SysGlo_c::kKnobMovement, kLinear);
}

void Dravo_c::FollowFilterSettings(const Change& c) {
  const bool all = c.All();
  for (int32_t path = 0; path < 2; ++path) {
    Part_c* classic = VoiceModule(kClassicFilterId[path]);
    if (classic == nullptr) continue;
    if (all || c.Is(&globals_, kFilterType[path])) {
      classic->SetInt(c.set, FilterMoogSI_c::kType, globals_.GetInt(c.set, kFilterType[path]));
    }
  }
  // The alltype filter of a path takes cutoff, resonance and key follow from
  // the classic one, so switching the kind keeps the sound's settings. A
  // write that leaves the copy as it was asks no filter to recalculate.
  for (int32_t path = 0; path < 2; ++path) {
    Part_c* classic = VoiceModule(kClassicFilterId[path]);
    if (classic == nullptr || !(all || c.part == classic)) continue;
    Part_c* alltype = VoiceModule(kAlltypeFilterId[path]);
    if (alltype == nullptr) continue;
    for (const FilterCopy& copy : kFilterCopies) {
      if (!(all || c.number == copy.classic)) continue;
      Parameter_c* target = alltype->GetParameter(c.set, copy.alltype);
      const int32_t value = classic->GetInt(c.set, copy.classic);
      if (target == nullptr || (!all && target->GetInt() == value)) continue;
      target->SetInt(value);
      for (DravoTone_c& voice : voices_) {
        DRAVO_ASSERT(voice.GraphModule(kAlltypeFilterId[path]) == &voice.AlltypeFilter(path));
        voice.AlltypeFilter(path).Recalculate(kRecalcParameter, c.set, copy.alltype);
      }
    }
  }
}

void Dravo_c::FollowFlangerInversion(const Change& c) {
  for (int32_t rack = 0; rack < kReactionRacks; ++rack) {
    VariatorInst_c* flanger = instrument_.GetRack(rack).Module(kFlanger);
    if (flanger == nullptr || !(c.All() || c.Is(flanger, Flanger2_c::kInvertFeedback))) continue;
    flanger->SetInt(c.set, Flanger2_c::kInvertWet, flanger->GetInt(c.set, Flanger2_c::kInvertFeedback));
  }
}

void Dravo_c::ReactToEffectSlots(int32_t set, Part_c* part, int32_t number) {
  const bool all = number == -1 && (part == nullptr || part == &globals_);
  if ((!all && part != &globals_) || set != instrument_.GetIndex()) return;
  const int32_t kept = all ? dravo_fx::kRackXSlots - 1 : RackXSelector(number);
  // A slot switched off keeps its lines, and one switched on whose module
  // holds them needs nothing more: the block reads the switch.
  const int32_t switched = all ? -1 : SwitchedSlot(number);
  const bool needsLines = switched >= 0 && globals_.GetBool(set, number) && !instrument_.SlotHasLines(switched);
  if (kept >= 0 || number == kSlotType[0] || number == kSlotType[1] || needsLines) {
    // A newly chosen or switched-on effect allocates its lines when it is
    // activated: a type or switch moved on the audio side (a controller, host
    // automation) is taken over on the idle side, under the parameter lock;
    // the old effects sound until then, a slot just switched on stays off.
    if (OnAudioSide()) {
      Parts().SideEffects().PostLockedReaction(set, part, number);
      return;
    }
    if (kept >= 0) KeepEffectTypesDistinct(set, kept);
    instrument_.AssignSlots();
  }
  // A rack-X slot's mix lives in the module of its type: a type change
  // carries the four mixes to the modules now chosen.
  for (int32_t slot = 0; slot < DravoInst_c::kSlots; ++slot) {
    if (all || number == kSlotMix[slot] || (kept >= 0 && slot >= 2)) ApplySlotMix(set, slot);
  }
}

void Dravo_c::ApplySlotMix(int32_t set, int32_t slot) {
  if (set != instrument_.GetIndex()) return;
  instrument_.SetSlotMix(globals_.GetNormalised(set, kSlotMix[slot]), slot);
}

void Dravo_c::FollowFreeRunningLfos(const Change& c) {
  Instrument_c* instrument = InstrumentOfSet(c.set);
  if (instrument == nullptr) return;
  for (int32_t k = 0; k < Instrument_c::kSyncPhases; ++k) {
    AdvLFO_c& lfo = voices_[0].GetLfo(k);
    // Switching the LFO to its free-running phase starts that phase anew; a
    // new rate keeps it where it is.
    const bool restart = c.All() || c.Is(&globals_, kLfoPermanent[k]);
    const bool rate = c.Is(&lfo, AdvLFO_c::kFrequency) || c.Is(&lfo, AdvLFO_c::kNoteValue);
    if (!restart && !rate) continue;
    if (restart) instrument->SetSyncPhase(k, 0.0);
    const bool running = globals_.GetBool(c.set, kLfoPermanent[k]);
    instrument->SetSyncPhaseRate(k,
                                 running ? static_cast<double>(lfo.GetLfo().PhaseStep(c.set)) * kTicksPerFrame : 0.0);
  }
}

bool Dravo_c::FollowVoiceCount(const Change& c) {
  const Parameter_c* p = globals_.GetSetParameters(c.set);
  if (p == nullptr) return false;
  if (!(c.All() || c.Is(&globals_, dravo_glo::kVoices))) return true;
  Instrument_c* instrument = InstrumentOfSet(c.set);
  if (instrument == nullptr) return true;
  const int32_t v = std::clamp(p[dravo_glo::kVoices].GetInt(), 1, kVoicesAll);
  // The top of the list plays every voice; 1 ("mono") makes the instrument mono.
  instrument->SetPolyphony(v == kVoicesAll ? Dravo_c::kVoices : v);
  return true;
}
