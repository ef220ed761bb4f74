// TestPlug: a small eight-voice instrument on AudioEffectX.
//
// It exists to exercise the VST base classes and the test host: MIDI notes
// with sample-accurate offsets, four automatable parameters with text in both
// directions, four programs stored as chunks, two outputs.
//
// Threads: the host's audio thread runs processEvents and processReplacing;
// parameters may be set from any thread at the same time, so the live values
// are atomics that the audio thread reads once per block. Everything else
// (programs, chunks, sample rate) belongs to the host's main thread and is
// only changed while audio is stopped, as the interface requires.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst/AudioEffectX.h"
#include "tools/testplug/TestChunk.h"
#include "tools/testplug/TestParams.h"
#include "tools/testplug/TestVoice.h"

namespace testplug {

constexpr int kNumVoices = 8;
constexpr int kNumOutputs = 2;
constexpr int kMaxPendingEvents = 512;

class TestPlug : public AudioEffectX {
 public:
  explicit TestPlug(audioMasterCallback audioMaster);

  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  bool string2parameter(VstInt32 index, char* text) override;
  bool canParameterBeAutomated(VstInt32 index) override;

  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  void setSampleRate(float newRate) override;
  void resume() override;
  void suspend() override;

  VstInt32 processEvents(VstEvents* events) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(char* text) override;
  VstInt32 getNumMidiInputChannels() override;

 private:
  struct PendingEvent {
    VstInt32 deltaFrames;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
  };

  void render(float** outputs, VstInt32 frames, bool accumulate);
  void renderPiece(float** outputs, VstInt32 offset, VstInt32 frames, bool accumulate, const VoiceTiming& timing,
                   float gain);
  void applyEvent(const PendingEvent& event, const VoiceTiming& timing);
  void startNote(int note, int velocity, const VoiceTiming& timing);
  void resetVoices();
  void storeLiveValues(Program& program) const;
  void loadLiveValues(const Program& program);

  std::atomic<float> values[kNumParams];
  Program programs[kNumPrograms];
  uint8_t chunkBuffer[kMaxChunkBytes] = {};

  // Audio thread only.
  TestVoice voices[kNumVoices];
  PendingEvent pending[kMaxPendingEvents] = {};
  int pendingCount = 0;
  unsigned noteAge = 0;
};

}  // namespace testplug
