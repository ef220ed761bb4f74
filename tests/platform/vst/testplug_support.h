// Loads the built test plug-in the way a host does (dlopen, an entry point,
// the dispatcher) and drives it: MIDI events, audio blocks, texts and chunks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst/VstInterface.h"

namespace vsttest {

// What the host callback answers for audioMasterVersion (2400 unless a test
// changes it).
extern std::atomic<VstIntPtr> gHostVersion;
VstIntPtr testHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

class PluginLibrary {
 public:
  PluginLibrary();
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return handle != nullptr; }
  std::string error() const { return loadError; }
  // The entry point of that name, or null.
  VstPluginMainProc entry(const char* name) const;

 private:
  void* handle = nullptr;
  std::string loadError;
};

struct MidiMessage {
  int deltaFrames;
  unsigned char status, data1, data2;
};

class Plugin {
 public:
  // Creates an instance through the named entry with the test host.
  explicit Plugin(const PluginLibrary& library, const char* entryName = "VSTPluginMain");
  ~Plugin();  // effClose
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  AEffect* effect = nullptr;

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  void start(float sampleRate, int blockSize);  // open, rate, block size, resume
  void sendMidi(const std::vector<MidiMessage>& messages);
  // Renders frames into left and right (resized).
  void render(int frames, std::vector<float>& left, std::vector<float>& right);
  std::string text(VstInt32 opcode, VstInt32 index = 0);
  std::vector<uint8_t> chunk(bool preset);
  VstIntPtr setChunk(bool preset, std::vector<uint8_t> data);
  bool setText(VstInt32 index, const std::string& text);
  void setParameter(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
  float getParameter(VstInt32 index) { return effect->getParameter(effect, index); }
};

// Frequency from rising zero crossings; RMS and peak of a range.
double zeroCrossingFrequency(const std::vector<float>& signal, size_t begin, size_t end, double sampleRate);
double rms(const std::vector<float>& signal, size_t begin, size_t end);
double peak(const std::vector<float>& signal, size_t begin, size_t end);
bool hasDenormalOrNonFinite(const std::vector<float>& signal);

}  // namespace vsttest
