#pragma once
// SoloMute: solo kept as mutes. While any instrument of a range is soloed
// every other one of the range is muted; the mute states from before the
// first solo are saved and come back when the last solo goes. There are two
// independent lanes (main and alternate switches), each with its own soloed
// count; the saved mutes are shared, as only one lane is switched at a time.
//
// The switches themselves live in the settings; Flags_i reads and writes
// them. Solo and mute changes come from whatever thread changed the setting
// and touch only settings, never the audio side.

#include <cstdint>
#include <memory>

class SoloMute {
 public:
  // One lane's solo and mute switches of the instruments.
  class Flags_i {
   public:
    virtual ~Flags_i() = default;
    virtual int32_t GetSolo(int32_t instrument) = 0;
    virtual int32_t GetMute(int32_t instrument) = 0;
    virtual void SetSolo(int32_t instrument, int32_t value) = 0;
    virtual void SetMute(int32_t instrument, int32_t value) = 0;
  };

  // Room for the instruments' saved mutes; without it Apply does nothing.
  void Init(int32_t instruments);
  // Instrument's solo (soloChanged) or mute switch changed: the range
  // first..last (held to the table) follows. False when nothing was applied
  // (instrument outside the range or the table).
  bool Apply(Flags_i& flags, int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate);
  // After a bank landed: the main lane's soloed count as the settings hold it.
  void SetSoloedCount(bool alternate, int32_t count) { soloedCount_[alternate ? 1 : 0] = count; }
  int32_t GetSoloedCount(bool alternate) const { return soloedCount_[alternate ? 1 : 0]; }

 private:
  int32_t instruments_ = 0;
  std::unique_ptr<int32_t[]> savedMute_;
  int32_t soloedCount_[2] = {0, 0};
};
