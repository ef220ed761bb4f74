// BankInstrument: the product object in this process, driven as a host and
// its editor drive it, for making the factory bank. Each sound starts from a
// fresh instance (the defaults a new user meets), takes its settings by host
// parameter name through the value core every host and editor change goes
// through (the product's own parameter calls where no host parameter
// reaches: sample zones), is played (a chord rendered as a host renders it)
// and is saved by the product's preset writer, the one behind the editor's
// SAVE, which also writes the samples the sound uses beside the preset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "product/Dravo.h"
#include "tools/vsthost/HostState.h"

namespace bankmaker {

class BankInstrument {
 public:
  static constexpr double kRate = 48000.0;
  static constexpr int32_t kBlock = 256;

  BankInstrument();
  ~BankInstrument();
  BankInstrument(const BankInstrument&) = delete;
  BankInstrument& operator=(const BankInstrument&) = delete;

  Dravo_c& Object() { return *dravo_; }

  // The map index of the entry with this name; occurrence counts entries of
  // the same name in map order. Stops the program when there is none: a
  // sound that names a parameter the product does not have is a mistake.
  int32_t Index(const char* name, int32_t occurrence = 0) const;
  // A value in the parameter's own units: seconds, hertz, percent as the
  // display reads them (the stored integer over 10^decimals), decibels for
  // level parameters, the value of a list entry or an off/on switch.
  void Set(const char* name, double value, int32_t occurrence = 0);
  // A list parameter by the text of its entry (leading part is enough).
  void SetEntry(const char* name, const char* entry, int32_t occurrence = 0);
  // A text parameter (a file name, a step pattern).
  void SetText(const char* name, const char* text, int32_t occurrence = 0);
  // Set through a map index directly (entries without a name).
  void SetIndex(int32_t index, double value);
  void SetIndexText(int32_t index, const char* text);
  void SetIndexEntry(int32_t index, const char* entry);
  // What the parameter shows (for the log), and its stored integer.
  std::string Display(int32_t index);
  int32_t StoredInt(int32_t index) const;

  // Plays the keys together at the velocity for holdSeconds, releases them
  // and renders tailSeconds more; answers the stereo peak (largest absolute
  // sample of any output) and keeps the mono sum.
  float PlayChord(const std::vector<int>& keys, int velocity, double holdSeconds, double tailSeconds);
  const std::vector<float>& Rendered() const { return rendered_; }
  float Peak() const { return peak_; }

  // The preset writer of the editor's SAVE.
  void Save(const std::string& path);

  // Every map entry: index, name, kind, range, default, list text.
  void Describe(std::FILE* out);

 private:
  void RenderBlocks(int32_t blocks);

  vsthost::HostState host_;
  std::unique_ptr<Dravo_c> dravo_;
  std::vector<float> rendered_;
  float peak_ = 0.0f;
};

}  // namespace bankmaker
