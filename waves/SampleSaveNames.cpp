#include "waves/SampleSaveNames.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "framework/Disk.h"
#include "framework/StagedFile.h"
#include "waves/SampleFileCodes.h"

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

// The system's message for a failed step, or ours when it gave none.
std::string Reason(int error, const char* otherwise) {
  if (error == 0) return otherwise;
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// The empty path of a copy not made, with the sample and the reason handed out.
std::string Failed(const std::string& source, std::string* failure, const std::string& reason) {
  if (failure != nullptr) *failure = source + ": " + reason;
  return {};
}

}  // namespace

std::string Save(const std::string& source, const char* folder, const char* extension, const Writer& write,
                 std::string* failure) {
  if (failure != nullptr) failure->clear();
  char base[kPathSize];
  if (source.empty() || folder == nullptr || folder[0] == 0 ||
      !Disk_c::GetBaseName(source.c_str(), base, kPathSize) || base[0] == 0) {
    return Failed(source, failure, "the sample has no file name");
  }
  Disk_c names;
  const char* first = names.RebasePath(base, folder, extension);
  if (first == nullptr) return Failed(source, failure, "the path of the copy is too long");
  StagedFile_c copy;
  if (!copy.Begin(first)) return Failed(source, failure, Reason(copy.Error(), "the copy cannot be created there"));
  const int32_t written = write(copy.Disk());
  if (written == samplefile::rawwrite::kNoData) return {};
  if (written <= 0) {
    return Failed(source, failure, Reason(copy.Disk().Error(), "the sample cannot be written as a copy"));
  }
  if (!copy.Finish()) return Failed(source, failure, Reason(copy.Error(), "the copy could not be written whole"));

  std::vector<std::string> entries;
  pathops::ListFolder(folder, false, nullptr, entries);
  for (int32_t suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string name = suffix == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(suffix);
    const char* rebased = names.RebasePath(name.c_str(), folder, extension);
    if (rebased == nullptr) return Failed(source, failure, "the path of the copy is too long");
    const std::string target(rebased);
    char fileName[kPathSize];
    if (!Disk_c::GetFileName(target.c_str(), fileName, kPathSize)) {
      return Failed(source, failure, "the path of the copy is too long");
    }
    const std::string holder = Holder(entries, fileName);
    if (!holder.empty()) {
      std::string held = target.substr(0, target.size() - std::string(fileName).size()) + holder;
      if (copy.Matches(held.c_str())) return held;
      continue;
    }
    bool taken = false;
    if (copy.PlaceIfFree(target.c_str(), &taken)) return target;
    if (!taken) return Failed(source, failure, Reason(copy.Error(), "the copy cannot be given its name"));
    // Made by someone else since the folder was listed: look again.
    entries.push_back(fileName);
    if (copy.Matches(target.c_str())) return target;
  }
  return Failed(source, failure, "every name for the copy is taken");
}

}  // namespace samplecopy
