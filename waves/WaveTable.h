// WaveTable_c: 64 single-cycle waves of 128 points for the wavetable
// generator. The user names a source file, the key of its pitch ("Root") and
// a window in percent of the sample; the part cuts the window into periods of
// the root pitch and builds the waves as a slow walk through them, each wave a
// crossfade of two neighbouring periods resampled to 128 points, with tapered
// edges and normalised. Without a source the waves are sine periods.
//
// Threads: the part has no lock. Waves are rebuilt on the GUI or main thread
// while the generator may read them; each wave is finished in a scratch
// buffer and copied in whole, so a reader sees old or new points, never half
// processed ones. The source sample is never read by the audio thread.
//
// Memory: the sine waves are one read-only table shared by every wavetable
// part of the process (made by the first); a part gets waves of its own,
// allocated when a source loads, and reads them from then until it goes back
// to sine. Readers take the pointer of what to read (GetTables) afresh for
// every block; storage a part has read from stays valid for its lifetime.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Disk.h"
#include "framework/RelaxedAtomic.h"
#include "waves/WaveBase.h"
#include "waves/WaveSample.h"

class WaveTable_c : public WaveBase_c {
 public:
  static constexpr int32_t kWaveCount = 64;
  static constexpr int32_t kWavePoints = 128;
  enum Param : int32_t {
    kVersion = 0,
    kFilename = 1,
    kRoot = 2,
    kStartFrame = 3,
    kEndFrame = 4,
    kParameterCount = 5,
  };
  // The window is kept at least this wide (tenths of a percent).
  static constexpr int32_t kMinWindow = 10;
  // Shortest window the periods are cut from; shorter ones are widened.
  static constexpr int32_t kMinWindowFrames = 1024;
  static constexpr int32_t kStepCapacity = 4096;

  WaveTable_c();
  ~WaveTable_c() override;

  // Creates the set (sets x 5 parameters) when the shared pointer is empty, or
  // joins the shared one; defines it once.
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;

  // Empties "Filename" and the source; the waves become sine periods.
  void ResetToSine(int32_t set);
  // Loads the source (mono, normalised) and rebuilds the waves; on failure
  // the waves stay as they were.
  bool LoadSource(int32_t set, const char* path);
  void ReportLoadFailure(const std::string& path);
  // Rebuilds from the window of the set's parameters; nothing without a source.
  void RebuildTables(int32_t set);
  // Builds the waves from frames start..end of the source at the root key.
  void BuildTables(int32_t set, int32_t root, int32_t start, int32_t end);
  bool StepSampleFile(bool forward);
  // Writes the window as a WAV file and switches to it: the new length over
  // the old, 1 for no export, -1 when it could not be written (nothing
  // changes then).
  float ExportTrimmedSample(int32_t set, const char* path);
  // Writes the source into folder as Q9W and points "Filename" there when the
  // write succeeded; false otherwise (or when there is nothing to write).
  // The copy never replaces another file (samplecopy::Save). *failure (when
  // given) receives why a copy that was due could not be made, and stays
  // empty when there was nothing to copy.
  bool SaveSampleRawFloat(const char* folder, std::string* failure = nullptr);
  // Points "Filename" into folder (or its sibling "Samples") and reloads.
  void RelocateSample(const char* folder);

  void SetLoadFiles(bool on) { loadFiles_ = on; }
  bool GetLoadFiles() const { return loadFiles_; }

  // What the generator reads.
  const float* GetWave(int32_t wave) const {
    return GetTables() + kWavePoints * (wave < 0 ? 0 : (wave >= kWaveCount ? kWaveCount - 1 : wave));
  }
  const float* GetTables() const { return tables_.load(std::memory_order_acquire); }
  float GetSourceLength() const { return sourceLength_; }
  WaveSample_c& GetSource() { return source_; }

 private:
  // The shared sine waves (made by the first caller).
  const float* SineTables();
  // This part's own waves, holding what readers read so far and from now on
  // what they read; null before a source was loaded or without memory.
  float* OwnTables();
  // Start and end frame of the set's window (0 without data).
  void WindowFrames(int32_t set, int32_t& start, int32_t& end);

  std::atomic<const float*> tables_{nullptr};
  std::unique_ptr<float[]> own_;
  WaveSample_c source_;
  // Read by the generator at a note start, on the audio thread.
  RelaxedAtomic<float> sourceLength_{1.0f};
  bool loadFiles_ = true;
  Disk_c disk_;
};
