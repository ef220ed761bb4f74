// Edits, clearing and file loading of one sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/waves/waveram_test_support.h"
#include "waves/WaveSample.h"

namespace {

// Fills a sample with given channels, as a load would.
void Fill(WaveSample_c& s, const std::vector<float>& a, const std::vector<float>* b = nullptr) {
  // Clear first, so a refill never keeps arrays, a name or the reversed and integrated flags from
  // an earlier fill.
  s.Clear();
  const auto n = static_cast<int32_t>(a.size());
  // The buffer is longer than n and starts silent, and only n floats are copied in, so the tail
  // stays zero.
  s.data1_ = Part_c::AllocBuffer(n);
  std::memcpy(s.data1_, a.data(), a.size() * sizeof(float));
  s.channelCount_ = 1;
  if (b) {
    s.data2_ = Part_c::AllocBuffer(n);
    std::memcpy(s.data2_, b->data(), b->size() * sizeof(float));
    s.channelCount_ = 2;
  }
  s.frameCount_ = n;
  s.sampleRate_ = 44100;
  s.bitsPerSample_ = 16;
  // Counts 16-bit storage, 2 bytes per frame and channel, so 3 stereo frames give 12 bytes.
  s.dataBytes_ = n * 2 * s.channelCount_;
}

// Copies only the first n floats, leaving out the silent tail, so whole vectors can be compared.
std::vector<float> Channel(const float* x, int32_t n) {
  return std::vector<float>(x, x + n);
}

TEST(WaveSampleTest, StartsEmptyAndClearKeepsFormatFields) {
  WaveSample_c s;
  EXPECT_FALSE(s.HasData());
  EXPECT_EQ(s.sampleRate_, -1);
  EXPECT_EQ(s.rootFrequency_, -1.0f);
  EXPECT_EQ(s.keyHigh_, 127);
  EXPECT_EQ(s.velocityLow_, 1);
  // A sample with nothing to drop answers false; after a fill, Clear answers true.
  EXPECT_FALSE(s.Clear());

  Fill(s, {0.1f, 0.2f});
  s.loopStart_ = 7;
  s.reversed_ = true;
  s.integrated_ = true;
  s.info_.SetName("/x/a.wav");
  EXPECT_TRUE(s.Clear());
  EXPECT_EQ(s.frameCount_, 0);
  EXPECT_EQ(s.data1_, nullptr);
  EXPECT_EQ(s.info_.GetName(), nullptr);
  EXPECT_FALSE(s.reversed_);
  EXPECT_FALSE(s.integrated_);
  // Loop and format fields outlive Clear, while the data, the name and the flags go.
  EXPECT_EQ(s.loopStart_, 7);
  EXPECT_EQ(s.sampleRate_, 44100);
}

TEST(WaveSampleTest, ArraysHaveSilentTailForInterpolation) {
  WaveSample_c s;
  Fill(s, std::vector<float>(10, 1.0f));
  // Ten frames are followed by at least 16 zero floats, read by interpolation past the end.
  for (int i = 10; i < 26; ++i) EXPECT_EQ(s.data1_[i], 0.0f);
}

TEST(WaveSampleTest, ReverseSwapsBothChannelsOnlyOnChange) {
  WaveSample_c s;
  const std::vector<float> a = {1, 2, 3, 4, 5};
  const std::vector<float> b = {-1, -2, -3, -4, -5};
  Fill(s, a, &b);
  // Reverse takes the wanted state, not a toggle, so asking for the current state leaves the data
  // alone, as the second true call also shows.
  s.Reverse(false);  // state already off
  EXPECT_EQ(Channel(s.data1_, 5), a);
  s.Reverse(true);
  EXPECT_EQ(Channel(s.data1_, 5), (std::vector<float>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Channel(s.data2_, 5), (std::vector<float>{-5, -4, -3, -2, -1}));
  s.Reverse(true);
  EXPECT_EQ(s.data1_[0], 5.0f);
  s.Reverse(false);
  EXPECT_EQ(Channel(s.data1_, 5), a);
}

TEST(WaveSampleTest, ReverseIntegratedGivesTheRunningSumOfTheReversedSignal) {
  WaveSample_c s;
  // {1, 3, 6} is the running sum of {1, 2, 3}. The reversed signal {3, 2, 1} sums to {3, 5, 6},
  // which is what ReverseIntegrated must produce.
  Fill(s, {1, 3, 6});  // running sum of 1, 2, 3
  s.ReverseIntegrated(true);
  EXPECT_EQ(Channel(s.data1_, 3), (std::vector<float>{3, 5, 6}));
  s.ReverseIntegrated(false);
  EXPECT_EQ(Channel(s.data1_, 3), (std::vector<float>{1, 3, 6}));

  // On a longer signal: reversing the sum equals summing the reversed signal.
  const int n = 257;
  std::vector<float> signal = wavetest::Sine(n, 37.0, 0.7f, 0.1f);
  std::vector<float> sum = signal;
  // Integrate turns the array into its own running sum in place, giving the reference here.
  WaveBase_c ops;
  ops.Integrate(sum.data(), n);
  Fill(s, sum);
  s.ReverseIntegrated(true);
  std::vector<float> reversed(signal.rbegin(), signal.rend());
  ops.Integrate(reversed.data(), n);
  // The 1e-4 tolerance allows for float sums over 257 terms rounding differently.
  for (int i = 0; i < n; ++i) ASSERT_NEAR(s.data1_[i], reversed[i], 1e-4) << i;
}

TEST(WaveSampleTest, MixToMonoAveragesAndDropsTheSecondChannel) {
  WaveSample_c s;
  const std::vector<float> a = {1.0f, 0.0f, 0.5f};
  const std::vector<float> b = {0.0f, -1.0f, 0.5f};
  Fill(s, a, &b);
  s.MixToMono();
  EXPECT_EQ(s.channelCount_, 1);
  EXPECT_EQ(s.data2_, nullptr);
  // Each frame becomes (a + b) / 2: (1 + 0) / 2 = 0.5, (0 - 1) / 2 = -0.5 and (0.5 + 0.5) / 2 =
  // 0.5.
  EXPECT_EQ(Channel(s.data1_, 3), (std::vector<float>{0.5f, -0.5f, 0.5f}));
  s.MixToMono();  // mono stays
  EXPECT_EQ(s.data1_[0], 0.5f);
}

TEST(WaveSampleTest, CropKeepsTheRangeAndRecountsBytes) {
  WaveSample_c s;
  std::vector<float> a(10);
  for (int i = 0; i < 10; ++i) a[i] = static_cast<float>(i);
  Fill(s, a);  // 2 bytes a frame
  // The end is inclusive. An end before the start, an end past frame 9, a negative start and the
  // whole range 0..9 all leave the 10 frames in place.
  s.Crop(5, 4);
  EXPECT_EQ(s.frameCount_, 10);
  s.Crop(0, 10);
  EXPECT_EQ(s.frameCount_, 10);
  s.Crop(-1, 3);
  EXPECT_EQ(s.frameCount_, 10);
  s.Crop(0, 9);
  EXPECT_EQ(s.frameCount_, 10);
  EXPECT_EQ(s.playStart_, 0);
  EXPECT_EQ(s.playEnd_, 9);
  // Frames 3..6 inclusive give 6 - 3 + 1 = 4 frames, 8 bytes at 2 a frame, and a play end at the
  // new last frame, 3.
  s.Crop(3, 6);
  EXPECT_EQ(s.frameCount_, 4);
  EXPECT_EQ(Channel(s.data1_, 4), (std::vector<float>{3, 4, 5, 6}));
  EXPECT_EQ(s.dataBytes_, 8);
  EXPECT_EQ(s.playEnd_, 3);
}

TEST(WaveSampleTest, SnapToZeroCrossing) {
  WaveSample_c s;
  // Negative, then a rising crossing at frame 4, a long positive stretch,
  // falling at 12 and rising again at 16.
  std::vector<float> x = {-1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1};
  Fill(s, x);
  struct Case {
    int32_t from;
    int32_t to;
  };
  // Rising crossings sit at 4 and 16, and frame 0 also counts as a stop. From 6, frame 4 is 2 away
  // and 16 is 10 away. From 10, both are 6 away, and the tie goes to 4. From 2, frames 0 and 4
  // tie, and the tie goes to 0.
  for (const Case c : {Case{4, 4}, Case{6, 4}, Case{10, 4}, Case{13, 16}, Case{2, 0}, Case{3, 4}}) {
    int32_t p = c.from;
    s.SnapToZeroCrossing(false, false, p);
    EXPECT_EQ(p, c.to) << "from " << c.from;
  }
  // Both directions also stop on the falling crossing.
  int32_t p = 11;
  // With the second argument true, the falling crossing at 12, 1 away, beats the rising one at 4.
  s.SnapToZeroCrossing(false, true, p);
  EXPECT_EQ(p, 12);

  // Equal distance: the lower frame wins.
  std::vector<float> y = {1, 1, -1, 1, 1, 1, -1, 1, 1, 1};  // rises at 3 and 7
  Fill(s, y);
  p = 5;
  // From 5, rises at 3 and 7 are both 2 away, so 3 is taken.
  s.SnapToZeroCrossing(false, false, p);
  EXPECT_EQ(p, 3);

  // No crossing at all: the search reaches frame 0.
  Fill(s, std::vector<float>(10, 1.0f));
  p = 3;
  s.SnapToZeroCrossing(false, false, p);
  EXPECT_EQ(p, 0);

  // Integrated data: a local minimum of the running sum.
  Fill(s, {5, 4, 3, 2, 3, 4, 5, 6, 7, 8});
  p = 7;
  // The running sum is lowest at frame 3, which is 4 frames back from 7; frame 0 is 7 back.
  s.SnapToZeroCrossing(true, false, p);
  EXPECT_EQ(p, 3);

  // Too short: stays.
  Fill(s, {1, -1, 1});
  p = 2;
  // Three frames are too few for a search, so p keeps its value.
  s.SnapToZeroCrossing(false, false, p);
  EXPECT_EQ(p, 2);
}

TEST(WaveSampleTest, PlayWindowIgnoresNegativeFrames) {
  WaveSample_c s;
  s.SetPlayStart(12);
  s.SetPlayEnd(40);
  s.SetPlayStart(-1);
  s.SetPlayEnd(-5);
  // Negative frames are dropped, so the earlier window stays.
  EXPECT_EQ(s.playStart_, 12);
  EXPECT_EQ(s.playEnd_, 40);
}

TEST(WaveSampleTest, CopyFromIsPrivate) {
  WaveSample_c a;
  WaveSample_c b;
  const std::vector<float> l = {0.1f, 0.2f};
  const std::vector<float> r = {0.3f, 0.4f};
  Fill(a, l, &r);
  a.info_.SetName("/s/x.wav");
  // The copy gets its own arrays with the same values, and its own copy of the name.
  ASSERT_TRUE(b.CopyFrom(a));
  EXPECT_NE(b.data1_, a.data1_);
  EXPECT_EQ(Channel(b.data2_, 2), r);
  EXPECT_STREQ(b.info_.GetName(), "/s/x.wav");
  EXPECT_TRUE(b.info_.IsOwn());
  WaveSample_c empty;
  // Copying from an empty sample fails and also leaves the target without data.
  EXPECT_FALSE(b.CopyFrom(empty));
  EXPECT_FALSE(b.HasData());
}

// ---- files ---------------------------------------------------------------------

class WaveSampleFileTest : public ::testing::Test {
 protected:
  wavetest::TempDir dir;
};

TEST_F(WaveSampleFileTest, LoadsWavStereoAndNamesTheSample) {
  const std::string path = dir.File("st.wav");
  ASSERT_TRUE(wavetest::WriteWav16(path, {{0.5f, -1.0f, 1.0f}, {0.25f, 0.0f, -0.5f}}, 22050));
  WaveSample_c s;
  // A load resets the reversed flag set here.
  s.reversed_ = true;
  ASSERT_TRUE(s.LoadFile(path.c_str()));
  EXPECT_EQ(s.channelCount_, 2);
  EXPECT_EQ(s.frameCount_, 3);
  EXPECT_EQ(s.sampleRate_, 22050);
  EXPECT_EQ(s.bitsPerSample_, 16);
  EXPECT_FALSE(s.reversed_);
  EXPECT_STREQ(s.info_.GetName(), path.c_str());
  EXPECT_NEAR(s.data1_[0], 0.5f, 1e-4);
  // Both extremes come back exactly, so the loader undoes the writer's scaling: 32767 for positive
  // values and 32768 for negative ones.
  EXPECT_FLOAT_EQ(s.data1_[1], -1.0f);
  EXPECT_FLOAT_EQ(s.data1_[2], 1.0f);
  EXPECT_NEAR(s.data2_[2], -0.5f, 1e-4);
  // The silent tail follows the last loaded frame.
  EXPECT_EQ(s.data1_[3], 0.0f);
}

TEST_F(WaveSampleFileTest, RawFloatQ9XIsMarkedIntegratedAndNonFiniteLoadsAsZero) {
  const std::string path = dir.File("x.Q9X");
  const float nan = std::nanf("");
  ASSERT_TRUE(wavetest::WriteRawFloat(path, {{0.5f, nan, INFINITY, -0.25f}}, 44100));
  WaveSample_c s;
  ASSERT_TRUE(s.LoadFile(path.c_str()));
  // The .Q9X name marks the data as integrated. A float file reports 24 bits, and its NaN and
  // infinity load as 0.
  EXPECT_TRUE(s.integrated_);
  EXPECT_EQ(s.bitsPerSample_, 24);
  EXPECT_EQ(s.sampleRate_, 44100);
  EXPECT_EQ(Channel(s.data1_, 4), (std::vector<float>{0.5f, 0.0f, 0.0f, -0.25f}));
}

TEST_F(WaveSampleFileTest, FailedLoadsLeaveTheSampleEmpty) {
  const std::string good = dir.File("good.wav");
  ASSERT_TRUE(wavetest::WriteWav16(good, {{0.5f, 0.5f, 0.5f}}, 44100));
  // Declares more data than there is.
  std::string shortFile = "RIFF";
  wavetest::Put32(shortFile, 100);
  shortFile += "WAVEfmt ";
  wavetest::Put32(shortFile, 16);
  wavetest::Put16(shortFile, 1);
  wavetest::Put16(shortFile, 2);
  wavetest::Put32(shortFile, 44100);
  wavetest::Put32(shortFile, 44100 * 4);
  wavetest::Put16(shortFile, 4);
  wavetest::Put16(shortFile, 16);
  shortFile += "data";
  wavetest::Put32(shortFile, 4000);
  shortFile.append(40, '\x10');
  ASSERT_TRUE(wavetest::WriteBytes(dir.File("short.wav"), shortFile));
  ASSERT_TRUE(wavetest::WriteBytes(dir.File("junk.wav"), "not a wave file at all"));
  ASSERT_TRUE(wavetest::WriteBytes(dir.File("empty.q9w"), ""));

  // Every case first loads a good file, so a failed load must also clear data from before.
  // good.aifc and x are never written.
  for (const char* name : {"short.wav", "junk.wav", "missing.wav", "empty.q9w", "good.aifc", "x"}) {
    WaveSample_c s;
    ASSERT_TRUE(s.LoadFile(good.c_str()));
    const std::string path = dir.File(name);
    EXPECT_FALSE(s.LoadFile(path.c_str())) << name;
    EXPECT_FALSE(s.HasData()) << name;
    EXPECT_EQ(s.data1_, nullptr) << name;
    EXPECT_EQ(s.data2_, nullptr) << name;
    EXPECT_EQ(s.info_.GetName(), nullptr) << name;
  }
  WaveSample_c s;
  EXPECT_FALSE(s.LoadFile(nullptr));
}

// The static counter lets odd calls allocate and even calls return null, so a stereo load's second
// channel gets no memory.
float* FailSecondAllocation(int32_t frames) {
  static int calls = 0;
  return ++calls % 2 == 0 ? nullptr : Part_c::AllocBuffer(frames);
}

TEST_F(WaveSampleFileTest, NoMemoryForTheSecondChannelLeavesNoHalfSample) {
  const std::string path = dir.File("st.wav");
  ASSERT_TRUE(wavetest::WriteWav16(path, {{0.5f, 0.5f}, {0.25f, 0.25f}}, 44100));
  WaveSample_c s;
  const auto previous = WaveSample_c::SetArrayAllocator(&FailSecondAllocation);
  const bool loaded = s.LoadFile(path.c_str());
  // The normal allocator is restored at once, so later loads are unaffected.
  WaveSample_c::SetArrayAllocator(previous);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(s.data1_, nullptr);
  EXPECT_EQ(s.frameCount_, 0);
}

TEST_F(WaveSampleFileTest, Pcm16FromMemory) {
  // Little-endian 0x7FFF, 0x8000 and 0 give 1.0, -1.0 and 0. LoadPcm16 keeps the sampleRate_ set
  // beforehand, and 3 frames give 6 bytes.
  const uint8_t bytes[] = {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00};
  WaveSample_c s;
  s.sampleRate_ = 32000;
  ASSERT_TRUE(s.LoadPcm16(bytes, 3));
  EXPECT_EQ(s.channelCount_, 1);
  EXPECT_EQ(s.bitsPerSample_, 16);
  EXPECT_EQ(s.dataBytes_, 6);
  EXPECT_EQ(s.sampleRate_, 32000);
  EXPECT_FLOAT_EQ(s.data1_[0], 1.0f);
  EXPECT_FLOAT_EQ(s.data1_[1], -1.0f);
  EXPECT_FALSE(s.LoadPcm16(nullptr, 3));
  EXPECT_FALSE(s.HasData());
}

TEST_F(WaveSampleFileTest, SaveRawFloatWritesUnreversedAndKeepsTheSampleReversed) {
  WaveSample_c s;
  Fill(s, {1, 3, 6});
  s.integrated_ = true;
  s.ReverseIntegrated(true);
  const std::string path = dir.File("out.Q9X");
  // Returns the frame count. The file holds the data in forward order, while memory stays
  // reversed.
  ASSERT_EQ(s.SaveRawFloat(path.c_str()), 3);
  EXPECT_TRUE(s.reversed_);
  EXPECT_EQ(Channel(s.data1_, 3), (std::vector<float>{3, 5, 6}));
  WaveSample_c back;
  ASSERT_TRUE(back.LoadFile(path.c_str()));
  EXPECT_EQ(Channel(back.data1_, 3), (std::vector<float>{1, 3, 6}));
}

TEST_F(WaveSampleFileTest, SaveWavRoundTripsAndRefusesEmptySamples) {
  WaveSample_c s;
  const std::vector<float> a = {0.5f, -0.5f, 0.25f, 0.0f};
  const std::vector<float> b = {-0.25f, 0.75f, 0.0f, 1.0f};
  Fill(s, a, &b);
  s.Reverse(true);
  const std::string path = dir.File("out.wav");
  // After Reverse, SaveWav writes the forward order: the reloaded 24-bit data matches a and b, not
  // their reverse. Empty samples and unwritable paths return a negative count.
  ASSERT_EQ(s.SaveWav(path.c_str()), 4);
  WaveSample_c back;
  ASSERT_TRUE(back.LoadFile(path.c_str()));
  EXPECT_EQ(back.bitsPerSample_, 24);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(back.data1_[i], a[i], 1e-6);
    EXPECT_NEAR(back.data2_[i], b[i], 1e-6);
  }
  WaveSample_c empty;
  EXPECT_LT(empty.SaveWav(dir.File("none.wav").c_str()), 0);
  EXPECT_LT(s.SaveWav(dir.File("no/such/folder.wav").c_str()), 0);
}

}  // namespace
