#pragma once
// SoloMuteSwitches: the instruments' solo and mute switches and the solo rule
// (SoloMute) that keeps them in step. The main lane's switches are the
// per-instrument settings "Solo" and "Mute"; the alternate lane has no
// switches in this system (its hooks read 0 and write nothing), so a solo
// applied there changes nothing.
//
// Threads: whatever thread changed a setting applies it; only settings are
// touched, never the audio side. Lifetime: a part of the Synth (SynthParts), keeping a
// reference to its per-instrument settings.

#include <cstdint>

#include "shell/SoloMute.h"

class SynGloIns_c;

class SoloMuteSwitches {
 public:
  explicit SoloMuteSwitches(SynGloIns_c& settings)
      : settings_(settings), main_(*this, false), alternate_(*this, true) {}
  SoloMuteSwitches(const SoloMuteSwitches&) = delete;
  SoloMuteSwitches& operator=(const SoloMuteSwitches&) = delete;

  // Room for the instruments' saved mutes; without it nothing is applied.
  void Init(int32_t instruments) { rule_.Init(instruments); }
  // After a bank landed: a lane's soloed count as the settings hold it.
  void SetSoloedCount(bool alternate, int32_t count) { rule_.SetSoloedCount(alternate, count); }

  int32_t GetSolo(int32_t instrument, bool alternate);
  int32_t GetMute(int32_t instrument, bool alternate);
  void SetSolo(int32_t instrument, bool alternate, int32_t value);
  void SetMute(int32_t instrument, bool alternate, int32_t value);
  // Kept as hooks: the alternate lane's switches (none in this system).
  int32_t GetAlternateSolo(int32_t /*instrument*/) { return 0; }
  int32_t GetAlternateMute(int32_t /*instrument*/) { return 0; }
  void SetAlternateSolo(int32_t /*instrument*/, int32_t /*value*/) {}
  void SetAlternateMute(int32_t /*instrument*/, int32_t /*value*/) {}

  // The instrument's solo (soloChanged) or mute switch changed: the range
  // first..last follows (SoloMute::Apply). Whether anything was applied.
  bool Apply(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate);

 private:
  // One lane of the switches as the rule reads and writes them.
  class Lane : public SoloMute::Flags_i {
   public:
    Lane(SoloMuteSwitches& owner, bool alternate) : owner_(owner), alternate_(alternate) {}
    int32_t GetSolo(int32_t i) override { return owner_.GetSolo(i, alternate_); }
    int32_t GetMute(int32_t i) override { return owner_.GetMute(i, alternate_); }
    void SetSolo(int32_t i, int32_t value) override { owner_.SetSolo(i, alternate_, value); }
    void SetMute(int32_t i, int32_t value) override { owner_.SetMute(i, alternate_, value); }

   private:
    SoloMuteSwitches& owner_;
    const bool alternate_;
  };

  SynGloIns_c& settings_;
  SoloMute rule_;
  Lane main_;
  Lane alternate_;
};
