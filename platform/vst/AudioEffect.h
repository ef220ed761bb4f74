// AudioEffect: the plug-in side of the VST 2.4 effect record.
//
// One object per plug-in instance owns its AEffect record; the record's
// function pointers are static trampolines that find the object again through
// AEffect::object and forward to the virtual operations below. Plug-ins derive
// (usually through AudioEffectX) and override what they need.
//
// Everything a host passes is checked here first, so derived classes can rely
// on: non-null pointers, indices inside 0..count-1 where the count is known,
// positive frame counts, finite normalised parameter values, and text outputs
// that are cut to a known bound before they reach the host's buffer.
//
// effClose deletes the object (hosts expect that: they never touch the record
// again after it), so derived destructors do the final clean-up.
#pragma once

#include <atomic>

#include "platform/vst/VstInterface.h"

class AEffEditor;

// Text the dispatcher hands to the host is cut to these sizes (terminator
// included). Program names follow the interface limit. Parameter texts are
// officially 8 bytes, but every host in use gives larger buffers and plug-ins
// routinely write longer names; 64 is the label limit the interface uses for
// every other name, and hosts size their parameter buffers at least that big.
constexpr int kProgramNameBound = kVstMaxProgNameLen;
constexpr int kParamTextBound = kVstMaxLabelLen;
constexpr int kEffectNameBound = kVstMaxEffectNameLen;
constexpr int kVendorStringBound = kVstMaxVendorStrLen;
constexpr int kProductStringBound = kVstMaxProductStrLen;

// Derived operations that write text get a zeroed scratch buffer of this size;
// they must write less than this (terminator included).
constexpr int kTextScratchSize = 256;

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  virtual ~AudioEffect();

  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  // Every host request arrives here; unknown opcodes answer 0.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  virtual void open() {}
  virtual void close() {}

  virtual void setProgram(VstInt32 program);
  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgramName(char* /*name*/) {}
  virtual void getProgramName(char* name) { *name = 0; }

  virtual void getParameterLabel(VstInt32 /*index*/, char* label) { *label = 0; }
  virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { *text = 0; }
  virtual void getParameterName(VstInt32 /*index*/, char* text) { *text = 0; }

  virtual void setSampleRate(float newRate) { sampleRate = newRate; }
  virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }
  virtual void suspend() {}
  virtual void resume() {}

  // getChunk stores a pointer to plug-in-owned memory and answers its size;
  // the memory stays valid until the next getChunk or the object's end.
  virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
  virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/ = false) { return 0; }

  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
  // Sets the value, then tells the host so it can record automation.
  virtual void setParameterAutomated(VstInt32 index, float value);

  virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
  virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}

  virtual VstInt32 getVendorVersion() { return 0; }

  // Answers of the host's pin query; audioMasterPinConnected answers 0 for
  // "connected". Without a host nothing counts as connected.
  bool isOutputConnected(VstInt32 index);

  void setUniqueID(VstInt32 iD) { cEffect.uniqueID = iD; }
  void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
  void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
  void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  void canDoubleReplacing(bool state = true);
  void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
  void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

  // Takes ownership; the previous editor is deleted.
  void setEditor(AEffEditor* newEditor);
  AEffEditor* getEditor() const { return editor; }
  AEffect* getAeffect() { return &cEffect; }
  float getSampleRate() const { return sampleRate; }
  VstInt32 getBlockSize() const { return blockSize; }

 protected:
  // Calls the host; 0 without a host callback.
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  void setFlag(VstInt32 flag, bool state);

  float sampleRate = 44100.0f;
  AEffEditor* editor = nullptr;
  audioMasterCallback audioMaster = nullptr;
  VstInt32 blockSize = 1024;
  VstInt32 numPrograms = 0;
  VstInt32 numParams = 0;
  // Set by the host's calls and by program changes the idle side makes,
  // read back by the host from any of its threads.
  std::atomic<VstInt32> curProgram{0};
  AEffect cEffect{};

 private:
  static VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  static void processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
  static void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
  static void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames);
  static void setParameterEntry(AEffect* e, VstInt32 index, float value);
  static float getParameterEntry(AEffect* e, VstInt32 index);
  static AudioEffect* fromRecord(AEffect* e);
};

// Copies text into a host buffer of `bound` bytes, terminator included, and
// never writes past strlen + 1. Used by the dispatchers and host wrappers.
void vstCopyText(char* destination, const char* source, int bound);
