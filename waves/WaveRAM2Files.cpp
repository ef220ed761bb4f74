// Zone files (clearing, saving as raw float, relinking, folder steps), the
// summary maxima and the sharing hooks of the multisample part.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "waves/SampleRelocation.h"
#include "waves/SampleSaveNames.h"
#include "waves/WaveRAM2.h"

namespace {
// The extensions a zone's folder step may land on; the null entry ends the list.
const char* const kZoneStepExtensions[] = {"aif", "wav", "Q9W", "Q9X", nullptr};
}  // namespace

void WaveRAM2_c::ClearZones(int32_t set) {
  // Only set 0 holds zone parameters; any other set leaves every zone as it is.
  if (set != 0) return;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    {
      // The lock covers the release alone and is left before the maxima and names are written;
      // Clear takes the same lock again inside it.
      LockGuard_c guard(zones_[z].lock_);
      if (zones_[z].HasData()) zones_[z].Clear();
    }
    RestoreFrameMaxima(z);
    StoreZoneText(z, kFilename, "");
    StoreZoneText(z, kCmdLoadFilename, "");
  }
}

// ---- saving --------------------------------------------------------------------

bool WaveRAM2_c::SaveZoneSamples(const char* folder, std::string* failure) {
  // The message is emptied first so one from an earlier call never survives; without a folder or
  // parameter set nothing is written and the result is false.
  if (failure != nullptr) failure->clear();
  if (folder == nullptr || folder[0] == 0 || !paraSet_) return false;
  Disk_c::CreateFolder(folder);  // may exist already
  bool allWritten = true;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    std::string source;
    GetTextString(0, ZoneParam(z, kFilename), source);
    if (source.empty()) continue;
    WaveSample_c& s = zones_[z];
    // Running-sum data goes to a Q9X file, which the loader marks integrated again; other data
    // goes to Q9W.
    const char* extension = s.integrated_ ? "Q9X" : "Q9W";
    std::string why;
    const std::string target = samplecopy::Save(
        source, folder, extension, [&s](Disk_c& disk) { return s.SaveRawFloatTo(disk); }, &why);
    // An empty target with no reason is a zone left out: the walk goes on, but the result turns
    // false. A reason means a due copy failed, so the walk stops there.
    if (target.empty()) {
      allWritten = false;  // the zone keeps the file it came from
      if (why.empty()) continue;
      if (failure != nullptr) *failure = why;
      return false;
    }
    // The zone's name moves to the copy only once it was written.
    StoreZoneText(z, kFilename, target.c_str());
  }
  return allWritten;
}

// ---- relinking and folder steps --------------------------------------------------

void WaveRAM2_c::RelocateSamples(const char* folder) {
  if (!paraSet_) return;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    std::string path;
    GetTextString(0, ZoneParam(z, kFilename), path);
    char candidate[kPathSize];
    // A zone whose path has no relocated candidate keeps its name.
    if (!RelocatedSamplePath(path.c_str(), folder, candidate, kPathSize)) continue;
    SetText(0, ZoneParam(z, kFilename), candidate);
  }
}

bool WaveRAM2_c::StepZoneSampleFile(bool forward, int32_t zone) {
  // A zone out of range, or one without a file name, has nothing to step from.
  if (!paraSet_ || zone < 0 || zone >= kZoneCount) return false;
  std::string path;
  GetTextString(0, ZoneParam(zone, kFilename), path);
  if (path.empty()) return false;
  char next[kPathSize];
  // When no neighbour file is found, the name stays as it was.
  if (!Disk_c::FindNeighbourFile(forward, path.c_str(), next, kZoneStepExtensions, kStepCapacity, kPathSize)) return false;
  SetText(0, ZoneParam(zone, kFilename), next);
  return true;
}

// ---- summary -------------------------------------------------------------------

namespace {
// The pointer list holds kZoneCount entries, so count must not exceed it; each Max call below
// builds the summary afresh and ignores its set argument.
InstrumentSamplesInfo_c Summarise(WaveSample_c* zones, int32_t count) {
  const WaveSample_c* list[WaveRAM2_c::kZoneCount];
  for (int32_t z = 0; z < count; ++z) list[z] = &zones[z];
  return InstrumentSamplesInfo_c(0, list, count);
}
}  // namespace

int32_t WaveRAM2_c::MaxSampleRate(int32_t) {
  return Summarise(zones_, kZoneCount).maxSampleRate;
}
int32_t WaveRAM2_c::MaxBits(int32_t) {
  return Summarise(zones_, kZoneCount).maxBitsPerSample;
}
int32_t WaveRAM2_c::MaxChannels(int32_t) {
  return Summarise(zones_, kZoneCount).maxChannels;
}
float WaveRAM2_c::MaxSeconds(int32_t) {
  return Summarise(zones_, kZoneCount).maxLengthSeconds;
}

// ---- sharing -------------------------------------------------------------------

int32_t WaveRAM2_c::FindLoadedTwin(int32_t part, int32_t zone) {
  if (zone < 0 || zone >= kZoneCount) return -1;
  const WaveSample_c& loading = zones_[zone];
  if (loading.info_.IsBorrowed()) return -1;
  for (int32_t j = 0; j < kZoneCount; ++j) {
    // The zone itself is skipped only when part is 0.
    if (part == 0 && j == zone) continue;
    if (!loading.IsSameSample(zones_[j])) continue;
    // The first match is marked lent under its own lock; one already lent stays lent.
    LockGuard_c guard(zones_[j].lock_);
    if (zones_[j].info_.IsOwn()) zones_[j].info_.SetLent();
    return j;
  }
  return -1;
}

void WaveRAM2_c::HandleShareNotice(const SampleInfo_c& notice) {
  // A copy stays unchanged even if the notice refers to a record the hand-over rewrites.
  const SampleInfo_c copy(notice);
  if (copy.IsBorrowed())
    CopyBorrowedSample(copy);
  else if (copy.IsLent())
    HandOverLentSample(copy);
}

void WaveRAM2_c::CopyBorrowedSample(const SampleInfo_c& notice) {
  if (!notice.IsBorrowed() || notice.GetPartIndex() != 0) return;
  const int32_t slot = notice.GetSlotIndex();
  if (slot < 0 || slot >= kZoneCount) return;
  zones_[slot].MakePrivateCopy();  // under its own lock
}

void WaveRAM2_c::HandOverLentSample(const SampleInfo_c& notice) {
  const char* name = notice.GetName();
  if (!notice.IsLent() || name == nullptr || name[0] == 0 || !paraSet_ || notice.GetPartIndex() != 0) return;
  const int32_t slot = notice.GetSlotIndex();
  if (slot < 0 || slot >= kZoneCount) return;
  WaveSample_c* lender = &zones_[slot];
  // Locks nest lender, new lender, borrower: the lender's is held by the
  // caller about to change it; the heir's stays held while the others move.
  LockGuard_c lenderGuard(lender->lock_);
  WaveSample_c* heir = nullptr;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    WaveSample_c& zone = zones_[z];
    // Only zones borrowing straight from this lender are moved.
    if (&zone == lender || !zone.info_.IsBorrowed() || zone.info_.GetSource() != lender) continue;
    if (heir == nullptr) {
      // Entered by hand, not by a guard, because the heir's lock must stay held past this
      // iteration; its private copy unlinks it from the lender.
      zone.lock_.Enter();
      zone.MakePrivateCopy();
      if (zone.HasData()) {
        heir = &zone;  // keeps its lock until the hand-over ends
      } else {
        zone.lock_.Leave();  // out of memory: it ends empty, the next one inherits
      }
      continue;
    }
    LockGuard_c guard(zone.lock_);
    // BorrowFrom clears the zone, which unlinks it from the old lender, so the lender's borrower
    // list ends empty.
    zone.BorrowFrom(heir);  // the heir becomes lent
  }
  // When every copy failed there is no heir and each borrower ends empty.
  if (heir) heir->lock_.Leave();
}
