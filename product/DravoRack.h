// The effect racks of the instrument. A rack holds a module of each of the
// twelve effect types: racks 0 and 1 the plain classes, which add their
// output into their bus; rack X their replacing twins, which store it over
// the bus. An effect slot runs the module of its type in its rack.
//
// A rack is a group of members of the instrument, constructed in the order
// Delay2, Chorus1, Phaser1S, GloFil, Reverb2, DelayStereo, Flanger2,
// StereoEnh1, EQ2, Gator, CrushX, DelayPingPong. DravoRackBase_c answers by
// type (Module) and by the 17 graph ids of a rack (GraphModule: the effects
// and the LFOs inside the chorus, the phaser and the filter); the template
// holds the members of one kind of rack.
#pragma once

#include <cstdint>
#include <type_traits>

#include "product/DravoGloIndex.h"
#include "variators/Chorus1.h"
#include "variators/CrushX.h"
#include "variators/Delay2.h"
#include "variators/DelayPingPong.h"
#include "variators/DelayStereo.h"
#include "variators/EQ2.h"
#include "variators/Flanger2.h"
#include "variators/Gator.h"
#include "variators/GloFil.h"
#include "variators/Phaser1S.h"
#include "variators/Reverb2.h"
#include "variators/StereoEnh1.h"
#include "variators/VariatorInst.h"

namespace dravo_fx {

// The wet parameter each type's mix amount goes to; -1: none.
inline constexpr int32_t kWetParameter[dravo_glo::kEffectTypes] = {5, 9, 11, 6, 2, 2, 6, 2, 6, 1, -1, 11};

// Graph ids of a rack, counted from the rack's first id: 0 the delay, 1 the
// chorus and 2 to 4 its LFOs, 5 the phaser and 6 its LFO, 7 the filter and 8
// its LFO, 9 to 16 the reverb, stereo delay, flanger, stereo enhancer,
// equaliser, gate, crusher and ping-pong delay.
inline constexpr int32_t kRackGraphIds = 17;

}  // namespace dravo_fx

class DravoRackBase_c {
 public:
  DravoRackBase_c() = default;
  virtual ~DravoRackBase_c() = default;
  DravoRackBase_c(const DravoRackBase_c&) = delete;
  DravoRackBase_c& operator=(const DravoRackBase_c&) = delete;

  // The module of a type; null outside 0..11.
  VariatorInst_c* Module(int32_t type) const;
  // The module of the rack's graph id first + offset (0..16), null where
  // there is none.
  Part_c* GraphModule(int32_t offset) const;
  // The instrument whose transport the rack's gate follows (not owned).
  virtual void SetInstrument(Instrument_c* instrument) = 0;

 protected:
  // The members' entries, filled by the rack's constructor.
  void Enter(int32_t type, VariatorInst_c* module);
  // Every module starts inactive: the slots activate the types they use
  // (DravoInst_c::AssignSlots), so an instance holds delay lines and runs
  // rate changes' allocations only for those.
  void DeactivateAll();
  void EnterGraph(int32_t offset, Part_c* module);

 private:
  VariatorInst_c* modules_[dravo_glo::kEffectTypes] = {};
  Part_c* graph_[dravo_fx::kRackGraphIds] = {};
};

template <bool kReplacing>
class DravoRack_c : public DravoRackBase_c {
  // Racks 0 and 1 hold the plain classes, rack X their replacing twins.
  template <class Plain, class Twin>
  using Pick = std::conditional_t<kReplacing, Twin, Plain>;

 public:
  static constexpr bool kStoresOutput = kReplacing;

  DravoRack_c() {
    Enter(dravo_glo::kDelay, &delay_);
    EnterGraph(0, &delay_);
    Enter(dravo_glo::kChorus, &chorus_);
    EnterGraph(1, &chorus_);
    for (int32_t i = 0; i < Chorus1_c::kLfoCount; ++i) EnterGraph(2 + i, &chorus_.GetLfo(i));
    Enter(dravo_glo::kPhaser, &phaser_);
    EnterGraph(5, &phaser_);
    EnterGraph(6, &phaser_.GetLfo());
    Enter(dravo_glo::kFilter, &filter_);
    EnterGraph(7, &filter_);
    EnterGraph(8, &filter_.GetLfo());
    Enter(dravo_glo::kReverb, &reverb_);
    EnterGraph(9, &reverb_);
    Enter(dravo_glo::kStereoDelay, &stereoDelay_);
    EnterGraph(10, &stereoDelay_);
    Enter(dravo_glo::kFlanger, &flanger_);
    EnterGraph(11, &flanger_);
    Enter(dravo_glo::kStereoEnhancer, &stereoEnhancer_);
    EnterGraph(12, &stereoEnhancer_);
    Enter(dravo_glo::kParamEq, &equaliser_);
    EnterGraph(13, &equaliser_);
    Enter(dravo_glo::kGator, &gate_);
    EnterGraph(14, &gate_);
    Enter(dravo_glo::kCrusher, &crusher_);
    EnterGraph(15, &crusher_);
    Enter(dravo_glo::kPingPong, &pingPong_);
    EnterGraph(16, &pingPong_);
    DeactivateAll();
  }
  ~DravoRack_c() override = default;

  // The instrument whose transport the rack's gate follows.
  void SetInstrument(Instrument_c* instrument) override { gate_.SetInstrument(instrument); }

 private:
  // In construction order.
  Pick<Delay2_c, Delay2R_c> delay_;
  Pick<Chorus1_c, Chorus1R_c> chorus_;
  Pick<Phaser1S_c, Phaser1SR_c> phaser_;
  Pick<GloFil_c, GloFilR_c> filter_;
  Pick<Reverb2_c, Reverb2R_c> reverb_;
  Pick<DelayStereo_c, DelayStereoR_c> stereoDelay_;
  Pick<Flanger2_c, Flanger2R_c> flanger_;
  Pick<StereoEnh1_c, StereoEnh1R_c> stereoEnhancer_;
  Pick<EQ2_c, EQ2R_c> equaliser_;
  Pick<Gator_c, GatorR_c> gate_;
  Pick<CrushX_c, CrushXR_c> crusher_;
  Pick<DelayPingPong_c, DelayPingPongR_c> pingPong_;
};
