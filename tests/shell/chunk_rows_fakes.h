// Module rows as a product registers them, for the stored-program and bank
// tests: the shell's two settings rows first (rows 0 and 1), then two
// per-program rows (keys 5 and 7), an effect-program row (key 6) and a
// single-set row (key 8).
#pragma once

#include <cstdint>

#include "moduletable_fakes.h"

namespace chunkrows {

class TwoKindShell : public bustest::FakeShell {
 public:
  int32_t GetEffectProgramSlots() override { return effectSlots; }
  int32_t effectSlots = 0;
};

struct Rows {
  Rows(int32_t programSlots, int32_t effectSlots) {
    shell.programSlots = programSlots;
    shell.effectSlots = effectSlots;
    table.RegisterModuleRow(&lastRow, &settings, 0, 1, kStorePerProgram);
    table.RegisterModuleRow(&lastRow, &perInstrument, 0, 1, kStorePerProgram);
    table.RegisterModuleRow(&lastRow, &first, 5, 1, kStorePerProgram);
    table.RegisterModuleRow(&lastRow, &effect, 6, 1, kStorePerEffectProgram);
    table.RegisterModuleRow(&lastRow, &second, 7, 1, kStorePerProgram);
    table.RegisterModuleRow(&lastRow, &single, 8, 1, kStoreSingle);
  }

  TwoKindShell shell;
  ModuleTable_c table{&shell};
  bustest::FakeModule settings{"SYG0"};
  bustest::FakeModule perInstrument{"SYG1"};
  bustest::FakeModule first{"AA01"};
  bustest::FakeModule effect{"FX01"};
  bustest::FakeModule second{"BB02"};
  bustest::FakeModule single{"SG01"};
  int32_t lastRow = -1;
};

}  // namespace chunkrows
