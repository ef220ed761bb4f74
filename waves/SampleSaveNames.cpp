#include "waves/SampleSaveNames.h"

#include <strings.h>

#include <vector>

#include "framework/Disk.h"
#include "framework/StagedFile.h"

namespace samplecopy {
namespace {

// Suffixes tried for a colliding name before a sample gives up.
constexpr int32_t kMaxNameSuffix = 999;

// The folder's entry that holds name, whatever its case; empty when none.
std::string Holder(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& e : entries) {
    if (strcasecmp(e.c_str(), name.c_str()) == 0) return e;
  }
  return {};
}

}  // namespace

std::string Save(const std::string& source, const char* folder, const char* extension, const Writer& write) {
  char base[kPathSize];
  if (source.empty() || folder == nullptr || folder[0] == 0 ||
      !Disk_c::GetBaseName(source.c_str(), base, kPathSize) || base[0] == 0) {
    return {};
  }
  Disk_c names;
  const char* first = names.RebasePath(base, folder, extension);
  if (first == nullptr) return {};
  StagedFile_c copy;
  if (!copy.Begin(first) || write(copy.Disk()) <= 0 || !copy.Finish()) return {};

  std::vector<std::string> entries;
  pathops::ListFolder(folder, false, nullptr, entries);
  for (int32_t suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string name = suffix == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(suffix);
    const char* rebased = names.RebasePath(name.c_str(), folder, extension);
    if (rebased == nullptr) return {};
    const std::string target(rebased);
    char fileName[kPathSize];
    if (!Disk_c::GetFileName(target.c_str(), fileName, kPathSize)) return {};
    const std::string holder = Holder(entries, fileName);
    if (!holder.empty()) {
      std::string held = target.substr(0, target.size() - std::string(fileName).size()) + holder;
      if (copy.Matches(held.c_str())) return held;
      continue;
    }
    bool taken = false;
    if (copy.PlaceIfFree(target.c_str(), &taken)) return target;
    if (!taken) return {};
    // Made by someone else since the folder was listed: look again.
    entries.push_back(fileName);
    if (copy.Matches(target.c_str())) return target;
  }
  return {};
}

}  // namespace samplecopy
