// Host parameters and the state chunk while the product's parameter map does
// not exist yet: every host index keeps a normalised value in a plain store,
// names read "hidden" (no entry) or "reserved" (beyond the map), and the state
// chunk is one block of our own that carries those values.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/Synth.h"

namespace {

// Chunk block: id, byte size including this header, value count, then the
// values as 32-bit floats; every word little-endian as the platform stores it.
constexpr uint32_t kValueBlockId = (uint32_t{'H'} << 24) | (uint32_t{'P'} << 16) | (uint32_t{'R'} << 8) | 'M';
constexpr size_t kValueBlockHeader = 3 * sizeof(uint32_t);

void WriteWord(uint8_t* at, uint32_t value) {
  std::memcpy(at, &value, sizeof value);
}

uint32_t ReadWord(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

void Synth::setParameter(VstInt32 index, float value) {
  if (index < 0 || index >= numParams || config_.stride <= 0) return;
  if (index % config_.stride >= config_.hostParameters) return;
  // These hosts send stale values while they load; the first block ends that.
  if ((hostId_ == kHostOrion || hostId_ == kHostSamplitude) && processedSamples_.load() == 0) return;
  if (!(value >= 0.0f && value <= 1.0f)) return;
  parameterValues_[static_cast<size_t>(index)].store(value);
}

float Synth::getParameter(VstInt32 index) {
  if (index < 0 || index >= numParams) return 0.0f;
  return parameterValues_[static_cast<size_t>(index)].load();
}

void Synth::getParameterName(VstInt32 index, char* text) {
  if (text == nullptr) return;
  if (!opened_.load()) open();
  if (!opened_.load()) {
    std::snprintf(text, kTextScratchSize, "uninitialized");
    return;
  }
  const int32_t local = config_.stride > 0 ? index % config_.stride : index;
  std::snprintf(text, kTextScratchSize, "%s", local < config_.parameterTotal ? "hidden" : "reserved");
}

void Synth::getParameterLabel(VstInt32 index, char* label) {
  if (label == nullptr) return;
  if (!opened_.load()) open();
  std::snprintf(label, kTextScratchSize, "%s", opened_.load() ? "-" : "---");
}

void Synth::getParameterDisplay(VstInt32 index, char* text) {
  if (text == nullptr) return;
  if (!opened_.load()) open();
  std::snprintf(text, kTextScratchSize, "%s", opened_.load() ? "-" : "---");
}

VstInt32 Synth::getChunk(void** data, bool isPreset) {
  if (data == nullptr) return 0;
  // This host saves right after queuing program changes; let them land first.
  if (hostId_ == kHostKore) ProcessIdleQueue();
  const auto count = static_cast<size_t>(numParams);
  const size_t size = kValueBlockHeader + count * sizeof(float);
  chunkBuffer_.assign(size, 0);
  uint8_t* out = chunkBuffer_.data();
  WriteWord(out, kValueBlockId);
  WriteWord(out + 4, static_cast<uint32_t>(size));
  WriteWord(out + 8, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const float value = parameterValues_[i].load();
    std::memcpy(out + kValueBlockHeader + i * sizeof(float), &value, sizeof value);
  }
  *data = out;
  return static_cast<VstInt32>(size);
}

VstInt32 Synth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  // Queued idle work (program changes) runs before the new state lands.
  ProcessIdleQueue();
  if (data == nullptr || byteSize < static_cast<VstInt32>(kValueBlockHeader)) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  const auto count = static_cast<size_t>(numParams);
  // Anything that is not exactly our block for this instance is refused whole.
  if (ReadWord(in) != kValueBlockId || ReadWord(in + 4) != static_cast<uint32_t>(byteSize) ||
      ReadWord(in + 8) != count || static_cast<size_t>(byteSize) != kValueBlockHeader + count * sizeof(float)) {
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    float value = 0.0f;
    std::memcpy(&value, in + kValueBlockHeader + i * sizeof(float), sizeof value);
    if (!(value >= 0.0f && value <= 1.0f)) return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    float value = 0.0f;
    std::memcpy(&value, in + kValueBlockHeader + i * sizeof(float), sizeof value);
    parameterValues_[i].store(value);
  }
  bankOrPresetLoaded_.store(true);
  return 1;
}
