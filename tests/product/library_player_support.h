// One built library loaded as a host loads it, opened and resumed, that
// plays MIDI at frame offsets and keeps what it renders on every output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/VstInterface.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {

class LibraryPlayer {
 public:
  static constexpr double kRate = 48000.0;
  static constexpr VstInt32 kBlock = 256;

  // connectedOutputs below 0 connects every output the plug-in declares; the
  // probe on the first block asks the host about them.
  explicit LibraryPlayer(const char* path, VstInt32 connectedOutputs = -1);
  bool Ok() const { return plugin_ != nullptr; }
  vsthost::PluginInstance& Plugin() { return *plugin_; }

  // Queued for the next rendered block, at that block's frame.
  void Midi(uint8_t status, uint8_t data1, uint8_t data2, VstInt32 frame = 0);
  void NoteOn(int key, int velocity) { Midi(0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)); }
  void NoteOff(int key) { Midi(0x80, static_cast<uint8_t>(key), 0); }
  void Wheel(int value) { Midi(0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F)); }
  // Outputs from this index on are handed over as null pointers.
  void PassNullFrom(VstInt32 output) { nullFrom_ = output; }

  // Renders whole blocks for at least `seconds`; answers the mono sum of the
  // outputs and keeps each output's samples in Channel(). Every buffer is
  // marked before each block, so an output the plug-in leaves alone shows.
  std::vector<float> Render(double seconds);
  const std::vector<float>& Channel(std::size_t c) const { return channels_[c]; }
  std::size_t Channels() const { return channels_.size(); }

 private:
  std::unique_ptr<vsthost::PluginInstance> plugin_;
  std::vector<std::vector<float>> buffers_;
  std::vector<std::vector<float>> channels_;
  vsthost::EventBlock pending_{64};
  VstInt32 nullFrom_ = 1 << 30;
};

// The first (or the last) host parameter named `name`; -1, with a test
// failure, where none is.
VstInt32 FindParameter(vsthost::PluginInstance& plugin, const std::string& name, bool last = false);

bool AllFinite(const std::vector<float>& s);
float Peak(const std::vector<float>& s, std::size_t from = 0);
double KeyHz(double key);

}  // namespace product_test
