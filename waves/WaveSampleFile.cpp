// The sample's file operations: the format code decodes into a plain record,
// and only a complete, successful read replaces the sample's data, so a
// damaged file never leaves a half-filled channel behind.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "waves/SampleFileFormat.h"
#include "waves/WaveSample.h"

namespace {

// A channel array from decoded values; non-finite values become 0 so no NaN
// ever reaches the running sum or a generator.
float* AdoptChannel(const std::vector<float>& values, int32_t frames) {
  if (frames <= 0 || values.size() < static_cast<size_t>(frames)) return nullptr;
  float* array = WaveSample_c::AllocArray(frames);
  if (!array) return nullptr;
  for (int32_t i = 0; i < frames; ++i) {
    const float x = values[static_cast<size_t>(i)];
    array[i] = std::isfinite(x) ? x : 0.0f;
  }
  return array;
}

}  // namespace

namespace {

// Fills the sample from a decoded record; the sample was cleared before.
// Returns the frame count, or a negative code when memory runs out (the
// sample then stays empty).
int32_t Install(WaveSample_c& sample, const samplefile::DecodedSample& decoded) {
  const int32_t frames = decoded.frames;
  const int32_t channels = decoded.channels;
  if (frames <= 0 || channels < 1 || channels > 2) return samplefile::kNoFrames;
  float* first = AdoptChannel(decoded.channel[0], frames);
  if (!first) return samplefile::kNoMemory1;
  float* second = nullptr;
  if (channels > 1) {
    second = AdoptChannel(decoded.channel[1], frames);
    if (!second) {
      std::free(first);
      return samplefile::kNoMemory2;
    }
  }
  sample.m_data1 = first;
  sample.m_data2 = second;
  sample.m_frameCount = frames;
  sample.m_channelCount = static_cast<uint16_t>(channels);
  sample.m_bitsPerSample = decoded.bitsPerSample;
  sample.m_sampleRate = decoded.sampleRate;
  if (decoded.blockAlign >= 0) sample.m_blockAlign = decoded.blockAlign;
  sample.m_dataBytes = decoded.dataBytes;
  sample.m_aifc = decoded.aifc;
  sample.m_bigEndian = decoded.bigEndian;
  sample.m_floatData = decoded.floatData;
  sample.m_integrated = decoded.integrated;
  if (decoded.hasLoopStart) sample.m_loopStart = decoded.loopStart;
  if (decoded.hasLoopEnd) sample.m_loopEnd = decoded.loopEnd;
  sample.m_loopFromFile = decoded.loopFromFile;
  return frames;
}

template <typename Reader>
int32_t ReadInto(WaveSample_c& sample, const char* path, Reader reader) {
  LockGuard_c guard(sample.m_lock);
  sample.Clear();
  if (path == nullptr) return samplefile::kNotOpen;
  samplefile::DecodedSample decoded;
  const int32_t result = reader(path, decoded);
  if (result <= 0) return result < 0 ? result : samplefile::kNoFrames;
  return Install(sample, decoded);
}

}  // namespace

bool WaveSample_c::LoadFile(const char* path) {
  LockGuard_c guard(m_lock);
  const int32_t frames = ReadInto(*this, path, samplefile::ReadSampleFile);
  m_reversed = false;
  if (frames <= 0) return false;
  m_info.SetName(path);
  return true;
}

int32_t WaveSample_c::ReadWav(const char* path) {
  return ReadInto(*this, path, samplefile::ReadWavFile);
}

int32_t WaveSample_c::ReadAiff(const char* path) {
  return ReadInto(*this, path, samplefile::ReadAiffFile);
}

int32_t WaveSample_c::ReadRawFloat(const char* path) {
  return ReadInto(*this, path, samplefile::ReadRawFloatFile);
}

bool WaveSample_c::LoadPcm16(const uint8_t* bytes, int32_t sampleCount) {
  LockGuard_c guard(m_lock);
  Clear();
  samplefile::DecodedSample decoded;
  if (!samplefile::DecodePcm16(bytes, sampleCount, decoded)) return false;
  const int32_t rate = m_sampleRate;
  if (Install(*this, decoded) <= 0) return false;
  // The importer knows the rate; the data do not carry one.
  if (decoded.sampleRate <= 0) m_sampleRate = rate;
  return true;
}

int32_t WaveSample_c::WriteWav(const char* path) {
  LockGuard_c guard(m_lock);
  if (!HasData()) return samplefile::wavwrite::kNoData;
  return samplefile::WriteWav(path, m_data1, m_data2, m_channelCount, m_frameCount, m_sampleRate);
}

int32_t WaveSample_c::WriteRawFloat(const char* path) {
  LockGuard_c guard(m_lock);
  if (!HasData()) return samplefile::rawwrite::kNoData;
  return samplefile::WriteRawFloat(path, m_data1, m_data2, m_channelCount, m_frameCount, m_sampleRate);
}

void WaveSample_c::SetOrientation(bool reversed) {
  if (m_integrated)
    ReverseIntegrated(reversed);
  else
    Reverse(reversed);
}

int32_t WaveSample_c::SaveWav(const char* path) {
  LockGuard_c guard(m_lock);
  const bool wasReversed = m_reversed;
  if (wasReversed) SetOrientation(false);
  const int32_t result = WriteWav(path);
  if (wasReversed) SetOrientation(true);
  return result;
}

int32_t WaveSample_c::SaveRawFloat(const char* path) {
  LockGuard_c guard(m_lock);
  const bool wasReversed = m_reversed;
  if (wasReversed) SetOrientation(false);
  const int32_t result = WriteRawFloat(path);
  if (wasReversed) SetOrientation(true);
  return result;
}
