#pragma once
// HostIdentity: who the host is, asked once when the instance is built. A
// few hosts need the shell to behave their way (when to redraw, when to drain
// the idle queue, which inputs to use), so the shell keeps the host's own
// product, vendor and version answers and the id they classify as.
// Written only at construction; read from any thread afterwards.

#include <cstdint>

class AudioEffectX;

// Host ids; 3 and 7 are never given.
enum HostId : int32_t {
  kHostCubase = 0,
  kHostProTools = 1,
  kHostLogic = 2,
  kHostOrion = 4,
  kHostLive = 5,
  kHostFruity = 6,
  kHostMakingWaves = 8,
  kHostMultitrack = 9,
  kHostSingerSongWriter = 10,
  kHostCakewalk = 11,
  kHostSamplitude = 12,
  kHostTracktion = 13,
  kHostGarageBand = 14,
  kHostReceptor = 15,
  kHostChainer = 16,
  kHostFxTeleport = 17,
  kHostKore = 18,
  kHostUnknown = 19,
};

class HostIdentity {
 public:
  static constexpr int32_t kTextSize = 320;

  // Asks the host behind the effect for its texts and version, then classifies.
  void Detect(AudioEffectX& effect);
  int32_t Id() const { return id_; }
  const char* Product() const { return product_; }
  const char* Vendor() const { return vendor_; }
  int32_t VendorVersion() const { return vendorVersion_; }

  // What a host does that the shell works around, one question per habit;
  // only these compare host ids.
  // Sends stale parameter values while it loads, until its first audio block.
  bool SendsStaleValuesBeforeFirstBlock() const;
  // Redraws its display of the parameters only when told, even after a text entry.
  bool RedrawsParametersOnlyWhenTold() const;
  // Sends a program change right after opening that would undo the bank's program.
  bool ChangesProgramRightAfterOpen() const;
  // Reads a chunk or a program name right after queuing program changes.
  bool ReadsRightAfterQueuingChanges() const;
  // Takes no burst of controller feedback.
  bool RefusesControllerFeedbackBurst() const;
  // Reports output pins unreliably: the configured layout stays.
  bool ReportsPinsUnreliably() const;
  // Places output pins by the speaker arrangement, not by pair flags.
  bool PlacesPinsByArrangement() const;
  // Needs no display update after a program or preset load.
  bool SkipsDisplayUpdateAfterLoad() const;
  // Passes input pointers the shell must not read: its own buffers stand in.
  bool PassesUnusableInputs() const;
  // Shows the editor right only when every control is redrawn after a rule pass.
  bool NeedsWholeEditorRedraw() const;

  // The host id for a product and vendor text; "SingerSongWriter9" sets
  // *vendorVersion to 9.
  static int32_t Classify(const char* product, const char* vendor, int32_t* vendorVersion);
  // Digits of the text, scaled to four digits ("3.6.1b" -> 3610); 0 when the
  // text has no non-zero digit.
  static int32_t VersionFromText(const char* text);

 private:
  char product_[kTextSize] = {};
  char vendor_[kTextSize] = {};
  int32_t vendorVersion_ = 0;
  int32_t id_ = kHostUnknown;
};
