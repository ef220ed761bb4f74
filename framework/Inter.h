// Inter_c: the small base of file importers. ImportFile opens the file and
// hands it to ReadOpenFile, which a concrete importer overrides; the file is
// closed again whatever the reader did. The owner is the object that runs the
// import and receives what an import hands back beyond the target part (the
// SoundFont importer's volume envelope).
#pragma once

#include <cstdint>

#include "framework/Disk.h"

// The volume envelope an import hands to its owner: times in ms, sustain x 1000.
struct ImportedEnvelope {
  int32_t attackMs = 0;
  int32_t decayMs = 0;
  int32_t sustain = 1000;
  int32_t releaseMs = 0;
};

class ImportOwner_i {
 public:
  virtual ~ImportOwner_i() = default;
  // set: the target part's parameter-set index; envelope may be null.
  virtual void ApplyImportedEnvelope(int32_t set, const ImportedEnvelope* envelope) = 0;
};

class Inter_c {
 public:
  explicit Inter_c(ImportOwner_i* owner) : owner_(owner) {}
  virtual ~Inter_c();
  Inter_c(const Inter_c&) = delete;
  Inter_c& operator=(const Inter_c&) = delete;

  // Nothing for a null or empty path or one that does not open for reading.
  virtual void ImportFile(const char* path);
  // Reads disk_'s open file; nothing in the base.
  virtual void ReadOpenFile();

 protected:
  Disk_c disk_;
  ImportOwner_i* owner_;
};
