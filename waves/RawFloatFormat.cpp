// Raw float files (.Q9W plain, .Q9X running sum): a 40-byte header whose
// data byte count and rate are stored as base-100 digits, one byte each, then
// each channel whole as little-endian float32. One block per channel keeps
// reads and writes to a call per channel.
#include <bit>

#include "framework/Disk.h"
#include "framework/StagedFile.h"
#include "waves/SampleFileDecode.h"

namespace samplefile {
namespace {

constexpr uint64_t kHeaderBytes = 40;
// d0 is one byte: 256 x 1,000,000 data bytes no longer fit.
constexpr int64_t kMaxDataBytes = 256000000 - 1;
// r0 is one byte: 256 x 10,000 Hz no longer fit.
constexpr int32_t kMaxRate = kMaxSampleRate;
static_assert(kMaxRate / 10000 <= 255);

}  // namespace

int32_t ReadRawFloat(ByteSource& s, DecodedSample& out) {
  out.Reset();
  uint8_t h[kHeaderBytes];
  if (!s.Read(0, h, kHeaderBytes)) return raw::kShortHeader;
  const int channels = h[12];
  if (channels > 2) return raw::kTooManyChannels;
  if (channels == 0) return kZeroChannels;
  const int64_t bytes = h[8] * int64_t{1000000} + h[9] * 10000 + h[10] * 100 + h[11];
  const int32_t rate = h[13] * 10000 + h[14] * 100 + h[15];
  if (rate <= 0) return kBadRate;
  const int32_t shortCode = channels > 1 ? kShortStereo : kShortMono;
  const int64_t frames = bytes / (channels * 4);
  // The declared data must really follow the header.
  if (frames == 0 || static_cast<uint64_t>(bytes) > s.Size() - kHeaderBytes) return shortCode;
  const auto n = static_cast<int32_t>(frames);
  if (const int32_t code = detail::AllocateChannels(out, channels, n); code != 0) {
    out.Reset();
    return code;
  }
  for (int ch = 0; ch < channels; ++ch) {
    if (!detail::DecodePlanarFloat(s, kHeaderBytes + static_cast<uint64_t>(ch) * n * 4, ch, n, out)) {
      out.Reset();
      return shortCode;
    }
  }
  out.frames = n;
  out.channels = static_cast<uint16_t>(channels);
  out.bitsPerSample = 24;  // the files carry no bit depth
  out.sampleRate = rate;
  out.dataBytes = static_cast<int32_t>(bytes);
  return n;
}

int32_t ReadRawFloat(const void* data, size_t size, DecodedSample& out) {
  MemorySource source(data, size);
  return ReadRawFloat(source, out);
}

int32_t WriteRawFloatTo(Disk_c& disk, const float* first, const float* second, int32_t channels, int32_t frames,
                        int32_t sampleRate) {
  if (first == nullptr || frames <= 0) return rawwrite::kNoData;
  if (channels == 2 && second == nullptr) return rawwrite::kNoSecond;
  if (channels != 1 && channels != 2) return rawwrite::kBadChannels;
  const int64_t bytes = int64_t{channels} * frames * 4;
  // Refused before opening: the header could not say it correctly.
  if (bytes > kMaxDataBytes) return rawwrite::kTooLarge;
  if (sampleRate <= 0 || sampleRate > kMaxRate) return rawwrite::kBadRate;

  uint8_t h[kHeaderBytes] = {};
  h[8] = static_cast<uint8_t>(bytes / 1000000);
  h[9] = static_cast<uint8_t>(bytes % 1000000 / 10000);
  h[10] = static_cast<uint8_t>(bytes % 10000 / 100);
  h[11] = static_cast<uint8_t>(bytes % 100);
  h[12] = static_cast<uint8_t>(channels);
  h[13] = static_cast<uint8_t>(sampleRate / 10000);
  h[14] = static_cast<uint8_t>(sampleRate % 10000 / 100);
  h[15] = static_cast<uint8_t>(sampleRate % 100);

  bool ok = disk.WriteBytes(h, static_cast<int32_t>(kHeaderBytes)) == static_cast<int32_t>(kHeaderBytes);
  // The files are little-endian floats, the memory layout of every target.
  static_assert(sizeof(float) == 4 && std::endian::native == std::endian::little);
  const int32_t channelBytes = frames * 4;
  if (ok) ok = disk.WriteBytes(first, channelBytes) == channelBytes;
  if (ok && channels == 2) ok = disk.WriteBytes(second, channelBytes) == channelBytes;
  return ok ? frames : rawwrite::kWriteFailed;
}

int32_t WriteRawFloat(const char* path, const float* first, const float* second, int32_t channels, int32_t frames,
                      int32_t sampleRate) {
  return WriteStaged(path, rawwrite::kWriteFailed, [&](Disk_c& disk) {
    return WriteRawFloatTo(disk, first, second, channels, frames, sampleRate);
  });
}

int32_t WriteStaged(const char* path, int32_t failedCode, const std::function<int32_t(Disk_c&)>& write) {
  StagedFile_c file;
  if (!file.Begin(path)) return kNotOpen;
  const int32_t result = write(file.Disk());
  if (result <= 0) return result;
  if (!file.Finish()) return failedCode;
  return file.Replace(path) ? result : kNotOpen;
}

}  // namespace samplefile
