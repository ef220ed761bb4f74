// InterSF2_c: imports a SoundFont 2 file into the zones of a multisample part.
// Every instrument bag of the file becomes an import zone (Sf2Reader); zone j
// of the part (j < 64) then receives the zone's sample name, its 16-bit data,
// the root key with the sample's tuning folded in, key and velocity ranges,
// volume, pan and loop points, all set through the part so its handler clamps
// and snaps them. The first zone's volume envelope goes to the owner.
//
// The owner creates the importer on the stack for one import, after clearing
// the part's zones, on the GUI or main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Inter.h"
#include "waves/Sf2Reader.h"

class WaveRAM2_c;

class InterSF2_c : public Inter_c {
 public:
  // Files beyond this size are not read (the sample count of a zone is int32).
  static constexpr int64_t kMaxFileBytes = 0x7FFFFFFF;

  InterSF2_c(ImportOwner_i* owner, WaveRAM2_c* part, int32_t set) : Inter_c(owner), part_(part), set_(set) {}
  ~InterSF2_c() override;

  void ReadOpenFile() override;
  // The import of bytes already in memory (ReadOpenFile reads the file, then
  // this); also the entry of the fuzz target.
  void ImportBytes(const uint8_t* data, size_t size);
  // The import as a user asks for it: the file is read and parsed first, and
  // only one that gives zones reaches the part, after beforeBuild (the owner
  // empties the part's zones there). False, with the part untouched and the
  // reason in *failure (the system's message where the system gave one), when
  // the file cannot be read, is no SoundFont 2 file or holds no zone.
  bool ImportChecked(const char* path, const std::function<void()>& beforeBuild, std::string* failure);

  // Builds the part's zones from the import zones.
  void BuildZones(const sf2::File& file);

 private:
  void BuildZone(int32_t zone, const sf2::ImportZone& z, const sf2::File& file);
  // The zones, then the first zone's envelope to the owner.
  void Apply(const sf2::File& file);
  // disk_'s open file whole; false with the reason when it cannot be.
  bool ReadOpen(std::vector<uint8_t>& bytes, std::string* failure);

  WaveRAM2_c* part_;
  int32_t set_;
};
