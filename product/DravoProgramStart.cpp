// The program's settings that modules take over from the global part, at
// resume. A host resumes before it plays; at that point the program in place
// decides which module each effect slot runs and at which mix, which
// response the classic filter of each path has, how many voices play and how
// the free-running LFOs move: the product's reactions to a whole program run
// as after a program load. Doing it again at a later resume changes nothing
// while the settings stay the same: a slot that keeps its module is neither
// deactivated nor activated. The reactions run as a change of the
// instrument's values, under its parameter lock: they read its texts (the
// gates' step patterns) and may rewrite them, while a host's change of those
// texts on another thread frees and replaces them under that lock.
#include "product/Dravo.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterValueCore.h"
#include "shell/SynthParts.h"

void Dravo_c::resume() {
  Synth::resume();
  if (!Parts().Life().IsOpened()) return;
  ApplyProgramSettings(0);
}

void Dravo_c::ApplyProgramSettings(int32_t instrument) {
  struct Reaction {
    Dravo_c* self;
    int32_t instrument;
  } reaction{this, instrument};
  Parts().ValueCore().RunAsInstrumentChange(
      instrument,
      [](void* r) {
        const Reaction& what = *static_cast<Reaction*>(r);
        what.self->ReactToChange(Change{what.instrument, nullptr, -1});
      },
      &reaction);
}
