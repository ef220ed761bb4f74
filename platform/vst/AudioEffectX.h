// AudioEffectX: the VST 2.x extensions on top of AudioEffect.
//
// Adds the 2.x dispatcher opcodes (events, pins, speaker arrangements,
// capability queries, editor keys, ...) as virtual operations with neutral
// answers, and wrappers for the 2.x host callbacks. Every wrapper answers
// 0 / false / null when there is no host callback.
#pragma once

#include "platform/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  ~AudioEffectX() override;

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // A synth asks for MIDI once more on every resume; some hosts forget the
  // request made at construction.
  void resume() override;

  // --- Operations the host reaches through the dispatcher ---------------
  // events is non-null; its entries still need checking.
  virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
  virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
  // Text is non-null and terminated within kTextScratchSize.
  virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
  virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
  // Index is inside the pin count, properties non-null.
  virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual VstPlugCategory getPlugCategory();
  // pluginOutput is non-null; pluginInput may be null (a plug-in without inputs).
  virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*pluginInput*/, VstSpeakerArrangement* /*pluginOutput*/) {
    return false;
  }
  // Both out pointers are non-null and preset to null.
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** /*pluginInput*/,
                                     VstSpeakerArrangement** /*pluginOutput*/) {
    return false;
  }
  virtual bool setBypass(bool /*onOff*/) { return false; }
  virtual bool getEffectName(char* /*name*/) { return false; }
  virtual bool getVendorString(char* /*text*/) { return false; }
  virtual bool getProductString(char* /*text*/) { return false; }
  virtual VstIntPtr vendorSpecific(VstInt32 /*lArg*/, VstIntPtr /*lArg2*/, void* /*ptrArg*/, float /*floatArg*/) {
    return 0;
  }
  // 1 yes, -1 no, 0 don't know.
  virtual VstInt32 canDo(char* /*text*/) { return 0; }
  virtual VstInt32 getTailSize() { return 0; }
  // The host's idle call (effIdle).
  virtual VstInt32 fxIdle() { return 0; }
  virtual bool getParameterProperties(VstInt32 /*index*/, VstParameterProperties* /*p*/) { return false; }
  virtual VstInt32 getVstVersion() { return kVstVersion; }
  virtual VstInt32 getNumMidiInputChannels() { return 0; }
  virtual VstInt32 getNumMidiOutputChannels() { return 0; }
  virtual bool beginSetProgram() { return false; }
  virtual bool endSetProgram() { return false; }
  virtual VstInt32 startProcess() { return 0; }
  virtual VstInt32 stopProcess() { return 0; }
  virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
  virtual bool setPanLaw(VstInt32 /*type*/, float /*val*/) { return false; }
  // 1 accept, -1 refuse, 0 don't know.
  virtual VstInt32 beginLoadBank(VstPatchChunkInfo* /*ptr*/) { return 0; }
  virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* /*ptr*/) { return 0; }
  virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }

  // --- Host callbacks -------------------------------------------------------
  void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
  void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
  void wantEvents(VstInt32 filter = 1);
  // The host's time info, or null; valid until the next call.
  VstTimeInfo* getTimeInfo(VstInt32 filter);
  bool sendVstEventsToHost(VstEvents* events);
  bool updateDisplay();
  // The host's raw answer: 1 yes, -1 no, 0 don't know.
  VstInt32 canHostDo(const char* text);
  // text must hold kVstMaxProductStrLen / kVstMaxVendorStrLen bytes; it is
  // always terminated (empty without an answer).
  bool getHostProductString(char* text);
  bool getHostVendorString(char* text);
  VstInt32 getHostVendorVersion();
  virtual bool beginEdit(VstInt32 index);
  virtual bool endEdit(VstInt32 index);
};
