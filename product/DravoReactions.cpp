// The product's reactions to changed parameters. Every change of a parameter
// outside the effect parts reaches OnParameterChanged, first the shell's
// reactions, then the product's; after a program has landed the shell calls
// it once with number -1 and no owner, so every derived state follows the
// program. The effect slots are such a state: their modules follow the type
// parameters, their modules' wet parameters the slots' mix amounts.

#include "product/Dravo.h"
#include "shell/QueueCommand.h"
#include "product/DravoEffectTypes.h"
#include "product/DravoGloIndex.h"

namespace {

// The selector (0..3) of a rack-X type parameter, -1 for any other.
int32_t RackXSelector(int32_t number) {
  for (int32_t x = 0; x < dravo_fx::kRackXSlots; ++x) {
    if (number == dravo_fx::kRackXType[x]) return x;
  }
  return -1;
}

}  // namespace

void Dravo_c::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  Synth::OnParameterChanged(set, part, number);
  UpgradeIfLegacy(number, part);
  ReactToEffectSlots(set, part, number);
}

void Dravo_c::ReactToEffectSlots(int32_t set, Part_c* part, int32_t number) {
  const bool all = number == -1 && (part == nullptr || part == &globals_);
  if ((!all && part != &globals_) || set != instrument_.GetIndex()) return;
  const int32_t kept = all ? dravo_fx::kRackXSlots - 1 : RackXSelector(number);
  if (kept >= 0 || number == dravo_glo::kSlotType[0] || number == dravo_glo::kSlotType[1]) {
    // A newly chosen effect allocates its lines when it is activated: a type
    // moved by a controller in the block is taken over on the idle side.
    if (InBlock()) {
      PostIdleCommand(IdleQueueCommand::kParameterReaction, static_cast<int16_t>(set), static_cast<int16_t>(number),
                      part, nullptr, CmdBuffer_c::kNoDuplicates);
      return;
    }
    if (kept >= 0) KeepEffectTypesDistinct(set, kept);
    instrument_.AssignSlots();
  }
  // A rack-X slot's mix lives in the module of its type: a type change
  // carries the four mixes to the modules now chosen.
  for (int32_t slot = 0; slot < DravoInst_c::kSlots; ++slot) {
    if (all || number == dravo_glo::kSlotMix[slot] || (kept >= 0 && slot >= 2)) {
      instrument_.SetSlotMix(globals_.GetNormalised(set, dravo_glo::kSlotMix[slot]), slot);
    }
  }
}
