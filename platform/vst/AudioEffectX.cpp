// The 2.x part of the dispatcher and the 2.x host callbacks.
//
// Opcodes not handled here fall through to AudioEffect::dispatcher, which
// answers 0 for anything it does not know either.
#include "platform/vst/AudioEffectX.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/vst/AEffEditor.h"

namespace {

// Works like the scratch-buffer writer in AudioEffect.cpp but passes the operation's bool back.
// The text is copied to the host even when the answer is false, so a failing operation that wrote
// nothing leaves an empty string.
template <typename Write>
bool writeAnsweredText(void* hostBuffer, int bound, Write write) {
  char scratch[kTextScratchSize] = {};
  const bool answer = write(scratch);
  scratch[kTextScratchSize - 1] = 0;
  vstCopyText(static_cast<char*>(hostBuffer), scratch, bound);
  return answer;
}

// Modifier bits arrive in the float argument of the key opcodes.
unsigned char modifierBits(float opt) {
  // NaN, negative values and values above 255 give no modifiers.
  if (!std::isfinite(opt) || opt < 0.0f || opt > 255.0f) {
    return 0;
  }
  // Truncates toward zero, so 9.7 gives 9, which is MODIFIER_SHIFT | MODIFIER_CONTROL.
  return static_cast<unsigned char>(static_cast<int>(opt));
}

// Host answers and values are pointer-sized; ours are 32-bit.
VstInt32 toInt32(VstIntPtr value) {
  // Saturates instead of wrapping: 2^40 gives INT32_MAX and -2^40 gives INT32_MIN. On i386 every
  // VstIntPtr fits.
  if (std::in_range<VstInt32>(value)) {
    return static_cast<VstInt32>(value);
  }
  return value < 0 ? INT32_MIN : INT32_MAX;
}

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

AudioEffectX::~AudioEffectX() = default;

void AudioEffectX::resume() {
  // AudioEffect::resume is empty, so not calling it loses nothing.
  if ((cEffect.flags & effFlagsIsSynth) != 0) {
    wantEvents(1);
  }
}

VstPlugCategory AudioEffectX::getPlugCategory() {
  // Only the synth flag is consulted, so isSynth must be set before the host asks. Derived classes
  // override this for other categories.
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Shared by effCanBeAutomated, effString2Parameter and effGetParameterProperties.
  const bool paramIndexOk = index >= 0 && index < numParams;
  switch (opcode) {
    case effProcessEvents: {
      auto* events = static_cast<VstEvents*>(ptr);
      // Only the count is checked here.
      if (events == nullptr || events->numEvents < 0) {
        return 0;
      }
      return processEvents(events);
    }
    case effCanBeAutomated:
      // The short-circuit keeps out-of-range indices from reaching canParameterBeAutomated.
      return paramIndexOk && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: {
      if (ptr == nullptr || !paramIndexOk) {
        return 0;
      }
      char text[kTextScratchSize];
      // The copy is cut to 255 characters and terminated, and the derived class gets a writable
      // buffer of its own instead of the host's.
      vstCopyText(text, static_cast<const char*>(ptr), kTextScratchSize);
      return string2parameter(index, text) ? 1 : 0;
    }
    case effGetProgramNameIndexed:
      if (ptr == nullptr || index < 0 || index >= numPrograms) {
        return 0;
      }
      // value is the category and index is the program, passed in that order; the name is cut to
      // 23 characters.
      return writeAnsweredText(
                 ptr, kProgramNameBound,
                 [this, index, value](char* text) { return getProgramNameIndexed(toInt32(value), index, text); })
                 ? 1
                 : 0;

    case effGetInputProperties:
    case effGetOutputProperties: {
      // Pin ranges come from the record, so setNumInputs and setNumOutputs decide which indices
      // get an answer.
      const VstInt32 pins = opcode == effGetInputProperties ? cEffect.numInputs : cEffect.numOutputs;
      if (ptr == nullptr || index < 0 || index >= pins) {
        return 0;
      }
      auto* properties = static_cast<VstPinProperties*>(ptr);
      // Zeroing first means fields the derived class leaves alone read as 0.
      std::memset(properties, 0, sizeof(*properties));
      const bool answer = opcode == effGetInputProperties ? getInputProperties(index, properties)
                                                          : getOutputProperties(index, properties);
      // The last byte of each label is forced to 0 after the derived class writes, so the host
      // finds a terminator inside the array.
      properties->label[sizeof(properties->label) - 1] = 0;
      properties->shortLabel[sizeof(properties->shortLabel) - 1] = 0;
      return answer ? 1 : 0;
    }
    case effGetPlugCategory:
      return getPlugCategory();

    case effSetSpeakerArrangement:
      if (ptr == nullptr) {
        return 0;
      }
      // value carries the input arrangement pointer and may be null; ptr is the output
      // arrangement.
      return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                   static_cast<VstSpeakerArrangement*>(ptr))
                 ? 1
                 : 0;
    case effGetSpeakerArrangement: {
      auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
      auto** output = static_cast<VstSpeakerArrangement**>(ptr);
      if (input == nullptr || output == nullptr) {
        return 0;
      }
      *input = nullptr;
      *output = nullptr;
      // Both out-pointers are preset to null just above, so the host reads null for any one the
      // derived class does not fill.
      return getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case effSetBypass:
      // Any nonzero value means bypass on.
      return setBypass(value != 0) ? 1 : 0;

    case effGetEffectName:
      if (ptr == nullptr) {
        return 0;
      }
      return writeAnsweredText(ptr, kEffectNameBound, [this](char* text) { return getEffectName(text); }) ? 1 : 0;
    case effGetVendorString:
      if (ptr == nullptr) {
        return 0;
      }
      return writeAnsweredText(ptr, kVendorStringBound, [this](char* text) { return getVendorString(text); }) ? 1 : 0;
    case effGetProductString:
      if (ptr == nullptr) {
        return 0;
      }
      return writeAnsweredText(ptr, kProductStringBound, [this](char* text) { return getProductString(text); }) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo: {
      if (ptr == nullptr) {
        return 0;
      }
      char text[kTextScratchSize];
      vstCopyText(text, static_cast<const char*>(ptr), kTextScratchSize);
      // The derived answer is returned unchanged, so -1 reaches the host as -1.
      return canDo(text);
    }
    case effGetTailSize:
      return getTailSize();
    case effIdle:
      return fxIdle();
    case effGetParameterProperties: {
      if (ptr == nullptr || !paramIndexOk) {
        return 0;
      }
      auto* properties = static_cast<VstParameterProperties*>(ptr);
      std::memset(properties, 0, sizeof(*properties));
      const bool answer = getParameterProperties(index, properties);
      properties->label[sizeof(properties->label) - 1] = 0;
      properties->shortLabel[sizeof(properties->shortLabel) - 1] = 0;
      properties->categoryLabel[sizeof(properties->categoryLabel) - 1] = 0;
      return answer ? 1 : 0;
    }
    case effGetVstVersion:
      return getVstVersion();

    case effEditKeyDown:
    case effEditKeyUp: {
      // With no editor this answers 0 before a key record is built.
      if (editor == nullptr) {
        return 0;
      }
      VstKeyCode key{};
      key.character = index;
      // The cast keeps only the low 8 bits, so value 0x106 gives 6 (VKEY_ESCAPE).
      key.virt = static_cast<unsigned char>(value);
      key.modifier = modifierBits(opt);
      EditorCallScope scope(editor);
      return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode: {
      EditorCallScope scope(editor);
      // A null editor answers 0.
      return editor != nullptr && editor->setKnobMode(toInt32(value)) ? 1 : 0;
    }

    case effBeginSetProgram:
      return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
      return endSetProgram() ? 1 : 0;
    case effStartProcess:
      return startProcess();
    case effStopProcess:
      return stopProcess();
    case effSetTotalSampleToProcess:
      // With the default setTotalSampleToProcess, the saturated value is echoed back.
      return setTotalSampleToProcess(toInt32(value));
    case effSetPanLaw:
      return setPanLaw(toInt32(value), opt) ? 1 : 0;
    case effBeginLoadBank:
      return ptr != nullptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effBeginLoadProgram:
      return ptr != nullptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effSetProcessPrecision:
      return setProcessPrecision(toInt32(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
      return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
      return getNumMidiOutputChannels();

    default:
      // Opcodes not listed here, including the 1.x ones, go to the base dispatcher.
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

void AudioEffectX::wantEvents(VstInt32 filter) {
  // The filter travels in the value argument.
  callHost(audioMasterWantMidi, 0, filter);
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  // The host's pointer-sized answer is taken as the pointer. Without a host callback that answer
  // is 0, so the result is null.
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as delivered.
  return events != nullptr && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::updateDisplay() {
  return callHost(audioMasterUpdateDisplay) != 0;
}

VstInt32 AudioEffectX::canHostDo(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  // const_cast is needed because the callback's ptr is non-const; the text is passed unchanged.
  return toInt32(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

// The host writes into a scratch buffer of ours, so a host that overruns the
// interface limit cannot overrun the caller's buffer.
bool AudioEffectX::getHostProductString(char* text) {
  if (text == nullptr) {
    return false;
  }
  // At most 63 characters plus a terminator reach text. A host that writes nothing leaves it
  // empty, because the scratch buffer starts zeroed.
  return writeAnsweredText(text, kVstMaxProductStrLen,
                          [this](char* scratch) { return callHost(audioMasterGetProductString, 0, 0, scratch) != 0; });
}

bool AudioEffectX::getHostVendorString(char* text) {
  if (text == nullptr) {
    return false;
  }
  return writeAnsweredText(text, kVstMaxVendorStrLen,
                          [this](char* scratch) { return callHost(audioMasterGetVendorString, 0, 0, scratch) != 0; });
}

VstInt32 AudioEffectX::getHostVendorVersion() {
  return toInt32(callHost(audioMasterGetVendorVersion));
}

bool AudioEffectX::beginEdit(VstInt32 index) {
  // A nonzero host answer gives true.
  return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
  return callHost(audioMasterEndEdit, index) != 0;
}
