#include "waves/SampleSaveNames.h"

#include <strings.h>

namespace {
// Suffixes tried for a colliding name before a sample gives up.
constexpr int32_t kMaxNameSuffix = 999;
}  // namespace

std::string SampleSaveNames_c::Claim(const std::string& source, const char* kind, const char* folder,
                                     const char* extension, bool* already) {
  *already = false;
  char base[kPathSize];
  if (source.empty() || !Disk_c::GetBaseName(source.c_str(), base, kPathSize) || base[0] == 0) return {};
  for (int32_t suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string name = suffix == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(suffix);
    const char* rebased = disk_.RebasePath(name.c_str(), folder, extension);
    if (rebased == nullptr) return {};
    // Names compare without case, for file systems that ignore it.
    const Entry* owner = nullptr;
    for (const Entry& e : written_) {
      if (strcasecmp(e.target.c_str(), rebased) == 0) {
        owner = &e;
        break;
      }
    }
    if (owner == nullptr) return rebased;
    if (owner->source == source && owner->kind == kind) {
      *already = true;
      return rebased;
    }
  }
  return {};
}

void SampleSaveNames_c::Written(const std::string& source, const char* kind, const std::string& target) {
  written_.push_back({source, kind, target});
}
