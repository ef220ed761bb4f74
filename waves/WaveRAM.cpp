/*
 * Keeps one sample slot in step with its parameter set. A change of Filename clears the slot and,
 * when loading is on, loads the file and prepares it as centred, normalised running sums. Zone,
 * velocity, volume, window and reverse changes are copied into the sample under its lock. Handle
 * is the single dispatcher, run for one index or, with -1, for every data parameter; the four
 * command parameters run only for their own index and re-enter the handler through
 * ReloadFromFilename. Export, raw-float saving, folder steps and relinking all end by rewriting
 * Filename, and SelectSamples reads the prepared sample from the audio thread through a try-lock.
 */
#include "waves/WaveRAM.h"

#include <cstring>
#include <string>

#include "framework/SafeDivide.h"
#include "waves/SampleLoadFailure.h"
#include "waves/SampleRelocation.h"
#include "waves/SampleSaveNames.h"

namespace {
const char* const kLoadFailed = "File Error - Load failed";
const char* const kSaveFailed = "File Error - Save failed";
// Sample files a folder step visits (compared ignoring case).
const char* const kStepExtensions[] = {"aif", "wav", "Q9W", "Q9X", nullptr};
}  // namespace

WaveRAM_c::WaveRAM_c() {
  // One set of kParameterCount entries, owned by this part; loadFiles_ starts on only when that
  // set could be made, so an invalid set never leads to file loading.
  paraSet_ = new ParaSet_c(GetTypeId(), 1, kParameterCount);
  ownsSet_ = true;
  loadFiles_ = paraSet_->IsValid();
}

WaveRAM_c::~WaveRAM_c() {
  // The sample frees its data under its own lock; the parameter set goes with Part_c.
  sample_.Clear();
}

int32_t WaveRAM_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("TM02");
}

void WaveRAM_c::SetupParameters(ParaSet_c** shared, int32_t) {
  // One set whatever the row stores: the set the constructor made is kept.
  if (!AdoptParameterSet(shared, 1, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (p == nullptr) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 300, 0);
  p[kInsIdx].DefineNumeric("InsIdx", "", 0.0f, 0, 1, 0, 0, 0);
  p[kSampleIdx].DefineNumeric("SampleIdx", "", 0.0f, 0, 1, 0, 0, 0);
  p[kFilename].DefineText("Filename", true, false, "");
  p[kUnus0].DefineNumeric("Unus0", "", 0.0f, 0, 999, 0, 0, 0);
  p[kVolume].DefineDecibel("Volume", -18, 6, 0, true);
  p[kRoot].DefineNote("Root", 24, 96, 0, 60);
  p[kZoneLow].DefineNumeric("Zone Low", "", 0.0f, 0, 127, 0, 0, 0);
  p[kZoneHigh].DefineNumeric("Zone High", "", 0.0f, 0, 127, 0, 127, 0);
  p[kVeloLow].DefineNumeric("Velo Low", "", 0.0f, 1, 127, 0, 1, 0);
  p[kVeloHigh].DefineNumeric("Velo High", "", 0.0f, 1, 127, 0, 127, 0);
  p[kReverse].DefineOffOn("Reverse", 0);
  p[kMLEnable].DefineOffOn("MLEnable", 0);
  p[kCmdPrev].DefineOffOn("Cmd Prev", 0);
  p[kCmdLoadFilename].DefineText("Cmd Load Filename", false, false, "");
  p[kCmdNext].DefineOffOn("Cmd Next", 0);
  p[kCmdClear].DefineOffOn("Cmd Clear", 0);
  // The Start Frame and End Frame ranges stop 10 short of each other's extremes, the same gap as
  // kMinWindow, so the window keeps that width even at the limits.
  p[kStartFrame].DefineNumeric("Start Frame", "%", 0.0f, 0, 990, 1, 0, 0);
  p[kEndFrame].DefineNumeric("End Frame", "%", 0.0f, 10, 1000, 1, 1000, 0);
  // Copies the definitions of set 0 to every other set.
  paraSet_->CopyFirstSetToAll();
}

// ---- sample life ---------------------------------------------------------------

bool WaveRAM_c::LoadSample(int32_t set, const char* path) {
  // Only set 0 exists. An existing sample is dropped and loadedCount_ zeroed before the load, so a
  // failing load leaves the slot empty rather than holding the old sample.
  if (set != 0) return false;
  LockGuard_c guard(sample_.lock_);
  if (sample_.HasData()) {
    sample_.Clear();
    loadedCount_ = 0;
  }
  const bool ok = sample_.LoadFile(path);
  // A sample that comes in already marked integrated is left as loaded, since processing it again
  // would sum it twice.
  if (ok && !sample_.integrated_) {
    // The time sampler plays running sums of centred, full-scale data.
    float* channels[2] = {sample_.data1_, sample_.channelCount_ > 1 ? sample_.data2_ : nullptr};
    // Offset removal and normalising come before Integrate because an offset left in the data
    // would make the running sum climb by that offset every frame. A mono sample has a null second
    // entry, which is skipped.
    for (float* channel : channels) {
      if (channel == nullptr) continue;
      RemoveDcOffset(channel, sample_.frameCount_);
      Normalize(channel, sample_.frameCount_);
      Integrate(channel, sample_.frameCount_);
    }
    sample_.integrated_ = true;
  }
  // Taken from the sample itself, so the quick check in SelectSamples sees 0 after any failed
  // load.
  loadedCount_ = sample_.HasData() ? 1 : 0;
  return ok;
}

void WaveRAM_c::ClearSample(int32_t set) {
  if (set != 0) return;
  LockGuard_c guard(sample_.lock_);
  if (sample_.HasData()) sample_.Clear();
  loadedCount_ = 0;
}

int32_t WaveRAM_c::GetStartFrame() {
  LockGuard_c guard(sample_.lock_);
  if (!sample_.HasData()) return 0;
  // Start Frame is a percentage of the last frame index, rounded by adding 0.25 before truncation.
  // For example, 1001 frames at 50% give 1000 * 50 * 0.01 + 0.25 = 500.25, so frame 500. An empty
  // slot gives 0.
  return static_cast<int32_t>(static_cast<float>(sample_.frameCount_ - 1) * GetReal(0, kStartFrame) * 0.01f + 0.25f);
}

int32_t WaveRAM_c::GetEndFrame() {
  LockGuard_c guard(sample_.lock_);
  if (!sample_.HasData()) return 0;
  // Uses the same mapping as GetStartFrame; 100% gives the last frame, frameCount_ - 1.
  return static_cast<int32_t>(static_cast<float>(sample_.frameCount_ - 1) * GetReal(0, kEndFrame) * 0.01f + 0.25f);
}

void WaveRAM_c::UpdatePlayWindow() {
  LockGuard_c guard(sample_.lock_);
  // Both ends are written under one hold of the lock, so the try-locking audio side never sees a
  // start from one window and an end from another.
  sample_.SetPlayStart(GetStartFrame());
  sample_.SetPlayEnd(GetEndFrame());
}

// ---- parameter changes ---------------------------------------------------------

void WaveRAM_c::StoreFilename(const char* path) {
  // A null path is stored as empty text.
  if (paraSet_) paraSet_->SetText(0, kFilename, path ? path : "");
}

void WaveRAM_c::ReloadFromFilename() {
  // Filename runs first, so the Reverse setting is applied to the newly loaded data.
  Handle(kFilename);
  Handle(kReverse);
}

void WaveRAM_c::HandleFilename() {
  std::string path;
  GetTextString(0, kFilename, path);
  // The slot is cleared before the checks, so with loading off or an empty name the change only
  // drops the old sample.
  ClearSample(0);
  if (!loadFiles_ || path.empty()) return;
  if (LoadSample(0, path.c_str())) {
    UpdatePlayWindow();
    Handle(kReverse);
  } else {
    // The panel shows the slot as it is, empty; the box names the file.
    StoreFilename("");
    OsLib_c::ErrorBox(kLoadFailed, samplefile::LoadFailureText(path, sample_.LoadResult()).c_str());
  }
}

void WaveRAM_c::Handle(int32_t index) {
  // Index -1 runs every data step below in order, and the command parameters are then left out.
  const bool all = index == -1;
  if (all || index == kFilename) HandleFilename();

  if (all || (index >= kZoneLow && index <= kVeloHigh)) {
    // With zoneLink_ on, an edit of one zone end copies it into the other, making the zone a
    // single key. This happens only for single-index changes, because under -1 the index matches
    // neither.
    if (zoneLink_ && index == kZoneLow) paraSet_->SetInt(0, kZoneHigh, GetInt(0, kZoneLow));
    if (zoneLink_ && index == kZoneHigh) paraSet_->SetInt(0, kZoneLow, GetInt(0, kZoneHigh));
    LockGuard_c guard(sample_.lock_);
    sample_.keyLow_ = GetInt(0, kZoneLow);
    sample_.keyHigh_ = GetInt(0, kZoneHigh);
    sample_.velocityLow_ = GetInt(0, kVeloLow);
    sample_.velocityHigh_ = GetInt(0, kVeloHigh);
  }

  if (all || index == kStartFrame) {
    const int32_t end = GetInt(0, kEndFrame);
    // Keeps the window at least kMinWindow wide by pulling the edited start back to end -
    // kMinWindow.
    if (GetInt(0, kStartFrame) > end - kMinWindow) paraSet_->SetInt(0, kStartFrame, end - kMinWindow);
    UpdatePlayWindow();
  }
  if (all || index == kEndFrame) {
    const int32_t start = GetInt(0, kStartFrame);
    // Here it is the end that moves out to start + kMinWindow, so in both cases the edited
    // parameter is the one corrected.
    if (GetInt(0, kEndFrame) - kMinWindow < start) paraSet_->SetInt(0, kEndFrame, start + kMinWindow);
    UpdatePlayWindow();
  }

  if (all || index == kVolume) {
    LockGuard_c guard(sample_.lock_);
    sample_.gain_ = GetGain(0, kVolume);
  }

  if (all || index == kReverse) {
    // The slot's data are always running sums.
    LockGuard_c guard(sample_.lock_);
    sample_.ReverseIntegrated(GetBool(0, kReverse));
  }

  if (all) return;  // commands run only for their own index
  switch (index) {
    // The command text is copied into Filename and loaded through the normal Filename step; an
    // empty command text does nothing.
    case kCmdLoadFilename: {
      std::string path;
      GetTextString(0, kCmdLoadFilename, path);
      if (!path.empty()) {
        StoreFilename(path.c_str());
        ReloadFromFilename();
      }
      break;
    }
    case kCmdPrev:
      // Steps to the neighbouring sample file in the folder of the current Filename.
      StepSampleFile(false, 0);
      break;
    case kCmdNext:
      StepSampleFile(true, 0);
      break;
    case kCmdClear:
      // Only a yes clears: Filename is emptied and its step then drops the sample.
      if (OsLib_c::AskYesNo("Clear Sample", "Do you want to unload the sample ?")) {
        StoreFilename("");
        Handle(kFilename);
      }
      break;
    default:
      break;
  }
}

void WaveRAM_c::ParameterChanged(int32_t set, int32_t index) {
  // The handler runs only for set 0, a defined set and an index from -1 to the last parameter; the
  // change is reported to Part_c in every case.
  if (set == 0 && paraSet_ && paraSet_->IsDefined() && index >= -1 && index < kParameterCount) Handle(index);
  Part_c::ParameterChanged(set, index);
}

// ---- folder steps, relinking and export ----------------------------------------

bool WaveRAM_c::StepSampleFile(bool forward, int32_t set) {
  if (set != 0 || !paraSet_) return false;
  std::string path;
  GetTextString(0, kFilename, path);
  if (path.empty()) return false;
  char next[kPathSize];
  // Needs a current Filename to know the folder and position. The search considers files with the
  // listed extensions, at most kStepCapacity of them, and writes a path of up to kPathSize
  // characters into next.
  if (!Disk_c::FindNeighbourFile(forward, path.c_str(), next, kStepExtensions, kStepCapacity, kPathSize)) return false;
  StoreFilename(next);
  ReloadFromFilename();
  return true;
}

bool WaveRAM_c::SaveSampleRawFloat(const char* folder, std::string* failure) {
  // failure is cleared first, so each early false below leaves it empty, since no copy was due.
  if (failure != nullptr) failure->clear();
  if (!paraSet_ || folder == nullptr || folder[0] == 0) return false;
  std::string path;
  GetTextString(0, kFilename, path);
  if (path.empty() || !sample_.HasData()) return false;
  // A copy that was not written leaves the reference on the sound's own file.
  const std::string target = samplecopy::Save(
      path, folder, "Q9X", [this](Disk_c& disk) { return sample_.SaveRawFloatTo(disk); }, failure);
  // An empty target means no copy was written, and Filename then keeps its old path.
  if (target.empty()) return false;
  // Only the stored name changes; the slot keeps its data and is not reloaded.
  StoreFilename(target.c_str());
  return true;
}

void WaveRAM_c::RelocateSample(const char* folder) {
  if (!paraSet_) return;
  std::string path;
  GetTextString(0, kFilename, path);
  char candidate[kPathSize];
  // Without a candidate path nothing changes; otherwise the new path is stored and loaded.
  if (!RelocatedSamplePath(path.c_str(), folder, candidate, kPathSize)) return;
  StoreFilename(candidate);
  ReloadFromFilename();
}

float WaveRAM_c::ExportTrimmedSample(int32_t set, const char* path) {
  // Returns 0 for any set but 0, and 1 for an empty path, before anything is copied.
  if (set != 0 || !paraSet_) return 0.0f;
  if (path == nullptr || path[0] == 0) return 1.0f;

  // Work on a copy: the slot keeps playing, and stays as it was if the write fails.
  WaveSample_c copy;
  int32_t start = 0;
  int32_t end = 0;
  float result = 0.0f;
  {
    LockGuard_c guard(sample_.lock_);
    start = GetStartFrame();
    end = GetEndFrame();
    // The ratio is taken under the same lock as the window. For example, 1000 frames with a window
    // of 100..599 give 500 / 1000 = 0.5.
    result = SafeDivide(static_cast<float>(end - start + 1), static_cast<float>(sample_.frameCount_));
    copy.CopyFrom(sample_);
  }
  // The WAV must hold plain samples, so the copy's running sums are undone with Differentiate
  // before the crop.
  if (copy.integrated_) {
    Differentiate(copy.data1_, copy.frameCount_);
    if (copy.channelCount_ > 1) Differentiate(copy.data2_, copy.frameCount_);
    copy.integrated_ = false;
  }
  copy.Crop(start, end);
  // A result of 0 or less counts as a failed write, and the slot has not been touched yet.
  if (copy.SaveWav(path) <= 0) {
    OsLib_c::ErrorBox(kSaveFailed, path);
    return -1.0f;
  }

  StoreFilename(path);
  // Reverse goes off and the window opens to the full range before the reload, so the exported
  // file, which holds only the old window, plays whole.
  paraSet_->SetInt(0, kReverse, 0);
  paraSet_->SetNormalised(0, kStartFrame, 0.0f);
  paraSet_->SetNormalised(0, kEndFrame, 1.0f);
  // LoadSample prepares the new file as running sums again.
  if (LoadSample(0, path)) {
    // The old window would point past the end of the shorter sample.
    UpdatePlayWindow();
  } else {
    // A failed reload leaves the slot empty and Filename cleared, as in HandleFilename; the ratio
    // is still returned.
    StoreFilename("");
    OsLib_c::ErrorBox(kLoadFailed, samplefile::LoadFailureText(path, sample_.LoadResult()).c_str());
  }
  return result;
}

// ---- audio thread --------------------------------------------------------------

void WaveRAM_c::SelectSamples(int32_t setIndex, const Note_c& note, SampleSelection& selection) {
  // loadedCount_ is atomic, so this check needs no lock, and an empty slot returns at once.
  if (!paraSet_ || loadedCount_.load() == 0) return;
  const int32_t key = note.key;
  const int32_t velocity = note.velocity;
  // The slot answers only when InsIdx equals setIndex and the note lies inside the inclusive key
  // and velocity ranges.
  if (GetInt(0, kInsIdx) != setIndex) return;
  if (key < GetInt(0, kZoneLow) || key > GetInt(0, kZoneHigh)) return;
  if (velocity < GetInt(0, kVeloLow) || velocity > GetInt(0, kVeloHigh)) return;
  // A sample being replaced is skipped, as the sampler would skip it anyway.
  if (!sample_.lock_.TryEnter()) return;
  if (sample_.HasData()) {
    const float frequency = NoteToFrequency(GetReal(0, kRoot));
    sample_.rootFrequency_ = frequency;
    // Root period in frames: at 44100 Hz and a 440 Hz root, 44100 / 440 ≈ 100.2.
    sample_.rootPeriod_ = SafeDivide(static_cast<float>(sample_.sampleRate_), frequency);
    selection.cells[0] = &sample_;
    // Only the first cell gets the sample; the second is cleared.
    selection.cells[1] = nullptr;
  }
  sample_.lock_.Leave();
}
