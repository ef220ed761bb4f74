/*
 * Keeps one atomic pointer, tables_, that readers load for every block: it starts on the
 * process-wide sine table and moves to this part's own buffer the first time a rebuild writes
 * waves. ParameterChanged drives the work: a filename change loads the source (or goes back to
 * sine), the start and end values are kept apart, and the waves are rebuilt from the window. The
 * file commands export, step, copy or relocate the source and then repoint "Filename". A failed
 * load leaves the previous waves playing and reports the reason.
 */
#include "waves/WaveTable.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/SafeDivide.h"
#include "waves/SampleLoadFailure.h"
#include "waves/SampleRelocation.h"
#include "waves/SampleSaveNames.h"

namespace {
const char* const kTableLoadFailed = "File Error - Load failed";
const char* const kTableSaveFailed = "File Error - Save failed";
// The null entry ends the list of extensions that stepping accepts.
const char* const kTableStepExtensions[] = {"aif", "wav", "Q9W", nullptr};
// One sine period over 128 points: 2 pi / 128.
constexpr float kSineStep = 0.04908738521234052f;
}  // namespace

WaveTable_c::WaveTable_c() {
  // Starting on the shared sine table means GetTables never returns null, even before any source
  // is loaded.
  tables_.store(SineTables());
}

WaveTable_c::~WaveTable_c() = default;

int32_t WaveTable_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("WWT0");
}

void WaveTable_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (sets < 1) sets = 1;
  if (!AdoptParameterSet(shared, sets, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (p == nullptr) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kFilename].DefineText("Filename", true, false, "");
  p[kRoot].DefineNote("Root", 0, 127, 0, 60);
  p[kStartFrame].DefineNumeric("Start Frame", "%", 0.0f, 0, 990, 1, 0, 0);
  p[kEndFrame].DefineNumeric("End Frame", "%", 0.0f, 10, 1000, 1, 1000, 0);
  paraSet_->CopyFirstSetToAll();
}

const float* WaveTable_c::SineTables() {
  // Immutable once made; a function-local static, so the first of several
  // threads makes it and the others wait for it.
  static const std::unique_ptr<const float[]> sine = [this] {
    // The lambda runs only once per process, so the captured this belongs to the first part and is
    // used only for Normalize during this build.
    auto tables = std::make_unique<float[]>(kWaveCount * kWavePoints);
    float wave[kWavePoints];
    for (int32_t j = 0; j < kWavePoints; ++j) wave[j] = std::sin(static_cast<float>(j) * kSineStep);
    Normalize(wave, kWavePoints);
    for (int32_t i = 0; i < kWaveCount; ++i) std::memcpy(tables.get() + kWavePoints * i, wave, sizeof(wave));
    return std::unique_ptr<const float[]>(std::move(tables));
  }();
  return sine.get();
}

float* WaveTable_c::OwnTables() {
  if (!own_) return nullptr;
  const float* shown = tables_.load(std::memory_order_acquire);
  // The first switch copies the shown waves into the own buffer before publishing it, so readers
  // see unchanged points until BuildTables overwrites each wave in one memcpy.
  if (shown != own_.get()) {
    std::memcpy(own_.get(), shown, sizeof(float) * kWaveCount * kWavePoints);
    tables_.store(own_.get(), std::memory_order_release);
  }
  return own_.get();
}

void WaveTable_c::ResetToSine(int32_t set) {
  if (paraSet_) paraSet_->SetText(set, kFilename, "");
  source_.Clear();
  // The own waves stay allocated: a reader may still be in them.
  tables_.store(SineTables(), std::memory_order_release);
  sourceLength_ = 1.0f;
}

// The previous waves play on; the box names the file and why it was not read.
void WaveTable_c::ReportLoadFailure(const std::string& path) {
  OsLib_c::ErrorBox(kTableLoadFailed, samplefile::LoadFailureText(path, source_.LoadResult()).c_str());
}

bool WaveTable_c::LoadSource(int32_t set, const char* path) {
  if (!paraSet_ || path == nullptr) return false;
  // Waves of its own are allocated here, off the audio thread, before any
  // rebuild needs them; without memory the waves stay sine.
  if (!own_) own_.reset(new (std::nothrow) float[kWaveCount * kWavePoints]);
  // LoadFile clears the source first, so after a failure the source is empty and the RebuildTables
  // calls that follow do nothing.
  const bool ok = source_.LoadFile(path);
  if (ok) {
    source_.MixToMono();
    Normalize(source_.data1_, source_.frameCount_);
    RebuildTables(set);
  }
  return ok;
}

void WaveTable_c::WindowFrames(int32_t set, int32_t& start, int32_t& end) {
  start = 0;
  end = 0;
  if (!source_.HasData()) return;
  const float last = static_cast<float>(source_.frameCount_ - 1);
  // Example: with 1001 frames, last is 1000, and a start of 25 gives 1000 * 25 * 0.01 + 0.25 =
  // 250.25, which becomes frame 250.
  start = static_cast<int32_t>(last * GetReal(set, kStartFrame) * 0.01f + 0.25f);
  end = static_cast<int32_t>(last * GetReal(set, kEndFrame) * 0.01f + 0.25f);
}

void WaveTable_c::RebuildTables(int32_t set) {
  if (!paraSet_ || !source_.HasData()) return;
  int32_t start = 0;
  int32_t end = 0;
  WindowFrames(set, start, end);
  // Windows that are too short are not rejected here; BuildTables widens them to kMinWindowFrames.
  if (start < end) BuildTables(set, GetInt(set, kRoot), start, end);
}

void WaveTable_c::ParameterChanged(int32_t set, int32_t index) {
  // An index of -1 means every parameter changed, as after a program load.
  if (paraSet_ && paraSet_->IsDefined() && paraSet_->IsSetValid(set) && index >= -1 && index < kParameterCount) {
    const bool all = index == -1;
    if (all || index == kFilename) {
      std::string path;
      GetTextString(set, kFilename, path);
      if (path.empty()) {
        ResetToSine(set);
      } else if (loadFiles_ && !LoadSource(set, path.c_str())) {
        ReportLoadFailure(path);
      }
    }
    if (all || index == kStartFrame) {
      const int32_t end = GetInt(set, kEndFrame);
      // Example: with end at 500 and start at 495, start is pulled down to 490.
      if (GetInt(set, kStartFrame) > end - kMinWindow) paraSet_->SetInt(set, kStartFrame, end - kMinWindow);
    }
    if (all || index == kEndFrame) {
      const int32_t start = GetInt(set, kStartFrame);
      if (GetInt(set, kEndFrame) < start) paraSet_->SetInt(set, kEndFrame, start + kMinWindow);
    }
    // The rebuild comes after the clamping, so it uses the corrected window.
    if (all || index == kRoot || index == kStartFrame || index == kEndFrame) RebuildTables(set);
  }
  Part_c::ParameterChanged(set, index);
}

// ---- files ---------------------------------------------------------------------

bool WaveTable_c::StepSampleFile(bool forward) {
  if (!paraSet_) return false;
  std::string path;
  GetTextString(0, kFilename, path);
  if (path.empty()) return false;
  char next[kPathSize];
  if (!Disk_c::FindNeighbourFile(forward, path.c_str(), next, kTableStepExtensions, kStepCapacity, kPathSize))
    return false;
  SetText(0, kFilename, next);
  return true;
}

float WaveTable_c::ExportTrimmedSample(int32_t set, const char* path) {
  if (set != 0 || path == nullptr || path[0] == 0 || !paraSet_) return 1.0f;
  int32_t start = 0;
  int32_t end = 0;
  WindowFrames(set, start, end);
  // Example: window 250..749 of 1000 frames gives 500 / 1000 = 0.5.
  const float result = SafeDivide(static_cast<float>(end - start + 1), static_cast<float>(source_.frameCount_));
  // Cut a copy, so the source stays whole when the file cannot be written.
  WaveSample_c trimmed;
  trimmed.CopyFrom(source_);
  trimmed.Crop(start, end);
  // SaveWav writes the frames in forward order even when the sample plays reversed.
  if (trimmed.SaveWav(path) <= 0) {
    OsLib_c::ErrorBox(kTableSaveFailed, path);
    return -1.0f;
  }
  paraSet_->SetText(0, kFilename, path);
  // The new file is exactly the old window, so the window widens to the whole file.
  paraSet_->SetNormalised(0, kStartFrame, 0.0f);
  paraSet_->SetNormalised(0, kEndFrame, 1.0f);
  if (!LoadSource(0, path)) ReportLoadFailure(path);
  return result;
}

bool WaveTable_c::SaveSampleRawFloat(const char* folder, std::string* failure) {
  // Cleared first, so an empty text after a false return means no copy was due.
  if (failure != nullptr) failure->clear();
  if (!paraSet_ || folder == nullptr || folder[0] == 0) return false;
  std::string path;
  GetTextString(0, kFilename, path);
  if (path.empty()) return false;
  // A copy that was not written leaves the reference on the source's own file.
  const std::string saved = samplecopy::Save(
      path, folder, "Q9W", [this](Disk_c& disk) { return source_.SaveRawFloatTo(disk); }, failure);
  if (saved.empty()) return false;
  paraSet_->SetText(0, kFilename, saved.c_str());
  return true;
}

void WaveTable_c::RelocateSample(const char* folder) {
  if (!paraSet_) return;
  std::string path;
  GetTextString(0, kFilename, path);
  char candidate[kPathSize];
  // Without a candidate path, "Filename" is left unchanged.
  if (!RelocatedSamplePath(path.c_str(), folder, candidate, kPathSize)) return;
  SetText(0, kFilename, candidate);
}
