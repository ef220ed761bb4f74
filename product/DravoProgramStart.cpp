// The program's settings that modules take over from the global part, at
// resume. A host resumes before it plays; at that point the program in place
// decides which module each effect slot runs and at which mix, and which
// response the classic filter of each path has, as a change of all
// parameters does. Doing it again at a later resume changes nothing while
// the settings stay the same: a slot that keeps its module is neither
// deactivated nor activated.
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "variators/FilterMoogSI.h"

namespace {

// Graph ids of the classic filters of path 1 and 2.
constexpr int32_t kClassicFilterId[2] = {66, 67};

}  // namespace

void Dravo_c::resume() {
  Synth::resume();
  if (!IsOpened()) return;
  ApplyProgramSettings(0);
}

void Dravo_c::ApplyProgramSettings(int32_t instrument) {
  for (int32_t path = 0; path < 2; ++path) {
    // The row's set is shared by every voice: voice 0's module sets it for all.
    if (Part_c* filter = voices_[0].GraphModule(kClassicFilterId[path])) {
      filter->SetInt(instrument, FilterMoogSI_c::kType, globals_.GetInt(instrument, dravo_glo::kFilterType[path]));
    }
  }
  ReactToEffectSlots(instrument, &globals_, -1);
}
