#include "waves/SampleRelocation.h"

#include <cstring>

#include "framework/Disk.h"
#include "framework/PathOps.h"

bool RelocatedSamplePath(const char* storedPath, const char* folder, char* out, int32_t size) {
  if (storedPath == nullptr || storedPath[0] == 0 || folder == nullptr || folder[0] == 0 || out == nullptr)
    return false;
  char name[kPathSize];
  if (!Disk_c::GetFileName(storedPath, name, kPathSize) || name[0] == 0) return false;
  if (!pathops::JoinPath(folder, name, out, size)) return false;
  if (Disk_c::FileExists(out)) return true;
  // A preset folder may keep its samples in a "Samples" folder beside it.
  char base[kPathSize];
  if (!CopyText(base, folder, kPathSize)) return false;
  size_t length = std::strlen(base);
  while (length > 1 && pathops::IsSeparator(base[length - 1])) base[--length] = 0;
  char parent[kPathSize];
  char samples[kPathSize];
  // Neither candidate exists: the stored path stays, so a sample still found
  // where it was recorded keeps loading from there.
  return Disk_c::GetFolder(base, parent, kPathSize) && pathops::JoinPath(parent, "Samples", samples, kPathSize) &&
         pathops::JoinPath(samples, name, out, size) && Disk_c::FileExists(out);
}
