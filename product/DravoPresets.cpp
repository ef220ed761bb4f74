// Presets and the samples they name. A captured program names only the
// samples its generator types use. Saving a preset writes each used sample
// beside it as a raw float file and points the program at that copy, so a
// preset folder carries its sounds; loading finds them again beside the
// preset (or in a "Samples" folder next to the preset's folder) wherever the
// folder was moved.
//
// A load runs in two halves: the shell reads and stores the program with
// every sample store's file loading off, then, under instrument 0's render
// lock (the audio side only tries it and stays silent meanwhile), the program
// is applied again, its sample references re-pointed, and the stores load
// each file once as the program is activated. The whole load holds the
// instrument's load locks (ParameterLocks.h), so no change, display or chunk
// meets it half done.
//
// Runs on the editor's thread or the idle side, never on the audio thread.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/MidiRouter.h"
#include "shell/ModuleSide.h"
#include "shell/ParameterLocks.h"
#include "shell/ProgramSide.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynthParts.h"

namespace {

using namespace dravo_glo;

constexpr const char* kSaveFailed = "File Error - Save failed";
constexpr const char* const kPresetExtensions[] = {"fxp", nullptr};
// Preset files the batch re-save looks at in a folder.
constexpr int32_t kBatchCapacity = 300;
// A failure list longer than this is cut (the box stays readable).
constexpr size_t kFailureListBytes = 2000;

// Zone 0's frame positions, raised before a program lands so its stored
// values survive whatever sample the zone held before.
constexpr int32_t kZone0Frames[] = {WaveRAM2_c::kStartFrame, WaveRAM2_c::kLoopStartFrame, WaveRAM2_c::kLoopEndFrame,
                                    WaveRAM2_c::kLoopModRange};
constexpr int32_t kZone0FramesMax = 9999999;
constexpr int32_t kZoneFrames[] = {WaveRAM2_c::kStartFrame, WaveRAM2_c::kEndFrame, WaveRAM2_c::kLoopStartFrame,
                                   WaveRAM2_c::kLoopEndFrame, WaveRAM2_c::kLoopModRange};
constexpr int32_t kZoneFramesMax = 999999999;

}  // namespace

void Dravo_c::SetAllSampleLoading(bool on) {
  for (int32_t n = 0; n < kLayers; ++n) {
    timeSamples_[n].SetLoadFiles(on);
    wavetables_[n].SetLoadFiles(on);
  }
  for (int32_t n = 0; n < kLoopLayers; ++n) multisamples_[n].SetLoadFiles(on);
}

void Dravo_c::ClearUnusedSampleSlots() {
  const int32_t edit = std::clamp(Parts().SideEffects().GetEditInstrument(), 0, Parts().Config().instruments - 1);
  auto empty = [](Part_c& store, int32_t index) {
    if (store.GetParaSet() == nullptr) return;
    std::string name;
    store.GetTextString(0, index, name);
    if (!name.empty()) store.SetText(0, index, "");
  };
  for (int32_t n = 0; n < kLayers; ++n) {
    const int32_t type = globals_.GetInt(edit, kLayerType[n]);
    const bool loopLayer = n < kLoopLayers;
    if (type != kTimeSampler && (type != kLoopSampler || loopLayer)) empty(timeSamples_[n], WaveRAM_c::kFilename);
    if (type != kWavetable && (type != kLoopSampler || loopLayer)) empty(wavetables_[n], WaveTable_c::kFilename);
    if (loopLayer && type != kLoopSampler && multisamples_[n].GetParaSet() != nullptr) {
      multisamples_[n].ClearZones(0);
    }
  }
}

int32_t Dravo_c::GetProgramChunk(int32_t slot, void** data) {
  ClearUnusedSampleSlots();
  return Synth::GetProgramChunk(slot, data);
}

void Dravo_c::SavePresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return;
  const std::string target(path);  // the path may live in a buffer the save rewrites
  ClearUnusedSampleSlots();
  char folder[kPathSize];
  if (!Disk_c::GetFolder(target.c_str(), folder, kPathSize)) folder[0] = 0;

  const int32_t set = std::clamp(instrument, 0, Parts().Config().instruments - 1);
  // Why the first copy that was due could not be made; a sample that is not
  // loaded has nothing to copy and keeps its reference without a word.
  std::string failure;
  for (int32_t n = 0; n < kLayers && folder[0] != 0 && failure.empty(); ++n) {
    switch (globals_.GetInt(set, kLayerType[n])) {
      case kTimeSampler: {
        WaveRAM_c& store = timeSamples_[n];
        std::string name;
        if (store.GetParaSet() != nullptr) store.GetTextString(0, WaveRAM_c::kFilename, name);
        if (!name.empty()) store.SaveSampleRawFloat(folder, &failure);
        break;
      }
      case kWavetable: {
        WaveTable_c& store = wavetables_[n];
        std::string name;
        if (store.GetParaSet() != nullptr) store.GetTextString(0, WaveTable_c::kFilename, name);
        if (!name.empty()) store.SaveSampleRawFloat(folder, &failure);
        break;
      }
      case kLoopSampler:
        if (n < kLoopLayers && multisamples_[n].GetParaSet() != nullptr) {
          multisamples_[n].SaveZoneSamples(folder, &failure);
        }
        break;
      default:
        break;
    }
  }
  // A preset written without one of its copies would name the sample where it
  // lies now, outside the preset's folder, and lose it once the folder moves:
  // it is not written, and whatever file the path held stays as it was.
  if (!failure.empty()) {
    const std::string text =
        "The sample could not be copied beside the preset, so the preset was not saved:\n" + failure;
    OsLib_c::ErrorBox(kSaveFailed, text.c_str());
    return;
  }
  Synth::SavePresetFile(instrument, target.c_str());
}

int32_t Dravo_c::LoadPresetFile(int32_t instrument, const char* path) {
  if (path == nullptr || path[0] == 0) return 0;
  const std::string file(path);
  // Program and samples land as one load of the instrument the samples reload into.
  const ParameterLocks load(*this, ParameterLocks::Hold::kLoad, kStorePerProgram,
                            std::clamp(instrument, 0, Parts().Config().instruments - 1));
  Parts().Midi().SetInput(false);
  char folder[kPathSize];
  if (!Disk_c::GetFolder(file.c_str(), folder, kPathSize)) folder[0] = 0;
  SetAllSampleLoading(false);
  for (WaveRAM2_c& part : multisamples_) {
    for (int32_t field : kZone0Frames) part.SetMaxOverride(0, WaveRAM2_c::ZoneParam(0, field), kZone0FramesMax);
  }
  presetLoading_ = true;

  const int32_t result = Synth::LoadPresetFile(instrument, file.c_str());
  // Only a program that landed moves the samples to its folder; after a
  // failed load the current program keeps its references.
  relocateSamples_ = result > 0;
  if (relocateSamples_) std::memcpy(presetFolder_, folder, sizeof presetFolder_);
  if (Lock_c* lock = Parts().Modules().GetRenderLockA(0)) {
    LockGuard_c guard(*lock);
    ReloadSamples(instrument);
  } else {
    ReloadSamples(instrument);
  }
  relocateSamples_ = false;
  presetLoading_ = false;
  Parts().Midi().SetInput(true);
  return result;
}

void Dravo_c::ReloadSamples(int32_t instrument) {
  const int32_t set = std::clamp(instrument, 0, Parts().Config().instruments - 1);
  for (WaveRAM2_c& part : multisamples_) {
    if (part.GetParaSet() == nullptr) continue;
    for (int32_t z = 0; z < WaveRAM2_c::kZoneCount; ++z) {
      for (int32_t field : kZoneFrames) {
        if (Parameter_c* p = part.GetParameter(set, WaveRAM2_c::ZoneParam(z, field))) p->SetMaxOverride(kZoneFramesMax);
      }
    }
  }
  Parts().Programs().ApplyProgram(set);
  if (presetLoading_ && relocateSamples_) {
    for (int32_t n = 0; n < kLayers; ++n) {
      timeSamples_[n].RelocateSample(presetFolder_);
      wavetables_[n].RelocateSample(presetFolder_);
    }
    for (WaveRAM2_c& part : multisamples_) part.SetLoopFromFile(false);
    for (WaveRAM2_c& part : multisamples_) part.RelocateSamples(presetFolder_);
    for (WaveRAM2_c& part : multisamples_) part.SetLoopFromFile(true);
  }
  SetAllSampleLoading(true);
  ActivateInstrumentProgram(set);
  RefreshInstruments(0, Parts().Config().instruments);
  if (Parts().Programs().IsDisplayRefreshOn()) {
    RefreshEditor();
    if (!Parts().Host().SkipsDisplayUpdateAfterLoad()) RequestDisplayUpdate();
  }
}

bool Dravo_c::LoadNextPresetFile() {
  const char* stored = Parts().SideEffects().GetInstrumentPresetPath(0);
  if (stored == nullptr || stored[0] == 0) return false;
  std::string current(stored);
  std::vector<std::string> failed;
  auto resave = [this, &failed](const std::string& file) {
    // Only a preset that loaded is written back: a failed load would save
    // the program that was there before under this file's name.
    if (LoadPresetFile(0, file.c_str()) > 0) {
      SavePresetFile(0, file.c_str());
    } else {
      failed.push_back(file);
    }
  };
  resave(current);
  char next[kPathSize];
  // The walk follows the files it finds, not the load path: a preset that
  // fails to load leaves that path where it was.
  while (Disk_c::FindNeighbourFile(true, current.c_str(), next, kPresetExtensions, kBatchCapacity, kPathSize)) {
    current = next;
    resave(current);
  }
  if (!failed.empty()) {
    std::string list = "These presets could not be loaded and were not saved again:";
    for (const std::string& f : failed) {
      if (list.size() + f.size() + 1 > kFailureListBytes) {
        list += "\n...";
        break;
      }
      list += "\n" + f;
    }
    OsLib_c::ErrorBox("Load Error", list.c_str());
  }
  return false;
}
