// The test plug-in driven as a host drives it: loaded with dlopen, created
// through its exports, played with MIDI and measured by ear (pitch, level,
// silence), its state saved and restored through chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "tests/platform/vst/testplug_support.h"

using namespace vsttest;

namespace {

// gHostVersion is set before each test because a host reporting version 0 gets no plug-in.
class TestPlugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHostVersion = 2400;
    ASSERT_TRUE(library.loaded()) << library.error();
  }
  PluginLibrary library;
};

// Renders seconds of audio in blocks, sending messages with the first block.
std::vector<float> play(Plugin& p, double seconds, float rate, int block, const std::vector<MidiMessage>& midi,
                        std::vector<float>* rightOut = nullptr) {
  // The loop renders whole blocks, so the result can be longer than asked: 0.5 s at 44100 Hz is
  // 22050 frames, giving 44 blocks of 512, which is 22528 frames.
  const size_t total = static_cast<size_t>(seconds * rate);
  std::vector<float> left;
  std::vector<float> right;
  std::vector<float> l;
  std::vector<float> r;
  bool first = true;
  while (left.size() < total) {
    // Messages go out only before the first block, so their frame offsets count from its start.
    if (first) {
      p.sendMidi(midi);
      first = false;
    }
    p.render(block, l, r);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  }
  if (rightOut != nullptr) {
    *rightOut = right;
  }
  return left;
}

}  // namespace

TEST_F(TestPlugTest, BothExportsCreateAPlugin) {
  for (const char* name : {"VSTPluginMain", "main"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(library.entry(name), nullptr);
    Plugin p(library, name);
    ASSERT_NE(p.effect, nullptr);
    EXPECT_EQ(p.effect->magic, kEffectMagic);
  }
}

TEST_F(TestPlugTest, HostWithoutVersionGetsNoPlugin) {
  gHostVersion = 0;
  for (const char* name : {"VSTPluginMain", "main"}) {
    Plugin p(library, name);
    EXPECT_EQ(p.effect, nullptr) << name;
    // Called directly with a null host, each entry also returns null.
    EXPECT_EQ(library.entry(name)(nullptr), nullptr) << name;
  }
}

TEST_F(TestPlugTest, ExportsExactlyTheTwoEntries) {
  // Each line of nm's output is read as address, type and name; lines with fewer fields are
  // skipped, and the names must be exactly the two entries.
  const std::string command = std::string("nm -D --defined-only '") + TESTPLUG_PATH + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[128];
    char type[8];
    char name[256];
    if (std::sscanf(line, "%127s %7s %255s", address, type, name) == 3) {
      names.insert(name);
    }
  }
  // A missing or failing nm gives a non-zero status here rather than an empty set.
  ASSERT_EQ(pclose(pipe), 0) << "nm failed";
  EXPECT_EQ(names, (std::set<std::string>{"main", "VSTPluginMain"}));
}

TEST_F(TestPlugTest, IdentifiesItself) {
  Plugin p(library);
  ASSERT_NE(p.effect, nullptr);
  AEffect* e = p.effect;
  EXPECT_EQ(e->uniqueID, VstFourCC("Tpl1"));
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numParams, 4);
  EXPECT_EQ(e->numPrograms, 4);
  // Checks only that these bits are set; other bits may be too, except the editor bit, which must
  // be clear.
  const VstInt32 expected = effFlagsIsSynth | effFlagsProgramChunks | effFlagsCanReplacing;
  EXPECT_EQ(e->flags & expected, expected);
  EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(p.text(effGetVendorString), "Quarnel");
  EXPECT_EQ(p.text(effGetProductString), "TestPlug");
  EXPECT_EQ(p.dispatch(effGetPlugCategory), kPlugCategSynth);
  char yes1[] = "receiveVstEvents";
  char yes2[] = "receiveVstMidiEvent";
  // canDo matching is case-sensitive: the lowercase spelling gets -1, not 1.
  char no[] = "receivevstevents";
  EXPECT_EQ(p.dispatch(effCanDo, 0, 0, yes1), 1);
  EXPECT_EQ(p.dispatch(effCanDo, 0, 0, yes2), 1);
  EXPECT_EQ(p.dispatch(effCanDo, 0, 0, no), -1);
  const char* names[] = {"Gain", "Attack", "Release", "Tune"};
  const char* labels[] = {"dB", "ms", "ms", "cents"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.text(effGetParamName, i), names[i]);
    EXPECT_EQ(p.text(effGetParamLabel, i), labels[i]);
  }
  std::set<std::string> programNames;
  for (int i = 0; i < 4; ++i) {
    char name[kVstMaxProgNameLen] = {};
    EXPECT_EQ(p.dispatch(effGetProgramNameIndexed, i, 0, name), 1);
    programNames.insert(name);
  }
  EXPECT_EQ(programNames.size(), 4u) << "every program has its own name";
}

TEST_F(TestPlugTest, NotesSoundAtTheirPitch) {
  struct Case {
    float rate;
    int note;
    const char* tune;
    double hz;
  };
  // Tune is in cents: note 69 at +100 is 440 × 2^(100/1200) = 466.16 Hz, and note 60 at -50 is
  // 261.63 × 2^(-50/1200) = 254.18 Hz.
  const Case cases[] = {
      {44100.0f, 69, "0", 440.0}, {48000.0f, 57, "0", 220.0},    {96000.0f, 81, "0", 880.0},
      {22050.0f, 45, "0", 110.0}, {44100.0f, 69, "100", 466.16}, {192000.0f, 60, "-50", 254.18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "note " << c.note << " at " << c.rate << " tune " << c.tune);
    Plugin p(library);
    p.start(c.rate, 512);
    ASSERT_TRUE(p.setText(3, c.tune));
    ASSERT_TRUE(p.setText(1, "5"));  // short attack
    std::vector<float> right;
    const std::vector<float> left =
        play(p, 0.5, c.rate, 512, {{0, 0x90, static_cast<unsigned char>(c.note), 100}}, &right);
    // Measuring from 0.1 s skips the attack; the allowed error is 0.5 %, for example ±2.2 Hz at
    // 440 Hz.
    const size_t from = static_cast<size_t>(0.1 * c.rate);
    EXPECT_NEAR(zeroCrossingFrequency(left, from, left.size(), c.rate), c.hz, c.hz * 0.005);
    EXPECT_GT(rms(left, from, left.size()), 0.02) << "audible";
    EXPECT_EQ(left, right) << "both outputs carry the tone";
  }
}

TEST_F(TestPlugTest, ReleasedNotesFallSilent) {
  Plugin p(library);
  p.start(44100.0f, 256);
  // With a 50 ms release, the tail must sound in its first 200 frames and be exactly zero from
  // 0.06 s on (2646 frames), leaving 10 ms of margin.
  ASSERT_TRUE(p.setText(2, "50"));  // 50 ms release
  std::vector<float> l;
  std::vector<float> r;
  play(p, 0.2, 44100.0f, 256, {{0, 0x90, 60, 127}});
  p.sendMidi({{10, 0x80, 60, 0}});
  const std::vector<float> tail = play(p, 0.2, 44100.0f, 256, {});
  EXPECT_GT(peak(tail, 0, 200), 0.01) << "release starts from the held level";
  EXPECT_EQ(peak(tail, static_cast<size_t>(0.06 * 44100), tail.size()), 0.0) << "silent after the release";
}

TEST_F(TestPlugTest, EventsLandOnTheirFrame) {
  Plugin p(library);
  p.start(48000.0f, 512);
  std::vector<float> l;
  std::vector<float> r;
  // A note-on at frame 100 must leave the frames before it exactly silent and be heard within the
  // next 99 frames.
  p.sendMidi({{100, 0x90, 69, 100}});
  p.render(512, l, r);
  EXPECT_EQ(peak(l, 0, 101), 0.0) << "nothing before the event's frame";
  EXPECT_GT(peak(l, 101, 200), 0.0);

  // Offsets outside the block play at its edges instead of being lost.
  Plugin q(library);
  q.start(48000.0f, 64);
  // An offset far past a 64-frame block must neither drop the note nor sound it before the last
  // frame; a negative offset sounds from the start of the block.
  q.sendMidi({{99999, 0x90, 69, 100}});
  q.render(64, l, r);
  EXPECT_EQ(peak(l, 0, 63), 0.0);
  q.render(64, l, r);
  EXPECT_GT(peak(l, 0, 64), 0.0) << "a late note still sounds";
  Plugin s(library);
  s.start(48000.0f, 64);
  s.sendMidi({{-50, 0x90, 69, 100}});
  s.render(64, l, r);
  EXPECT_GT(peak(l, 0, 32), 0.0);
}

TEST_F(TestPlugTest, ParameterTextsSurviveARoundTrip) {
  Plugin p(library);
  p.start(44100.0f, 512);
  for (int index = 0; index < 4; ++index) {
    // Each value is shown, parsed back and shown again: the text must round-trip unchanged and the
    // value must come back within 0.002.
    for (float v : {0.0f, 0.001f, 0.25f, 0.3333f, 0.5f, 0.77f, 0.999f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "parameter " << index << " value " << v);
      p.setParameter(index, v);
      const std::string shown = p.text(effGetParamDisplay, index);
      EXPECT_LE(shown.size(), 7u) << "fits the classic display length";
      ASSERT_TRUE(p.setText(index, shown));
      EXPECT_EQ(p.text(effGetParamDisplay, index), shown);
      EXPECT_NEAR(p.getParameter(index), v, 2e-3);
    }
  }
  // A decimal comma reads like a point; rubbish and out-of-range input.
  ASSERT_TRUE(p.setText(0, "-12,5 dB"));
  EXPECT_EQ(p.text(effGetParamDisplay, 0), "-12.50");
  EXPECT_FALSE(p.setText(0, "loud"));
  EXPECT_EQ(p.text(effGetParamDisplay, 0), "-12.50") << "refused text changes nothing";
  // Out-of-range text clamps to the top of the range rather than being refused.
  ASSERT_TRUE(p.setText(1, "99999"));
  EXPECT_EQ(p.getParameter(1), 1.0f);
}

TEST_F(TestPlugTest, ChunksRestoreTheState) {
  Plugin p(library);
  p.start(44100.0f, 512);
  p.dispatch(effSetProgram, 0, 2);
  char name[] = "My Sound";
  p.dispatch(effSetProgramName, 0, 0, name);
  const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 4; ++i) {
    p.setParameter(i, values[i]);
  }
  // false asks for the whole bank and true for the current program only; both are restored into a
  // second instance.
  const std::vector<uint8_t> bank = p.chunk(false);
  const std::vector<uint8_t> preset = p.chunk(true);
  ASSERT_FALSE(bank.empty());
  ASSERT_FALSE(preset.empty());

  Plugin q(library);
  q.start(44100.0f, 512);
  ASSERT_EQ(q.setChunk(false, bank), 1);
  EXPECT_EQ(q.dispatch(effGetProgram), 2);
  EXPECT_EQ(q.text(effGetProgramName), "My Sound");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.getParameter(i), values[i]);
  }
  // Saving again must give the same bytes as the first save.
  EXPECT_EQ(q.chunk(false), bank) << "save, load, save gives the same bytes";

  // A preset replaces only the current program.
  q.dispatch(effSetProgram, 0, 0);
  ASSERT_EQ(q.setChunk(true, preset), 1);
  EXPECT_EQ(q.text(effGetProgramName), "My Sound");
  EXPECT_EQ(q.getParameter(3), values[3]);
  EXPECT_EQ(q.chunk(true), preset);
}

TEST_F(TestPlugTest, DamagedChunksAreRefusedAndChangeNothing) {
  Plugin p(library);
  p.start(44100.0f, 512);
  const std::vector<uint8_t> good = p.chunk(false);
  const std::vector<uint8_t> goodPreset = p.chunk(true);
  ASSERT_GT(good.size(), 40u);
  auto damaged = [&](auto change) {
    std::vector<uint8_t> copy = good;
    change(copy);
    return copy;
  };
  const float nan = std::nanf("");
  const float two = 2.0f;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool preset;
  };
  // Each case changes the good bank at the offset its label names, or loads a chunk as the wrong
  // kind.
  const std::vector<Case> cases = {
      {"short by one", damaged([](auto& c) { c.pop_back(); }), false},
      {"one byte extra", damaged([](auto& c) { c.push_back(0); }), false},
      {"header only", damaged([](auto& c) { c.resize(16); }), false},
      {"four bytes", damaged([](auto& c) { c.resize(4); }), false},
      {"wrong magic", damaged([](auto& c) { c[0] = 'X'; }), false},
      {"newer version", damaged([](auto& c) { c[4] = 2; }), false},
      {"count too big", damaged([](auto& c) { c[8] = 200; }), false},
      {"current out of range", damaged([](auto& c) { c[12] = 4; }), false},
      {"not a number", damaged([&](auto& c) { std::memcpy(&c[16], &nan, 4); }), false},
      {"value above one", damaged([&](auto& c) { std::memcpy(&c[20], &two, 4); }), false},
      {"unterminated name", damaged([](auto& c) { std::memset(&c[32], 'a', 24); }), false},
      {"bank as preset", good, true},
      {"preset as bank", goodPreset, false},
  };
  // The state is changed first so that the bank taken here differs from good; a damaged chunk that
  // was wrongly accepted would show up as a difference from before.
  p.setParameter(0, 0.123f);
  const std::vector<uint8_t> before = p.chunk(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(p.setChunk(c.preset, c.data), 0);
    EXPECT_EQ(p.chunk(false), before);
  }
}

// Nine rate and block-size pairs render max(4, 16384 / block) blocks: 16384 blocks of 1, 963 of
// 17, or 4 of 4096.
TEST_F(TestPlugTest, OutputStaysFiniteAndFreeOfDenormals) {
  // A fixed seed makes the random notes, offsets and parameter values the same on every run.
  std::mt19937 rng(7);
  for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
    for (int block : {1, 17, 4096}) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, block " << block);
      Plugin p(library);
      p.start(rate, block);
      std::vector<float> l;
      std::vector<float> r;
      const int blocks = std::max(4, 16384 / block);
      for (int b = 0; b < blocks; ++b) {
        std::vector<MidiMessage> midi;
        for (int n = 0; n < 3; ++n) {
          const unsigned char note = static_cast<unsigned char>(rng() % 128);
          // Offsets fall within the block, and each message is a note-on or a note-off with a
          // random note and velocity.
          midi.push_back({static_cast<int>(rng() % static_cast<unsigned>(block)),
                          static_cast<unsigned char>(rng() % 2 ? 0x90 : 0x80), note,
                          static_cast<unsigned char>(rng() % 128)});
        }
        p.sendMidi(midi);
        p.setParameter(static_cast<int>(rng() % 4), static_cast<float>(rng() % 1001) / 1000.0f);
        p.render(block, l, r);
        ASSERT_FALSE(hasDenormalOrNonFinite(l));
        ASSERT_FALSE(hasDenormalOrNonFinite(r));
      }
    }
  }
}
