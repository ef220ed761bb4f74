#include "waves/WaveRAM.h"

#include <cstring>
#include <string>

#include "framework/SafeDivide.h"
#include "waves/SampleRelocation.h"

namespace {
const char* const kLoadFailed = "File Error - Load failed";
const char* const kSaveFailed = "File Error - Save failed";
// Sample files a folder step visits (compared ignoring case).
const char* const kStepExtensions[] = {"aif", "wav", "Q9W", "Q9X", nullptr};
}  // namespace

WaveRAM_c::WaveRAM_c() {
  m_paraSet = new ParaSet_c(GetTypeId(), 1, kParameterCount);
  m_ownsSet = true;
  m_loadFiles = m_paraSet->IsValid();
}

WaveRAM_c::~WaveRAM_c() {
  // The sample frees its data under its own lock; the parameter set goes with Part_c.
  m_sample.Clear();
}

int32_t WaveRAM_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("TM02");
}

void WaveRAM_c::SetupParameters(ParaSet_c** shared, int32_t) {
  if (shared && *shared == nullptr) *shared = m_paraSet;
  ParaSet_c* set = m_paraSet;
  if (set == nullptr || set->IsDefined()) return;
  Parameter_c* p = set->GetSet(0);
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
  p[kStartFrame].DefineNumeric("Start Frame", "%", 0.0f, 0, 990, 1, 0, 0);
  p[kEndFrame].DefineNumeric("End Frame", "%", 0.0f, 10, 1000, 1, 1000, 0);
  set->CopyFirstSetToAll();
}

// ---- sample life ---------------------------------------------------------------

bool WaveRAM_c::LoadSample(int32_t set, const char* path) {
  if (set != 0) return false;
  LockGuard_c guard(m_sample.m_lock);
  if (m_sample.HasData()) {
    m_sample.Clear();
    m_loadedCount = 0;
  }
  const bool ok = m_sample.LoadFile(path);
  if (ok && !m_sample.m_integrated) {
    // The time sampler plays running sums of centred, full-scale data.
    float* channels[2] = {m_sample.m_data1, m_sample.m_channelCount > 1 ? m_sample.m_data2 : nullptr};
    for (float* channel : channels) {
      if (channel == nullptr) continue;
      RemoveDcOffset(channel, m_sample.m_frameCount);
      Normalize(channel, m_sample.m_frameCount);
      Integrate(channel, m_sample.m_frameCount);
    }
    m_sample.m_integrated = true;
  }
  m_loadedCount = m_sample.HasData() ? 1 : 0;
  return ok;
}

void WaveRAM_c::ClearSample(int32_t set) {
  if (set != 0) return;
  LockGuard_c guard(m_sample.m_lock);
  if (m_sample.HasData()) m_sample.Clear();
  m_loadedCount = 0;
}

int32_t WaveRAM_c::GetStartFrame() {
  LockGuard_c guard(m_sample.m_lock);
  if (!m_sample.HasData()) return 0;
  return static_cast<int32_t>(static_cast<float>(m_sample.m_frameCount - 1) * GetReal(0, kStartFrame) * 0.01f + 0.25f);
}

int32_t WaveRAM_c::GetEndFrame() {
  LockGuard_c guard(m_sample.m_lock);
  if (!m_sample.HasData()) return 0;
  return static_cast<int32_t>(static_cast<float>(m_sample.m_frameCount - 1) * GetReal(0, kEndFrame) * 0.01f + 0.25f);
}

void WaveRAM_c::UpdatePlayWindow() {
  LockGuard_c guard(m_sample.m_lock);
  m_sample.SetPlayStart(GetStartFrame());
  m_sample.SetPlayEnd(GetEndFrame());
}

// ---- parameter changes ---------------------------------------------------------

void WaveRAM_c::StoreFilename(const char* path) {
  if (m_paraSet) m_paraSet->SetText(0, kFilename, path ? path : "");
}

void WaveRAM_c::ReloadFromFilename() {
  Handle(kFilename);
  Handle(kReverse);
}

void WaveRAM_c::HandleFilename() {
  std::string path;
  GetTextString(0, kFilename, path);
  ClearSample(0);
  if (!m_loadFiles || path.empty()) return;
  if (LoadSample(0, path.c_str())) {
    UpdatePlayWindow();
    Handle(kReverse);
  } else {
    OsLib_c::ErrorBox(kLoadFailed, path.c_str());
  }
}

void WaveRAM_c::Handle(int32_t index) {
  const bool all = index == -1;
  if (all || index == kFilename) HandleFilename();

  if (all || (index >= kZoneLow && index <= kVeloHigh)) {
    if (m_zoneLink && index == kZoneLow) m_paraSet->SetInt(0, kZoneHigh, GetInt(0, kZoneLow));
    if (m_zoneLink && index == kZoneHigh) m_paraSet->SetInt(0, kZoneLow, GetInt(0, kZoneHigh));
    LockGuard_c guard(m_sample.m_lock);
    m_sample.m_keyLow = GetInt(0, kZoneLow);
    m_sample.m_keyHigh = GetInt(0, kZoneHigh);
    m_sample.m_velocityLow = GetInt(0, kVeloLow);
    m_sample.m_velocityHigh = GetInt(0, kVeloHigh);
  }

  if (all || index == kStartFrame) {
    const int32_t end = GetInt(0, kEndFrame);
    if (GetInt(0, kStartFrame) > end - kMinWindow) m_paraSet->SetInt(0, kStartFrame, end - kMinWindow);
    UpdatePlayWindow();
  }
  if (all || index == kEndFrame) {
    const int32_t start = GetInt(0, kStartFrame);
    if (GetInt(0, kEndFrame) - kMinWindow < start) m_paraSet->SetInt(0, kEndFrame, start + kMinWindow);
    UpdatePlayWindow();
  }

  if (all || index == kVolume) {
    LockGuard_c guard(m_sample.m_lock);
    m_sample.m_gain = GetGain(0, kVolume);
  }

  if (all || index == kReverse) {
    // The slot's data are always running sums.
    LockGuard_c guard(m_sample.m_lock);
    m_sample.ReverseIntegrated(GetBool(0, kReverse));
  }

  if (all) return;  // commands run only for their own index
  switch (index) {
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
      StepSampleFile(false, 0);
      break;
    case kCmdNext:
      StepSampleFile(true, 0);
      break;
    case kCmdClear:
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
  if (set == 0 && m_paraSet && m_paraSet->IsDefined() && index >= -1 && index < kParameterCount) Handle(index);
  Part_c::ParameterChanged(set, index);
}

// ---- folder steps, relinking and export ----------------------------------------

bool WaveRAM_c::StepSampleFile(bool forward, int32_t set) {
  if (set != 0 || !m_paraSet) return false;
  std::string path;
  GetTextString(0, kFilename, path);
  if (path.empty()) return false;
  char next[kPathSize];
  if (!Disk_c::FindNeighbourFile(forward, path.c_str(), next, kStepExtensions, kStepCapacity, kPathSize)) return false;
  StoreFilename(next);
  ReloadFromFilename();
  return true;
}

void WaveRAM_c::RelocateSample(const char* folder) {
  if (!m_paraSet) return;
  std::string path;
  GetTextString(0, kFilename, path);
  char candidate[kPathSize];
  if (!RelocatedSamplePath(path.c_str(), folder, candidate, kPathSize)) return;
  StoreFilename(candidate);
  ReloadFromFilename();
}

float WaveRAM_c::ExportTrimmedSample(int32_t set, const char* path) {
  if (set != 0 || !m_paraSet) return 0.0f;
  if (path == nullptr || path[0] == 0) return 1.0f;

  // Work on a copy: the slot keeps playing, and stays as it was if the write fails.
  WaveSample_c copy;
  int32_t start = 0;
  int32_t end = 0;
  float result = 0.0f;
  {
    LockGuard_c guard(m_sample.m_lock);
    start = GetStartFrame();
    end = GetEndFrame();
    result = SafeDivide(static_cast<float>(end - start + 1), static_cast<float>(m_sample.m_frameCount));
    copy.CopyFrom(m_sample);
  }
  if (copy.m_integrated) {
    Differentiate(copy.m_data1, copy.m_frameCount);
    if (copy.m_channelCount > 1) Differentiate(copy.m_data2, copy.m_frameCount);
    copy.m_integrated = false;
  }
  copy.Crop(start, end);
  if (copy.SaveWav(path) <= 0) {
    OsLib_c::ErrorBox(kSaveFailed, path);
    return -1.0f;
  }

  StoreFilename(path);
  m_paraSet->SetInt(0, kReverse, 0);
  m_paraSet->SetNormalised(0, kStartFrame, 0.0f);
  m_paraSet->SetNormalised(0, kEndFrame, 1.0f);
  if (LoadSample(0, path)) {
    // The old window would point past the end of the shorter sample.
    UpdatePlayWindow();
  } else {
    OsLib_c::ErrorBox(kLoadFailed, path);
  }
  return result;
}

// ---- audio thread --------------------------------------------------------------

void WaveRAM_c::SelectSamples(int32_t setIndex, const Note_c& note, SampleSelection& selection) {
  if (!m_paraSet || m_loadedCount.load() == 0) return;
  const int32_t key = note.key;
  const int32_t velocity = note.velocity;
  if (GetInt(0, kInsIdx) != setIndex) return;
  if (key < GetInt(0, kZoneLow) || key > GetInt(0, kZoneHigh)) return;
  if (velocity < GetInt(0, kVeloLow) || velocity > GetInt(0, kVeloHigh)) return;
  // A sample being replaced is skipped, as the sampler would skip it anyway.
  if (!m_sample.m_lock.TryEnter()) return;
  if (m_sample.HasData()) {
    const float frequency = NoteToFrequency(GetReal(0, kRoot));
    m_sample.m_rootFrequency = frequency;
    m_sample.m_rootPeriod = SafeDivide(static_cast<float>(m_sample.m_sampleRate), frequency);
    selection.cells[0] = &m_sample;
    selection.cells[1] = nullptr;
  }
  m_sample.m_lock.Leave();
}
