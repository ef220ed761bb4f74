// Rig for one insert effect of a known class: the effect bound as the
// product binds it (a row of the module table reading a stereo effect bus,
// routed to another), started with the instrument's fixed note so it has a
// current set, and parameters changed as the shell changes them (store, then
// recalculate the copies). The variator Driver renders it piece by piece
// through Process and keeps all six channels of the output bus, with a hook
// before each piece for looking into the effect's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/Note.h"
#include "tests/variators/variator_support.h"
#include "variators/VariatorInst.h"

namespace vartest {

template <class Effect>
class EffectRig {
 public:
  explicit EffectRig(float rate = kRate, int32_t inChannels = 2) : rig(rate), drive(fx, in, out) {
    MakeBus(in, "EffBuf0", inChannels);
    MakeBus(out, "EffBuf1", 2);
    rig.Add(fx, &in, &out);
  }

  // Another part (an embedded LFO) as a row of its own, as the product registers it.
  void AddRow(Part_c& part) {
    int32_t row = -1;
    rig.table.RegisterModuleRow(&row, &part, 0, 1, 0);
    ASSERT_GE(row, 0);
  }

  // The instrument's fixed note, every parameter announced (as a program
  // load does), then a full recalculation.
  void Start() {
    fx.NoteOn(0, Note_c(60, 100), false, false);
    fx.ParameterChanged(0, -1);
    fx.Update();
  }

  // A host or editor change of set 0: stored, then the copies recalculated.
  void Set(int32_t index, int32_t value) {
    fx.SetInt(0, index, value);
    fx.Recalculate(1, 0, index);
  }
  // What the next block does first: derives the coefficients the changes
  // since the last block asked for (for reading them without rendering).
  void TakeChanges() { fx.ApplyRecalculateRequest(); }

  Rig rig;
  InBuffer2_c in, out;
  Effect fx;
  Driver drive;
};

// Every sample of both output channels after `first`.
inline std::vector<float> Channel(const Driver& d, int32_t c, size_t first = 0) {
  const auto& x = d.captured[static_cast<size_t>(c)];
  return first < x.size() ? std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(first), x.end())
                          : std::vector<float>{};
}

// An impulse of `height` at frame 0, silence after.
inline Driver::Input ImpulseOf(float height) {
  return [height](int64_t frame, float* l, float* r) {
    *l = frame == 0 ? height : 0.0f;
    *r = *l;
  };
}

}  // namespace vartest
