// Reactions around the sample stores: the exports of a time sample or a
// wavetable source trimmed to its window, the SoundFont import into a
// multisample part, the editor controls that name the loaded files, and the
// two sample displays of the multisample parts.
//
// A display browses its part's 64 zones in 8 pages ("Scrolling") of 8
// ("Editing"); its zoom z (0..13) shows 2^z frames per column of a display
// 317 columns wide, and its slider size is the visible fraction of the shown
// zone's sample.
//
// Exports and the import read and write files: they run on the idle side
// when the change came from the block or under a parameter lock.
#include <algorithm>
#include <cmath>
#include <string>

#include "generators/SamWT.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoMapTable.h"
#include "shell/EditorNotices.h"
#include "shell/ParameterLocks.h"
#include "shell/SynthParts.h"
#include "waves/InterSF2.h"

namespace {

using namespace dravo_glo;

// Columns of the sample display.
constexpr int32_t kDisplayColumns = 317;
// The zoom list's range: 2^0 to 2^13 frames per column.
constexpr int32_t kMaxZoom = 13;
constexpr float kZoomOctaves = 13.0f;
constexpr int32_t kZonesPerPage = 8;

// Graph id of layer 1's wavetable generator in the voice.
constexpr int32_t kFirstWavetableGeneratorId = 60;

// The zone a multisample parameter belongs to when it is that zone's field,
// else -1.
int32_t ZoneOfField(int32_t number, int32_t field) {
  const int32_t offset = number - WaveRAM2_c::ZoneParam(0, field);
  if (offset < 0 || offset % WaveRAM2_c::kZoneParams != 0) return -1;
  const int32_t zone = offset / WaveRAM2_c::kZoneParams;
  return zone < WaveRAM2_c::kZoneCount ? zone : -1;
}

// A path setting of the instrument's set, read while no load replaces it:
// these reactions also run on the idle side, outside any change.
void ReadPath(Synth& synth, Part_c& part, int32_t set, int32_t number, char* path, int32_t size) {
  const ParameterLocks values(synth, ParameterLocks::Hold::kValues, kStorePerProgram, set);
  part.GetText(set, number, path, size);
}

}  // namespace

void Dravo_c::ExportTimeSample(const Change& c) {
  for (int32_t k = 0; k < kLayers; ++k) {
    if (!c.Is(&globals_, kExportSample[k]) || DeferFileReaction(c)) continue;
    char path[kPathSize];
    ReadPath(*this, globals_, c.set, c.number, path, kPathSize);
    WaveRAM_c& store = timeSamples_[k];
    if (store.GetParaSet() != nullptr) store.ExportTrimmedSample(c.set, path);
    RefreshEditor();
  }
}

void Dravo_c::TrimWavetableSample(int32_t set, int32_t number) {
  const int32_t k = number - kExportWavetable[0];
  if (k < 0 || k >= kLayers) return;
  char path[kPathSize];
  ReadPath(*this, globals_, set, number, path, kPathSize);
  float ratio = 1.0f;
  WaveTable_c& table = wavetables_[k];
  if (table.GetParaSet() != nullptr) ratio = table.ExportTrimmedSample(set, path);
  // The wave position scales with the source, so the same wave plays after
  // the cut; a failed write changed nothing.
  if (ratio >= 0.0f) {
    if (Part_c* generator = VoiceModule(kFirstWavetableGeneratorId + k)) {
      const double ride = generator->GetInt(set, SamWT_c::kWaveRide);
      generator->SetInt(set, SamWT_c::kWaveRide, static_cast<int32_t>(ride * ratio + 0.25));
    }
  }
  RefreshEditor();
}

void Dravo_c::FollowZoneLoads(const Change& c) {
  for (int32_t j = 0; j < kLoopLayers; ++j) {
    if (c.part != &multisamples_[j]) continue;
    const int32_t loaded = ZoneOfField(c.number, WaveRAM2_c::kCmdLoadFilename);
    if (loaded >= 0) {
      // The zoom that shows the whole sample: the smallest power of two of
      // frames per column that fits it into the display.
      const int32_t perColumn = multisamples_[j].GetZone(loaded).frameCount_ / kDisplayColumns;
      int32_t zoom = 0;
      while (zoom < kMaxZoom && (1 << zoom) < perColumn) ++zoom;
      globals_.SetInt(c.set, kZoom[j], zoom);
    }
    if (loaded >= 0 || ZoneOfField(c.number, WaveRAM2_c::kReverse) >= 0) {
      RefreshEditor();
      RequestDisplayUpdate();
    }
  }
}

void Dravo_c::UpdateSampleNameControls(const Change& c) {
  const bool all = c.All();
  for (WaveRAM_c& store : timeSamples_) {
    if (!(all || c.Is(&store, WaveRAM_c::kCmdLoadFilename))) continue;
    for (int32_t n : {WaveRAM_c::kFilename, WaveRAM_c::kMLEnable, WaveRAM_c::kRoot}) {
      UpdateEditorParametersOf(&store, n, c.set, true);
    }
  }
  for (WaveRAM2_c& part : multisamples_) {
    if (all || c.Is(&part, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kCmdLoadFilename))) {
      UpdateEditorParametersOf(&part, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename), c.set, true);
    }
  }
}

void Dravo_c::FollowSampleDisplays(const Change& c) {
  const bool all = c.All();
  for (int32_t j = 0; j < kLoopLayers; ++j) {
    if (all || c.Is(&globals_, kSampleScrolling[j]) || c.Is(&globals_, kSampleEditing[j])) ShowZone(c.set, j);
  }
  for (int32_t j = 0; j < kLoopLayers; ++j) {
    if (all || c.Is(&globals_, kZoom[j])) {
      FitSliderSize(c.set, j);
      RefreshEditor();
    }
  }
}

void Dravo_c::ShowZone(int32_t set, int32_t j) {
  const ParameterMap& map = Parts().GetParameterMap();
  const int32_t chosen = map.GetParameterInt(dravo_map::kSampleScrollingIndex[j]) * kZonesPerPage +
                         map.GetParameterInt(dravo_map::kSampleEditingIndex[j]);
  const int32_t zone = std::clamp(chosen, 0, WaveRAM2_c::kZoneCount - 1);
  displayedZone_[j] = zone;
  // The slider measures the zone now shown.
  displayedZoneSample_[j] = &multisamples_[j].GetZone(zone);
  FitSliderSize(set, j);
  RefreshEditor();
  // Through the map, so the editor redraws every control that follows the
  // shown zone.
  map.SetParameterInt(dravo_map::kSampleShownIndex[j], zone);
  Parts().Notices().UpdateEditorParameter(dravo_map::kSampleShownIndex[j], true);
  RefreshEditor();
}

void Dravo_c::FitSliderSize(int32_t set, int32_t j) {
  const WaveSample_c* sample = displayedZoneSample_[j];
  const int32_t frames = sample != nullptr ? sample->frameCount_ : 0;
  if (frames <= 0) return;
  const double perColumn = std::exp2(kZoomOctaves * globals_.GetNormalised(set, kZoom[j]));
  const double visible = perColumn * kDisplayColumns / frames;
  globals_.SetNormalised(set, kSliderSize[j], static_cast<float>(std::clamp(visible, 0.0, 1.0)));
  RefreshEditor();
}

void Dravo_c::ImportSoundFont(const Change& c) {
  for (int32_t j = 0; j < kLoopLayers; ++j) {
    if (!c.Is(&globals_, kImportSf2Path[j]) || DeferFileReaction(c)) continue;
    char path[kPathSize];
    ReadPath(*this, globals_, c.set, c.number, path, kPathSize);
    WaveRAM2_c& part = multisamples_[j];
    // The part's single set takes the file, its zones emptied first so no
    // zone of the old set stays among the new ones. An empty path only empties
    // them; a file that cannot be imported changes nothing and says why.
    const auto empty = [&part] {
      if (part.GetParaSet() != nullptr) part.ClearZones(0);
    };
    InterSF2_c importer(this, &part, 0);
    std::string failure;
    if (path[0] == 0) {
      empty();
    } else if (!importer.ImportChecked(path, empty, &failure)) {
      const std::string text = std::string(path) + ": " + failure;
      OsLib_c::ErrorBox("File Error - Load failed", text.c_str());
    }
    RefreshEditor();
    RequestDisplayUpdate();
  }
}
