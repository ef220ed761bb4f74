// WaveRAM2_c: the multisample a loop-sampler layer plays. 64 zones, each a
// WaveSample_c with its own file, root key, key and velocity range, play
// window, loop, volume, reverse switch and delay, described by 20 parameters
// per zone in one parameter set ("TM04", 1290 parameters).
//
// At a note the part picks the zones covering key and velocity (at most 8).
// A zone with "Alterne" on joins the group of the zone before it; one member of
// a group plays per note, in turn or at random, and it plays its own sample.
// Zones whose velocity ranges overlap crossfade by velocity; the crossfade gain
// is handed to the voice (ZoneGains), never written into the shared zone, so
// a new note cannot change the level of one already sounding.
//
// Zones that load the same file share one buffer (WaveSample_c sharing); the
// part moves the arrays of a lender about to change to its borrowers while
// holding the lock of every zone involved, always lender before borrower.
//
// Threads: loading, clearing, reversing and the parameter handler run on the
// GUI or main thread (one at a time) and take zone locks blocking;
// SelectZones runs on the audio thread and only try-locks. The zones hold
// integrated data (running sums) and are saved as Q9X.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/Disk.h"
#include "waves/SampleInfoSummary.h"
#include "waves/WaveBase.h"
#include "waves/WaveSample.h"

// What the part tells the shell: the summary of its loaded zones after a
// zone's file changed (the shell's HandleUpdateData). Null: nobody listens.
class ZoneUpdateLink_i {
 public:
  virtual ~ZoneUpdateLink_i() = default;
  virtual void HandleUpdateData(PSUData_i* data, int32_t index) = 0;
};

// The per-voice gain of each selected cell (volume and velocity crossfade).
struct ZoneGains {
  float gain[SampleSelection::kCells] = {};
};

class WaveRAM2_c : public WaveBase_c {
 public:
  static constexpr int32_t kZoneCount = 64;
  static constexpr int32_t kZoneParams = 20;
  static constexpr int32_t kFirstZoneParam = 9;
  static constexpr int32_t kMaxSelected = 8;
  enum Global : int32_t {
    kVersion = 0,
    kReserve00 = 1,
    kDistortion = 2,
    kCompression = 3,
    kBitCrushing = 4,
    kKeySync = 5,
    kReserve05 = 6,
    kReserve06 = 7,
    kReserve07 = 8,
    kAltMode = 1289,
    kParameterCount = 1290,
  };
  // Field k of a zone's block (parameter 9 + 20 zone + k).
  enum ZoneField : int32_t {
    kFilename = 0,
    kRoot = 1,
    kZoneLo = 2,
    kZoneHi = 3,
    kVeloLo = 4,
    kVeloHi = 5,
    kStartFrame = 6,
    kEndFrame = 7,
    kVolume = 8,
    kPanorama = 9,
    kReverse = 10,
    kLoopStartFrame = 11,
    kLoopEndFrame = 12,
    kLoopCounter = 13,
    kLoopMode = 14,
    kCmdLoadFilename = 15,
    kLoopModRange = 16,
    kSuppressAutoXCross = 17,
    kAlterne = 18,
    kDelay = 19,
  };
  enum AltMode : int32_t { kCycling = 1, kRandom = 2, kRandomPlus = 3 };
  // Largest frame number the frame parameters can hold.
  static constexpr int32_t kMaxFrameValue = 9999999;
  static constexpr int32_t kStepCapacity = 4096;

  static constexpr int32_t ZoneParam(int32_t zone, int32_t field) {
    return kFirstZoneParam + kZoneParams * zone + field;
  }

  WaveRAM2_c();
  ~WaveRAM2_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;
  void SetSampleRate(float rate) override;

  // Loads the file into the zone (or borrows it from a zone holding it) and
  // prepares it; "Filename" receives the path. False on failure (zone empty).
  bool LoadZone(int32_t set, int32_t zone, const char* path);
  // After new data arrived in the zone (a load, a SoundFont import): with
  // process, offset removal, normalisation and running sum unless already
  // integrated; then the frame parameters' maxima, loop points from the file,
  // play window, loop modulation range and reversal. Takes the zone's lock
  // itself (re-entrant, so a caller may hold it around its own load).
  void PrepareZone(int32_t set, int32_t zone, bool process);
  // Audio thread: fills selection with up to 8 zones for the note (a null
  // after the last) and gains with each cell's gain for this voice.
  void SelectZones(int32_t set, const Note_c& note, SampleSelection& selection, ZoneGains& gains);
  // Every zone emptied, its "Filename" and "Cmd Load Filename" emptied.
  void ClearZones(int32_t set);
  // Writes every zone with a file name into folder as raw float (Q9X for
  // integrated data) and points its "Filename" there when the write
  // succeeded. A copy never replaces another file: distinct data whose
  // names collide get distinct files ("name_2", ..., samplecopy::Save).
  // True when every zone with a file name was written. A copy that was due
  // and failed stops the walk; *failure (when given) then tells which and
  // why, as samplecopy::Save does.
  bool SaveZoneSamples(const char* folder, std::string* failure = nullptr);
  // Points each zone's "Filename" into folder (or its sibling "Samples") and
  // reloads it.
  void RelocateSamples(const char* folder);
  bool StepZoneSampleFile(bool forward, int32_t zone);
  int32_t MaxSampleRate(int32_t set);
  int32_t MaxBits(int32_t set);
  int32_t MaxChannels(int32_t set);
  float MaxSeconds(int32_t set);

  // Sharing hooks: notices of zones about to change or drop shared arrays.
  void HandleShareNotice(const SampleInfo_c& notice) override;
  void HandOverLentSample(const SampleInfo_c& notice) override;
  void CopyBorrowedSample(const SampleInfo_c& notice) override;
  // The first zone other than zone that holds the same file of its own; it
  // becomes lent. -1 when none.
  int32_t FindLoadedTwin(int32_t part, int32_t zone);

  // Off while the product applies a program: a changed "Filename" then only
  // empties the zone.
  void SetLoadFiles(bool on) { loadFiles_ = on; }
  bool GetLoadFiles() const { return loadFiles_; }
  // Off while the product relinks an opened program's files, so the loop
  // points stored in the program stay.
  void SetLoopFromFile(bool on) { loopFromFile_ = on; }
  bool GetLoopFromFile() const { return loopFromFile_; }
  void SetUpdateLink(ZoneUpdateLink_i* link) { updateLink_ = link; }
  WaveSample_c& GetZone(int32_t zone) { return zones_[ClampZone(zone)]; }
  // The member that played last in the group led by zone.
  int32_t GetLastPicked(int32_t zone) const { return lastPicked_[ClampZone(zone)]; }

 private:
  static int32_t ClampZone(int32_t zone) { return std::clamp(zone, 0, kZoneCount - 1); }
  int32_t ZoneInt(int32_t zone, int32_t field) { return GetInt(0, ZoneParam(zone, field)); }
  void StoreZoneInt(int32_t zone, int32_t field, int32_t value);
  void StoreZoneText(int32_t zone, int32_t field, const char* text);

  void Handle(int32_t index);
  void HandleZone(int32_t zone, int32_t field, bool all);
  void HandleFilename(int32_t zone, bool all);
  void SetZoneStart(int32_t zone, bool clamp);
  void SetZoneEnd(int32_t zone);
  void SetZoneLoop(int32_t zone, bool clamp, bool startChanged);
  void SetZoneLoopModRange(int32_t zone, bool clamp);
  // Reversal that undoes itself and matches the savers: by the integrated flag.
  void ApplyReverse(int32_t zone);
  void SyncAlternateRanges(int32_t zone, int32_t field, bool all);
  void CopyRangesFromPrevious(int32_t zone);
  void CopyRanges(int32_t from, int32_t to);
  void ApplyRangeFields(int32_t zone);
  void LowerFrameMaxima(int32_t zone);
  void RestoreFrameMaxima(int32_t zone);
  void SendSummary();

  int32_t CountAlternates(int32_t leader);
  int32_t PickAlternate(int32_t leader, int32_t count);

  bool loopFromFile_ = false;
  bool loadFiles_ = false;
  WaveSample_c zones_[kZoneCount];
  uint8_t lastPicked_[kZoneCount] = {};
  Disk_c disk_;
  ZoneUpdateLink_i* updateLink_ = nullptr;
};
