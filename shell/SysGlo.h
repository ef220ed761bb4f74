#pragma once
// SysGlo_c: the system settings of the installation (knob movement, pan mode,
// font colour, default preset and data paths, ...). One set, never part of a
// chunk; kept in the settings store by SysGloBase_c under
// "<internal name>SysGlo".

#include <cstdint>

#include "shell/SysGloBase.h"

class SysGlo_c : public SysGloBase_c {
 public:
  // Parameter numbers; 1 and 9 are unused slots that keep the stored layout.
  enum : int32_t {
    kVersion = 0,
    kKnobMovement = 2,
    kNoteDisplayType = 3,
    kPadVelocity = 4,
    kPanMode = 5,
    kJumpToSaveDir = 6,
    kFontColor = 7,
    kDefaultPresetPath = 8,
    kFormerTrFact = 10,
    kDataPath = 11,
    kVersionText = 12,
    kCount = 13,
  };

  explicit SysGlo_c(const char* internalName);
  ~SysGlo_c() override;

  void SetupGlobalParameters(ParaSet_c** shared) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;
};
