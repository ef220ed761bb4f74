// A module file's bytes as the manager sees them: the block check, then the
// set read, then a write and re-read that must give the same block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ModuleFile.h"
#include "framework/ParaSet.h"

namespace {

ParaSet_c& Set() {
  static ParaSet_c* set = [] {
    auto* s = new ParaSet_c(ParaSet_c::MakeTypeId("ARP1"), 2, 5);
    Parameter_c* p = s->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[1].DefineNumeric("Steps", "", 0.0f, 1, 32, 0, 16, 0);
    p[2].DefineList("Mode", "", 1, 3, 4, 1, "Up  DownRand", nullptr);
    p[3].DefineText("Name", false, false, "");
    p[4].DefineNumeric("Gate", "%", 0.0f, 0, 100, 0, 50, 0);
    s->CopyFirstSetToAll();
    return s;
  }();
  return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParaSet_c& set = Set();
  const int32_t bytes = modulefile::CheckBlock(data, size, set.GetTypeId());
  if (bytes == 0) return 0;
  if (bytes < modulefile::kHeaderBytes || static_cast<size_t>(bytes) > size) std::abort();
  // The reader may rely on nothing past the checked block.
  std::vector<uint8_t> block(data, data + bytes);
  set.ResetAll();
  set.ReadChunk(block.data(), bytes, 1);
  std::vector<uint8_t> out(static_cast<size_t>(set.GetChunkSize(1)));
  const int32_t written = set.WriteChunk(out.data(), static_cast<int32_t>(out.size()), 1);
  if (written < modulefile::kHeaderBytes) std::abort();
  if (modulefile::CheckBlock(out.data(), out.size(), set.GetTypeId()) != written) std::abort();
  set.ReadChunk(out.data(), written, 0);
  std::vector<uint8_t> again(out.size());
  if (set.WriteChunk(again.data(), static_cast<int32_t>(again.size()), 0) != written) std::abort();
  // Word 2 (current set) is the same for both sets; the records must match.
  if (std::memcmp(out.data(), again.data(), static_cast<size_t>(written)) != 0) std::abort();
  return 0;
}
