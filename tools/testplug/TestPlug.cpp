/*
 * A stereo eight-voice synth on AudioEffectX. processEvents queues MIDI by frame offset, and
 * render plays that queue in order: it renders the audio between events, applies each event to the
 * voices, then clears the queue for the next block. Parameter values live in atomics that
 * setParameter writes and render reads once per block. The programs array holds the stored copies.
 * setProgram, getChunk and setChunk move values between the stored programs and the live atomics.
 */
#include "tools/testplug/TestPlug.h"

#include <cmath>
#include <cstring>

#include "platform/vst/PluginFactory.h"

// Each call returns a new heap instance bound to the host's callback.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
  return new testplug::TestPlug(audioMaster);
}

namespace testplug {

namespace {

constexpr int kRenderPiece = 256;  // frames mixed at a time on the stack
// Rates below this would make the envelope and tuning maths meaningless.
constexpr float kMinSampleRate = 1000.0f;
// Anything quieter than this is written as exact zero: no denormals leave us.
constexpr float kSilenceFloor = 1e-30f;

struct ProgramPreset {
  const char* name;
  float gainDb, attackMs, releaseMs, tuneCents;
};

constexpr ProgramPreset kPresets[kNumPrograms] = {
    {"Soft Pad", -6.0f, 400.0f, 1200.0f, 0.0f},
    {"Pluck", -3.0f, 2.0f, 150.0f, 0.0f},
    {"Organ", -9.0f, 10.0f, 30.0f, 0.0f},
    {"Detuned", -6.0f, 40.0f, 600.0f, -30.0f},
};

}  // namespace

// The presets are given in units and converted here to normalised values. For example, an attack
// of 400 ms becomes (400 − 1) / 1999 ≈ 0.2.
TestPlug::TestPlug(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
  setUniqueID(VstFourCC("Tpl1"));
  setNumInputs(0);
  setNumOutputs(kNumOutputs);
  canProcessReplacing(true);
  isSynth(true);
  programsAreChunks(true);
  for (int p = 0; p < kNumPrograms; ++p) {
    const ProgramPreset& preset = kPresets[p];
    std::memset(programs[p].name, 0, kNameBytes);
    // The name is zeroed first and copied up to 23 characters, so it is always terminated and its
    // padding is reproducible.
    std::strncpy(programs[p].name, preset.name, kNameBytes - 1);
    programs[p].values[kGain] = toNormalised(kGain, preset.gainDb);
    programs[p].values[kAttack] = toNormalised(kAttack, preset.attackMs);
    programs[p].values[kRelease] = toNormalised(kRelease, preset.releaseMs);
    programs[p].values[kTune] = toNormalised(kTune, preset.tuneCents);
  }
  // The instrument starts with program 0 live and every voice idle.
  loadLiveValues(programs[0]);
  resetVoices();
}

// --- Programs ------------------------------------------------------------

void TestPlug::storeLiveValues(Program& program) const {
  for (int i = 0; i < kNumParams; ++i) {
    program.values[i] = values[i].load(std::memory_order_relaxed);
  }
}

void TestPlug::loadLiveValues(const Program& program) {
  for (int i = 0; i < kNumParams; ++i) {
    values[i].store(program.values[i], std::memory_order_relaxed);
  }
}

// Live edits are saved into the outgoing program before the new one loads, so changes survive
// switching back. Choosing the current program leaves the live values alone.
void TestPlug::setProgram(VstInt32 program) {
  if (program < 0 || program >= kNumPrograms || program == curProgram) {
    return;
  }
  storeLiveValues(programs[curProgram]);
  curProgram = program;
  loadLiveValues(programs[curProgram]);
}

void TestPlug::setProgramName(char* name) {
  // Zeroing first keeps the bytes after the name at zero, which the chunk writer relies on for
  // reproducible output.
  std::memset(programs[curProgram].name, 0, kNameBytes);
  vstCopyText(programs[curProgram].name, name, kNameBytes);
}

void TestPlug::getProgramName(char* name) {
  vstCopyText(name, programs[curProgram].name, kNameBytes);
}

bool TestPlug::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) {
    return false;
  }
  vstCopyText(text, programs[index].name, kNameBytes);
  return true;
}

// --- Parameters ----------------------------------------------------------

void TestPlug::setParameter(VstInt32 index, float value) {
  // Values outside 0..1, NaN included, are ignored, so the live values always stay in range.
  if (index >= 0 && index < kNumParams && value >= 0.0f && value <= 1.0f) {
    values[index].store(value, std::memory_order_relaxed);
  }
}

float TestPlug::getParameter(VstInt32 index) {
  return index >= 0 && index < kNumParams ? values[index].load(std::memory_order_relaxed) : 0.0f;
}

void TestPlug::getParameterLabel(VstInt32 index, char* label) {
  vstCopyText(label, index >= 0 && index < kNumParams ? paramInfo(index).label : "", kParamTextBound);
}

void TestPlug::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams) {
    *text = 0;
    return;
  }
  formatParam(index, getParameter(index), text);
}

void TestPlug::getParameterName(VstInt32 index, char* text) {
  vstCopyText(text, index >= 0 && index < kNumParams ? paramInfo(index).name : "", kParamTextBound);
}

// Parsed text is stored through setParameter, the same path the host uses.
bool TestPlug::string2parameter(VstInt32 index, char* text) {
  float normalised = 0.0f;
  if (index < 0 || index >= kNumParams || !parseParam(index, text, normalised)) {
    return false;
  }
  setParameter(index, normalised);
  return true;
}

bool TestPlug::canParameterBeAutomated(VstInt32 index) {
  return index >= 0 && index < kNumParams;
}

// --- Chunks --------------------------------------------------------------

VstInt32 TestPlug::getChunk(void** data, bool isPreset) {
  size_t size = 0;
  // A preset is the current program with the live values laid over it. The stored programs
  // themselves are not changed.
  if (isPreset) {
    Program current = programs[curProgram];
    storeLiveValues(current);
    size = writeChunk(&current, 1, 0, chunkBuffer);
  } else {
    // For a bank, only the current program's copy takes the live values.
    Program bank[kNumPrograms];
    std::memcpy(bank, programs, sizeof(bank));
    storeLiveValues(bank[curProgram]);
    size = writeChunk(bank, kNumPrograms, curProgram, chunkBuffer);
  }
  *data = chunkBuffer;
  return static_cast<VstInt32>(size);
}

VstInt32 TestPlug::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t size = static_cast<size_t>(byteSize);
  int current = 0;
  // A preset replaces only the current program. A bank replaces all four programs and restores the
  // bank's stored current index. Any refused chunk returns 0 and changes nothing.
  if (isPreset) {
    Program loaded;
    if (!readChunk(bytes, size, 1, &loaded, current)) {
      return 0;
    }
    programs[curProgram] = loaded;
    loadLiveValues(loaded);
    return 1;
  }
  Program bank[kNumPrograms];
  if (!readChunk(bytes, size, kNumPrograms, bank, current)) {
    return 0;
  }
  std::memcpy(programs, bank, sizeof(bank));
  curProgram = current;
  loadLiveValues(programs[curProgram]);
  return 1;
}

// --- Life cycle ----------------------------------------------------------

void TestPlug::setSampleRate(float newRate) {
  // Rates under 1000 Hz are raised to 1000 Hz.
  AudioEffectX::setSampleRate(newRate < kMinSampleRate ? kMinSampleRate : newRate);
}

// Clearing the voices and the event queue on resume and on suspend means no note or stale event
// survives a stop.
void TestPlug::resume() {
  resetVoices();
  AudioEffectX::resume();
}

void TestPlug::suspend() {
  resetVoices();
}

void TestPlug::resetVoices() {
  for (TestVoice& voice : voices) {
    voice.reset();
  }
  pendingCount = 0;
}

// --- MIDI ----------------------------------------------------------------

VstInt32 TestPlug::processEvents(VstEvents* events) {
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = events->events[i];
    // Non-MIDI events are skipped. Events after the 512th in a block are dropped.
    if (event == nullptr || event->type != kVstMidiType || pendingCount >= kMaxPendingEvents) {
      continue;
    }
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    // Negative offsets play at frame 0. Data bytes are masked to 7 bits, so a stray high bit
    // cannot push a note past 127.
    PendingEvent entry{midi->deltaFrames < 0 ? 0 : midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                       static_cast<uint8_t>(midi->midiData[1] & 0x7F), static_cast<uint8_t>(midi->midiData[2] & 0x7F)};
    // Keep the list ordered by offset; equal offsets stay in arrival order.
    int at = pendingCount;
    // Insertion sort. An equal offset does not move, which keeps arrival order for events on the
    // same frame.
    while (at > 0 && pending[at - 1].deltaFrames > entry.deltaFrames) {
      pending[at] = pending[at - 1];
      --at;
    }
    pending[at] = entry;
    ++pendingCount;
  }
  return 1;
}

void TestPlug::startNote(int note, int velocity, const VoiceTiming& timing) {
  TestVoice* chosen = nullptr;
  // A key that is already sounding reuses its own voice, so repeating a note never stacks two
  // voices on it.
  for (TestVoice& voice : voices) {  // the same key retriggers its voice
    if (!voice.isIdle() && voice.getNote() == note) {
      chosen = &voice;
      break;
    }
  }
  for (int pass = 0; chosen == nullptr && pass < 3; ++pass) {
    for (TestVoice& voice : voices) {
      // Pass 0: a free voice; pass 1: the quietest releasing one; pass 2: the oldest.
      const bool candidate = pass == 0 ? voice.isIdle() : (pass == 1 ? voice.isReleasing() : true);
      if (!candidate) {
        continue;
      }
      if (chosen == nullptr || (pass == 1 && voice.getLevel() < chosen->getLevel()) ||
          (pass == 2 && voice.getAge() < chosen->getAge())) {
        chosen = &voice;
      }
      if (pass == 0) {
        break;
      }
    }
  }
  chosen->noteOn(note, velocity, ++noteAge, timing);
}

void TestPlug::applyEvent(const PendingEvent& event, const VoiceTiming& timing) {
  // The channel nibble is masked off, so every channel plays alike.
  const uint8_t kind = event.status & 0xF0;
  if (kind == 0x90 && event.data2 > 0) {
    startNote(event.data1, event.data2, timing);
  } else if (kind == 0x80 || kind == 0x90) {
    for (TestVoice& voice : voices) {
      if (voice.isHeld() && voice.getNote() == event.data1) {
        voice.noteOff(timing);
      }
    }
  } else if (kind == 0xB0 && event.data1 == 120) {  // all sound off
    for (TestVoice& voice : voices) {
      voice.reset();
    }
  } else if (kind == 0xB0 && event.data1 == 123) {  // all notes off
    for (TestVoice& voice : voices) {
      voice.noteOff(timing);
    }
  }
}

// --- Audio ---------------------------------------------------------------

void TestPlug::process(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
  render(outputs, sampleFrames, true);
}

void TestPlug::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
  render(outputs, sampleFrames, false);
}

void TestPlug::render(float** outputs, VstInt32 frames, bool accumulate) {
  // The parameters are read once per block, so a change made mid-block takes effect at the next
  // block.
  const float gainDb = toUnits(kGain, values[kGain].load(std::memory_order_relaxed));
  VoiceTiming timing{};
  timing.sampleRate = getSampleRate() < kMinSampleRate ? kMinSampleRate : getSampleRate();
  // Cents become a frequency ratio. For example, -30 cents gives 2^(−30/1200) ≈ 0.983.
  timing.tuneRatio = std::exp2(toUnits(kTune, values[kTune].load(std::memory_order_relaxed)) / 1200.0);
  timing.attackMs = toUnits(kAttack, values[kAttack].load(std::memory_order_relaxed));
  timing.releaseMs = toUnits(kRelease, values[kRelease].load(std::memory_order_relaxed));
  // Decibels to linear gain. For example, -6 dB gives about 0.501.
  const float gain = std::pow(10.0f, gainDb / 20.0f);

  // Events beyond the block play on its last frame rather than being lost.
  VstInt32 position = 0;
  for (int e = 0; e < pendingCount; ++e) {
    // Offsets at or past the block's end play on its last frame.
    const VstInt32 at = pending[e].deltaFrames < frames ? pending[e].deltaFrames : frames - 1;
    // Several events on one frame render nothing between them and are applied in queue order.
    if (at > position) {
      renderPiece(outputs, position, at - position, accumulate, timing, gain);
      position = at;
    }
    applyEvent(pending[e], timing);
  }
  pendingCount = 0;
  if (position < frames) {
    renderPiece(outputs, position, frames - position, accumulate, timing, gain);
  }
}

void TestPlug::renderPiece(float** outputs, VstInt32 offset, VstInt32 frames, bool accumulate,
                           const VoiceTiming& timing, float gain) {
  float mix[kRenderPiece];
  // The audio is mixed in pieces of at most 256 frames, so the stack buffer never grows with the
  // block size.
  while (frames > 0) {
    const int n = frames < kRenderPiece ? frames : kRenderPiece;
    // The buffer is cleared before the voices write into it for each piece.
    std::memset(mix, 0, sizeof(float) * static_cast<size_t>(n));
    for (TestVoice& voice : voices) {
      voice.process(mix, n, timing);
    }
    for (int i = 0; i < n; ++i) {
      const float v = mix[i] * gain;
      mix[i] = std::fabs(v) < kSilenceFloor ? 0.0f : v;
    }
    for (int c = 0; c < kNumOutputs; ++c) {
      float* out = outputs[c];
      // A missing output channel is skipped rather than written.
      if (out == nullptr) {
        continue;
      }
      out += offset;
      // process adds into the host's buffers, while processReplacing overwrites them.
      if (accumulate) {
        for (int i = 0; i < n; ++i) {
          out[i] += mix[i];
        }
      } else {
        std::memcpy(out, mix, sizeof(float) * static_cast<size_t>(n));
      }
    }
    offset += n;
    frames -= n;
  }
}

// --- Identity ------------------------------------------------------------

bool TestPlug::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (index < 0 || index >= kNumOutputs) {
    return false;
  }
  vstCopyText(properties->label, index == 0 ? "TestPlug L" : "TestPlug R", kVstMaxLabelLen);
  vstCopyText(properties->shortLabel, index == 0 ? "TP L" : "TP R", kVstMaxShortLabelLen);
  properties->flags = kVstPinIsActive | kVstPinIsStereo;
  properties->arrangementType = kSpeakerArrStereo;
  return true;
}

bool TestPlug::getEffectName(char* name) {
  vstCopyText(name, "TestPlug", kVstMaxEffectNameLen);
  return true;
}

bool TestPlug::getVendorString(char* text) {
  vstCopyText(text, "Quarnel", kVstMaxVendorStrLen);
  return true;
}

bool TestPlug::getProductString(char* text) {
  vstCopyText(text, "TestPlug", kVstMaxProductStrLen);
  return true;
}

VstInt32 TestPlug::getVendorVersion() {
  return 1000;
}

VstInt32 TestPlug::canDo(char* text) {
  // Only MIDI and event reception are claimed. Anything else answers -1.
  if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) {
    return 1;
  }
  return -1;
}

VstInt32 TestPlug::getNumMidiInputChannels() {
  return 16;
}

}  // namespace testplug
