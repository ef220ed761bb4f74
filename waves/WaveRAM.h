// WaveRAM_c: the single sample slot of a time-sampler layer. Its parameter set
// ("TM02", one set, 19 parameters) names the file, root key, key and velocity
// zone, volume, reverse switch and a play window in percent, and carries four
// commands the editor's buttons set (previous file, next file, load a path,
// clear). A loaded sample is prepared for the time sampler: DC offset removed,
// normalised and turned into its running sum (integrated).
//
// Threads: the parameter handler, loading, stepping and export run on the GUI
// or main thread and take the sample's lock (blocking) only while they change
// it; SelectSamples runs on the audio thread and only try-locks. The slot
// needs nothing of the shell beyond the Part_c report of each change: the
// shell posts export and step requests to its idle queue and refreshes the
// editor itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Disk.h"
#include "waves/WaveBase.h"
#include "waves/WaveSample.h"

class WaveRAM_c : public WaveBase_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kInsIdx = 1,
    kSampleIdx = 2,
    kFilename = 3,
    kUnus0 = 4,
    kVolume = 5,
    kRoot = 6,
    kZoneLow = 7,
    kZoneHigh = 8,
    kVeloLow = 9,
    kVeloHigh = 10,
    kReverse = 11,
    kMLEnable = 12,
    kCmdPrev = 13,
    kCmdLoadFilename = 14,
    kCmdNext = 15,
    kCmdClear = 16,
    kStartFrame = 17,
    kEndFrame = 18,
    kParameterCount = 19,
  };
  // The play window is kept at least this wide (tenths of a percent).
  static constexpr int32_t kMinWindow = 10;
  // Files a folder step visits.
  static constexpr int32_t kStepCapacity = 4096;

  WaveRAM_c();
  ~WaveRAM_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;

  // Set 0 only; other sets give false, nothing or 0.
  bool LoadSample(int32_t set, const char* path);
  void ClearSample(int32_t set);
  bool StepSampleFile(bool forward, int32_t set);
  // Writes the play window as a WAV file and switches the slot to it. The new
  // length over the old, 1 for an empty path, -1 when the file could not be
  // written (the slot is then unchanged).
  float ExportTrimmedSample(int32_t set, const char* path);
  // Writes the sample into folder as raw float (Q9X: the slot holds its
  // running sum) and points "Filename" there, without reloading, when the
  // write succeeded; false otherwise (or when there is nothing to write).
  // The copy never replaces another file (samplecopy::Save). *failure (when
  // given) receives why a copy that was due could not be made, and stays
  // empty when there was nothing to copy.
  bool SaveSampleRawFloat(const char* folder, std::string* failure = nullptr);
  // Points "Filename" into folder (or its sibling "Samples") and reloads.
  void RelocateSample(const char* folder);
  int32_t GetStartFrame();
  int32_t GetEndFrame();
  // Audio thread: the slot's sample as the first cell when the zone answers
  // the note; nothing while the sample is busy.
  void SelectSamples(int32_t setIndex, const Note_c& note, SampleSelection& selection);

  // Off while the product applies a program: a changed "Filename" then only
  // drops the old sample.
  void SetLoadFiles(bool on) { loadFiles_ = on; }
  bool GetLoadFiles() const { return loadFiles_; }
  // On: "Zone Low" and "Zone High" follow each other. Off after construction.
  void SetZoneLink(bool on) { zoneLink_ = on; }
  int32_t GetLoadedCount() const { return loadedCount_.load(); }
  WaveSample_c& GetSample() { return sample_; }

 private:
  // One step of the change handler, without the report to the shell.
  void Handle(int32_t index);
  void HandleFilename();
  void UpdatePlayWindow();
  // Sets "Filename" without a change notice.
  void StoreFilename(const char* path);
  // Runs the handler for "Filename", then for "Reverse".
  void ReloadFromFilename();

  std::atomic<int32_t> loadedCount_{0};
  bool loadFiles_ = false;
  bool zoneLink_ = false;
  WaveSample_c sample_;
  Disk_c disk_;
};
