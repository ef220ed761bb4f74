// The product's parameter map as far as it stands: the shell's own settings
// that a host may automate, at the front of the host's list, and the product's
// special indices and group selectors. The sound modules' entries join them
// when the voice and its modules exist.
#include "product/Dravo.h"

namespace {

// Special indices of the product's map.
constexpr int32_t kMarkerIndex = 601;
constexpr int32_t kStepDisplayIndex = 648;
constexpr int32_t kLearnExcludedA = 611;
constexpr int32_t kLearnExcludedB = 610;

struct GroupRow {
  int32_t group;
  int32_t selector;
  int32_t stride;
};
constexpr GroupRow kGroups[] = {{1, 937, 160}, {2, 938, 160}, {3, 941, 20}, {4, 942, 20}};

// Instrument codes: -1 the edit instrument; 1000 instrument 0 without
// making it the edited one (the synth-wide settings have one set).
constexpr int32_t kEditInstrument = -1;
constexpr int32_t kSynthWide = 1000;

}  // namespace

bool Dravo_c::FillParameterMap() {
  ParameterMap& map = GetParameterMap();
  if (!map.IsAllocated()) return false;
  struct Row {
    const char* name;
    Part_c* owner;
    int32_t number;
    int32_t instrumentCode;
  };
  const Row rows[] = {
      {"Glo Tune", &synGlo_, SynGlo_c::kGloTune, kSynthWide},
      {"VelCurve", &synGlo_, SynGlo_c::kVelCurve, kSynthWide},
      {"Master Vol", &synGlo_, SynGlo_c::kMasterVol, kSynthWide},
      {"Pitch Bend Up", &synGlo_, SynGlo_c::kPitchBendUp, kSynthWide},
      {"Pitch Bend Down", &synGlo_, SynGlo_c::kPitchBendDown, kSynthWide},
      {"Ins Master Vol", &synGloIns_, SynGloIns_c::kMasterVol, kEditInstrument},
      {"Transpose", &synGloIns_, SynGloIns_c::kNoteFade, kEditInstrument},
      {"Receive Mod Wheel", &synGloIns_, SynGloIns_c::kReceiveModWheel, kEditInstrument},
      {"Receive Pitchwheel", &synGloIns_, SynGloIns_c::kReceivePitchwheel, kEditInstrument},
      {"Receive Aftertouch", &synGloIns_, SynGloIns_c::kReceiveAftertouch, kEditInstrument},
      {"Receive SustainPed", &synGloIns_, SynGloIns_c::kReceiveSustainPed, kEditInstrument},
  };
  int32_t m = 0;
  for (const Row& row : rows) map.Set(m++, row.name, true, row.instrumentCode, 0, row.owner, row.number);
  for (const GroupRow& g : kGroups) map.SetGroupSelector(g.group, g.selector, g.stride);
  map.SetMarkerIndex(kMarkerIndex);
  map.SetStepDisplayIndex(kStepDisplayIndex);
  map.SetLearnExcluded(kLearnExcludedA, kLearnExcludedB);
  return true;
}
