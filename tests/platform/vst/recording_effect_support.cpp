/*
 * Implements RecordingEffect's out-of-line members. The constructor sets the effect up with
 * kPrograms programs, kParams parameters, two inputs and four outputs. The destructor raises the
 * caller's flag. Each text getter first appends its call to the shared log through describe, then
 * copies longText with its terminating zero into the caller's buffer. The pin getters only set
 * flags.
 */
#include "tests/platform/vst/recording_effect_support.h"

#include <cstring>

namespace vsttest {

namespace {

// Writes the whole text, as a careless plug-in would.
void writeAll(char* out, const std::string& text) {
  std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

// The host defaults to null, so a test can build the effect with no host callback at all.
RecordingEffect::RecordingEffect(CallLog& log, bool* destroyed, audioMasterCallback host)
    : AudioEffectX(host, kPrograms, kParams), log(log), destroyed(destroyed) {
  setNumInputs(2);
  setNumOutputs(4);
}

RecordingEffect::~RecordingEffect() {
  // The flag is optional; when one is given, the test can still see that the effect was deleted
  // after the effect itself is gone.
  if (destroyed != nullptr) {
    *destroyed = true;
  }
}

void RecordingEffect::getProgramName(char* name) {
  log.push_back("getProgramName");
  writeAll(name, longText);
}

void RecordingEffect::getParameterLabel(VstInt32 i, char* t) {
  log.push_back(describe("getParameterLabel", i));
  writeAll(t, longText);
}

void RecordingEffect::getParameterDisplay(VstInt32 i, char* t) {
  log.push_back(describe("getParameterDisplay", i));
  writeAll(t, longText);
}

void RecordingEffect::getParameterName(VstInt32 i, char* t) {
  log.push_back(describe("getParameterName", i));
  writeAll(t, longText);
}

bool RecordingEffect::getProgramNameIndexed(VstInt32 c, VstInt32 i, char* t) {
  // Category before index, e.g. c 2 and i 0 log "getProgramNameIndexed 2 0".
  log.push_back(describe("getProgramNameIndexed", c, i));
  writeAll(t, longText);
  return true;
}

bool RecordingEffect::getInputProperties(VstInt32 i, VstPinProperties* p) {
  log.push_back(describe("getInputProperties", i));
  // Only flags is written; the rest of *p stays as the caller left it.
  p->flags = kVstPinIsActive;
  return true;
}

bool RecordingEffect::getOutputProperties(VstInt32 i, VstPinProperties* p) {
  log.push_back(describe("getOutputProperties", i));
  p->flags = kVstPinIsStereo;
  return true;
}

bool RecordingEffect::getEffectName(char* t) {
  log.push_back("getEffectName");
  writeAll(t, longText);
  return true;
}

bool RecordingEffect::getVendorString(char* t) {
  log.push_back("getVendorString");
  writeAll(t, longText);
  return true;
}

bool RecordingEffect::getProductString(char* t) {
  log.push_back("getProductString");
  writeAll(t, longText);
  return true;
}

}  // namespace vsttest
