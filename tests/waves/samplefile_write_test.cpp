// Writers: WAVs read back by sox to within one 24-bit step, exact raw float
// round trips, the header layouts, and refusals instead of false success.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <limits>
#include <vector>

#include "tests/waves/samplefile_support.h"
#include "waves/SampleFileFormat.h"

using namespace samplefile;
using namespace sftest;

namespace {

// The top byte is widened to uint32_t before the 24-bit shift so it never shifts into the sign bit
// of int. The caller keeps at + 3 inside b.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Returns the raw code without sign extension, so -1.0 reads as 0x800000.
uint32_t Le24(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16;
}

// Evenly spaced values from `from` to `to`, both ends included: Ramp(3, -1, 1) gives -1, 0, 1.
// Needs at least two frames.
std::vector<float> Ramp(int frames, float from, float to) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    v[static_cast<size_t>(i)] = from + (to - from) * static_cast<float>(i) / static_cast<float>(frames - 1);
  return v;
}

TEST(WavWrite, HeaderAndCodes) {
  TempDir dir;
  const std::string path = dir.Path("codes.wav");
  const float first[] = {0.5f, -1.0f, 1.0f, 0.0f, 1.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
  ASSERT_EQ(WriteWav(path.c_str(), first, nullptr, 1, 7, 44100), 7);
  const Bytes b = ReadFile(path);
  ASSERT_EQ(b.size(), 44u + 21u);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(Le32(b, 4), 21u + 36u);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le32(b, 20), 1u | 1u << 16);  // PCM, one channel
  EXPECT_EQ(Le32(b, 24), 44100u);
  // Three bytes per mono frame.
  EXPECT_EQ(Le32(b, 28), 44100u * 3);
  // Block align 3 and 24 bits per sample, read together as one 32-bit value.
  EXPECT_EQ(Le32(b, 32), 3u | 24u << 16);
  EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
  EXPECT_EQ(Le32(b, 40), 21u);
  const uint32_t expected[] = {0x3FFFFF, 0x800000, 0x7FFFFF, 0, 0x7FFFFF, 0x800000, 0};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Le24(b, 44 + 3 * i), expected[i]) << "value " << i;
}

// sox converts the file to raw signed 32-bit. An arithmetic shift right by 8 recovers each 24-bit
// code, which must lie within one step, 2^-23, of the source value.
TEST(WavWrite, ReadBackBySoxWithinOne24BitStep) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  const int frames = 2000;
  const std::vector<float> left = Ramp(frames, -1.0f, 1.0f);
  const std::vector<float> right = Ramp(frames, 0.9f, -0.7f);
  const std::string path = dir.Path("stereo.wav");
  ASSERT_EQ(WriteWav(path.c_str(), left.data(), right.data(), 2, frames, 48000), frames);
  const std::string raw = dir.Path("back.raw");
  ASSERT_TRUE(RunSox(path + " -t s32 " + raw));
  const Bytes b = ReadFile(raw);
  ASSERT_EQ(b.size(), static_cast<size_t>(frames) * 2 * 4);
  const double step = 1.0 / 8388608.0;
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      // sox widens the 24-bit code to 32 bits; the code scales like the
      // writer's: 2^23 - 1 above zero, 2^23 below.
      const int32_t code = static_cast<int32_t>(Le32(b, (static_cast<size_t>(i) * 2 + ch) * 4)) >> 8;
      const double value = code / (code >= 0 ? 8388607.0 : 8388608.0);
      const double want = (ch == 0 ? left : right)[static_cast<size_t>(i)];
      ASSERT_NEAR(value, want, step) << "frame " << i << " channel " << ch;
    }
  }
  // And our own reader agrees with the file's rate and layout.
  DecodedSample s;
  // The reader's own decode must also land within one positive-side step of the input.
  ASSERT_EQ(ReadSampleFile(path.c_str(), s), frames);
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.bitsPerSample, 24);
  for (int i = 0; i < frames; ++i) {
    ASSERT_NEAR(s.channel[0][static_cast<size_t>(i)], left[static_cast<size_t>(i)], 1.0 / 8388607.0);
    ASSERT_NEAR(s.channel[1][static_cast<size_t>(i)], right[static_cast<size_t>(i)], 1.0 / 8388607.0);
  }
}

// Raw float stores the values unconverted, so the test compares the read-back vectors for exact
// equality, including values outside -1..1.
TEST(RawFloatWrite, RoundTripsExactlyWithTheDigitHeader) {
  TempDir dir;
  const int frames = 1000;
  std::vector<float> left = Ramp(frames, -3.0f, 7.0f);  // raw float keeps values outside -1..1
  std::vector<float> right = Ramp(frames, 0.123f, -0.456f);
  const std::string path = dir.Path("s.q9w");
  ASSERT_EQ(WriteRawFloat(path.c_str(), left.data(), right.data(), 2, frames, 44100), frames);
  const Bytes b = ReadFile(path);
  // The header is 40 bytes, and 1000 frames × 2 channels × 4 bytes gives 8000 data bytes.
  ASSERT_EQ(b.size(), 40u + 8000u);
  EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 16), (Bytes{0, 0, 80, 0, 2, 4, 41, 0}));
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), Bytes(8, 0));
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 40), Bytes(24, 0));
  DecodedSample s;
  ASSERT_EQ(ReadSampleFile(path.c_str(), s), frames);
  EXPECT_EQ(s.channel[0], left);
  EXPECT_EQ(s.channel[1], right);
  EXPECT_EQ(s.sampleRate, 44100);

  // Data reversed in memory are written and read back as they are.
  std::reverse(left.begin(), left.end());
  // Overwrites the same path with a mono file at a different rate, to confirm the header rate and
  // the frame order follow the new call.
  ASSERT_EQ(WriteRawFloat(path.c_str(), left.data(), nullptr, 1, frames, 96000), frames);
  ASSERT_EQ(ReadSampleFile(path.c_str(), s), frames);
  EXPECT_EQ(s.channel[0], left);
  EXPECT_EQ(s.sampleRate, 96000);
}

// Each rejected call returns its error code and creates nothing at path, as the two exists checks
// confirm.
TEST(SampleWrite, RefusesWhatItCannotWriteCorrectly) {
  TempDir dir;
  const std::string path = dir.Path("x.wav");
  const float one[] = {0.5f};
  EXPECT_EQ(WriteWav(path.c_str(), nullptr, nullptr, 1, 1, 44100), wavwrite::kNoData);
  EXPECT_EQ(WriteWav(path.c_str(), one, nullptr, 1, 0, 44100), wavwrite::kNoData);
  EXPECT_EQ(WriteWav(path.c_str(), one, nullptr, 2, 1, 44100), wavwrite::kNoData);
  EXPECT_EQ(WriteWav(path.c_str(), one, one, 3, 1, 44100), wavwrite::kSamples);
  EXPECT_EQ(WriteWav(path.c_str(), one, nullptr, 1, 1, 0), wavwrite::kBadRate);
  // INT32_MAX frames × 2 channels × 3 bytes cannot fit a 32-bit RIFF size.
  EXPECT_EQ(WriteWav(path.c_str(), one, one, 2, INT32_MAX, 44100), wavwrite::kTooLarge);
  EXPECT_FALSE(std::filesystem::exists(path));
  // /dev/null is not a directory, so the file cannot be opened. The result is kNotOpen, which is
  // not a wavwrite code.
  EXPECT_EQ(WriteWav("/dev/null/x.wav", one, nullptr, 1, 1, 44100), kNotOpen);

  EXPECT_EQ(WriteRawFloat(path.c_str(), nullptr, nullptr, 1, 1, 44100), rawwrite::kNoData);
  EXPECT_EQ(WriteRawFloat(path.c_str(), one, nullptr, 2, 1, 44100), rawwrite::kNoSecond);
  EXPECT_EQ(WriteRawFloat(path.c_str(), one, one, 0, 1, 44100), rawwrite::kBadChannels);
  // 64,000,000 frames x 4 bytes is 256,000,000: d0 would no longer fit a byte.
  EXPECT_EQ(WriteRawFloat(path.c_str(), one, nullptr, 1, 64000000, 44100), rawwrite::kTooLarge);
  EXPECT_EQ(WriteRawFloat(path.c_str(), one, nullptr, 1, 1, 2560000), rawwrite::kBadRate);
  EXPECT_EQ(WriteRawFloat(path.c_str(), one, nullptr, 1, 1, 0), rawwrite::kBadRate);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// /dev/full opens but fails every write, so each writer must report a negative code rather than
// the frame count. The probe skips the test where the device does not exist.
TEST(SampleWrite, AFullDiskIsAFailure) {
  if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
    std::fclose(probe);
  } else {
    GTEST_SKIP() << "no /dev/full";
  }
  const std::vector<float> data(20000, 0.25f);
  EXPECT_LT(WriteWav("/dev/full", data.data(), nullptr, 1, 20000, 44100), 0);
  EXPECT_LT(WriteRawFloat("/dev/full", data.data(), nullptr, 1, 20000, 44100), 0);
}

}  // namespace
