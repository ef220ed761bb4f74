// Hand-built files: value scaling, byte orders, chunk walking, loops and the
// choice of reader by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/waves/samplefile_support.h"
#include "waves/SampleFileFormat.h"

using namespace samplefile;
using namespace sftest;

namespace {

// Builds a mono, 16-bit, 44100 Hz WAV with "fmt " and "data" first and the extra chunks after
// them, in the given order. The loop and "later chunk" tests rely on that order.
Bytes MonoWav16(const std::vector<int16_t>& values, const std::vector<Bytes>& extra = {}) {
  std::vector<Bytes> chunks = {Chunk("fmt ", FmtBody(1, 1, 44100, 16), false), Chunk("data", Pcm16(values), false)};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  return Riff(chunks);
}

// Positive codes scale by 1/32767 (16384 gives about 0.50002), yet the most negative code lands
// exactly on -1. dataBytes is 4 frames × 2 bytes = 8, and blockAlign is 1 channel × 2 bytes.
TEST(WavDecode, FullScaleCodesGiveExactlyPlusAndMinusOne) {
  DecodedSample s;
  const Bytes file = MonoWav16({0x7FFF, static_cast<int16_t>(0x8000), 0, 16384});
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 4);
  EXPECT_EQ(s.channel[0][0], 1.0f);
  EXPECT_EQ(s.channel[0][1], -1.0f);
  EXPECT_EQ(s.channel[0][2], 0.0f);
  EXPECT_FLOAT_EQ(s.channel[0][3], static_cast<float>(16384.0 / 32767.0));
  EXPECT_EQ(s.sampleRate, 44100);
  EXPECT_EQ(s.blockAlign, 2);
  EXPECT_FALSE(s.bigEndian);
  EXPECT_EQ(s.dataBytes, 8);
}

// The expected values follow (byte - 127) / 128: 0x80 gives 1/128, 0x7F gives 0, 0xFF gives
// 128/128 = 1 and 0x00 gives -127/128. So unsigned 8-bit reaches +1 but not -1.
TEST(WavDecode, EightBitUsesOffset127) {
  Bytes data = {0x80, 0x7F, 0xFF, 0x00};
  const Bytes file = Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 8), false), Chunk("data", data, false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 4);
  EXPECT_EQ(s.channel[0][0], 0.0078125f);
  EXPECT_EQ(s.channel[0][1], 0.0f);
  EXPECT_EQ(s.channel[0][2], 1.0f);
  EXPECT_EQ(s.channel[0][3], -127 * 0.0078125f);
}

// Format tag 3 with 2 channels and 32 bits: six interleaved floats are read as L R L R L R, so
// there are 3 frames. NaN and infinity become 0. 2.0 stays as it is, so finite floats are not
// clamped to ±1.
TEST(WavDecode, StereoInterleavesAndNonFiniteFloatsLoadAsZero) {
  Bytes data;
  const float values[] = {
      0.25f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2.0f, -0.125f};
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLe32(data, bits);
  }
  const Bytes file = Riff({Chunk("fmt ", FmtBody(3, 2, 96000, 32), false), Chunk("data", data, false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 3);
  EXPECT_TRUE(s.floatData);
  EXPECT_EQ(s.channel[0], (std::vector<float>{0.25f, 0.0f, 2.0f}));
  EXPECT_EQ(s.channel[1], (std::vector<float>{-0.5f, 0.0f, -0.125f}));
}

// Each double is stored little-endian as its low word, then its high word. 1e300 and -1e39 fall
// outside the float range and load as 0. -0.75 is exact.
TEST(WavDecode, DoublesBeyondTheFloatRangeLoadAsZero) {
  Bytes data;
  const double values[] = {1e300, -0.75, -1e39};
  for (double v : values) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutLe32(data, static_cast<uint32_t>(bits));
    PutLe32(data, static_cast<uint32_t>(bits >> 32));
  }
  const Bytes file = Riff({Chunk("fmt ", FmtBody(3, 1, 44100, 64), false), Chunk("data", data, false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 3);
  EXPECT_EQ(s.bitsPerSample, 64);
  EXPECT_EQ(s.channel[0], (std::vector<float>{0.0f, -0.75f, 0.0f}));
}

// A damaged or unsupported "fmt " body, paired with the negative code ReadWav must return for it.
struct FmtCase {
  const char* what;
  Bytes fmt;
  int32_t code;
};

// Every case also needs the record to stay empty, so a refused format must not leave a partial
// decode behind.
TEST(WavDecode, RefusesFormatsItCannotRead) {
  // Bytes 0..1 hold the format tag, little-endian: FE FF makes it 0xFFFE.
  Bytes extensible = FmtBody(1, 1, 44100, 16);
  extensible[0] = 0xFE;
  extensible[1] = 0xFF;
  Bytes shortFmt = FmtBody(1, 1, 44100, 16);
  // A 16-byte fmt body keeps bits-per-sample at bytes 14..15. Cutting it to 14 bytes removes only
  // that field, so the read fails with kNoBits rather than an earlier code.
  shortFmt.resize(14);
  const FmtCase cases[] = {
      {"extensible tag 0xFFFE", extensible, wav::kExtensibleTag},
      {"zero channels", FmtBody(1, 0, 44100, 16), kZeroChannels},
      {"three channels", FmtBody(1, 3, 44100, 16), wav::kTooManyChannels},
      {"rate 0", FmtBody(1, 1, 0, 16), kBadRate},
      {"rate above int32", FmtBody(1, 1, 0x80000000u, 16), kBadRate},
      {"12 bits", FmtBody(1, 1, 44100, 12), wav::kBadBits},
      {"64-bit integers", FmtBody(1, 1, 44100, 64), wav::kWideNotFloat},
      {"16-bit float", FmtBody(3, 1, 44100, 16), wav::kBadFloatWidth},
      {"24-bit float", FmtBody(3, 1, 44100, 24), wav::kBadFloatWidth},
      {"fmt of 14 bytes", shortFmt, wav::kNoBits},
      {"fmt of 0 bytes", Bytes{}, wav::kNoFormatTag},
  };
  for (const FmtCase& c : cases) {
    // The 64 data bytes are plenty for any of these formats, so the fmt body alone decides the
    // outcome.
    const Bytes file = Riff({Chunk("fmt ", c.fmt, false), Chunk("data", Bytes(64, 1), false)});
    DecodedSample s;
    EXPECT_EQ(ReadWav(file.data(), file.size(), s), c.code) << c.what;
    EXPECT_EQ(s.frames, 0) << c.what;
    EXPECT_TRUE(s.channel[0].empty()) << c.what;
  }
}

// Chunk follows the 3-byte "junk" body with a pad byte. The reader has to step over 4 bytes to
// land on "fmt ", and a step of 3 would read every later header one byte off.
TEST(WavDecode, OddChunksAreFollowedByTheirPadByte) {
  const Bytes file = Riff({Chunk("junk", Bytes{1, 2, 3}, false), Chunk("fmt ", FmtBody(1, 1, 44100, 16), false),
                           Chunk("data", Pcm16({100, 200}), false)});
  DecodedSample s;
  EXPECT_EQ(ReadWav(file.data(), file.size(), s), 2);
}

// The second "fmt " (stereo, 8000 Hz, 8-bit) and the second "data" come after the first pair and
// leave the result unchanged. Channels, rate and samples all come from the first pair.
TEST(WavDecode, LaterFormatAndDataChunksAreIgnored) {
  const Bytes file =
      MonoWav16({0x7FFF, 0}, {Chunk("fmt ", FmtBody(1, 2, 8000, 8), false), Chunk("data", Bytes(32, 0x10), false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 2);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.sampleRate, 44100);
  EXPECT_EQ(s.channel[0][0], 1.0f);
}

// Here "data" comes before any "fmt ". The walk reaches the end of the chunks without usable data,
// and the read fails with kChunksEnded.
TEST(WavDecode, DataBeforeFormatIsRefused) {
  const Bytes file = Riff({Chunk("data", Pcm16({1, 2}), false), Chunk("fmt ", FmtBody(1, 1, 44100, 16), false)});
  DecodedSample s;
  EXPECT_EQ(ReadWav(file.data(), file.size(), s), wav::kChunksEnded);
  EXPECT_TRUE(s.channel[0].empty());
}

// The play list names cue 4 (at 300) for 50 frames. Because it follows "smpl", the smpl loop
// 1000..5000 still stands.
TEST(WavLoops, SmplSetsLoopAndALaterPlayListChangesNothing) {
  const Bytes file = MonoWav16(std::vector<int16_t>(6000, 1), {Chunk("cue ", CueBody({{4, 300}}), false),
                                                               Chunk("smpl", SmplBody(1, 1000, 5000), false),
                                                               Chunk("slnt", PlayListBody(4, 50), false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 6000);
  EXPECT_TRUE(s.loopFromFile);
  EXPECT_EQ(s.loopStart, 1000);
  EXPECT_EQ(s.loopEnd, 5000);
}

// A loop stored end first bounds the same region: it is read in order.
TEST(WavLoops, ASmplLoopStoredEndFirstIsReadInOrder) {
  const struct {
    uint32_t start, end;
    int32_t loopStart, loopEnd;
  } kCases[] = {{5000, 1000, 1000, 5000}, {1000, 5000, 1000, 5000}, {0xFFFFFFFFu, 2, 2, INT32_MAX}, {7, 7, 7, 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    const Bytes file = MonoWav16(std::vector<int16_t>(6000, 1), {Chunk("smpl", SmplBody(1, c.start, c.end), false)});
    DecodedSample s;
    // The -1 presets show the reader wrote both fields and did not just leave earlier values in
    // place.
    s.loopStart = s.loopEnd = -1;
    ASSERT_EQ(ReadWav(file.data(), file.size(), s), 6000);
    EXPECT_TRUE(s.loopFromFile);
    EXPECT_EQ(s.loopStart, c.loopStart);
    EXPECT_EQ(s.loopEnd, c.loopEnd);
  }
}

// The play list entry for cue 4 starts at that cue's position (20) and runs for 50 frames, giving
// 20..70. This counts as a loop with both ends, yet loopFromFile stays false.
TEST(WavLoops, PlayListLoopsThroughTheCueTableUntilSmplOverrides) {
  DecodedSample s;
  const Bytes listOnly = MonoWav16(std::vector<int16_t>(100, 1), {Chunk("cue ", CueBody({{3, 10}, {4, 20}}), false),
                                                                  Chunk("slnt", PlayListBody(4, 50), false)});
  ASSERT_EQ(ReadWav(listOnly.data(), listOnly.size(), s), 100);
  EXPECT_FALSE(s.loopFromFile);
  EXPECT_TRUE(s.hasLoopStart && s.hasLoopEnd);
  EXPECT_EQ(s.loopStart, 20);
  EXPECT_EQ(s.loopEnd, 70);

  // s is reused from the read above. Without a "cue " chunk, cue 9 is unknown, so the loop starts
  // at 0 and ends at 0 + 50.
  const Bytes unknownCue = MonoWav16(std::vector<int16_t>(100, 1), {Chunk("slnt", PlayListBody(9, 50), false)});
  ASSERT_EQ(ReadWav(unknownCue.data(), unknownCue.size(), s), 100);
  EXPECT_EQ(s.loopStart, 0);
  EXPECT_EQ(s.loopEnd, 50);

  // A "smpl" after the play list overrides it (5..60) and sets loopFromFile, which the play list
  // alone never does.
  const Bytes thenSmpl = MonoWav16(std::vector<int16_t>(100, 1), {Chunk("slnt", PlayListBody(9, 50), false),
                                                                  Chunk("smpl", SmplBody(2, 5, 60), false)});
  ASSERT_EQ(ReadWav(thenSmpl.data(), thenSmpl.size(), s), 100);
  EXPECT_TRUE(s.loopFromFile);
  EXPECT_EQ(s.loopStart, 5);
  EXPECT_EQ(s.loopEnd, 60);
}

// A smpl chunk that declares zero loops still marks the file as carrying loop data, but it sets
// neither loop end.
TEST(WavLoops, SmplWithoutLoopsSetsOnlyTheFlag) {
  const Bytes file = MonoWav16({1, 2}, {Chunk("smpl", SmplBody(0, 0, 0), false)});
  DecodedSample s;
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 2);
  EXPECT_TRUE(s.loopFromFile);
  EXPECT_FALSE(s.hasLoopStart || s.hasLoopEnd);
}

TEST(WavLoops, CountsAreBoundedByTheirChunk) {
  // A cue count of a million in a chunk of one point, a loop count of a
  // million in a chunk of one loop: read what is there, nothing beyond.
  Bytes cue = CueBody({{4, 30}});
  // Bytes 0..2 set the little-endian cue count to 0x0F4240 = 1,000,000, while the chunk holds a
  // single point.
  cue[0] = 0x40;
  cue[1] = 0x42;
  cue[2] = 0x0F;
  Bytes smpl = SmplBody(1, 7, 9);
  // Bytes 28..31 of the smpl body are its loop count. The same 1,000,000 is written there over a
  // body that holds one loop.
  smpl[28] = 0x40;
  smpl[29] = 0x42;
  smpl[30] = 0x0F;
  const Bytes file =
      MonoWav16(std::vector<int16_t>(100, 1),
                {Chunk("cue ", cue, false), Chunk("slnt", PlayListBody(4, 5), false), Chunk("smpl", smpl, false)});
  DecodedSample s;
  // The read must succeed with the single real loop, 7..9. So each count is bounded by the bytes
  // its chunk holds.
  ASSERT_EQ(ReadWav(file.data(), file.size(), s), 100);
  EXPECT_EQ(s.loopStart, 7);
  EXPECT_EQ(s.loopEnd, 9);
}

// The 64-byte "junk" chunk after the cut smpl means that reading past the smpl chunk's end would
// still find bytes. Only a check against the chunk's own size turns the cut into kNoLoopStart.
TEST(WavLoops, LoopFieldsCutByTheChunkFailTheRead) {
  Bytes smpl = SmplBody(1, 7, 9);
  smpl.resize(46);  // the loop start is cut
  const Bytes file = MonoWav16({1, 2}, {Chunk("smpl", smpl, false), Chunk("junk", Bytes(64, 0), false)});
  DecodedSample s;
  EXPECT_EQ(ReadWav(file.data(), file.size(), s), wav::kNoLoopStart);
  EXPECT_TRUE(s.channel[0].empty());
  EXPECT_FALSE(s.loopFromFile);
}

// Converts 16-bit values to big-endian bytes, the byte order of plain AIFF sample data.
Bytes BigEndian16(const std::vector<int16_t>& values) {
  Bytes b;
  for (int16_t v : values) PutBe16(b, static_cast<uint16_t>(v));
  return b;
}

// CommBody places channels (2 bytes), frames (4) and bits (2) first, so the 80-bit rate starts at
// byte 8 of the COMM body.
TEST(AiffDecode, RateFromTheExtendedValue) {
  Bytes comm = CommBody(1, 2, 16, 44100, nullptr);
  const Bytes file =
      Form("AIFF", {Chunk("COMM", comm, true), Chunk("SSND", SsndBody(BigEndian16({0x7FFF, -32768})), true)});
  DecodedSample s;
  ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 2);
  EXPECT_EQ(s.sampleRate, 44100);
  EXPECT_TRUE(s.bigEndian);
  EXPECT_FALSE(s.aifc);
  EXPECT_EQ(s.channel[0][0], 1.0f);
  EXPECT_EQ(s.channel[0][1], -1.0f);

  // Byte 9 is the low byte of the extended value's exponent. Lowering the exponent by one halves
  // the value while the mantissa is kept.
  comm[9] = 0x0D;  // 40 0D AC 44 ...: half the rate
  const Bytes half = Form("AIFF", {Chunk("COMM", comm, true), Chunk("SSND", SsndBody(BigEndian16({1, 2})), true)});
  ASSERT_EQ(ReadAiff(half.data(), half.size(), s), 2);
  EXPECT_EQ(s.sampleRate, 22050);
}

// The rate field as a writer stores it: the machine's own 80-bit extended
// number, big-endian (x86 keeps long double in that format, little-endian).
Bytes RateBytes(long double rate) {
  static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended long double");
  uint8_t le[sizeof(long double)] = {};
  std::memcpy(le, &rate, sizeof rate);
  Bytes be;
  for (int i = 9; i >= 0; --i) be.push_back(le[i]);
  return be;
}

// Rates a sample can have (1 Hz to 2,559,999 Hz, whole part taken) are read;
// every other extended value is refused, with nothing decoded.
TEST(AiffDecode, RatesOutsideWhatASampleCanHaveAreRefused) {
  const struct {
    long double rate;
    int32_t expected;  // 0: refused
  } kCases[] = {
      {44100.0L, 44100}, {1.0L, 1},          {48000.75L, 48000}, {2559999.0L, 2559999},
      {1e-300L, 0},      {0.5L, 0},          {0.0L, 0},          {-44100.0L, 0},
      {2560000.0L, 0},   {4294967296.0L, 0}, {1e300L, 0},        {std::numeric_limits<long double>::infinity(), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<double>(c.rate));
    Bytes comm = CommBody(1, 2, 16, 44100, nullptr);
    const Bytes rate = RateBytes(c.rate);
    std::copy(rate.begin(), rate.end(), comm.begin() + 8);
    const Bytes file =
        Form("AIFF", {Chunk("COMM", comm, true), Chunk("SSND", SsndBody(BigEndian16({0x7FFF, -32768})), true)});
    DecodedSample s;
    // Preset to -1 so that the accepted cases prove the rate was actually written.
    s.sampleRate = -1;
    const int32_t result = ReadAiff(file.data(), file.size(), s);
    if (c.expected != 0) {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(s.sampleRate, c.expected);
    } else {
      EXPECT_EQ(result, kBadRate);
      EXPECT_TRUE(s.channel[0].empty());
    }
  }
}

// One AIFC compression type, with the two mono frames it encodes and what the reader must report
// for them.
struct CompressionCase {
  const char* type;
  uint16_t commBits;
  Bytes data;  // two frames, mono
  float first, second;
  int16_t bits;
  bool bigEndian;
  bool isFloat;
};

// The expected widths show that a fixed-width type overrides the COMM bit count: "in24" with COMM
// 16 gives 24 bits, and "in32" with COMM 8 gives 32. The "twos" case 0xC000 = -16384 gives exactly
// -0.5, so negative codes scale by 1/32768.
TEST(AiffDecode, EveryCompressionType) {
  Bytes fl32;
  PutBe32(fl32, 0x3E800000u);  // 0.25
  PutBe32(fl32, 0xBF000000u);  // -0.5
  Bytes fl64;
  // The high words 0x3FD00000 and 0xBFE00000, with zero low words, are the doubles 0.25 and -0.5.
  PutBe32(fl64, 0x3FD00000u);
  PutBe32(fl64, 0);
  PutBe32(fl64, 0xBFE00000u);
  PutBe32(fl64, 0);
  const CompressionCase cases[] = {
      {"NONE", 16, {0x7F, 0xFF, 0x80, 0x00}, 1.0f, -1.0f, 16, true, false},
      {"twos", 16, {0x40, 0x00, 0xC0, 0x00}, static_cast<float>(16384.0 / 32767.0), -0.5f, 16, true, false},
      {"sowt", 16, {0xFF, 0x7F, 0x00, 0x80}, 1.0f, -1.0f, 16, false, false},
      {"in24", 16, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}, 1.0f, -1.0f, 24, true, false},
      {"in32", 8, {0x7F, 0xFF, 0xFF, 0xFF, 0xC0, 0, 0, 0}, 1.0f, -0.5f, 32, true, false},
      {"23ni", 16, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0xC0}, 1.0f, -0.5f, 32, false, false},
      {"fl32", 16, fl32, 0.25f, -0.5f, 32, true, true},
      {"fl64", 16, fl64, 0.25f, -0.5f, 64, true, true},
  };
  for (const CompressionCase& c : cases) {
    const Bytes file =
        Form("AIFC", {Chunk("FVER", Bytes(4, 0), true), Chunk("COMM", CommBody(1, 2, c.commBits, 48000, c.type), true),
                      Chunk("SSND", SsndBody(c.data, 4), true)});
    DecodedSample s;
    ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 2) << c.type;
    EXPECT_TRUE(s.aifc) << c.type;
    EXPECT_EQ(s.bitsPerSample, c.bits) << c.type;
    EXPECT_EQ(s.bigEndian, c.bigEndian) << c.type;
    EXPECT_EQ(s.floatData, c.isFloat) << c.type;
    EXPECT_EQ(s.channel[0][0], c.first) << c.type;
    EXPECT_EQ(s.channel[0][1], c.second) << c.type;
  }
  // A compression type outside the list is refused with kBadCompression, not read as raw data.
  const Bytes unknown = Form(
      "AIFC", {Chunk("COMM", CommBody(1, 2, 16, 48000, "ulaw"), true), Chunk("SSND", SsndBody(Bytes(4, 0)), true)});
  DecodedSample s;
  EXPECT_EQ(ReadAiff(unknown.data(), unknown.size(), s), aiff::kBadCompression);
}

// AIFF stores 8-bit samples signed; they decode like the wider integers.
TEST(AiffDecode, EightBitIsSigned) {
  const Bytes file = Form("AIFF", {Chunk("COMM", CommBody(1, 3, 8, 8000, nullptr), true),
                                   Chunk("SSND", SsndBody(Bytes{0x7F, 0x80, 0x00}), true)});
  DecodedSample s;
  ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 3);
  EXPECT_EQ(s.channel[0], (std::vector<float>{1.0f, -1.0f, 0.0f}));
}

// Plain AIFF integers of every width the reader takes, full scale at both
// ends; other widths are refused.
TEST(AiffDecode, IntegerWidths) {
  struct Case {
    uint16_t bits;
    Bytes data;  // two frames: the positive and the negative full-scale code
  };
  // The 64-bit case uses 0x7FFF…FF, followed by 0x80 and seven zero bytes, as the extreme codes.
  Bytes wide = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 8; ++i) wide.push_back(i == 0 ? 0x80 : 0x00);
  const Case cases[] = {
      {16, {0x7F, 0xFF, 0x80, 0x00}},
      {24, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}},
      {32, {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}},
      {64, wide},
  };
  for (const Case& c : cases) {
    const Bytes file = Form(
        "AIFF", {Chunk("COMM", CommBody(1, 2, c.bits, 44100, nullptr), true), Chunk("SSND", SsndBody(c.data), true)});
    DecodedSample s;
    ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 2) << c.bits;
    EXPECT_EQ(s.bitsPerSample, c.bits);
    // dataBytes equals the bytes of the two frames, so it is counted from the decoded frames.
    EXPECT_EQ(s.dataBytes, static_cast<int32_t>(c.data.size())) << c.bits;
    EXPECT_EQ(s.channel[0][0], 1.0f) << c.bits;
    EXPECT_EQ(s.channel[0][1], -1.0f) << c.bits;
  }
  // 0, 12 and 48 bits return kBadBits even though enough data bytes follow.
  for (uint16_t bits : {0, 12, 48}) {
    const Bytes file =
        Form("AIFF", {Chunk("COMM", CommBody(1, 2, bits, 44100, nullptr), true), Chunk("SSND", SsndBody(wide), true)});
    DecodedSample s;
    EXPECT_EQ(ReadAiff(file.data(), file.size(), s), aiff::kBadBits) << bits;
  }
}

// An 18-byte COMM (2 + 4 + 2 + 10) has no room for a compression type. The reader goes by the COMM
// size, not by the FORM type.
TEST(AiffDecode, CommSizeDecidesBetweenAiffAndAifc) {
  DecodedSample s;
  // Marked AIFC but an 18-byte "COMM": no compression type, read as AIFF.
  const Bytes plain = Form("AIFC", {Chunk("COMM", CommBody(1, 1, 16, 8000, nullptr), true),
                                    Chunk("SSND", SsndBody(BigEndian16({0x7FFF})), true)});
  ASSERT_EQ(ReadAiff(plain.data(), plain.size(), s), 1);
  EXPECT_FALSE(s.aifc);
  // Marked AIFF with a longer "COMM": read as AIFC.
  const Bytes compressed = Form("AIFF", {Chunk("COMM", CommBody(1, 1, 16, 8000, "sowt"), true),
                                         Chunk("SSND", SsndBody(Bytes{0xFF, 0x7F}), true)});
  ASSERT_EQ(ReadAiff(compressed.data(), compressed.size(), s), 1);
  EXPECT_TRUE(s.aifc);
  EXPECT_EQ(s.channel[0][0], 1.0f);
}

// INST and MARK bodies, plus whether the read must report a loop from the file.
struct LoopCase {
  const char* what;
  Bytes inst;
  Bytes mark;
  bool loop;
};

// A loop is reported only for loop mode 1 or 2, with both marker ids present in MARK. Appending 2
// bytes to the 20-byte INST body makes it 22 and drops the loop. Marker id 3 is absent, so the
// "end marker missing" case drops it too. In every case the 50 frames still load.
TEST(AiffLoops, SustainLoopNeedsModeInstSizeAndTwoMarkers) {
  Bytes longInst = InstBody(1, 1, 2);
  longInst.push_back(0);
  longInst.push_back(0);
  const LoopCase cases[] = {
      {"forward", InstBody(1, 1, 2), MarkBody({{1, 10}, {2, 40}}), true},
      {"forward and backward", InstBody(2, 1, 2), MarkBody({{1, 10}, {2, 40}}), true},
      {"no loop mode", InstBody(0, 1, 2), MarkBody({{1, 10}, {2, 40}}), false},
      {"one marker", InstBody(1, 1, 1), MarkBody({{1, 10}}), false},
      {"INST of 22 bytes", longInst, MarkBody({{1, 10}, {2, 40}}), false},
      {"end marker missing", InstBody(1, 1, 3), MarkBody({{1, 10}, {2, 40}}), false},
  };
  for (const LoopCase& c : cases) {
    const Bytes file =
        Form("AIFF", {Chunk("COMM", CommBody(1, 50, 16, 8000, nullptr), true), Chunk("INST", c.inst, true),
                      Chunk("MARK", c.mark, true), Chunk("SSND", SsndBody(Bytes(100, 0)), true)});
    DecodedSample s;
    ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 50) << c.what;
    EXPECT_EQ(s.loopFromFile, c.loop) << c.what;
    if (c.loop) {
      EXPECT_EQ(s.loopStart, 10);
      EXPECT_EQ(s.loopEnd, 40);
    }
  }
}

TEST(AiffLoops, MarkerCountBeyondTheChunkStopsAtItsEnd) {
  // Bytes 0..1 of MARK are its big-endian marker count, set here to 0xFFFF over two real markers.
  Bytes mark = MarkBody({{1, 10}, {2, 40}});
  mark[0] = 0xFF;
  mark[1] = 0xFF;
  const Bytes file =
      Form("AIFF", {Chunk("COMM", CommBody(1, 50, 16, 8000, nullptr), true), Chunk("INST", InstBody(1, 1, 2), true),
                    Chunk("MARK", mark, true), Chunk("SSND", SsndBody(Bytes(100, 0)), true)});
  DecodedSample s;
  // The walk stops at the chunk's end, keeps the two markers it found and still forms the 10..40
  // loop.
  ASSERT_EQ(ReadAiff(file.data(), file.size(), s), 50);
  EXPECT_TRUE(s.loopFromFile);
  EXPECT_EQ(s.loopEnd, 40);
}

// The 40-byte header holds a big-endian byte count at 8..11 and the channel count at byte 12.
// Bytes 13..15 give the rate 44100. The six floats follow planar: the first three belong to
// channel 0, the rest to channel 1.
TEST(RawFloat, ReadsPlanarChannelsAndTheDigitHeader) {
  Bytes file(40, 0);
  file[8] = 0;
  file[9] = 0;
  file[10] = 0;
  file[11] = 24;  // 24 bytes: 3 frames of 2 channels
  file[12] = 2;
  file[13] = 4;
  file[14] = 41;
  file[15] = 0;  // 44100
  const float values[] = {0.1f, 0.2f, 0.3f, -0.1f, std::numeric_limits<float>::infinity(), 5.0f};
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLe32(file, bits);
  }
  DecodedSample s;
  ASSERT_EQ(ReadRawFloat(file.data(), file.size(), s), 3);
  EXPECT_EQ(s.sampleRate, 44100);
  EXPECT_EQ(s.bitsPerSample, 24);
  EXPECT_EQ(s.dataBytes, 24);
  EXPECT_EQ(s.channel[0], (std::vector<float>{0.1f, 0.2f, 0.3f}));
  // Infinity loads as 0 and 5.0 is kept, the same as float WAV data.
  EXPECT_EQ(s.channel[1], (std::vector<float>{-0.1f, 0.0f, 5.0f}));

  // Single-byte damages to the header above. Each must return its code and leave channel 0 empty.
  const struct {
    const char* what;
    size_t byte;
    uint8_t value;
    int32_t code;
  } damaged[] = {
      {"zero channels", 12, 0, kZeroChannels},
      {"three channels", 12, 3, raw::kTooManyChannels},
      {"byte count beyond the file", 10, 1, kShortStereo},
      {"rate 0", 14, 0, kBadRate},
  };
  for (const auto& d : damaged) {
    Bytes bad = file;
    bad[d.byte] = d.value;
    // For the zero rate, byte 13 is cleared as well, so the three rate bytes are all zero.
    if (d.byte == 14) bad[13] = 0;
    // In the byte-count case, setting byte 10 to 1 makes the count 0x118 = 280 bytes against 24
    // present, which gives kShortStereo.
    EXPECT_EQ(ReadRawFloat(bad.data(), bad.size(), s), d.code) << d.what;
    EXPECT_TRUE(s.channel[0].empty()) << d.what;
  }
  // 39 bytes is one short of the 40-byte header, so the read fails before any field is used.
  EXPECT_EQ(ReadRawFloat(file.data(), 39, s), raw::kShortHeader);
}

TEST(Pcm16, DecodesLittleEndianMono) {
  const Bytes bytes = Pcm16({0x7FFF, -32768, 0});
  DecodedSample s;
  ASSERT_TRUE(DecodePcm16(bytes.data(), 3, s));
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.bitsPerSample, 16);
  EXPECT_EQ(s.dataBytes, 6);
  EXPECT_EQ(s.channel[0], (std::vector<float>{1.0f, -1.0f, 0.0f}));
  // A null pointer or zero frames returns false. The check after them shows a failed call also
  // clears channel 0 from the earlier success.
  EXPECT_FALSE(DecodePcm16(nullptr, 3, s));
  EXPECT_FALSE(DecodePcm16(bytes.data(), 0, s));
  EXPECT_TRUE(s.channel[0].empty());
}

// The extension is matched without regard to case. ".aifc", a path without a dot and nullptr give
// kNone.
TEST(SampleFilePath, ReaderChosenByTheEndOfThePath) {
  EXPECT_EQ(KindFromPath("a.wav"), FileKind::kWav);
  EXPECT_EQ(KindFromPath("a.WAV"), FileKind::kWav);
  EXPECT_EQ(KindFromPath("a.Wav"), FileKind::kWav);
  EXPECT_EQ(KindFromPath("a.aiff"), FileKind::kAiff);
  EXPECT_EQ(KindFromPath("a.aif"), FileKind::kAiff);
  EXPECT_EQ(KindFromPath("a.q9w"), FileKind::kRawFloat);
  EXPECT_EQ(KindFromPath("a.Q9X"), FileKind::kRawFloatIntegrated);
  EXPECT_EQ(KindFromPath("a.aifc"), FileKind::kNone);
  EXPECT_EQ(KindFromPath("av"), FileKind::kNone);
  EXPECT_EQ(KindFromPath(nullptr), FileKind::kNone);
  DecodedSample s;
  // An unknown kind returns kUnknownType. An unopenable path and a 404-character path both return
  // kNotOpen.
  EXPECT_EQ(ReadSampleFile("x.aifc", s), kUnknownType);
  EXPECT_EQ(ReadSampleFile("/dev/null/x.wav", s), kNotOpen);
  std::string tooLong(400, 'a');
  tooLong.append(".wav");
  EXPECT_EQ(ReadSampleFile(tooLong.c_str(), s), kNotOpen);
}

// Both files come from the same WriteRawFloat call (mono, 3 frames, 44100 Hz), so only the ".Q9X"
// extension can set integrated on read.
TEST(SampleFilePath, Q9xMarksTheDataIntegrated) {
  TempDir dir;
  const float data[] = {0.5f, 1.5f, 3.0f};
  ASSERT_EQ(WriteRawFloat(dir.Path("s.Q9X").c_str(), data, nullptr, 1, 3, 44100), 3);
  ASSERT_EQ(WriteRawFloat(dir.Path("s.q9w").c_str(), data, nullptr, 1, 3, 44100), 3);
  DecodedSample s;
  ASSERT_EQ(ReadSampleFile(dir.Path("s.Q9X").c_str(), s), 3);
  EXPECT_TRUE(s.integrated);
  ASSERT_EQ(ReadSampleFile(dir.Path("s.q9w").c_str(), s), 3);
  EXPECT_FALSE(s.integrated);
}

}  // namespace
