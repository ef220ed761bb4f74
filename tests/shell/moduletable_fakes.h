#pragma once
// Small modules and a fake shell for the module-table and patch-bay tests.

#include <cstdint>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "shell/ModuleTable.h"

namespace bustest {

class FakeModule : public Part_c {
 public:
  FakeModule() : id_(ParaSet_c::MakeTypeId("TS01")) {}
  explicit FakeModule(const char (&id)[5]) : id_(ParaSet_c::MakeTypeId(id)) {}

  int32_t GetTypeId() override { return id_; }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    ++setups;
    if (!AdoptParameterSet(shared, sets, 2)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;  // a set without slots
    p[0].DefineNumeric("Version", "", 0.0f, 0, 9900, 0, 100, 0);
    p[1].DefineNumeric("Routing", "", 0.0f, 0, 2, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }
  void SetTempo(float bpm) override {
    Part_c::SetTempo(bpm);
    lastTempo = bpm;
  }
  // The set a note would select; routes for other sets pass this module by.
  void UseSet(int32_t set) { currentSet_ = set; }
  bool PatchLinksSet() const { return patchLinksSet_; }

  int32_t setups = 0;
  float lastTempo = 0.0f;

 private:
  int32_t id_;
};

// The one parameter the routes look at, per instrument.
class FakeSettings : public Part_c {
 public:
  int32_t GetInt(int32_t set, int32_t index) override {
    if (index != kParameter || set < 0 || set >= 4) return -999;
    return values[set];
  }
  static constexpr int32_t kParameter = 87;
  int32_t values[4] = {0, 0, 0, 0};
};

class FakeShell : public ShellLink_c, public TuningLink_c, public ModuleTableHost_i {
 public:
  void RouteStartingPart(Part_c*, int32_t) override {}
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t) override {}
  const float* GetFrequencyTable() const override { return nullptr; }

  ShellLink_c* GetRowShellLink() override { return this; }
  TuningLink_c* GetRowTuning() override { return this; }
  int32_t GetProgramSlots() override { return programSlots; }
  int32_t GetEffectProgramSlots() override { return 0; }
  bool GetValidSampleRate(float* rate) override {
    if (sampleRate <= 0.0f) return false;
    *rate = sampleRate;
    return true;
  }

  int32_t programSlots = 1;
  float sampleRate = -1.0f;
};

}  // namespace bustest
