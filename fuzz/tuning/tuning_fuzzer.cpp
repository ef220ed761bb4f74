// .TUN text from bytes: any input must load without crashing and leave a table
// of usable frequencies whose analysis is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/NoteFreqTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NoteFreqTable_c table;
  ParaSet_c* set = nullptr;
  table.SetupGlobalParameters(&set);
  const float* f = table.GetFrequencyTable();
  if (!f) return 0;
  table.LoadTunData(reinterpret_cast<const char*>(data), size);
  table.Analyse();
  for (int32_t n = 0; n < TuningLink_c::kTableSize; ++n) {
    if (!NoteFreqTable_c::IsUsableFrequency(f[n])) std::abort();
  }
  if (!std::isfinite(table.GetStepSize()) || table.GetNotesPerOctave() < 1) std::abort();
  return 0;
}
