// The product's parameter map as data: what each of the 967 map indices
// addresses (indices 0 to 601 are the host's automatable parameters, 602 to
// 966 the editor's only), the link lists that make the editor redraw
// related controls, the mirror pairs that keep groups of parameters equal,
// the group selectors that let one entry follow the zone shown in the
// editor, and the indices the shell treats apart.
//
// Owners are named symbolically (a kind of module and its instance) and
// resolved to module objects when open fills the map, so the table needs
// none of them to exist. A voice module stands for that module in every
// voice: voice 0's module is the owner, and all 32 share its set.
//
// The names are what hosts show and store automation by: typos and
// trailing blanks are kept.
#pragma once

#include <cstdint>
#include <span>

#include "product/DravoGloIndex.h"
#include "product/editor/DravoMapIndex.h"

namespace dravo_map {

inline constexpr int32_t kEntries = 967;
inline constexpr int32_t kHostParameters = 602;

enum class Owner : uint8_t {
  kNone,     // no module: reads give 0, writes are ignored
  kGlobals,  // DravoGlo_c
  // Voice 0's modules; instance counts from 0 in member order.
  kOscillator,    // OscAnalog4_c 0..3
  kTimeSampler,   // SamTC3_c 0..3
  kWavetable,     // SamWT_c 0..3
  kLoopSampler,   // SamLoop_c 0..1
  kLfo,           // AdvLFO_c 0..3
  kEnvelope,      // EnvADSFR_c 0..6: generator 1, 2, modulation 1, 2, filter 1, 2, amplifier
  kGlide,         // RampGlide_c
  kLadderFilter,  // FilterMoogSI_c 0..1
  kMultiFilter,   // FilterFree_c 0..1
  kSaturation,    // Satur_c 0..1
  kBalance,       // Pan_c 0..3
  kVoicePan51,    // Pan51_c 0..3: layers 1 and 2, filter paths 1 and 2
  // The instrument's modules; a rack's instance is the effect type
  // (dravo_glo::EffectType) whose module of that rack is meant.
  kRack0,
  kRack1,
  kRackX,        // the replacing twins
  kEffectPan51,  // Pan51_c 0..2: after effect slots 0, 3 and 5
  kStepSeq,
  kChordMem,
  // Sample and wave stores, instance 0 for layer 1.
  kMultisample,      // WaveRAM2_c 0..1
  kTimeSampleStore,  // WaveRAM_c 0..3
  kWavetableStore,   // WaveTable_c 0..3
  // The shell's settings parts.
  kSysGlo,
  kSynGlo,
  kSynGloIns,
  kControllers,  // ECS2_c
  kTuning,       // NoteFreqTable_c
};

struct Entry {
  const char* name;  // "" leaves the entry without a name
  Owner owner;
  int8_t instance;
  int16_t number;     // the parameter in the owner's set; -1 without owner
  int8_t instrument;  // -1 follows the caller, 0 fixed to instrument 0
  int8_t group;       // 0, or the group selector (1..4) that moves the number
  uint8_t readout;    // 1: readouts may show this entry's value
  uint8_t readOnly;   // 1: changes through the map are ignored
};

// A link a -> b: when a is reported to the editor, b is reported too.
struct Link {
  int16_t from;
  int16_t to;
};

// A mirror pair, registered both ways: setting either sets the other.
struct MirrorPair {
  int16_t first;
  int16_t second;
};

// Group g's entries address number + stride x (value of the selector index).
struct GroupSelector {
  int32_t group;
  int32_t selector;
  int32_t stride;
};

// Indices the shell treats apart.
inline constexpr int32_t kNoticeIndex = 601;  // automated after a preset file is written or loaded
inline constexpr int32_t kLearnExcluded[2] = {611, 610};

// Entry i of the map.
std::span<const Entry> Entries();
// In the order they are added.
std::span<const Link> Links();
std::span<const MirrorPair> Mirrors();
std::span<const GroupSelector> GroupSelectors();

}  // namespace dravo_map
