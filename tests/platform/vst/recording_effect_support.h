// A plug-in and an editor that only record which operation the dispatcher
// reached, with which arguments, and answer fixed values.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffectX.h"

namespace vsttest {

using CallLog = std::vector<std::string>;

// Writes the name, then each argument after one space through a fold expression, e.g.
// describe("setParameter", 3, 0.5f) gives "setParameter 3 0.5". With no arguments it gives the
// bare name. Bools print as 1 or 0 because no boolalpha is set, and floats use the stream's
// default six significant digits.
template <typename... Args>
std::string describe(const char* name, const Args&... args) {
  std::ostringstream out;
  out << name;
  ((out << ' ' << args), ...);
  return out.str();
}

// Logs every editor call with an "editor." prefix, so editor and effect calls can share one log
// and keep their order.
class RecordingEditor : public AEffEditor {
 public:
  // log is held by reference and must outlive the editor; destroyed may be null.
  RecordingEditor(AudioEffect* effect, CallLog& log, bool* destroyed = nullptr)
      : AEffEditor(effect), log(log), destroyed(destroyed) {}
  ~RecordingEditor() override {
    if (destroyed != nullptr) {
      *destroyed = true;
    }
  }
  // Hands out a pointer into this object, which stays valid only while the editor lives.
  bool getRect(ERect** r) override {
    log.push_back("editor.getRect");
    *r = &rect;
    return true;
  }
  bool open(void* ptr) override {
    log.push_back("editor.open");
    // Keeps the parent window handle from open until close clears it.
    systemWindow = ptr;
    return true;
  }
  void close() override {
    log.push_back("editor.close");
    systemWindow = nullptr;
  }
  void idle() override { log.push_back("editor.idle"); }
  bool onKeyDown(VstKeyCode& k) override {
    // virt and modifier are converted to int so they print as numbers rather than as characters.
    log.push_back(describe("editor.onKeyDown", k.character, int(k.virt), int(k.modifier)));
    return true;
  }
  bool onKeyUp(VstKeyCode& k) override {
    log.push_back(describe("editor.onKeyUp", k.character, int(k.virt), int(k.modifier)));
    return true;
  }
  bool setKnobMode(VstInt32 mode) override {
    log.push_back(describe("editor.setKnobMode", mode));
    return true;
  }

  // ERect is top, left, bottom, right, so this is 400 wide and 300 tall.
  ERect rect{0, 0, 300, 400};
  CallLog& log;
  bool* destroyed;
};

// Logs every dispatcher-reached override and answers a fixed value. Only setProgram, setSampleRate
// and setBlockSize also forward to AudioEffectX.
class RecordingEffect : public AudioEffectX {
 public:
  static constexpr VstInt32 kPrograms = 8;
  static constexpr VstInt32 kParams = 16;

  RecordingEffect(CallLog& log, bool* destroyed = nullptr, audioMasterCallback host = nullptr);
  ~RecordingEffect() override;

  void open() override { log.push_back("open"); }
  void close() override { log.push_back("close"); }
  // Forwards so the base records the program, although getProgram below ignores it and always
  // answers 5.
  void setProgram(VstInt32 p) override {
    log.push_back(describe("setProgram", p));
    AudioEffectX::setProgram(p);
  }
  VstInt32 getProgram() override {
    log.push_back("getProgram");
    return 5;
  }
  // name is streamed as a C string, so it must be zero-terminated.
  void setProgramName(char* name) override { log.push_back(describe("setProgramName", name)); }
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 i, char* t) override;
  void getParameterDisplay(VstInt32 i, char* t) override;
  void getParameterName(VstInt32 i, char* t) override;
  void setSampleRate(float r) override {
    log.push_back(describe("setSampleRate", r));
    AudioEffectX::setSampleRate(r);
  }
  void setBlockSize(VstInt32 n) override {
    log.push_back(describe("setBlockSize", n));
    AudioEffectX::setBlockSize(n);
  }
  void suspend() override { log.push_back("suspend"); }
  void resume() override { log.push_back("resume"); }
  // Hands out this object's own buffer: a preset reports 3 bytes, a bank 7, which is "chunk!" plus
  // its terminator.
  VstInt32 getChunk(void** data, bool isPreset) override {
    log.push_back(describe("getChunk", isPreset ? "preset" : "bank"));
    *data = chunkData;
    return isPreset ? 3 : 7;
  }
  VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override {
    // data is streamed as a C string, so the bytes passed must contain a zero within them.
    log.push_back(describe("setChunk", size, isPreset ? "preset" : "bank", static_cast<const char*>(data)));
    return 1;
  }
  void setParameter(VstInt32 i, float v) override { log.push_back(describe("setParameter", i, v)); }
  float getParameter(VstInt32 i) override {
    log.push_back(describe("getParameter", i));
    return 0.75f;
  }
  void process(float**, float**, VstInt32 n) override { log.push_back(describe("process", n)); }
  void processReplacing(float**, float**, VstInt32 n) override { log.push_back(describe("processReplacing", n)); }
  void processDoubleReplacing(double**, double**, VstInt32 n) override {
    log.push_back(describe("processDoubleReplacing", n));
  }
  VstInt32 getVendorVersion() override {
    log.push_back("getVendorVersion");
    return 4321;
  }

  // Reads e->numEvents, so e must not be null.
  VstInt32 processEvents(VstEvents* e) override {
    log.push_back(describe("processEvents", e->numEvents));
    return 1;
  }
  bool canParameterBeAutomated(VstInt32 i) override {
    log.push_back(describe("canParameterBeAutomated", i));
    return true;
  }
  bool string2parameter(VstInt32 i, char* t) override {
    log.push_back(describe("string2parameter", i, t));
    return true;
  }
  bool getProgramNameIndexed(VstInt32 c, VstInt32 i, char* t) override;
  bool getInputProperties(VstInt32 i, VstPinProperties* p) override;
  bool getOutputProperties(VstInt32 i, VstPinProperties* p) override;
  VstPlugCategory getPlugCategory() override {
    log.push_back("getPlugCategory");
    return kPlugCategGenerator;
  }
  // A null in is logged as -99; out is always dereferenced and must not be null.
  bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
    log.push_back(describe("setSpeakerArrangement", in != nullptr ? in->type : -99, out->type));
    return true;
  }
  // Points the caller at this object's zero-initialized arrangements.
  bool getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) override {
    log.push_back("getSpeakerArrangement");
    *in = &inputArrangement;
    *out = &outputArrangement;
    return true;
  }
  bool setBypass(bool on) override {
    log.push_back(describe("setBypass", on));
    return true;
  }
  bool getEffectName(char* t) override;
  bool getVendorString(char* t) override;
  bool getProductString(char* t) override;
  VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override {
    // Only whether p is null is logged (1 or 0), not its address.
    log.push_back(describe("vendorSpecific", a, b, p != nullptr, f));
    return 9;
  }
  // Answers -1 for every text.
  VstInt32 canDo(char* t) override {
    log.push_back(describe("canDo", t));
    return -1;
  }
  VstInt32 getTailSize() override {
    log.push_back("getTailSize");
    return 77;
  }
  VstInt32 fxIdle() override {
    log.push_back("fxIdle");
    return 1;
  }
  bool getParameterProperties(VstInt32 i, VstParameterProperties*) override {
    log.push_back(describe("getParameterProperties", i));
    return true;
  }
  VstInt32 getNumMidiInputChannels() override {
    log.push_back("getNumMidiInputChannels");
    return 16;
  }
  VstInt32 getNumMidiOutputChannels() override {
    log.push_back("getNumMidiOutputChannels");
    return 3;
  }
  bool beginSetProgram() override {
    log.push_back("beginSetProgram");
    return true;
  }
  bool endSetProgram() override {
    log.push_back("endSetProgram");
    return true;
  }
  VstInt32 startProcess() override {
    log.push_back("startProcess");
    return 1;
  }
  VstInt32 stopProcess() override {
    log.push_back("stopProcess");
    return 1;
  }
  bool setProcessPrecision(VstInt32 p) override {
    log.push_back(describe("setProcessPrecision", p));
    return true;
  }
  bool setPanLaw(VstInt32 t, float v) override {
    log.push_back(describe("setPanLaw", t, v));
    return true;
  }
  // Reads p->numElements, so p must not be null; a bank answers -1, while a program answers 1.
  VstInt32 beginLoadBank(VstPatchChunkInfo* p) override {
    log.push_back(describe("beginLoadBank", p->numElements));
    return -1;
  }
  VstInt32 beginLoadProgram(VstPatchChunkInfo* p) override {
    log.push_back(describe("beginLoadProgram", p->numElements));
    return 1;
  }
  // Echoes the value it was given.
  VstInt32 setTotalSampleToProcess(VstInt32 v) override {
    log.push_back(describe("setTotalSampleToProcess", v));
    return v;
  }

  // Long texts prove the dispatcher's bounds.
  std::string longText = "Name";
  // Eight bytes; getChunk never reports more than seven of them.
  char chunkData[8] = "chunk!";
  VstSpeakerArrangement inputArrangement{};
  VstSpeakerArrangement outputArrangement{};
  // A reference shared with the test, which must outlive the effect.
  CallLog& log;
  // Optional; the destructor writes through it when it is not null.
  bool* destroyed;
};

}  // namespace vsttest
