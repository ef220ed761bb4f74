// WAV writer: always 24-bit integer PCM behind the 44-byte header, frames
// interleaved. Values are clamped to -1..1 so an unnormalised sample cannot
// wrap around into a full-scale click.
#include <algorithm>
#include <cmath>

#include "framework/Disk.h"
#include "waves/SampleFileFormat.h"

namespace samplefile {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Positive values scale by 2^23 - 1, negative ones by 2^23, the scales the
// readers divide by, so both ends of the range hit the full-scale codes and
// every value reads back within one step. Both sides cut toward zero.
uint32_t Encode24(float x) {
  if (!std::isfinite(x)) return 0;
  const double v = std::clamp(static_cast<double>(x), -1.0, 1.0);
  const auto code =
      v >= 0.0 ? static_cast<int32_t>(v * 8388607.0 + 0.01) : -static_cast<int32_t>(-v * 8388608.0 + 0.01);
  return static_cast<uint32_t>(code) & 0xFFFFFFu;
}

bool Write(Disk_c& disk, const void* bytes, int32_t count) {
  return disk.WriteBytes(bytes, count) == count;
}

int32_t WriteBody(Disk_c& disk, const float* first, const float* second, int32_t channels, int32_t frames,
                  int32_t sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(channels) * static_cast<uint32_t>(frames) * 3u;
  uint8_t field[4];
  if (!Write(disk, "RIFF", 4)) return wavwrite::kRiff;
  Put32(field, dataBytes + 36);
  if (!Write(disk, field, 4)) return wavwrite::kRiffSize;
  if (!Write(disk, "WAVE", 4)) return wavwrite::kWave;
  if (!Write(disk, "fmt ", 4)) return wavwrite::kFmt;
  Put32(field, 16);
  if (!Write(disk, field, 4)) return wavwrite::kFmtSize;
  uint8_t format[16];
  Put16(format, 1);
  Put16(format + 2, static_cast<uint32_t>(channels));
  Put32(format + 4, static_cast<uint32_t>(sampleRate));
  Put32(format + 8, static_cast<uint32_t>(channels) * static_cast<uint32_t>(sampleRate) * 3u);
  Put16(format + 12, static_cast<uint32_t>(channels) * 3u);
  Put16(format + 14, 24);
  if (!Write(disk, format, 16)) return wavwrite::kFormat;
  if (!Write(disk, "data", 4)) return wavwrite::kData;
  Put32(field, dataBytes);
  if (!Write(disk, field, 4)) return wavwrite::kDataSize;

  constexpr int32_t kBlockFrames = 4096;
  uint8_t block[kBlockFrames * 2 * 3];
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(kBlockFrames, frames - done);
    uint8_t* p = block;
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t ch = 0; ch < channels; ++ch) {
        const uint32_t code = Encode24((ch == 0 ? first : second)[done + i]);
        p[0] = static_cast<uint8_t>(code);
        p[1] = static_cast<uint8_t>(code >> 8);
        p[2] = static_cast<uint8_t>(code >> 16);
        p += 3;
      }
    }
    if (!Write(disk, block, static_cast<int32_t>(p - block))) return wavwrite::kSamples;
    done += n;
  }
  return frames;
}

}  // namespace

int32_t WriteWavTo(Disk_c& disk, const float* first, const float* second, int32_t channels, int32_t frames,
                   int32_t sampleRate) {
  if (first == nullptr || frames <= 0 || (channels == 2 && second == nullptr)) return wavwrite::kNoData;
  // Refused before anything is opened: such a file could not be written right.
  if (channels != 1 && channels != 2) return wavwrite::kSamples;
  if (sampleRate <= 0) return wavwrite::kBadRate;
  // The RIFF size field holds data bytes + 36; the byte rate, rate x 6.
  const uint64_t dataBytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(frames) * 3u;
  if (dataBytes + 36 > UINT32_MAX || static_cast<uint64_t>(sampleRate) * 6u > UINT32_MAX) {
    return wavwrite::kTooLarge;
  }
  return WriteBody(disk, first, second, channels, frames, sampleRate);
}

int32_t WriteWav(const char* path, const float* first, const float* second, int32_t channels, int32_t frames,
                 int32_t sampleRate) {
  // A close that fails means the samples did not reach the disk.
  return WriteStaged(path, wavwrite::kSamples, [&](Disk_c& disk) {
    return WriteWavTo(disk, first, second, channels, frames, sampleRate);
  });
}

}  // namespace samplefile
