// Feeds arbitrary bytes to ParaSet_c::ReadChunk as a block of a module with
// every storable kind of parameter. Whatever was read must write back into a
// block of the size GetChunkSize promised, and that block must read back into
// the same set unchanged (write, read, write gives identical bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ParaSet.h"

namespace {

constexpr int32_t kCount = 9;

void Define(ParaSet_c& ps) {
  static const char* const aliases[] = {"saw sqr tri ", "SAWSQRTRI", nullptr};
  Parameter_c* p = ps.GetSet(0);
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[1].DefineList("Wave", "", -1, 1, 4, 0, "Saw Sqr Tri ", aliases);
  p[2].DefineText("Sample", true, true, "init.wav");
  p[3].DefineFloatArray("Table", 4);
  p[3].ResetToDefault();
  p[4].DefineDecibel("Level", -60, 6, 0, true);
  p[5].DefineOffOn("On", 0);
  p[6].DefineNote("Key", 0, 12700, 2, 6000);
  p[7].DefineMidiChannel("Channel", 0, 16, 16);
  p[8].DefineNumeric("Depth", "%", 3.0f, -50, 50, 2, 0, 4);
  ps.CopyFirstSetToAll();
  ps.SetMinOverride(1, 1, 0);
}

std::vector<uint8_t> Write(ParaSet_c& ps, int32_t set) {
  std::vector<uint8_t> out(static_cast<size_t>(ps.GetChunkSize(set)));
  int32_t n = ps.WriteChunk(out.data(), static_cast<int32_t>(out.size()), set);
  if (n <= 0 || static_cast<size_t>(n) > out.size()) std::abort();
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ParaSet_c ps(ParaSet_c::MakeTypeId("FUZZ"), 2, kCount);
  Define(ps);
  // An exact-size heap copy lets the address sanitizer see any overread.
  std::vector<uint8_t> block(data, data + size);
  for (int32_t set = 0; set < 2; ++set) {
    if (ps.ReadChunk(block.data(), static_cast<int32_t>(size), set) != static_cast<int32_t>(size)) std::abort();
    char text[64];
    for (int32_t i = 0; i < kCount; ++i) ps.GetDisplay(set, i, text, sizeof text);

    std::vector<uint8_t> first = Write(ps, set);
    ps.ReadChunk(first.data(), static_cast<int32_t>(first.size()), set);
    if (Write(ps, set) != first) std::abort();
    // Set 1 has a raised list minimum: a block of set 0 must still read.
    ps.ReadChunk(first.data(), static_cast<int32_t>(first.size()), 1 - set);
  }
  return 0;
}
