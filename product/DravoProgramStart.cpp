// The program's settings that modules take over from the global part, at
// resume. A host resumes before it plays; at that point the program in place
// decides which module each effect slot runs and at which mix, which
// response the classic filter of each path has, how many voices play and how
// the free-running LFOs move: the product's reactions to a whole program run
// as after a program load. Doing it again at a later resume changes nothing
// while the settings stay the same: a slot that keeps its module is neither
// deactivated nor activated.
#include "product/Dravo.h"
#include "shell/LifeCycleState.h"
#include "shell/SynthParts.h"

void Dravo_c::resume() {
  Synth::resume();
  if (!Parts().Life().IsOpened()) return;
  ApplyProgramSettings(0);
}

void Dravo_c::ApplyProgramSettings(int32_t instrument) {
  ReactToChange(Change{instrument, nullptr, -1});
}
