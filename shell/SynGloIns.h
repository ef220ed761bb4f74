#pragma once
// SynGloIns_c: per-instrument settings (program, mute and solo, choke group,
// MIDI channel, key and velocity zone, transpose, pitch-bend ranges, receive
// switches, master volume, output selection, preset paths). One set per
// program slot; module row 1, one bank block per instrument.

#include <cstdint>
#include <memory>

#include "framework/Part.h"

class SynGloIns_c : public Part_c {
 public:
  enum : int32_t {
    kVersion = 0,
    kProgram = 1,
    kUnused2 = 2,
    kUnused3 = 3,
    kMute = 4,
    kSolo = 5,
    kNotesOn = 6,
    kChoke = 7,
    kInsChIdx = 8,
    kUnnamed9 = 9,
    kEdited = 10,
    kLegato = 11,
    kPitchBendUp = 12,
    kUnusedText = 13,
    kPresetLoadPath = 14,
    kPresetSavePath = 15,
    kGlobalDisplay = 16,
    kTrigger = 17,
    kBank = 18,
    kNoteLo = 19,
    kNoteHi = 20,
    kVeloLo = 21,
    kVeloHi = 22,
    kNoteFade = 23,  // the instrument's transpose in semitones
    kVeloFade = 24,
    kPitchBendDown = 25,
    kReceiveModWheel = 26,
    kReceivePitchwheel = 27,
    kReceiveAftertouch = 28,
    kReceiveSustainPed = 29,
    kMasterVol = 30,
    kOutputSelection = 31,
    kCount = 32,
  };
  // Output entries are "S" or "M" and two digits.
  static constexpr int32_t kMaxOutputsOfAKind = 99;

  SynGloIns_c(int32_t hostPrograms, int32_t stereoPairs, int32_t monoOutputs);
  ~SynGloIns_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;

  // The "Output Selection" entry text built at set-up (empty before).
  const char* GetOutputEntries() const;

 private:
  int32_t hostPrograms_;
  int32_t stereoPairs_;
  int32_t monoOutputs_;
  // Entry text the "Output Selection" descriptor points at; lives as long as the part.
  std::unique_ptr<char[]> outputEntries_;
};
