// Named audio buses: layout conversion, clearing with the template, gains,
// offsets, the external output bus and its bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "shell/ControlStream.h"
#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"

namespace {

constexpr int32_t kFrames = 16;
constexpr float kTol = 1e-4f;

enum Layout { kNone, kMono, kStereo, kSurround };
const char* Name(Layout l) {
  static const char* names[] = {"none", "mono", "stereo", "surround"};
  return names[l];
}

// Writes layout l adding base x (1, 2, .. 6) per channel.
bool Write(InBuffer2_c& bus, Layout l, float base) {
  if (l == kMono) {
    float* p = nullptr;
    if (!bus.BeginMonoWrite(&p, false)) return false;
    for (int32_t i = 0; i < kFrames; ++i) p[i] += base;
    bus.EndMonoWrite();
  } else if (l == kStereo) {
    float *a = nullptr, *b = nullptr;
    if (!bus.BeginStereoWrite(&a, &b)) return false;
    for (int32_t i = 0; i < kFrames; ++i) {
      a[i] += base;
      b[i] += 2 * base;
    }
    bus.EndStereoWrite();
  } else if (l == kSurround) {
    float* p[6] = {};
    if (!bus.BeginSurroundWrite(p)) return false;
    for (int32_t c = 0; c < 6; ++c)
      for (int32_t i = 0; i < kFrames; ++i) p[c][i] += base * static_cast<float>(c + 1);
    bus.EndSurroundWrite();
  }
  return true;
}

void ExpectAll(const float* p, float v, int32_t n, const std::string& what) {
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(p[i], v, kTol) << what << " frame " << i;
}

// What a reader sees after a write of one layout into a 5.1 bus holding
// another: the content is written with base 1, the second write with base 10.
struct ConversionCase {
  Layout content;
  Layout write;
  std::array<float, 6> surround;  // GetSurroundRead: L, R, C, Lfe, LS, RS
  bool stereoOk;
  std::array<float, 2> stereo;
  float downmix;  // GetMonoRead with downmix
};

const ConversionCase kConversions[] = {
    {kNone, kMono, {10, 10, 0, 0, 10, 10}, true, {10, 10}, 10},
    {kNone, kStereo, {10, 20, 0, 0, 10, 20}, true, {10, 20}, 15},
    {kNone, kSurround, {10, 20, 30, 40, 50, 60}, false, {}, 15},
    {kMono, kMono, {11, 11, 0, 0, 11, 11}, true, {11, 11}, 11},
    {kMono, kStereo, {11, 21, 0, 0, 11, 21}, true, {11, 21}, 16},
    {kMono, kSurround, {11, 21, 30, 40, 51, 61}, false, {}, 16},
    {kStereo, kMono, {11, 12, 0, 0, 11, 12}, true, {11, 12}, 11.5f},
    {kStereo, kStereo, {11, 22, 0, 0, 11, 22}, true, {11, 22}, 16.5f},
    {kStereo, kSurround, {11, 22, 30, 40, 51, 62}, false, {}, 16.5f},
    {kSurround, kMono, {11, 12, 13, 14, 15, 16}, false, {}, 11.5f},
    {kSurround, kStereo, {11, 22, 3, 4, 15, 26}, false, {}, 16.5f},
    {kSurround, kSurround, {11, 22, 33, 44, 55, 66}, false, {}, 16.5f},
};

TEST(InBuffer2Layout, WriteByContentByRead) {
  for (const ConversionCase& c : kConversions) {
    const std::string what = std::string(Name(c.write)) + " into " + Name(c.content);
    InBuffer2_c bus;
    bus.Create("b", 64, 6, SilenceTemplate.data(), false, true);
    bus.BeginBlock(kFrames);
    ASSERT_TRUE(Write(bus, c.content, 1.0f)) << what;
    ASSERT_TRUE(Write(bus, c.write, 10.0f)) << what;

    float* s[6] = {};
    ASSERT_TRUE(bus.GetSurroundRead(s)) << what;
    for (int32_t ch = 0; ch < 6; ++ch) ExpectAll(s[ch], c.surround[ch], kFrames, what + " ch " + std::to_string(ch));

    float *l = nullptr, *r = nullptr;
    ASSERT_EQ(bus.GetStereoRead(&l, &r), c.stereoOk) << what;
    if (c.stereoOk) {
      ExpectAll(l, c.stereo[0], kFrames, what + " left");
      ExpectAll(r, c.stereo[1], kFrames, what + " right");
    }

    float* m = nullptr;
    const bool multi = bus.HasStereoContent() || bus.HasSurroundContent();
    EXPECT_EQ(bus.GetMonoRead(&m, false), !multi) << what << ": mono read without downmix";
    ASSERT_TRUE(bus.GetMonoRead(&m, true)) << what;
    ExpectAll(m, c.downmix, kFrames, what + " downmix");
  }
}

TEST(InBuffer2Layout, MonoIntoEmptyStereoBusGoesStraightToLeft) {
  InBuffer2_c bus;
  bus.Create("b", 32, 2, SilenceTemplate.data(), true, false);
  bus.BeginBlock(kFrames);
  float* p = nullptr;
  ASSERT_TRUE(bus.BeginMonoWrite(&p, false));
  EXPECT_EQ(p, bus.GetSlot(0));
  bus.EndMonoWrite();
  EXPECT_TRUE(bus.HasMonoContent());
  float *l = nullptr, *r = nullptr;
  ASSERT_TRUE(bus.GetStereoRead(&l, &r));
  EXPECT_EQ(l, bus.GetSlot(0));
  EXPECT_EQ(r, bus.GetSlot(0)) << "a stereo read of mono content gives L twice";
}

TEST(InBuffer2Layout, RequestsTheBusCannotServeAreRefused) {
  InBuffer2_c mono, stereo;
  mono.Create("m", 32, 1, SilenceTemplate.data(), true, false);
  stereo.Create("s", 32, 2, SilenceTemplate.data(), true, false);
  mono.BeginBlock(kFrames);
  stereo.BeginBlock(kFrames);
  float *a = nullptr, *b = nullptr;
  float* six[6] = {};
  EXPECT_FALSE(mono.BeginStereoWrite(&a, &b));
  EXPECT_FALSE(mono.GetStereoRead(&a, &b));
  EXPECT_FALSE(stereo.BeginSurroundWrite(six));
  EXPECT_FALSE(stereo.GetSurroundRead(six));
  EXPECT_FALSE(stereo.BeginMonoWrite(&a, true)) << "direct write on an internal bus";
  InBuffer2_c unset;
  EXPECT_FALSE(unset.BeginMonoWrite(&a, false));
  EXPECT_FALSE(unset.GetMonoRead(&a, true));
  EXPECT_TRUE(unset.IsSilent());
}

TEST(InBuffer2Layout, RepeatedScratchWritesAreMergedOnce) {
  InBuffer2_c bus;
  bus.Create("b", 32, 6, SilenceTemplate.data(), false, true);
  bus.BeginBlock(kFrames);
  ASSERT_TRUE(Write(bus, kSurround, 1.0f));
  ASSERT_TRUE(Write(bus, kMono, 1.0f));
  ASSERT_TRUE(Write(bus, kMono, 1.0f));
  float* s[6] = {};
  ASSERT_TRUE(bus.GetSurroundRead(s));
  for (int32_t ch = 0; ch < 6; ++ch) ExpectAll(s[ch], static_cast<float>(ch + 1) + 2.0f, kFrames, "after two writes");
}

// A downmix read leaves its average in the mono scratch; a later write handed
// that scratch (in the same block or the next) must add only what it writes.
TEST(InBuffer2Layout, DownmixReadLeavesNothingForTheNextWrite) {
  struct Case {
    const char* what;
    Layout content;
    Layout write;
    bool nextBlock;  // the write comes after BeginBlock and the same content
  };
  const Case cases[] = {
      {"mono after stereo downmix", kStereo, kMono, false},
      {"mono after surround downmix", kSurround, kMono, false},
      {"stereo after surround downmix", kSurround, kStereo, false},
      {"mono, next block", kStereo, kMono, true},
      {"stereo, next block", kSurround, kStereo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InBuffer2_c bus;
    bus.Create("b", 64, 6, SilenceTemplate.data(), false, true);
    bus.BeginBlock(kFrames);
    ASSERT_TRUE(Write(bus, c.content, 1.0f));
    float* m = nullptr;
    ASSERT_TRUE(bus.GetMonoRead(&m, true));
    if (c.nextBlock) {
      bus.BeginBlock(kFrames);
      ASSERT_TRUE(Write(bus, c.content, 1.0f));
    }
    float before[6][kFrames];
    float* s[6] = {};
    ASSERT_TRUE(bus.GetSurroundRead(s));
    for (int32_t ch = 0; ch < 6; ++ch) std::copy(s[ch], s[ch] + kFrames, before[ch]);
    ASSERT_TRUE(Write(bus, c.write, 10.0f));
    ASSERT_TRUE(bus.GetSurroundRead(s));
    // Mono adds 10 to every channel of the held layout; stereo into surround
    // adds 10 on the left side (L, LS) and 20 on the right (R, RS).
    const float mono[6] = {10, 10, 10, 10, 10, 10};
    const float stereo[6] = {10, 20, 0, 0, 10, 20};
    const float* added = c.write == kMono ? mono : stereo;
    for (int32_t ch = 0; ch < 6; ++ch) {
      if (c.content == kStereo && (ch == 2 || ch == 3)) continue;  // C, Lfe not part of stereo content
      for (int32_t i = 0; i < kFrames; ++i)
        ASSERT_NEAR(s[ch][i] - before[ch][i], added[ch], kTol) << "ch " << ch << " frame " << i;
    }
  }
}

TEST(InBuffer2Layout, StereoToMonoAndSilence) {
  InBuffer2_c bus;
  bus.Create("b", 32, 2, SilenceTemplate.data(), true, false);
  bus.BeginBlock(kFrames);
  EXPECT_TRUE(bus.IsSilent());
  ASSERT_TRUE(Write(bus, kStereo, 0.0004f));
  EXPECT_TRUE(bus.IsSilent()) << "below 0.001 counts as silence";
  ASSERT_TRUE(Write(bus, kStereo, 1.0f));
  EXPECT_FALSE(bus.IsSilent());
  bus.StereoToMono(true);
  EXPECT_TRUE(bus.HasMonoContent());
  ExpectAll(bus.GetSlot(0), 1.5006f, kFrames, "averaged");
  ExpectAll(bus.GetSlot(2), 0.0f, kFrames, "right cleared");
  std::vector<float> l(kFrames, 0.0f), r(kFrames, 1.0f);
  bus.AddToStereo(l.data(), r.data(), kFrames);
  EXPECT_NEAR(l[3], 1.5f, 0.01f);
  EXPECT_NEAR(r[3], 2.5f, 0.01f);
}

// ---- clearing ---------------------------------------------------------------

TEST(InBuffer2Clear, TemplateFillRunsOf256) {
  // Lengths off the four-float step and off the 256-frame run too.
  for (const int32_t n : {1, 3, 7, 16, 64, 259, 600}) {
    std::vector<float> buf(610, 42.0f);
    InBuffer2_c::FillFromTemplate(buf.data(), n, SilenceTemplate.data());
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], SilenceTemplate[static_cast<size_t>(i % 256)]) << n << " " << i;
    EXPECT_EQ(buf[n], 42.0f) << "nothing past the fill of " << n;
  }
  std::vector<float> buf(610, 42.0f);
  InBuffer2_c::FillFromTemplate(buf.data(), 600, SilenceTemplate.data());
  EXPECT_EQ(buf[512 + 87], SilenceTemplate[87]);
  EXPECT_FLOAT_EQ(SilenceTemplate[0], -1e-7f);
  EXPECT_FLOAT_EQ(SilenceTemplate[255], 1e-7f);
}

bool HoldsTemplate(const float* p, int32_t n, const float* tmpl) {
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != tmpl[i % 256] || p[i] == 0.0f) return false;
  return true;
}

TEST(InBuffer2Clear, BusesAreClearedWithTheTemplateNeverZeros) {
  InBuffer2_c bus;
  bus.Create("b", 300, 6, SilenceTemplate.data(), false, true);
  for (int32_t s = 0; s < bus.GetSlotCount(); ++s)
    EXPECT_TRUE(HoldsTemplate(bus.GetSlot(s), 300, SilenceTemplate.data())) << "slot " << s << " after create";
  // Used frames go back to the template at the next block, per layout.
  for (Layout l : {kMono, kStereo, kSurround}) {
    bus.BeginBlock(kFrames);
    ASSERT_TRUE(Write(bus, l, 3.0f));
    if (l != kMono) {
      ASSERT_TRUE(Write(bus, kMono, 3.0f)) << "uses the scratch";
    }
    bus.BeginBlock(kFrames);
    for (int32_t s = 0; s < bus.GetSlotCount(); ++s)
      EXPECT_TRUE(HoldsTemplate(bus.GetSlot(s), 300, SilenceTemplate.data())) << Name(l) << " slot " << s;
  }
}

TEST(InBuffer2Clear, ModulationBusReadsUnityWhenUnwritten) {
  InBuffer2_c bus;
  bus.Create("XModBuf0", 256, 1, UnityTable.data(), true, false);
  bus.BeginBlock(256);
  float* p = nullptr;
  ASSERT_TRUE(bus.GetMonoRead(&p, false));
  ExpectAll(p, 1.0f, 256, "unity");
}

TEST(InBuffer2Clear, CreateRefusesBadArguments) {
  struct Bad {
    int32_t capacity, channels;
    bool tmpl;
  };
  for (const Bad& b : {Bad{0, 2, true}, Bad{-4, 2, true}, Bad{64, 0, true}, Bad{64, 7, true}, Bad{64, 2, false}}) {
    InBuffer2_c bus;
    bus.Create("x", b.capacity, b.channels, b.tmpl ? SilenceTemplate.data() : nullptr, true, false);
    EXPECT_FALSE(bus.IsValid()) << b.capacity << "/" << b.channels;
    EXPECT_STREQ(bus.GetName(), "unnamed");
  }
}

TEST(InBuffer2Clear, BlockBeyondCapacityIsRefused) {
  InBuffer2_c bus;
  bus.Create("b", 256, 2, SilenceTemplate.data(), true, false);
  bus.BeginBlock(kFrames);
  ASSERT_TRUE(Write(bus, kStereo, 1.0f));
  bus.BeginBlock(300);
  EXPECT_EQ(bus.GetBlockFrames(), kFrames);
  EXPECT_TRUE(bus.HasStereoContent());
}

// ---- restarts between voices ------------------------------------------------

// One piece's write into every channel of a layout: stored (the first writer
// overwrites) or added (later writers sum). Frame `frames` is marked, so a
// restart that clears past its piece shows.
void WriteOnePiece(InBuffer2_c& bus, Layout l, int32_t frames, float value, bool add) {
  float* p[2] = {};
  const bool open = l == kMono ? bus.BeginMonoWrite(&p[0], false) : bus.BeginStereoWrite(&p[0], &p[1]);
  ASSERT_TRUE(open) << Name(l);
  for (float* c : p) {
    if (!c) continue;
    for (int32_t i = 0; i < frames; ++i) c[i] = add ? c[i] + value : value;
    c[frames] = 42.0f;
  }
  l == kMono ? bus.EndMonoWrite() : bus.EndStereoWrite();
}

// Every channel of layout l reads tmpl + value over the piece.
void ExpectPiece(InBuffer2_c& bus, Layout l, int32_t frames, const float* tmpl, float value, const std::string& what) {
  float* p[2] = {};
  ASSERT_TRUE(l == kMono ? bus.GetMonoRead(&p[0], false) : bus.GetStereoRead(&p[0], &p[1])) << what;
  for (float* c : p)
    for (int32_t i = 0; c && i < frames; ++i) ASSERT_NEAR(c[i], tmpl[i] + value, 1e-6f) << what << " frame " << i;
}

// A voice bus written by one voice must read as cleared by the next: silence
// (or unity) where nobody wrote, the sum where writers add, at the piece
// lengths the instrument uses, and nothing past the piece is touched.
TEST(InBuffer2Restart, NextVoiceReadsTheTemplateAndItsOwnSums) {
  for (const float* tmpl : {SilenceTemplate.data(), UnityTable.data()}) {
    for (const Layout l : {kMono, kStereo}) {
      for (const int32_t n : {1, 7, 16, 64}) {
        const std::string what =
            std::string(Name(l)) + " piece " + std::to_string(n) + (tmpl == UnityTable.data() ? " unity" : " silence");
        InBuffer2_c bus;
        bus.Create("v", 256, 2, tmpl, true, false);
        bus.BeginBlock(n);
        WriteOnePiece(bus, l, n, 5.0f, false);
        bus.Restart(n);
        EXPECT_EQ(bus.GetWriteState(), InBuffer2_c::kNotWritten) << what;
        EXPECT_FALSE(bus.HasContent()) << what;
        for (int32_t s : {0, 2}) {
          EXPECT_TRUE(HoldsTemplate(bus.GetSlot(s), n, tmpl)) << what << " slot " << s;
        }
        if (tmpl == SilenceTemplate.data()) {
          EXPECT_TRUE(bus.IsSilent()) << what;
        }
        // The next voice: a writer adds onto the cleared piece, a second adds too.
        WriteOnePiece(bus, l, n, 3.0f, true);
        WriteOnePiece(bus, l, n, 2.0f, true);
        ExpectPiece(bus, l, n, tmpl, 5.0f, what + " after two adds");
        EXPECT_EQ(bus.GetSlot(0)[n], 42.0f) << what << ": the restart stays inside its piece";
        // A voice that writes nothing leaves the template for the one after.
        bus.Restart(n);
        bus.Restart(n);
        EXPECT_TRUE(HoldsTemplate(bus.GetSlot(0), n, tmpl)) << what << " after an empty voice";
      }
    }
  }
}

// A piece longer than the template repeats it, as BeginBlock's fill does.
// The table's walk asks IsWritten where it asked for the write state: the
// two must agree in every state a voice can leave a bus in, open writes of
// each layout among them, and after the restart that follows.
TEST(InBuffer2Restart, IsWrittenFollowsTheWriteState) {
  enum class Step {
    kNothing,
    kRead,
    kOpenMono,
    kOpenStereo,
    kOpenSurround,
    kMono,
    kStereo,
    kSurround,
    kMonoOverStereo
  };
  const Step steps[] = {Step::kNothing, Step::kRead,   Step::kOpenMono, Step::kOpenStereo,    Step::kOpenSurround,
                        Step::kMono,    Step::kStereo, Step::kSurround, Step::kMonoOverStereo};
  for (const int32_t frames : {1, 7, 16, 64}) {
    for (const Step step : steps) {
      InBuffer2_c bus;
      bus.Create("bus", 256, 6, SilenceTemplate.data(), true, false);
      bus.BeginBlock(frames);
      float* p[6] = {};
      switch (step) {
        case Step::kRead:
          bus.GetMonoRead(&p[0], true);
          break;
        case Step::kOpenMono:
          bus.BeginMonoWrite(&p[0], false);
          break;
        case Step::kOpenStereo:
          bus.BeginStereoWrite(&p[0], &p[1]);
          break;
        case Step::kOpenSurround:
          bus.BeginSurroundWrite(p);
          break;
        case Step::kMono:
          bus.BeginMonoWrite(&p[0], false);
          bus.EndMonoWrite();
          break;
        case Step::kStereo:
          bus.BeginStereoWrite(&p[0], &p[1]);
          bus.EndStereoWrite();
          break;
        case Step::kSurround:
          bus.BeginSurroundWrite(p);
          bus.EndSurroundWrite();
          break;
        case Step::kMonoOverStereo:
          bus.BeginStereoWrite(&p[0], &p[1]);
          bus.EndStereoWrite();
          bus.BeginMonoWrite(&p[0], false);
          bus.EndMonoWrite();
          break;
        case Step::kNothing:
          break;
      }
      const std::string what = "piece " + std::to_string(frames) + " step " + std::to_string(static_cast<int>(step));
      const bool opened = step != Step::kNothing && step != Step::kRead;
      EXPECT_EQ(bus.GetWriteState() != InBuffer2_c::kNotWritten, opened) << what;
      EXPECT_EQ(bus.IsWritten(), opened) << what;
      bus.Restart(frames);
      EXPECT_EQ(bus.GetWriteState(), InBuffer2_c::kNotWritten) << what;
      EXPECT_FALSE(bus.IsWritten()) << what;
    }
  }
}

TEST(InBuffer2Restart, PieceLongerThanTheTemplateRepeatsIt) {
  InBuffer2_c bus;
  bus.Create("v", 600, 1, SilenceTemplate.data(), true, false);
  bus.BeginBlock(300);
  WriteOnePiece(bus, kMono, 300, 5.0f, false);
  bus.Restart(300);
  EXPECT_TRUE(HoldsTemplate(bus.GetSlot(0), 300, SilenceTemplate.data()));
  EXPECT_EQ(bus.GetSlot(0)[300], 42.0f);
}

// ---- gains and bus to bus ---------------------------------------------------

TEST(InBuffer2Mix, GainChangesEveryEightFrames) {
  InBuffer2_c bus;
  std::vector<float> dst(20, 1.0f), src(20, 2.0f);
  const float gains[3] = {0.5f, 1.0f, 2.0f};
  bus.MixWithGain(dst.data(), src.data(), 20, gains);
  for (int32_t i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(dst[i], 1.0f + 2.0f * gains[i / 8]) << i;
  bus.CopyWithGain(dst.data(), src.data(), 20, gains);
  for (int32_t i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(dst[i], 2.0f * gains[i / 8]) << i;
}

TEST(InBuffer2Mix, MixAndCopyFollowTheSourceLayout) {
  InBuffer2_c mono, stereo, surround, target;
  mono.Create("m", 64, 1, SilenceTemplate.data(), true, false);
  stereo.Create("s", 64, 2, SilenceTemplate.data(), true, false);
  surround.Create("x", 64, 6, SilenceTemplate.data(), false, true);
  target.Create("t", 64, 2, SilenceTemplate.data(), false, true);
  for (InBuffer2_c* b : {&mono, &stereo, &surround, &target}) b->BeginBlock(kFrames);
  Write(mono, kMono, 1.0f);
  Write(stereo, kStereo, 1.0f);  // 1, 2
  Write(surround, kSurround, 1.0f);

  target.MixFrom(&mono, kFrames, false, nullptr);
  EXPECT_TRUE(target.HasMonoContent());
  target.MixFrom(&stereo, kFrames, false, nullptr);  // mono content turns stereo first
  float *l = nullptr, *r = nullptr;
  ASSERT_TRUE(target.GetStereoRead(&l, &r));
  ExpectAll(l, 2.0f, kFrames, "left");
  ExpectAll(r, 3.0f, kFrames, "right");

  // A surround source read as stereo fails and adds nothing.
  target.MixFrom(&surround, kFrames, true, nullptr);
  ExpectAll(l, 2.0f, kFrames, "left after surround");

  const float gains[2] = {2.0f, 0.0f};
  target.CopyFrom(&stereo, kFrames, false, gains);
  ExpectAll(l, 2.0f, 8, "copied with gain 2");
  ExpectAll(l + 8, 0.0f, 8, "copied with gain 0");
  ExpectAll(r, 4.0f, 8, "right copied with gain 2");
}

// ---- one-call writes -------------------------------------------------------

// Twin buses for the one-call paths: every content state, with the write
// offset inside and past the capacity, owned and on outside memory.
constexpr int32_t kOneCallCapacity = 32;
struct OneCallCase {
  int32_t channels;  // 0: never created
  Layout content;
  int32_t offset;
  bool external = false;
};
constexpr OneCallCase kOneCallCases[] = {
    {0, kNone, 0},
    {1, kNone, 0},
    {1, kMono, 0},
    {2, kNone, 0},
    {2, kMono, 0},
    {2, kStereo, 0},
    {6, kNone, 0},
    {6, kMono, 0},
    {6, kStereo, 0},
    {6, kSurround, 0},
    {2, kMono, 7},
    {2, kStereo, 16},
    {1, kMono, kOneCallCapacity},
    {2, kNone, kOneCallCapacity},
    {1, kNone, 0, true},
    {1, kMono, 0, true},
    {2, kMono, 5, true},
    {2, kStereo, 0, true},
};

std::string Describe(const OneCallCase& c) {
  return std::string(Name(c.content)) + " on " + std::to_string(c.channels) + " channels at " +
         std::to_string(c.offset) + (c.external ? ", outside memory" : "");
}

void PrepareTwins(const OneCallCase& c, InBuffer2_c& pair, InBuffer2_c& one, const std::string& what) {
  // The outside memory of each twin's channels, alike in both.
  static std::array<std::vector<float>, 2 * InBuffer2_c::kMaxChannels> host;
  for (InBuffer2_c* bus : {&pair, &one}) {
    if (c.channels == 0) continue;
    if (c.external) {
      float* pointers[InBuffer2_c::kMaxChannels] = {};
      for (int32_t i = 0; i < InBuffer2_c::kMaxChannels; ++i) {
        std::vector<float>& memory = host[static_cast<size_t>((bus == &one ? InBuffer2_c::kMaxChannels : 0) + i)];
        memory.assign(static_cast<size_t>(kOneCallCapacity), 0.25f);
        pointers[i] = memory.data();
      }
      bus->AttachExternal("b", kOneCallCapacity, c.channels, SilenceTemplate.data());
      bus->SetChannelPointers(pointers);
    } else {
      bus->Create("b", kOneCallCapacity, c.channels, SilenceTemplate.data(), false, false);
    }
    bus->BeginBlock(kFrames);
    bus->AdvanceOffset(c.offset);
    if (c.offset < kOneCallCapacity) {
      ASSERT_TRUE(Write(*bus, c.content, 1.0f)) << what;
    }
  }
}

void ExpectSameTwins(InBuffer2_c& pair, InBuffer2_c& one, const std::string& what) {
  EXPECT_EQ(one.GetWriteState(), pair.GetWriteState()) << what;
  EXPECT_EQ(one.HasMonoContent(), pair.HasMonoContent()) << what;
  EXPECT_EQ(one.HasStereoContent(), pair.HasStereoContent()) << what;
  EXPECT_EQ(one.HasSurroundContent(), pair.HasSurroundContent()) << what;
  for (int32_t slot = 0; slot < InBuffer2_c::kSlots; ++slot) {
    ASSERT_EQ(one.GetSlot(slot) != nullptr, pair.GetSlot(slot) != nullptr) << what;
    if (!one.GetSlot(slot)) continue;
    for (int32_t i = 0; i < kOneCallCapacity; ++i)
      ASSERT_EQ(one.GetSlot(slot)[i], pair.GetSlot(slot)[i]) << what << " slot " << slot << " frame " << i;
  }
}

// The one-call mono writes against the Begin/End pair they replace, on twin
// buses in every content state, with the write offset moved inside and past
// the capacity: each hands out the pair's pointer or null (the caller then
// takes the pair), and after a write through it both buses hold the same
// flags and samples. The owned bus's forms take only an owned bus holding
// mono content (rewrite) or none (open-ended).
TEST(InBuffer2OneCall, MatchTheBeginEndPair) {
  enum Call { kRewrite, kOpenEnded, kRewriteOwned, kOpenEndedOfEmpty };
  static const char* const kCallNames[] = {"rewrite", "open-ended", "owned rewrite", "open-ended of empty"};
  for (const Call call : {kRewrite, kOpenEnded, kRewriteOwned, kOpenEndedOfEmpty}) {
    for (const OneCallCase& c : kOneCallCases) {
      const std::string what = std::string(kCallNames[call]) + " of " + Describe(c);
      InBuffer2_c pair, one;
      ASSERT_NO_FATAL_FAILURE(PrepareTwins(c, pair, one, what));
      float* p = nullptr;
      const bool opened = pair.BeginMonoWrite(&p, false);
      const bool direct = opened && p == pair.GetSlot(0) + pair.GetWriteOffset();
      float* q = nullptr;
      bool expectOne = false;
      switch (call) {
        case kRewrite:
          q = one.RewriteMono();
          expectOne = direct && c.content == kMono;
          break;
        case kOpenEnded:
          q = one.OpenEndedMonoWrite();
          expectOne = direct;
          break;
        case kRewriteOwned:
          q = one.RewriteOwnedMono();
          expectOne = direct && c.content == kMono && !c.external;
          break;
        case kOpenEndedOfEmpty:
          q = one.OpenEndedWriteOfEmpty();
          expectOne = direct && c.content == kNone && !c.external;
          break;
      }
      ASSERT_EQ(q != nullptr, expectOne) << what;
      if (q) {
        EXPECT_EQ(q, one.GetSlot(0) + one.GetWriteOffset()) << what;
        for (int32_t i = 0; i < kFrames; ++i) {
          p[i] = p[i] * 0.5f + 10.0f;
          q[i] = q[i] * 0.5f + 10.0f;
        }
      }
      if (opened) pair.EndMonoWrite();
      if (!q) continue;  // the caller takes the pair: nothing of the one-call path to compare
      ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
      // A later write and a down-mixed read see the same bus.
      const Layout later = c.channels >= 2 ? kStereo : kMono;
      ASSERT_TRUE(Write(pair, later, 3.0f)) << what;
      ASSERT_TRUE(Write(one, later, 3.0f)) << what;
      float *l = nullptr, *r = nullptr;
      ASSERT_TRUE(pair.GetMonoRead(&l, true)) << what;
      ASSERT_TRUE(one.GetMonoRead(&r, true)) << what;
      for (int32_t i = 0; i < kFrames; ++i) ASSERT_EQ(r[i], l[i]) << what << " frame " << i;
    }
  }
}

// The in-line queries of a pair of writers (DirectMonoRead,
// BeginDirectStereoWrite) against GetMonoRead and BeginStereoWrite on twin
// buses in every content state, with the write offset moved inside and past
// the capacity: each gives the pointers of the in-line case or refuses,
// leaving the bus as it was, where the full form would convert (or refuse);
// after a write through it both buses hold the same flags and samples.
TEST(InBuffer2OneCall, DirectQueriesMatchTheInLineCase) {
  for (const OneCallCase& c : kOneCallCases) {
    const std::string what = Describe(c);
    InBuffer2_c pair, one;
    ASSERT_NO_FATAL_FAILURE(PrepareTwins(c, pair, one, what));
    // A read without down-mix takes the in-line case or refuses.
    float* read = nullptr;
    const bool readable = pair.GetMonoRead(&read, false);
    const float* direct = one.DirectMonoRead();
    ASSERT_EQ(direct != nullptr, readable) << what;
    if (direct) {
      EXPECT_EQ(direct, one.GetSlot(0) + one.GetWriteOffset()) << what;
    }
    // The owned bus's read of mono content: the same pointer, or null.
    const float* owned = one.OwnedMonoContent();
    ASSERT_EQ(owned != nullptr, readable && c.content == kMono && !c.external) << what;
    if (owned) {
      EXPECT_EQ(owned, direct) << what;
    }
    // The write: in place only over no content or stereo content.
    const int32_t stateBefore = one.GetWriteState();
    const bool monoBefore = one.HasMonoContent();
    float *l = nullptr, *r = nullptr, *dl = nullptr, *dr = nullptr;
    const bool opened = pair.BeginStereoWrite(&l, &r);
    const bool begun = one.BeginDirectStereoWrite(&dl, &dr);
    ASSERT_EQ(begun, opened && (c.content == kNone || c.content == kStereo)) << what;
    if (!begun) {
      EXPECT_EQ(one.GetWriteState(), stateBefore) << what;
      EXPECT_EQ(one.HasMonoContent(), monoBefore) << what;
      if (opened) pair.EndStereoWrite();
      continue;
    }
    EXPECT_EQ(dl, one.GetSlot(0) + one.GetWriteOffset()) << what;
    EXPECT_EQ(dr, one.GetSlot(2) + one.GetWriteOffset()) << what;
    EXPECT_EQ(one.GetWriteState(), pair.GetWriteState()) << what;
    for (int32_t i = 0; i < kFrames; ++i) {
      l[i] += 10.0f;
      dl[i] += 10.0f;
      r[i] -= 10.0f;
      dr[i] -= 10.0f;
    }
    pair.EndStereoWrite();
    one.EndStereoWrite();
    ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
  }
}

// ---- offsets and the external output bus ------------------------------------

TEST(InBuffer2Offset, OnlyBusesFollowingTheBlockMove) {
  InBuffer2_c perVoice, perPiece, kept, out;
  perVoice.Create("v", 256, 2, SilenceTemplate.data(), true, false);
  perPiece.Create("p", 256, 2, SilenceTemplate.data(), false, true);
  kept.Create("k", 1024, 2, SilenceTemplate.data(), false, false);
  out.AttachExternal("OutBuf", 1024, 2, SilenceTemplate.data());
  EXPECT_FALSE(perVoice.AdvanceOffset(256));
  EXPECT_FALSE(perPiece.AdvanceOffset(256));
  EXPECT_TRUE(kept.AdvanceOffset(256));
  EXPECT_FALSE(out.AdvanceOffset(256));
  EXPECT_EQ(perVoice.GetWriteOffset(), 0);
  EXPECT_EQ(perPiece.GetWriteOffset(), 0);
  EXPECT_EQ(kept.GetWriteOffset(), 256);
  EXPECT_EQ(out.GetWriteOffset(), 256);
  out.ResetOffset();
  EXPECT_EQ(out.GetWriteOffset(), 0);
}

// Whether a bus hands out pointers follows every move of its write offset:
// pieces of one frame walk a bus that follows the block up to its capacity,
// where reads and writes stop, and a new block or a reset gives them back.
TEST(InBuffer2Offset, PointersFollowEveryOffsetMove) {
  constexpr int32_t kCapacity = 8;
  InBuffer2_c kept;
  kept.Create("k", kCapacity, 2, SilenceTemplate.data(), false, false);
  kept.BeginBlock(kCapacity);
  float *a = nullptr, *b = nullptr;
  for (int32_t offset = 0; offset < kCapacity; ++offset) {
    ASSERT_TRUE(kept.BeginMonoWrite(&a, false)) << offset;
    EXPECT_EQ(a, kept.GetSlot(0) + offset);
    a[0] += 1.0f;
    kept.EndMonoWrite();
    ASSERT_TRUE(kept.GetMonoRead(&b, false)) << offset;
    EXPECT_EQ(b, a);
    kept.AdvanceOffset(1);
  }
  EXPECT_FALSE(kept.BeginMonoWrite(&a, false));
  EXPECT_FALSE(kept.GetMonoRead(&a, false));
  EXPECT_FALSE(kept.BeginStereoWrite(&a, &b));
  kept.BeginBlock(kCapacity);
  ASSERT_TRUE(kept.BeginStereoWrite(&a, &b));
  EXPECT_EQ(a, kept.GetSlot(0));
  kept.EndStereoWrite();
  kept.AdvanceOffset(kCapacity);
  EXPECT_FALSE(kept.GetMonoRead(&a, true));
  kept.ResetOffset();
  ASSERT_TRUE(kept.GetMonoRead(&a, true));
  EXPECT_EQ(a, kept.GetSlot(1)) << "stereo content is read down-mixed from the scratch";
}

TEST(InBuffer2External, HostOutputsMapOntoChannelSlots) {
  std::vector<std::vector<float>> host(6, std::vector<float>(64, 0.0f));
  float* ptr[6];
  for (int32_t i = 0; i < 6; ++i) ptr[i] = host[static_cast<size_t>(i)].data();

  InBuffer2_c six;
  six.AttachExternal("OutBuf", 64, 6, SilenceTemplate.data());
  EXPECT_FALSE(six.IsValid()) << "no host memory yet";
  six.SetChannelPointers(ptr);
  ASSERT_TRUE(six.IsValid());
  const int32_t slots[6] = {0, 2, 4, 5, 6, 7};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(six.GetSlot(slots[i]), ptr[i]) << i;

  InBuffer2_c two;
  two.AttachExternal("OutBuf", 64, 2, SilenceTemplate.data());
  two.SetChannelPointers(ptr);
  EXPECT_EQ(two.GetSlot(0), ptr[0]);
  EXPECT_EQ(two.GetSlot(2), ptr[1]);
  EXPECT_EQ(two.GetSlot(4), nullptr);

  // A piece written at an offset lands in the host's buffers there.
  six.AdvanceOffset(32);
  float* w[6] = {};
  ASSERT_TRUE(six.BeginSurroundWrite(w));
  for (int32_t c = 0; c < 6; ++c) w[c][0] += static_cast<float>(c + 1);
  six.EndSurroundWrite();
  for (int32_t c = 0; c < 6; ++c) EXPECT_FLOAT_EQ(host[static_cast<size_t>(c)][32], static_cast<float>(c + 1));
}

TEST(InBuffer2External, NeverHandsOutMemoryPastItsCapacity) {
  constexpr int32_t kHostBlock = 64;
  std::vector<float> l(kHostBlock), r(kHostBlock);
  float* ptr[2] = {l.data(), r.data()};
  InBuffer2_c out;
  out.AttachExternal("OutBuf", kHostBlock, 2, SilenceTemplate.data());
  out.SetChannelPointers(ptr);
  float *a = nullptr, *b = nullptr;
  out.AdvanceOffset(48);
  ASSERT_TRUE(out.BeginStereoWrite(&a, &b));
  for (int32_t i = 0; i < 16; ++i) a[i] += 1.0f;  // the last piece of the block
  out.EndStereoWrite();
  // A host delivering more frames than it announced: the bus stops handing out.
  out.AdvanceOffset(16);
  EXPECT_FALSE(out.BeginStereoWrite(&a, &b));
  EXPECT_FALSE(out.BeginMonoWrite(&a, true));
  EXPECT_FALSE(out.GetStereoRead(&a, &b));
  out.ResetOffset();
  EXPECT_TRUE(out.BeginStereoWrite(&a, &b));
  out.EndStereoWrite();
}

TEST(InBuffer2External, ResizedFromTheHostBlockSize) {
  std::vector<std::vector<float>> host(2, std::vector<float>(1024, 0.0f));
  float* ptr[2] = {host[0].data(), host[1].data()};
  InBuffer2_c out;
  out.AttachExternal("OutBuf", 256, 2, SilenceTemplate.data());
  out.Resize(1024);  // setBlockSize, before any host pointer
  out.SetChannelPointers(ptr);
  ASSERT_TRUE(out.IsValid());
  EXPECT_EQ(out.GetCapacity(), 1024);
  out.AdvanceOffset(768);
  float* m = nullptr;
  ASSERT_TRUE(out.BeginMonoWrite(&m, true));
  EXPECT_EQ(m, host[0].data() + 768);
  out.EndMonoWrite();
}

TEST(InBuffer2External, LayoutChangeReusesTheScratch) {
  InBuffer2_c out;
  out.AttachExternal("OutBuf", 512, 6, SilenceTemplate.data());
  float* mono = out.GetSlot(1);
  float* right = out.GetSlot(3);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(right, nullptr);
  out.AttachExternal("OutBuf", 512, 2, SilenceTemplate.data());  // stereo fall-back
  out.AttachExternal("OutBuf", 512, 6, SilenceTemplate.data());
  EXPECT_EQ(out.GetSlot(1), mono) << "no new memory on a layout change";
  EXPECT_EQ(out.GetSlot(3), right);
}

// Whatever layout the output bus starts in, switching to any other layout of
// the same capacity finds its scratch already there: nothing is allocated.
TEST(InBuffer2External, EveryLayoutChangeReusesTheScratch) {
  for (int32_t first : {1, 2, 6}) {
    SCOPED_TRACE(first);
    InBuffer2_c out;
    out.AttachExternal("OutBuf", 256, first, SilenceTemplate.data());
    float* mono = out.GetSlot(1);
    float* right = out.GetSlot(3);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(right, nullptr);
    for (int32_t next : {6, 1, 2, 6}) {
      out.AttachExternal("OutBuf", 256, next, SilenceTemplate.data());
      EXPECT_EQ(out.GetSlot(1), mono) << next;
      EXPECT_EQ(out.GetSlot(3), right) << next;
    }
    // The reused scratch starts a 5.1 layout clean.
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(right[i], SilenceTemplate[static_cast<size_t>(i)]) << i;
  }
}

TEST(InBuffer2External, MissingHostOutputsRefuseSurroundOnly) {
  std::vector<float> l(64), r(64);
  float* ptr[6] = {l.data(), r.data(), nullptr, nullptr, nullptr, nullptr};
  InBuffer2_c out;
  out.AttachExternal("OutBuf", 64, 6, SilenceTemplate.data());
  out.SetChannelPointers(ptr);
  ASSERT_TRUE(out.IsValid());
  float* six[6] = {};
  EXPECT_FALSE(out.BeginSurroundWrite(six));
  EXPECT_FALSE(out.GetSurroundRead(six));
  float *a = nullptr, *b = nullptr;
  ASSERT_TRUE(out.BeginStereoWrite(&a, &b));
  a[0] += 1.0f;
  out.EndStereoWrite();
  EXPECT_FLOAT_EQ(l[0], 1.0f);
}

TEST(InBuffer2External, InternalBusIgnoresOutsidePointers) {
  std::vector<float> l(64), r(64);
  float* ptr[2] = {l.data(), r.data()};
  InBuffer2_c bus;
  bus.Create("b", 64, 2, SilenceTemplate.data(), true, false);
  float* own = bus.GetSlot(0);
  bus.SetChannelPointers(ptr);
  EXPECT_EQ(bus.GetSlot(0), own);
}

TEST(InBuffer2Extreme, HugeValuesStayFinite) {
  constexpr float kHuge = 3e38f;  // two of them overflow a float
  InBuffer2_c a, b;
  a.Create("a", 64, 2, SilenceTemplate.data(), false, true);
  b.Create("b", 64, 2, SilenceTemplate.data(), false, true);
  a.BeginBlock(64);
  b.BeginBlock(64);
  float *l = nullptr, *r = nullptr;
  ASSERT_TRUE(a.BeginStereoWrite(&l, &r));
  for (int32_t i = 0; i < 64; ++i) l[i] = r[i] = kHuge;
  a.EndStereoWrite();
  float* m = nullptr;
  ASSERT_TRUE(a.GetMonoRead(&m, true));
  for (int32_t i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(m[i], kHuge) << "downmix frame " << i;

  // More frames than the buses hold: every frame there is gets the sum once.
  b.MixFrom(&a, 100000, false, nullptr);
  float *bl = nullptr, *br = nullptr;
  ASSERT_TRUE(b.GetStereoRead(&bl, &br));
  for (int32_t i = 0; i < 64; ++i) {
    ASSERT_FLOAT_EQ(bl[i], kHuge) << i;
    ASSERT_FLOAT_EQ(br[i], kHuge) << i;
  }
  // A negative count adds nothing (a second sum would be infinite).
  b.MixFrom(&a, -5, false, nullptr);
  ASSERT_TRUE(b.GetStereoRead(&bl, &br));
  for (int32_t i = 0; i < 64; ++i) {
    ASSERT_FLOAT_EQ(bl[i], kHuge) << i;
    ASSERT_FLOAT_EQ(br[i], kHuge) << i;
  }

  ASSERT_TRUE(a.GetStereoRead(&l, &r));
  for (int32_t i = 0; i < 64; ++i) {
    l[i] = static_cast<float>(i + 1);
    r[i] = -1.0f;
  }
  a.CopyLeftToRight(1 << 30);  // bounded by the capacity
  for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(r[i], static_cast<float>(i + 1)) << i;
}

// ---- control streams --------------------------------------------------------

TEST(ControlStreams, EveryVoiceSharesTheFirst28Blocks) {
  auto pool = std::make_unique<ControlStreamPool>();
  EXPECT_EQ(ControlStreamPool::kValues, 34);
  for (int32_t k = 0; k < ControlStreamPool::kBlocks; ++k)
    for (int32_t i = 0; i < ControlStreamPool::kValues; ++i) ASSERT_EQ(pool->Block(k)[i], 0.0f);
  EXPECT_EQ(pool->Block(1) - pool->Block(0), ControlStreamPool::kValues) << "blocks side by side";
  EXPECT_EQ(pool->Block(32), nullptr);
  EXPECT_EQ(pool->Block(-1), nullptr);

  VoiceBusTable a, b;
  a.AttachPool(*pool);
  b.AttachPool(*pool);
  for (int32_t k = 0; k < VoiceBusTable::kEntries; ++k) {
    EXPECT_EQ(a.Get(k), pool->Block(k)) << k;
    EXPECT_EQ(b.Get(k), a.Get(k)) << k;
  }
  EXPECT_EQ(a.Get(28), nullptr) << "blocks 28..31 are not handed out";
  a.Set(28, pool->Block(30));
  EXPECT_EQ(a.Get(28), nullptr);
  a.Set(3, pool->Block(31));
  EXPECT_EQ(a.Get(3), pool->Block(31));
}

}  // namespace

// The output bus leaves its scratch as the last block left it (a merged
// write's refill, a down-mix read's average): every later use fills its
// window first. A bus cleared at each block start, as it once was, must sum
// to the same samples, frame for frame, in pieces of any length, with the
// layouts written moving from block to block; nothing lands past the piece.
namespace scratch_case {

constexpr int32_t kCapacity = 64;
constexpr int32_t kPast = 8;
constexpr float kMark = 123.0f;

// A 5.1 output bus on its own host buffers, marked past the piece.
struct Side {
  std::vector<std::vector<float>> host = std::vector<std::vector<float>>(6, std::vector<float>(kCapacity + kPast));
  InBuffer2_c bus;
  Side() {
    float* ptr[6];
    for (int32_t c = 0; c < 6; ++c) ptr[c] = host[static_cast<size_t>(c)].data();
    bus.AttachExternal("OutBuf", kCapacity, 6, SilenceTemplate.data());
    bus.SetChannelPointers(ptr);
  }
  // One block of n frames; the down-mix read's samples.
  std::vector<float> Block(int32_t n, int32_t block, bool clearScratch) {
    for (auto& channel : host) {
      std::fill(channel.begin(), channel.end(), kMark);
      FillSilence(channel.data(), n);
    }
    // What the block start once did: the scratch of the content's layout
    // back to the template.
    if (clearScratch) bus.ClearScratch();
    bus.BeginBlock(n);
    float* six[6] = {};
    EXPECT_TRUE(bus.BeginSurroundWrite(six));
    for (int32_t c = 0; c < 6; ++c)
      for (int32_t i = 0; i < n; ++i) six[c][i] += static_cast<float>((c + 1) * (block + 1)) + 0.01f * i;
    bus.EndSurroundWrite();
    float *a = nullptr, *b = nullptr;
    if (block % 3 != 2) {
      EXPECT_TRUE(bus.BeginMonoWrite(&a, false));
      for (int32_t i = 0; i < n; ++i) a[i] += 10.0f + static_cast<float>(block);
      bus.EndMonoWrite();
    }
    if (block % 3 != 0) {
      EXPECT_TRUE(bus.BeginStereoWrite(&a, &b));
      for (int32_t i = 0; i < n; ++i) {
        a[i] += 20.0f - static_cast<float>(i);
        b[i] -= 30.0f + static_cast<float>(block);
      }
      bus.EndStereoWrite();
    }
    float* mix = nullptr;
    EXPECT_TRUE(bus.GetMonoRead(&mix, true));
    return mix != nullptr ? std::vector<float>(mix, mix + n) : std::vector<float>();
  }
};

}  // namespace scratch_case

TEST(InBuffer2External, ScratchLeftAsItWasSumsLikeAClearedOne) {
  using namespace scratch_case;
  for (int32_t n : {1, 7, 16, 64}) {
    SCOPED_TRACE(n);
    Side kept;
    Side cleared;
    for (int32_t block = 0; block < 6; ++block) {
      SCOPED_TRACE(block);
      const std::vector<float> mixKept = kept.Block(n, block, false);
      const std::vector<float> mixCleared = cleared.Block(n, block, true);
      EXPECT_EQ(mixKept, mixCleared);
      for (size_t c = 0; c < 6; ++c) {
        for (int32_t i = 0; i < kCapacity + kPast; ++i) {
          const auto k = static_cast<size_t>(i);
          ASSERT_EQ(kept.host[c][k], cleared.host[c][k]) << "channel " << c << " frame " << i;
          if (i >= n) {
            ASSERT_EQ(kept.host[c][k], kMark) << "past the piece, channel " << c << " frame " << i;
          }
        }
      }
    }
  }
}

// The in-line read of stereo content answers as the full read of a bus found
// holding stereo content does, for every content, offset and bus (owned,
// external, an external one without its right output, one whose offset ran
// past its capacity), and leaves the caller's pointers alone when it refuses.
TEST(InBuffer2Read, StereoContentReadMatchesTheFullRead) {
  std::vector<float> l(64), r(64);
  for (bool external : {false, true}) {
    for (bool rightMissing : {false, true}) {
      if (rightMissing && !external) continue;
      for (Layout content : {kNone, kMono, kStereo, kSurround}) {
        for (int32_t offset : {0, 7, 16, 64}) {
          SCOPED_TRACE(std::string(external ? "external " : "owned ") + (rightMissing ? "no right " : "") +
                       Name(content) + " offset " + std::to_string(offset));
          InBuffer2_c bus;
          if (external) {
            float* ptr[6] = {l.data(), rightMissing ? nullptr : r.data(), l.data(), l.data(), l.data(), l.data()};
            bus.AttachExternal("OutBuf", 64, rightMissing ? 2 : 6, SilenceTemplate.data());
            bus.SetChannelPointers(ptr);
          } else {
            bus.Create("Bus", 64, 6, SilenceTemplate.data(), false, false);
          }
          bus.BeginBlock(kFrames);
          Write(bus, content, 1.0f);
          bus.AdvanceOffset(offset);
          float mark = 0.0f;
          float* fullLeft = &mark;
          float* fullRight = &mark;
          const bool full = bus.HasStereoContent() && bus.GetStereoRead(&fullLeft, &fullRight);
          float* left = &mark;
          float* right = &mark;
          const bool inLine = bus.StereoContentRead(&left, &right);
          EXPECT_EQ(inLine, full);
          if (full) {
            EXPECT_EQ(left, fullLeft);
            EXPECT_EQ(right, fullRight);
          } else {
            EXPECT_EQ(left, &mark);
            EXPECT_EQ(right, &mark);
          }
        }
      }
    }
  }
}

// The in-line 5.1 write begins as the full one does wherever it takes the
// write (no content or 5.1 content, owned or external, at any offset), and
// refuses, touching nothing, where the full one would convert or refuse.
TEST(InBuffer2Write, DirectSurroundWriteMatchesTheFullWrite) {
  std::vector<std::vector<float>> host(6, std::vector<float>(64));
  for (bool external : {false, true}) {
    for (int32_t channels : {2, 6}) {
      for (bool missing : {false, true}) {
        for (Layout content : {kNone, kMono, kStereo, kSurround}) {
          for (int32_t offset : {0, 7, 16, 64}) {
            SCOPED_TRACE(std::string(external ? "external " : "owned ") + std::to_string(channels) +
                         (missing ? " missing LS " : " ") + Name(content) + " offset " + std::to_string(offset));
            auto make = [&](InBuffer2_c& bus) {
              if (external) {
                float* ptr[6];
                for (size_t c = 0; c < 6; ++c) ptr[c] = host[c].data();
                if (missing) ptr[4] = nullptr;
                bus.AttachExternal("OutBuf", 64, channels, SilenceTemplate.data());
                bus.SetChannelPointers(ptr);
              } else {
                bus.Create("Bus", 64, channels, SilenceTemplate.data(), false, false);
              }
              bus.BeginBlock(kFrames);
              Write(bus, content, 1.0f);
              bus.AdvanceOffset(offset);
            };
            InBuffer2_c full;
            InBuffer2_c direct;
            make(full);
            float* fullOut[6] = {};
            const bool fullTook = full.BeginSurroundWrite(fullOut);
            make(direct);
            const int32_t stateBefore = direct.GetWriteState();
            float mark = 0.0f;
            float* directOut[6] = {&mark, &mark, &mark, &mark, &mark, &mark};
            const bool directTook = direct.DirectSurroundWrite(directOut);
            const bool converts = content == kMono || content == kStereo;
            EXPECT_EQ(directTook, fullTook && !converts);
            for (size_t c = 0; c < 6; ++c) {
              if (directTook) {
                // The owned buses differ; an external one hands out the host's memory.
                EXPECT_EQ(
                    directOut[c] - direct.GetSlot(c < 2 ? 2 * static_cast<int32_t>(c) : static_cast<int32_t>(c) + 2),
                    fullOut[c] - full.GetSlot(c < 2 ? 2 * static_cast<int32_t>(c) : static_cast<int32_t>(c) + 2))
                    << c;
              } else {
                EXPECT_EQ(directOut[c], &mark) << c;
              }
            }
            EXPECT_EQ(direct.GetWriteState(), directTook ? full.GetWriteState() : stateBefore);
            if (directTook) {
              direct.EndSurroundWrite();
              full.EndSurroundWrite();
              EXPECT_EQ(direct.HasSurroundContent(), full.HasSurroundContent());
            }
          }
        }
      }
    }
  }
}

// ---- a ladder pair's four buses at once --------------------------------------

// An owned bus in the state a voice's filter pair finds it in (mono input,
// stereo output), the three buses MonoInStereoOut asks with the one under
// test.
void PrepareUsual(InBuffer2_c& bus, Layout content) {
  bus.Create("u", kOneCallCapacity, 2, SilenceTemplate.data(), false, false);
  bus.BeginBlock(kFrames);
  ASSERT_TRUE(Write(bus, content, 2.0f));
}

// MonoInStereoOut with each of its four buses in every content state (the
// others in the usual one), against the in-line calls it stands for: it
// accepts exactly the owned, usable inputs holding mono content and the
// owned, usable stereo outputs holding no content or stereo content, and
// where it accepts, its reads and its write begun and ended in place leave
// the bus as DirectMonoRead, BeginDirectStereoWrite and EndStereoWrite do.
TEST(InBuffer2OneCall, PairOfFourMatchesTheDirectCalls) {
  for (int32_t position = 0; position < 4; ++position) {
    const bool input = position < 2;
    for (const OneCallCase& c : kOneCallCases) {
      const std::string what =
          std::string(input ? "input " : "output ") + std::to_string(position) + ", " + Describe(c);
      InBuffer2_c pair, one;
      ASSERT_NO_FATAL_FAILURE(PrepareTwins(c, pair, one, what));
      InBuffer2_c usual[4];
      const InBuffer2_c* buses[4];
      for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(PrepareUsual(usual[i], i < 2 ? kMono : kStereo));
        buses[i] = &usual[i];
      }
      ASSERT_TRUE(InBuffer2_c::MonoInStereoOut(*buses[0], *buses[1], *buses[2], *buses[3])) << what;
      buses[position] = &one;
      const bool accepted = InBuffer2_c::MonoInStereoOut(*buses[0], *buses[1], *buses[2], *buses[3]);
      const bool inside = c.channels > 0 && c.offset < kOneCallCapacity && !c.external;
      const bool expected =
          inside && (input ? c.content == kMono : c.channels >= 2 && (c.content == kNone || c.content == kStereo));
      ASSERT_EQ(accepted, expected) << what;
      if (!accepted) continue;
      if (input) {
        EXPECT_EQ(pair.DirectMonoRead(), pair.GetSlot(0) + pair.GetWriteOffset()) << what;
        EXPECT_EQ(one.ReadOfOwnedMono(), one.GetSlot(0) + one.GetWriteOffset()) << what;
      } else {
        float* p[2] = {};
        float* q[2] = {nullptr, nullptr};
        ASSERT_TRUE(pair.BeginDirectStereoWrite(&p[0], &p[1])) << what;
        one.BeginWriteOfOwnedStereo(&q[0], &q[1]);
        EXPECT_EQ(q[0], one.GetSlot(0) + one.GetWriteOffset()) << what;
        EXPECT_EQ(q[1], one.GetSlot(2) + one.GetWriteOffset()) << what;
        ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
        for (int32_t side = 0; side < 2; ++side)
          for (int32_t i = 0; i < kFrames; ++i) {
            p[side][i] += 5.0f + static_cast<float>(side);
            q[side][i] += 5.0f + static_cast<float>(side);
          }
        pair.EndStereoWrite();
        one.EndWriteBegunInPlace();
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
    }
  }
}

// EndWriteBegunInPlace against EndStereoWrite after BeginDirectStereoWrite,
// on twin buses in every content state it begins in (outside memory too).
TEST(InBuffer2OneCall, EndBegunInPlaceMatchesEndStereoWrite) {
  int32_t begun = 0;
  for (const OneCallCase& c : kOneCallCases) {
    const std::string what = Describe(c);
    InBuffer2_c pair, one;
    ASSERT_NO_FATAL_FAILURE(PrepareTwins(c, pair, one, what));
    float* p[2] = {};
    float* q[2] = {};
    const bool opened = pair.BeginDirectStereoWrite(&p[0], &p[1]);
    ASSERT_EQ(one.BeginDirectStereoWrite(&q[0], &q[1]), opened) << what;
    if (!opened) continue;
    ++begun;
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t i = 0; i < kFrames; ++i) {
        p[side][i] = 7.0f - static_cast<float>(side);
        q[side][i] = 7.0f - static_cast<float>(side);
      }
    pair.EndStereoWrite();
    one.EndWriteBegunInPlace();
    ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
    // A later mono write converts the same content.
    ASSERT_TRUE(Write(pair, kMono, 3.0f)) << what;
    ASSERT_TRUE(Write(one, kMono, 3.0f)) << what;
    ASSERT_NO_FATAL_FAILURE(ExpectSameTwins(pair, one, what));
  }
  EXPECT_GE(begun, 4);
}
