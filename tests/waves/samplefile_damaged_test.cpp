// Damaged files: every truncation, hostile chunk sizes and chunks out of
// order. A failed read gives a negative code and an empty record; a read
// that still succeeds never holds more frames than the file has bytes for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/waves/samplefile_support.h"
#include "waves/SampleFileFormat.h"

using namespace samplefile;
using namespace sftest;

namespace {

using Reader = int32_t (*)(const void*, size_t, DecodedSample&);
const Reader ReadWavBytes = ReadWav;
const Reader ReadAiffBytes = ReadAiff;
const Reader ReadRawBytes = ReadRawFloat;

struct Sample {
  const char* name;
  Reader read;
  bool bigEndian;
  bool hasLoop;
  Bytes file;
  std::vector<size_t> sizeFields;  // offsets of the chunk size fields
  std::vector<bool> sizeMustFail;  // whether a size of 0 / 0xFFFFFFFF must fail
};

void ExpectEmpty(const DecodedSample& s, const std::string& what) {
  EXPECT_EQ(s.frames, 0) << what;
  EXPECT_TRUE(s.channel[0].empty() && s.channel[1].empty()) << what;
  EXPECT_FALSE(s.loopFromFile || s.hasLoopStart || s.hasLoopEnd) << what;
}

void ExpectSound(int32_t result, const DecodedSample& s, size_t fileSize, const std::string& what) {
  if (result < 0) {
    ExpectEmpty(s, what);
    return;
  }
  ASSERT_GT(result, 0) << what;
  EXPECT_EQ(result, s.frames) << what;
  ASSERT_TRUE(s.channels == 1 || s.channels == 2) << what;
  EXPECT_EQ(s.channel[0].size(), static_cast<size_t>(s.frames)) << what;
  EXPECT_EQ(s.channel[1].size(), s.channels == 2 ? static_cast<size_t>(s.frames) : 0u) << what;
  EXPECT_LE(static_cast<size_t>(s.frames) * s.channels, fileSize) << what;
  EXPECT_GT(s.sampleRate, 0) << what;
}

// Chunks laid out in order; records where each size field lands.
Bytes Lay(const Bytes& head, const std::vector<Bytes>& chunks, std::vector<size_t>& sizeFields) {
  Bytes file = head;
  for (const Bytes& c : chunks) {
    sizeFields.push_back(file.size() + 4);
    Append(file, c);
  }
  return file;
}

Bytes RiffHead() {
  Bytes h;
  PutId(h, "RIFF");
  PutLe32(h, 0);  // ignored by the reader
  PutId(h, "WAVE");
  return h;
}

Bytes FormHead(const char* type) {
  Bytes h;
  PutId(h, "FORM");
  PutBe32(h, 0);  // the walk reads to the end of the file
  PutId(h, type);
  return h;
}

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  {
    Sample w{"wav", ReadWavBytes, false, true, {}, {}, {}};
    std::vector<int16_t> pcm(100);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 300);
    w.file = Lay(RiffHead(),
                 {Chunk("fmt ", FmtBody(1, 2, 44100, 16), false), Chunk("cue ", CueBody({{1, 5}, {2, 9}}), false),
                  Chunk("smpl", SmplBody(1, 3, 40), false), Chunk("slnt", PlayListBody(1, 9), false),
                  Chunk("data", Pcm16(pcm), false)},
                 w.sizeFields);
    // fmt, cue, smpl, slnt chunks of size 0 lose a needed field; so does a
    // data chunk of 0; every size of 0xFFFFFFFF runs past the data.
    w.sizeMustFail = {true, true, true, true, true};
    out.push_back(w);
  }
  {
    Sample a{"aifc", ReadAiffBytes, true, true, {}, {}, {}};
    Bytes data;
    for (int i = 0; i < 60; ++i) PutBe16(data, static_cast<uint32_t>(i * 500));
    a.file = Lay(FormHead("AIFC"),
                 {Chunk("COMM", CommBody(2, 30, 16, 48000, "NONE"), true), Chunk("INST", InstBody(1, 1, 2), true),
                  Chunk("MARK", MarkBody({{1, 4}, {2, 20}}), true), Chunk("SSND", SsndBody(data, 2), true)},
                 a.sizeFields);
    // A damaged loop does not fail an AIFF read.
    a.sizeMustFail = {true, false, false, true};
    out.push_back(a);
  }
  {
    Sample r{"raw", ReadRawBytes, false, false, Bytes(40, 0), {}, {}};
    r.file[11] = 64;  // 64 bytes: 8 frames of 2 channels
    r.file[12] = 2;
    r.file[13] = 4;
    r.file[14] = 41;
    for (int i = 0; i < 16; ++i) PutLe32(r.file, 0x3F000000u);
    out.push_back(r);
  }
  return out;
}

TEST(DamagedFiles, IntactSamplesLoad) {
  for (const Sample& sample : Samples()) {
    DecodedSample s;
    EXPECT_GT(sample.read(sample.file.data(), sample.file.size(), s), 0) << sample.name;
    EXPECT_EQ(s.loopFromFile, sample.hasLoop) << sample.name;
  }
}

TEST(DamagedFiles, EveryTruncationFailsAndLeavesTheRecordEmpty) {
  for (const Sample& sample : Samples()) {
    for (size_t length = 0; length < sample.file.size(); ++length) {
      // A copy of exactly that length, so sanitizers see every read beyond it.
      const Bytes cut(sample.file.begin(), sample.file.begin() + static_cast<std::ptrdiff_t>(length));
      DecodedSample s;
      s.frames = 99;  // a reader starts from an empty record
      const std::string what = std::string(sample.name) + " cut at " + std::to_string(length);
      EXPECT_LT(sample.read(cut.data(), cut.size(), s), 0) << what;
      ExpectEmpty(s, what);
    }
  }
}

TEST(DamagedFiles, HostileChunkSizes) {
  const uint32_t sizes[] = {0, 1, 3, 0x7FFFFFFF, 0x80000001u, 0xFFFFFFFFu};
  for (const Sample& sample : Samples()) {
    for (size_t field = 0; field < sample.sizeFields.size(); ++field) {
      for (uint32_t size : sizes) {
        Bytes bad = sample.file;
        const size_t at = sample.sizeFields[field];
        const bool big = sample.bigEndian;
        for (int i = 0; i < 4; ++i) {
          bad[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (big ? 24 - 8 * i : 8 * i));
        }
        DecodedSample s;
        const std::string what =
            std::string(sample.name) + " chunk " + std::to_string(field) + " size " + std::to_string(size);
        const int32_t result = sample.read(bad.data(), bad.size(), s);
        ExpectSound(result, s, bad.size(), what);
        if ((size == 0 || size == 0xFFFFFFFFu) && sample.sizeMustFail[field]) {
          EXPECT_LT(result, 0) << what;
        }
      }
    }
  }
}

TEST(DamagedFiles, RawFloatCountsBeyondTheFileAreShortData) {
  Bytes file = Samples()[2].file;
  file[8] = 255;  // 255,000,000 bytes declared over 64 present
  DecodedSample s;
  EXPECT_EQ(ReadRawFloat(file.data(), file.size(), s), kShortStereo);
  ExpectEmpty(s, "raw");
}

TEST(DamagedFiles, ChunksOutOfOrder) {
  DecodedSample s;
  const Bytes dataFirst =
      Riff({Chunk("data", Pcm16({1, 2, 3, 4}), false), Chunk("fmt ", FmtBody(1, 1, 8000, 16), false)});
  EXPECT_EQ(ReadWav(dataFirst.data(), dataFirst.size(), s), wav::kChunksEnded);
  ExpectEmpty(s, "data before fmt");
  // A WAV header that is not RIFF/WAVE.
  Bytes rifx = Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16), false), Chunk("data", Pcm16({1}), false)});
  rifx[3] = 'X';
  EXPECT_EQ(ReadWav(rifx.data(), rifx.size(), s), wav::kNotRiff);
  // AIFF chunks may come in any order: sound data before the common chunk is fine.
  Bytes data;
  PutBe16(data, 0x7FFF);
  const Bytes ssndFirst =
      Form("AIFF", {Chunk("SSND", SsndBody(data), true), Chunk("COMM", CommBody(1, 1, 16, 8000, nullptr), true)});
  EXPECT_EQ(ReadAiff(ssndFirst.data(), ssndFirst.size(), s), 1);
  const Bytes noForm = Form("AIFF", {Chunk("COMM", CommBody(1, 1, 16, 8000, nullptr), true)});
  EXPECT_EQ(ReadAiff(noForm.data(), noForm.size(), s), aiff::kNoData);
  Bytes notForm = ssndFirst;
  notForm[0] = 'X';
  EXPECT_EQ(ReadAiff(notForm.data(), notForm.size(), s), aiff::kBadFormType);
  ExpectEmpty(s, "not a form");
}

TEST(DamagedFiles, OddChunkWithoutItsPadByteBeforeTheFormat) {
  // A 3-byte "LIST" written without its pad byte, then "fmt " and "data".
  Bytes list = {'L', 'I', 'S', 'T'};
  PutLe32(list, 3);
  list.push_back('a');
  list.push_back('b');
  list.push_back('c');
  const Bytes unpadded =
      Riff({list, Chunk("fmt ", FmtBody(1, 1, 8000, 16), false), Chunk("data", Pcm16({100, -100}), false)});
  DecodedSample s;
  EXPECT_EQ(ReadWav(unpadded.data(), unpadded.size(), s), 2);
  // The same chunk with its pad byte still reads.
  const Bytes padded = Riff({Chunk("LIST", Bytes{'a', 'b', 'c'}, false), Chunk("fmt ", FmtBody(1, 1, 8000, 16), false),
                             Chunk("data", Pcm16({100, -100}), false)});
  EXPECT_EQ(ReadWav(padded.data(), padded.size(), s), 2);
}

TEST(DamagedFiles, OddDataWithoutItsPadByteKeepsTheLoopThatFollows) {
  // The padded position of "smpl" after an odd "data" reads "mpl" and the
  // low byte of its size (60: '<'): four printable bytes, yet no chunk.
  const struct {
    const char* name;
    uint16_t bits;
    Bytes data;
    bool padded;
  } cases[] = {
      {"Unpadded8Bit", 8, Bytes{128, 200, 60, 128, 255}, false},
      {"Unpadded24Bit", 24, Bytes{0, 0, 0, 0xFF, 0xFF, 0x7F, 0, 0, 0x80}, false},
      {"Padded8Bit", 8, Bytes{128, 200, 60, 128, 255}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = {'d', 'a', 't', 'a'};
    PutLe32(data, static_cast<uint32_t>(c.data.size()));
    Append(data, c.data);
    if (c.padded) data.push_back(0);
    const Bytes file =
        Riff({Chunk("fmt ", FmtBody(1, 1, 22050, c.bits), false), data, Chunk("smpl", SmplBody(1, 1000, 5000), false)});
    DecodedSample s;
    const int32_t frames = static_cast<int32_t>(c.data.size() / (c.bits / 8));
    EXPECT_EQ(ReadWav(file.data(), file.size(), s), frames);
    EXPECT_EQ(s.frames, frames);
    EXPECT_TRUE(s.loopFromFile);
    EXPECT_EQ(s.loopStart, 1000);
    EXPECT_EQ(s.loopEnd, 5000);
  }
}

// A frame count in "COMM" beyond the sound data is refused before anything
// is allocated.
TEST(DamagedFiles, AiffFrameCountBeyondTheData) {
  Bytes data(8, 0);
  const Bytes file = Form(
      "AIFF", {Chunk("COMM", CommBody(2, 0xFFFFFFFFu, 32, 8000, nullptr), true), Chunk("SSND", SsndBody(data), true)});
  DecodedSample s;
  EXPECT_EQ(ReadAiff(file.data(), file.size(), s), kShortStereo);
  ExpectEmpty(s, "aiff");
  const Bytes offsetBeyond =
      Form("AIFF", {Chunk("COMM", CommBody(1, 1, 16, 8000, nullptr), true), Chunk("SSND", SsndBody(data, 0), true)});
  Bytes bad = offsetBeyond;
  // SSND offset field sits 8 bytes into the SSND chunk: after FORM head and COMM.
  const size_t ssndBody = 12 + 8 + 18 + 8;
  bad[ssndBody] = 0x7F;
  EXPECT_EQ(ReadAiff(bad.data(), bad.size(), s), aiff::kBadOffset);
}

}  // namespace
