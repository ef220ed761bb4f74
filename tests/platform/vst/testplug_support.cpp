/*
 * Loads the test plug-in's shared library at TESTPLUG_PATH with dlopen, looks up an entry point
 * and builds an AEffect through it, with testHostCallback as the host. Plugin then drives that
 * effect. start runs open, sample rate, block size and resume in that order, and the destructor
 * runs suspend and then close. Texts, chunks and events go through the dispatcher, while rendering
 * and parameters call the effect's function pointers directly. The free functions measure a range
 * of rendered samples. The PluginLibrary must outlive each Plugin made from it, because its
 * dlclose can unload the code those pointers lead into.
 */
#include "tests/platform/vst/testplug_support.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace vsttest {

// Atomic, so a test can change the answer while the plug-in reads it from another thread.
std::atomic<VstIntPtr> gHostVersion{2400};

VstIntPtr testHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  // Every opcode but audioMasterVersion, including pin queries, answers 0.
  switch (opcode) {
    case audioMasterVersion:
      return gHostVersion.load();
    case audioMasterPinConnected:
      return 0;
    default:
      return 0;
  }
}

PluginLibrary::PluginLibrary() {
  // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at the
  // first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
  handle = dlopen(TESTPLUG_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror can return null, hence the fallback text.
    const char* e = dlerror();
    loadError = e != nullptr ? e : "dlopen failed";
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle != nullptr) {
    dlclose(handle);
  }
}

VstPluginMainProc PluginLibrary::entry(const char* name) const {
  // Null when the library did not load or the symbol is missing.
  return handle != nullptr ? reinterpret_cast<VstPluginMainProc>(dlsym(handle, name)) : nullptr;
}

// effect stays null when the entry is missing. Every other member dereferences it, so callers must
// check it first.
Plugin::Plugin(const PluginLibrary& library, const char* entryName) {
  VstPluginMainProc main = library.entry(entryName);
  if (main != nullptr) {
    effect = main(&testHostCallback);
  }
}

Plugin::~Plugin() {
  if (effect != nullptr) {
    // Suspends (mains off) before closing.
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
  }
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::start(float sampleRate, int blockSize) {
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
  dispatch(effSetBlockSize, 0, blockSize);
  dispatch(effMainsChanged, 0, 1);
}

// The events and their headers live only in this call, so the plug-in must be done with them when
// processEvents returns. The storage holds the VstEvents header plus one pointer per message, e.g.
// three messages take sizeof(VstEvents) plus three pointer sizes.
void Plugin::sendMidi(const std::vector<MidiMessage>& messages) {
  std::vector<VstMidiEvent> records(messages.size());
  std::vector<char> storage(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
  auto* events = reinterpret_cast<VstEvents*>(storage.data());
  events->numEvents = static_cast<VstInt32>(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    VstMidiEvent& e = records[i];
    // Zeroes the fields that are not set below, such as note length and detune.
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = messages[i].deltaFrames;
    e.midiData[0] = static_cast<char>(messages[i].status);
    e.midiData[1] = static_cast<char>(messages[i].data1);
    e.midiData[2] = static_cast<char>(messages[i].data2);
    events->events[i] = reinterpret_cast<VstEvent*>(&e);
  }
  dispatch(effProcessEvents, 0, 0, events);
}

void Plugin::render(int frames, std::vector<float>& left, std::vector<float>& right) {
  left.assign(static_cast<size_t>(frames), 12345.0f);  // stale data must be replaced
  right.assign(static_cast<size_t>(frames), 12345.0f);
  float* outputs[2] = {left.data(), right.data()};
  // Inputs are null, so only a plug-in that reads no input can be rendered this way.
  effect->processReplacing(effect, nullptr, outputs, frames);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index) {
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  dispatch(opcode, index, 0, buffer);
  // Whatever the plug-in writes, the text ends within the 256 bytes.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

std::vector<uint8_t> Plugin::chunk(bool preset) {
  void* data = nullptr;
  // Index 1 asks for the program chunk, 0 for the bank. The bytes are copied because the pointer
  // belongs to the plug-in.
  const VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
  if (size <= 0 || data == nullptr) {
    return {};
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr Plugin::setChunk(bool preset, std::vector<uint8_t> data) {
  // data is taken by value, so the plug-in gets a pointer into this call's own copy.
  return dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(data.size()), data.data());
}

bool Plugin::setText(VstInt32 index, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  // A shorter text is followed by zeros up to 256 bytes, which gives the plug-in a terminated
  // string.
  buffer.resize(256, 0);
  return dispatch(effString2Parameter, index, 0, buffer.data()) != 0;
}

// Counts rising crossings (from below zero to zero or above) in [begin, end), where end must not
// exceed the signal's size. The frequency is crossings minus one periods over the samples between
// the first and last crossing. For example, at 48 kHz, crossings at 100, 148 and 196 give 2 ×
// 48000 / 96 = 1000 Hz. Fewer than two crossings give 0.
double zeroCrossingFrequency(const std::vector<float>& signal, size_t begin, size_t end, double sampleRate) {
  size_t first = 0;
  size_t last = 0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
      if (crossings == 0) {
        first = i;
      }
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) {
    return 0.0;
  }
  return (crossings - 1) * sampleRate / static_cast<double>(last - first);
}

// Root of the mean square, summed in double; an empty range gives 0.
double rms(const std::vector<float>& signal, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) {
    sum += static_cast<double>(signal[i]) * signal[i];
  }
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// Largest absolute value in the range; an empty range gives 0.
double peak(const std::vector<float>& signal, size_t begin, size_t end) {
  double p = 0.0;
  for (size_t i = begin; i < end; ++i) {
    p = std::fmax(p, std::fabs(static_cast<double>(signal[i])));
  }
  return p;
}

bool hasDenormalOrNonFinite(const std::vector<float>& signal) {
  for (float v : signal) {
    // Flags infinities, NaN and subnormal samples alike.
    if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) {
      return true;
    }
  }
  return false;
}

}  // namespace vsttest
