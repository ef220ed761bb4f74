// Files made by sox in every sample format the readers take, mono and
// stereo: each loads with the right length, rate and values. Loops are
// appended by hand (sox writes no loop chunks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/waves/samplefile_support.h"
#include "waves/SampleFileFormat.h"

using namespace samplefile;
using sftest::Bytes;

namespace {

struct SoxFormat {
  const char* name;
  const char* options;  // sox output options
  const char* extension;
  int bits;
  bool isFloat;
  bool aifc;
  double tolerance;  // in steps of the format's resolution
};

// 8-bit WAV decodes with an offset of 127, one step above sox's 128.
const SoxFormat kFormats[] = {
    {"wav_u8", "-t wavpcm -b 8 -e unsigned-integer", "wav", 8, false, false, 2.5},
    {"wav_s16", "-t wavpcm -b 16 -e signed-integer", "wav", 16, false, false, 1.5},
    {"wav_s24", "-t wavpcm -b 24 -e signed-integer", "WAV", 24, false, false, 1.5},
    {"wav_s32", "-t wavpcm -b 32 -e signed-integer", "Wav", 32, false, false, 1.5},
    {"wav_f32", "-t wavpcm -b 32 -e floating-point", "wav", 32, true, false, 0},
    {"wav_f64", "-t wavpcm -b 64 -e floating-point", "wav", 64, true, false, 0},
    {"aiff_s8", "-t aiff -b 8 -e signed-integer", "aif", 8, false, false, 2.0},
    {"aiff_s16", "-t aiff -b 16 -e signed-integer", "aiff", 16, false, false, 1.5},
    {"aiff_s24", "-t aiff -b 24 -e signed-integer", "AIF", 24, false, false, 1.5},
    {"aiff_s32", "-t aiff -b 32 -e signed-integer", "aif", 32, false, false, 1.5},
    {"aifc_s16", "-t aifc -b 16 -e signed-integer", "aif", 16, false, true, 1.5},
    {"aifc_f32", "-t aifc -b 32 -e floating-point", "aif", 32, true, true, 0},
    {"aifc_f64", "-t aifc -b 64 -e floating-point", "aiff", 64, true, true, 0},
};

constexpr int kFrames = 3001;

// A different tone per channel, below full scale so no format clips.
float Source(int channel, int frame) {
  const double f = channel == 0 ? 0.013 : 0.0071;
  return static_cast<float>(0.8 * std::sin(2.0 * M_PI * f * frame) + (channel == 0 ? 0.05 : -0.05));
}

struct Case {
  SoxFormat format;
  int channels;
  int rate;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.format.name) + "_" + std::to_string(info.param.channels) + "ch";
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  const int rates[] = {22050, 48000, 8000, 96000};
  int i = 0;
  for (const SoxFormat& f : kFormats) {
    for (int ch = 1; ch <= 2; ++ch) cases.push_back({f, ch, rates[i++ % 4]});
  }
  return cases;
}

class SoxFixture : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!sftest::HaveSox()) GTEST_SKIP() << "sox is not installed";
  }
  // The sox file of the case; empty when sox failed.
  std::string Make(const std::string& stem) {
    const Case& c = GetParam();
    Bytes raw;
    for (int i = 0; i < kFrames; ++i) {
      for (int ch = 0; ch < c.channels; ++ch) {
        const float v = Source(ch, i);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        sftest::PutLe32(raw, bits);
      }
    }
    const std::string input = dir_.Path("in.f32");
    const std::string output = dir_.Path(stem + "." + c.format.extension);
    if (!sftest::WriteFile(input, raw)) return {};
    const std::string args = "-D -t f32 -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " +
                             input + " " + c.format.options + " " + output;
    return sftest::RunSox(args) ? output : std::string();
  }
  sftest::TempDir dir_;
};

TEST_P(SoxFixture, LoadsLengthRateAndValues) {
  const Case& c = GetParam();
  const std::string path = Make("tone");
  ASSERT_FALSE(path.empty());
  DecodedSample s;
  ASSERT_EQ(ReadSampleFile(path.c_str(), s), kFrames);
  EXPECT_EQ(s.frames, kFrames);
  EXPECT_EQ(s.channels, c.channels);
  EXPECT_EQ(s.sampleRate, c.rate);
  EXPECT_EQ(s.bitsPerSample, c.format.bits);
  EXPECT_EQ(s.floatData, c.format.isFloat);
  EXPECT_EQ(s.aifc, c.format.aifc);
  EXPECT_FALSE(s.loopFromFile);
  ASSERT_EQ(s.channel[0].size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(s.channel[1].size(), c.channels == 2 ? static_cast<size_t>(kFrames) : 0u);
  const double step = c.format.isFloat ? 0.0 : std::ldexp(1.0, 1 - c.format.bits);
  const double tolerance = std::max(c.format.tolerance * step, 1e-6);
  for (int ch = 0; ch < c.channels; ++ch) {
    double worst = 0;
    for (int i = 0; i < kFrames; ++i)
      worst = std::max(worst, std::fabs(static_cast<double>(s.channel[ch][i]) - Source(ch, i)));
    EXPECT_LE(worst, tolerance) << "channel " << ch;
  }
}

// Loop points appended to the sox file: "smpl" for WAV, "INST" + "MARK" for
// AIFF (the walk reads to the end of the file, so the form size may lag).
TEST_P(SoxFixture, LoadsLoopPointsAddedToTheFile) {
  const Case& c = GetParam();
  const std::string path = Make("loop");
  ASSERT_FALSE(path.empty());
  Bytes file = sftest::ReadFile(path);
  if (file.size() & 1u) file.push_back(0);
  const bool isWav = std::string(c.format.name).rfind("wav", 0) == 0;
  if (isWav) {
    sftest::Append(file, sftest::Chunk("smpl", sftest::SmplBody(1, 1000, 2500), false));
  } else {
    sftest::Append(file, sftest::Chunk("INST", sftest::InstBody(1, 7, 9), true));
    sftest::Append(file, sftest::Chunk("MARK", sftest::MarkBody({{7, 1000}, {9, 2500}}), true));
  }
  ASSERT_TRUE(sftest::WriteFile(path, file));
  DecodedSample s;
  ASSERT_EQ(ReadSampleFile(path.c_str(), s), kFrames);
  EXPECT_TRUE(s.loopFromFile);
  EXPECT_TRUE(s.hasLoopStart && s.hasLoopEnd);
  EXPECT_EQ(s.loopStart, 1000);
  EXPECT_EQ(s.loopEnd, 2500);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SoxFixture, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
