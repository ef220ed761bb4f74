// The effect record's trampolines and the 1.x part of the dispatcher.
//
// Every entry from the host is wrapped in a catch-all: an exception must not
// unwind into a host written in another language.
#include "platform/vst/AudioEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/vst/AEffEditor.h"

// Copies at most bound - 1 bytes and then a terminator, stopping early at the source's own
// terminator. With bound 24 and a 30-character source, strnlen stops at 23, so 23 bytes are copied
// and byte 23 is set to 0. A null source, or a bound of 1, writes only the terminator at
// destination[0].
void vstCopyText(char* destination, const char* source, int bound) {
  if (destination == nullptr || bound <= 0) {
    return;
  }
  // The strnlen limit keeps the scan inside bound - 1 bytes, so an unterminated host string is not
  // read past that point.
  const size_t length = source == nullptr ? 0 : strnlen(source, static_cast<size_t>(bound - 1));
  if (length > 0) {
    std::memcpy(destination, source, length);
  }
  destination[length] = 0;
}

namespace {

// Lets an operation write into a zeroed scratch buffer of ours, then hands at
// most `bound` bytes to the host.
template <typename Write>
void writeBoundedText(void* hostBuffer, int bound, Write write) {
  // Zeroed so that an operation which writes nothing leaves an empty string.
  char scratch[kTextScratchSize] = {};
  write(scratch);
  // The forced terminator lets vstCopyText's strnlen stop inside the scratch buffer whatever the
  // operation left there.
  scratch[kTextScratchSize - 1] = 0;
  vstCopyText(static_cast<char*>(hostBuffer), scratch, bound);
}

}  // namespace

// Negative counts are stored as 0, so numPrograms -3 gives 0. The record's counts copy these
// clamped members, so the dispatcher's range checks and what the host reads agree.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster),
      numPrograms(numPrograms > 0 ? numPrograms : 0),
      numParams(numParams > 0 ? numParams : 0) {
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = &AudioEffect::dispatchEntry;
  cEffect.process = &AudioEffect::processEntry;
  cEffect.setParameter = &AudioEffect::setParameterEntry;
  cEffect.getParameter = &AudioEffect::getParameterEntry;
  cEffect.numPrograms = this->numPrograms;
  cEffect.numParams = this->numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.flags = 0;
  cEffect.ioRatio = 1.0f;
  // Every trampoline reads this back through fromRecord to reach the object.
  cEffect.object = this;
  cEffect.uniqueID = VstFourCC("NoEf");
  cEffect.version = 1;
  cEffect.processReplacing = &AudioEffect::processReplacingEntry;
  // Stays null until canDoubleReplacing(true) installs the trampoline.
  cEffect.processDoubleReplacing = nullptr;
}

AudioEffect::~AudioEffect() {
  // The object owns whatever editor was handed to setEditor.
  delete editor;
  editor = nullptr;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Without a callback, every host query reads as 0.
  return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// Example: flags 0x11 with effFlagsCanReplacing (0x10) cleared gives 0x01; the other bits are
// untouched.
void AudioEffect::setFlag(VstInt32 flag, bool state) {
  if (state) {
    cEffect.flags |= flag;
  } else {
    cEffect.flags &= ~flag;
  }
}

void AudioEffect::canDoubleReplacing(bool state) {
  setFlag(effFlagsCanDoubleReplacing, state);
  // The flag and the pointer change together, so through this method the host sees the
  // double-precision flag only with a function behind it.
  cEffect.processDoubleReplacing = state ? &AudioEffect::processDoubleReplacingEntry : nullptr;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
  // Deleting only a different object lets setEditor(getEditor()) keep the current editor alive.
  if (editor != newEditor) {
    delete editor;
  }
  editor = newEditor;
  // The editor flag follows whether an editor is held, so setEditor(nullptr) also clears it.
  setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setProgram(VstInt32 program) {
  // Out-of-range numbers leave curProgram unchanged.
  if (program >= 0 && program < numPrograms) {
    curProgram = program;
  }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // This calls the virtual setParameter directly, so the 0..1 clamping of setParameterEntry does
  // not apply here. The value then goes to the host in the float argument.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::isOutputConnected(VstInt32 index) {
  // The audioMaster test matters because callHost answers 0 without a host, and that 0 would
  // otherwise read as connected.
  return audioMaster != nullptr && callHost(audioMasterPinConnected, index, 1) == 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Computed once and used by the three parameter-text opcodes.
  const bool paramIndexOk = index >= 0 && index < numParams;
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      // The object is gone after this line, so nothing below may touch members; dispatchEntry only
      // returns the 1.
      delete this;
      return 1;

    case effSetProgram:
      // Checked on the pointer-sized value before narrowing, so a 64-bit value such as 2^32 + 1 is
      // not truncated into program 1.
      if (value >= 0 && value < numPrograms) {
        setProgram(static_cast<VstInt32>(value));
      }
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr != nullptr) {
        // The host's text need not be terminated inside the limit.
        char name[kProgramNameBound];
        // A 24-byte copy holds at most 23 characters plus the terminator.
        vstCopyText(name, static_cast<const char*>(ptr), kProgramNameBound);
        setProgramName(name);
      }
      return 0;
    case effGetProgramName:
      if (ptr != nullptr) {
        writeBoundedText(ptr, kProgramNameBound, [this](char* text) { getProgramName(text); });
      }
      return 0;

    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
      if (ptr != nullptr && paramIndexOk) {
        writeBoundedText(ptr, kParamTextBound, [this, opcode, index](char* text) {
          if (opcode == effGetParamLabel) {
            getParameterLabel(index, text);
          } else if (opcode == effGetParamDisplay) {
            getParameterDisplay(index, text);
          } else {
            getParameterName(index, text);
          }
        });
      } else if (ptr != nullptr) {
        *static_cast<char*>(ptr) = 0;
      }
      return 0;

    case effSetSampleRate:
      // NaN, infinities, zero and negative rates are ignored, leaving sampleRate as it was.
      if (std::isfinite(opt) && opt > 0.0f) {
        setSampleRate(opt);
      }
      return 0;
    case effSetBlockSize:
      // A 64-bit value of 2^31 fails in_range and is ignored instead of wrapping to a negative
      // size.
      if (value > 0 && std::in_range<VstInt32>(value)) {
        setBlockSize(static_cast<VstInt32>(value));
      }
      return 0;
    case effSetBlockSizeAndSampleRate:  // old hosts' single call for both
      if (value > 0 && std::in_range<VstInt32>(value)) {
        setBlockSize(static_cast<VstInt32>(value));
      }
      if (std::isfinite(opt) && opt > 0.0f) {
        setSampleRate(opt);
      }
      return 0;
    case effMainsChanged:
      // Only 0 suspends; any other value resumes.
      if (value == 0) {
        suspend();
      } else {
        resume();
      }
      return 0;

    case effEditGetRect: {
      if (ptr == nullptr) {
        return 0;
      }
      *static_cast<ERect**>(ptr) = nullptr;
      EditorCallScope scope(editor);
      return editor != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    }
    case effEditOpen: {
      if (editor == nullptr || ptr == nullptr) {
        return 0;
      }
      EditorCallScope scope(editor);
      // An editor left open is closed first, so open is not called on an editor that is already
      // open.
      if (editor->isOpen()) {
        editor->close();
      }
      return editor->open(ptr) ? 1 : 0;
    }
    case effEditClose: {
      EditorCallScope scope(editor);
      if (editor != nullptr && editor->isOpen()) {
        editor->close();
      }
      return 0;
    }
    case effEditIdle: {
      EditorCallScope scope(editor);
      if (editor != nullptr && editor->isOpen()) {
        editor->idle();
      }
      return 0;
    }

    case effGetChunk: {
      if (ptr == nullptr) {
        return 0;
      }
      void* data = nullptr;
      // A nonzero index asks for a preset chunk rather than a bank.
      const VstInt32 size = getChunk(&data, index != 0);
      // A zero or negative size and a null pointer both answer 0 with a null out-pointer, so a
      // pointer reaches the host only together with a positive size.
      if (size <= 0 || data == nullptr) {
        *static_cast<void**>(ptr) = nullptr;
        return 0;
      }
      *static_cast<void**>(ptr) = data;
      return size;
    }
    case effSetChunk:
      // value carries the byte count; it must be positive and fit in 32 bits before it is
      // narrowed.
      if (ptr == nullptr || value <= 0 || !std::in_range<VstInt32>(value)) {
        return 0;
      }
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);

    default:
      return 0;
  }
}

AudioEffect* AudioEffect::fromRecord(AEffect* e) {
  // The magic check turns away records not set up by the constructor before object is cast.
  if (e == nullptr || e->magic != kEffectMagic) {
    return nullptr;
  }
  return static_cast<AudioEffect*>(e->object);
}

VstIntPtr AudioEffect::dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt) {
  AudioEffect* effect = fromRecord(e);
  if (effect == nullptr) {
    return 0;
  }
  try {
    return effect->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

namespace {

// An absent buffer array is only acceptable when there are no such pins.
bool buffersPresent(const AEffect& record, const void* inputs, const void* outputs) {
  // Example: numInputs 0 with inputs null passes, while numOutputs 2 with outputs null fails.
  return (inputs != nullptr || record.numInputs <= 0) && (outputs != nullptr || record.numOutputs <= 0);
}

}  // namespace

void AudioEffect::processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  AudioEffect* effect = fromRecord(e);
  // Zero or negative frame counts and missing buffer arrays return before the object is called,
  // leaving the host's buffers as they were.
  if (effect == nullptr || sampleFrames <= 0 || !buffersPresent(*e, inputs, outputs)) {
    return;
  }
  try {
    effect->process(inputs, outputs, sampleFrames);
  } catch (...) {}
}

void AudioEffect::processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  AudioEffect* effect = fromRecord(e);
  if (effect == nullptr || sampleFrames <= 0 || !buffersPresent(*e, inputs, outputs)) {
    return;
  }
  try {
    effect->processReplacing(inputs, outputs, sampleFrames);
  } catch (...) {}
}

void AudioEffect::processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames) {
  AudioEffect* effect = fromRecord(e);
  if (effect == nullptr || sampleFrames <= 0 || !buffersPresent(*e, inputs, outputs)) {
    return;
  }
  try {
    effect->processDoubleReplacing(inputs, outputs, sampleFrames);
  } catch (...) {}
}

// Host values are normalised; anything outside 0..1 is pulled in and values
// that are not numbers are dropped, so derived classes never see them.
void AudioEffect::setParameterEntry(AEffect* e, VstInt32 index, float value) {
  AudioEffect* effect = fromRecord(e);
  if (effect == nullptr || index < 0 || index >= effect->numParams || std::isnan(value)) {
    return;
  }
  // Infinities are not NaN, so +inf arrives as 1.0 and -inf as 0.0; likewise 1.5 becomes 1.0 and
  // -0.2 becomes 0.0.
  const float bounded = std::clamp(value, 0.0f, 1.0f);
  try {
    effect->setParameter(index, bounded);
  } catch (...) {}
}

float AudioEffect::getParameterEntry(AEffect* e, VstInt32 index) {
  AudioEffect* effect = fromRecord(e);
  if (effect == nullptr || index < 0 || index >= effect->numParams) {
    return 0.0f;
  }
  try {
    // The derived answer is passed back unclamped.
    return effect->getParameter(index);
  } catch (...) {
    return 0.0f;
  }
}
