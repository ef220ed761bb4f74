// The product's parameter map, filled from its table (DravoMapTable). The
// table names owners by kind and instance; this object answers which of its
// modules each one is. A voice module is voice 0's: the 32 voices share its
// set. What the build lacks (an effect class) answers null, and its entries
// address nothing.
#include "product/Dravo.h"
#include "product/DravoMapFill.h"
#include "shell/ECS2.h"
#include "shell/NoteFreqTable.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"

namespace {

using dravo_map::Owner;

// Graph ids of voice 0's first module of each kind (the voice's graph rows).
constexpr int32_t kVoiceLfoId = 40;
constexpr int32_t kVoiceEnvelopeId = 44;
constexpr int32_t kVoiceGlideId = 51;
constexpr int32_t kVoiceOscillatorId = 52;
constexpr int32_t kVoiceTimeSamplerId = 56;
constexpr int32_t kVoiceWavetableId = 60;
constexpr int32_t kVoiceLoopSamplerId = 64;
constexpr int32_t kVoiceLadderId = 66;
constexpr int32_t kVoiceMultiFilterId = 68;
constexpr int32_t kVoiceSaturationId = 70;
constexpr int32_t kVoiceBalanceId = 80;
constexpr int32_t kVoicePan51Id = 84;

class DravoOwners final : public dravo_map::OwnerResolver_i {
 public:
  explicit DravoOwners(Dravo_c& product) : product_(product) {}

  Part_c* Resolve(Owner owner, int32_t instance) override {
    DravoInst_c& instrument = product_.GetInstrumentPart();
    switch (owner) {
      case Owner::kNone:
        return nullptr;
      case Owner::kControllers:
        return &product_.Parts().GetControllerTable();
      case Owner::kGlobals:
        return &product_.GetGlobals();
      case Owner::kOscillator:
        return Voice(kVoiceOscillatorId, instance);
      case Owner::kTimeSampler:
        return Voice(kVoiceTimeSamplerId, instance);
      case Owner::kWavetable:
        return Voice(kVoiceWavetableId, instance);
      case Owner::kLoopSampler:
        return Voice(kVoiceLoopSamplerId, instance);
      case Owner::kLfo:
        return Voice(kVoiceLfoId, instance);
      case Owner::kEnvelope:
        return Voice(kVoiceEnvelopeId, instance);
      case Owner::kGlide:
        return Voice(kVoiceGlideId, instance);
      case Owner::kLadderFilter:
        return Voice(kVoiceLadderId, instance);
      case Owner::kMultiFilter:
        return Voice(kVoiceMultiFilterId, instance);
      case Owner::kSaturation:
        return Voice(kVoiceSaturationId, instance);
      case Owner::kBalance:
        return Voice(kVoiceBalanceId, instance);
      case Owner::kVoicePan51:
        return Voice(kVoicePan51Id, instance);
      case Owner::kRack0:
        return instrument.GetRack(0).Module(instance);
      case Owner::kRack1:
        return instrument.GetRack(1).Module(instance);
      case Owner::kRackX:
        return instrument.GetRack(2).Module(instance);
      case Owner::kEffectPan51:
        return &instrument.GetEffectPanner(instance);
      case Owner::kStepSeq:
        return &instrument.GetStepSeq();
      case Owner::kChordMem:
        return &instrument.GetChordMem();
      case Owner::kMultisample:
        return &product_.GetMultisampleStore(instance);
      case Owner::kTimeSampleStore:
        return &product_.GetTimeSampleStore(instance);
      case Owner::kWavetableStore:
        return &product_.GetWavetableStore(instance);
      case Owner::kSysGlo:
        return &product_.Parts().GetSysGlo();
      case Owner::kSynGlo:
        return &product_.Parts().GetSynGlo();
      case Owner::kSynGloIns:
        return &product_.Parts().GetSynGloIns();
      case Owner::kTuning:
        return &product_.Parts().GetNoteFreqTable();
    }
    return nullptr;
  }

 private:
  Part_c* Voice(int32_t firstId, int32_t instance) { return product_.GetVoicePart(0).GraphModule(firstId + instance); }

  Dravo_c& product_;
};

// Factory controller bindings, first MIDI channel, instrument 0: controller
// number and map index (generator volumes, both filters with their
// envelopes, the amplifier and its envelope, the two filter types).
struct ControllerDefault {
  int32_t controller;
  int32_t mapIndex;
};
constexpr ControllerDefault kControllerDefaults[] = {
    {20, 4},   {28, 5},   {52, 6},   {60, 7},   {74, 124}, {75, 141}, {76, 142},  {77, 143},  {78, 144}, {79, 145},
    {80, 114}, {81, 116}, {82, 125}, {83, 147}, {84, 148}, {85, 149}, {86, 150},  {87, 151},  {88, 115}, {89, 117},
    {90, 134}, {91, 135}, {92, 136}, {93, 137}, {94, 138}, {95, 139}, {102, 126}, {103, 127},
};

}  // namespace

void Dravo_c::SetDefaultControllerAssignments() {
  for (const ControllerDefault& d : kControllerDefaults) {
    Parts().GetControllerTable().AssignController(0, d.controller, 0, d.mapIndex, true);
  }
}

bool Dravo_c::FillParameterMap() {
  DravoOwners owners(*this);
  return dravo_map::FillParameterMap(Parts().GetParameterMap(), owners);
}
