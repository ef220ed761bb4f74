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
  sample.MarkMayHoldData();
  sample.data1_ = first;
  sample.data2_ = second;
  sample.frameCount_ = frames;
  sample.channelCount_ = static_cast<uint16_t>(channels);
  sample.bitsPerSample_ = decoded.bitsPerSample;
  sample.sampleRate_ = decoded.sampleRate;
  if (decoded.blockAlign >= 0) sample.blockAlign_ = decoded.blockAlign;
  sample.dataBytes_ = decoded.dataBytes;
  sample.aifc_ = decoded.aifc;
  sample.bigEndian_ = decoded.bigEndian;
  sample.floatData_ = decoded.floatData;
  sample.integrated_ = decoded.integrated;
  if (decoded.hasLoopStart) sample.loopStart_ = decoded.loopStart;
  if (decoded.hasLoopEnd) sample.loopEnd_ = decoded.loopEnd;
  sample.loopFromFile_ = decoded.loopFromFile;
  return frames;
}

template <typename Reader>
int32_t ReadInto(WaveSample_c& sample, const char* path, Reader reader) {
  LockGuard_c guard(sample.lock_);
  sample.Clear();
  if (path == nullptr) return samplefile::kNotOpen;
  samplefile::DecodedSample decoded;
  const int32_t result = reader(path, decoded);
  if (result <= 0) return result < 0 ? result : samplefile::kNoFrames;
  return Install(sample, decoded);
}

}  // namespace

bool WaveSample_c::LoadFile(const char* path) {
  LockGuard_c guard(lock_);
  const int32_t frames = ReadInto(*this, path, samplefile::ReadSampleFile);
  loadResult_ = frames;
  reversed_ = false;
  if (frames <= 0) return false;
  info_.SetName(path);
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
  LockGuard_c guard(lock_);
  Clear();
  samplefile::DecodedSample decoded;
  if (!samplefile::DecodePcm16(bytes, sampleCount, decoded)) return false;
  const int32_t rate = sampleRate_;
  if (Install(*this, decoded) <= 0) return false;
  // The importer knows the rate; the data do not carry one.
  if (decoded.sampleRate <= 0) sampleRate_ = rate;
  return true;
}

int32_t WaveSample_c::WriteWav(const char* path) {
  LockGuard_c guard(lock_);
  if (!HasData()) return samplefile::wavwrite::kNoData;
  return samplefile::WriteWav(path, data1_, data2_, channelCount_, frameCount_, sampleRate_);
}

int32_t WaveSample_c::WriteRawFloat(const char* path) {
  LockGuard_c guard(lock_);
  if (!HasData()) return samplefile::rawwrite::kNoData;
  return samplefile::WriteRawFloat(path, data1_, data2_, channelCount_, frameCount_, sampleRate_);
}

void WaveSample_c::SetOrientation(bool reversed) {
  if (integrated_)
    ReverseIntegrated(reversed);
  else
    Reverse(reversed);
}

int32_t WaveSample_c::SaveWav(const char* path) {
  LockGuard_c guard(lock_);
  const bool wasReversed = reversed_;
  if (wasReversed) SetOrientation(false);
  const int32_t result = WriteWav(path);
  if (wasReversed) SetOrientation(true);
  return result;
}

int32_t WaveSample_c::SaveRawFloat(const char* path) {
  LockGuard_c guard(lock_);
  const bool wasReversed = reversed_;
  if (wasReversed) SetOrientation(false);
  const int32_t result = WriteRawFloat(path);
  if (wasReversed) SetOrientation(true);
  return result;
}

int32_t WaveSample_c::SaveRawFloatTo(Disk_c& disk) {
  LockGuard_c guard(lock_);
  if (!HasData()) return samplefile::rawwrite::kNoData;
  const bool wasReversed = reversed_;
  if (wasReversed) SetOrientation(false);
  const int32_t result = samplefile::WriteRawFloatTo(disk, data1_, data2_, channelCount_, frameCount_, sampleRate_);
  if (wasReversed) SetOrientation(true);
  return result;
}
