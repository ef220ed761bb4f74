// AudioPorts on its own, with the Synth replaced by a recording fake: the
// probe's cut of the layout for what a host connects, the hand-over to the
// product when buffers move, and the inputs of a block rendered in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "platform/os/Lock.h"
#include "shell/AudioPorts.h"
#include "shell/HostIdentity.h"
#include "shell/OutputLayout.h"
#include "shell/SharedTables.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "tests/shell/shell_part_fakes.h"
#include "tests/shell/synth_support.h"

namespace {

class FakeSynth : public AudioPortHooks_i {
 public:
  FakeSynth() : settings(1, 0, 0) { config.instruments = 0; }

  // The host names itself as one of the hosts the ports treat apart.
  void SetHost(int32_t id) {
    synth_test::FakeHost named;
    named.product = id == kHostCubase ? "Cubase SX" : id == kHostFxTeleport ? "FX Teleport Server" : "vsthost";
    named.vendor = id == kHostFxTeleport ? "Muse Research" : "Dravo Tools";
    synth_test::InstallHost(&named);
    Asker asker;
    host.Detect(asker);
    synth_test::InstallHost(nullptr);
    ASSERT_EQ(host.Id(), id);
  }
  // An effect that only asks its host who it is.
  class Asker : public AudioEffectX {
   public:
    Asker() : AudioEffectX(&synth_test::HostCallback, 0, 0) {}
    void processReplacing(float**, float**, VstInt32) override {}
  };

  bool IsPortConnected(int32_t index) override { return connected.count(index) != 0; }
  void AnnounceOutputCount() override { ++announcements; }
  void ProbeConnectedOutputs() override {
    ++probes;
    ports.ProbeConnectedOutputs();
  }
  void OnOutputBuffersChanged() override { ++moves; }
  void RefreshEditor() override { ++refreshes; }
  void RequestDisplayUpdate() override { ++redraws; }

  SynthConfig config;
  SynGloIns_c settings;
  Lock_c lifeCycle;
  shell_fakes::NoInstruments instruments;
  HostIdentity host;
  AudioPorts ports{*this, config, host, settings, instruments.slots, lifeCycle};
  std::set<int32_t> connected;
  int32_t announcements = 0;
  int32_t probes = 0;
  int32_t moves = 0;
  int32_t refreshes = 0;
  int32_t redraws = 0;
};

TEST(AudioPortsTest, ProbeKeepsOnlyTheOutputsTheHostConnects) {
  struct Case {
    const char* what;
    int32_t host;
    std::set<int32_t> connected;
    int32_t pairs, mono;  // configured
    int32_t wantPairs, wantMono;
  };
  const Case cases[] = {
      {"everything connected", kHostUnknown, {0, 1, 2, 3, 4}, 2, 1, 2, 1},
      {"second pair half connected", kHostUnknown, {0, 1, 2, 4}, 2, 1, 1, 1},
      {"a gap ends the mono outputs", kHostUnknown, {0, 1, 2, 3, 5}, 2, 2, 2, 0},
      {"nothing connected keeps one pair", kHostUnknown, {}, 2, 1, 1, 0},
      {"one mono output is not enough", kHostUnknown, {0}, 0, 2, 1, 1},
      {"a host with unreliable pins keeps the layout", kHostCubase, {}, 2, 1, 2, 1},
  };
  for (const Case& c : cases) {
    FakeSynth synth;
    synth.SetHost(c.host);
    synth.connected = c.connected;
    synth.ports.SetOutputLayout(c.pairs, c.mono, 0);
    const int32_t announcedBefore = synth.announcements;
    EXPECT_FALSE(synth.ports.OutputsProbed()) << c.what;
    synth.ports.ProbeConnectedOutputs();
    EXPECT_TRUE(synth.ports.OutputsProbed()) << c.what;
    EXPECT_EQ(synth.ports.Layout().Pairs(), c.wantPairs) << c.what;
    EXPECT_EQ(synth.ports.Layout().Mono(), c.wantMono) << c.what;
    const bool trusted = c.host != kHostCubase;
    EXPECT_EQ(synth.announcements - announcedBefore, trusted ? 1 : 0) << c.what;
    EXPECT_EQ(synth.refreshes, trusted ? 1 : 0) << c.what;
    EXPECT_EQ(synth.redraws, trusted ? 1 : 0) << c.what;
  }
}

TEST(AudioPortsTest, FirstBufferCheckProbesOnceAndMovedBuffersReachTheProduct) {
  FakeSynth synth;
  synth.connected = {0, 1};
  synth.ports.SetOutputLayout(1, 0, 0);
  std::array<float, 8> left{}, right{}, other{};
  std::array<float*, 2> outputs{left.data(), right.data()};
  synth.ports.CheckOutputBuffers(outputs.data());
  EXPECT_EQ(synth.probes, 1);
  EXPECT_EQ(synth.moves, 1);
  synth.ports.CheckOutputBuffers(outputs.data());
  EXPECT_EQ(synth.probes, 1) << "probed once";
  EXPECT_EQ(synth.moves, 1) << "same buffers: nothing to re-point";
  outputs[1] = other.data();
  synth.ports.CheckOutputBuffers(outputs.data());
  EXPECT_EQ(synth.moves, 2);
  EXPECT_EQ(synth.ports.Layout().Cache()[1], other.data());
  synth.ports.ProbeAgain();
  left.fill(1.0f);
  synth.ports.ClearOutputs(outputs.data(), 8);
  EXPECT_EQ(synth.probes, 2) << "a restored project probes again";
  // Silent to a listener (the prefill may keep denormals out with a tiny offset).
  for (float x : left) EXPECT_LT(std::fabs(x), 1e-6f);
}

TEST(AudioPortsTest, PrefillCopiesTheSilenceTemplateOverExactlyTheBlock) {
  // The template is the independent reference: frame k of every output holds
  // its element k modulo 256, frames past the block keep their mark, and
  // the outputs after a null one are left alone.
  FakeSynth synth;
  synth.connected = {0, 1, 2, 3, 4};
  synth.ports.SetOutputLayout(2, 1, 0);
  constexpr int32_t kRoom = 600;
  constexpr float kMark = 9.0f;
  std::vector<std::vector<float>> buffers(5, std::vector<float>(kRoom));
  for (const bool nullFourth : {false, true}) {
    for (const int32_t frames : {1, 7, 16, 64, 255, 256, 300, 513}) {
      for (auto& b : buffers) std::fill(b.begin(), b.end(), kMark);
      std::vector<float*> outputs;
      for (auto& b : buffers) outputs.push_back(b.data());
      if (nullFourth) outputs[3] = nullptr;
      synth.ports.ClearOutputs(outputs.data(), frames);
      for (int32_t o = 0; o < 5; ++o) {
        const bool cleared = !nullFourth || o < 3;
        for (int32_t k = 0; k < kRoom; ++k) {
          const float expected = cleared && k < frames ? SilenceTemplate[static_cast<size_t>(k) % 256] : kMark;
          ASSERT_EQ(buffers[o][k], expected) << "output " << o << " frame " << k << " of " << frames;
        }
      }
    }
  }
}

TEST(AudioPortsTest, TrackedBuffersFollowTheHostAndTheActiveCount) {
  // Blocks in turn: each gives the host's six pointers and the active count;
  // the cache holds the active ones and null for the rest, and a slot reads
  // unchanged exactly when it holds what it held after the block before.
  std::array<float, 6> a{}, b{};
  float* const first[6] = {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5]};
  float* const moved[6] = {&a[0], &b[1], &a[2], &a[3], &b[4], &a[5]};
  struct Step {
    const char* what;
    float* const* outputs;
    int32_t active;
  };
  const Step steps[] = {
      {"first block", first, 6},          {"same buffers", first, 6},     {"two moved", moved, 6},
      {"same again", moved, 6},           {"active cut to 2", moved, 2},  {"cut and steady", moved, 2},
      {"an active slot moves", first, 2}, {"all active again", first, 6}, {"none active", first, 0},
  };
  OutputLayout layout;
  ASSERT_EQ(layout.Set(2, 2, 0), 6);
  float* held[8] = {};
  for (const Step& s : steps) {
    layout.SetActive(s.active);
    float* host[6];
    for (int32_t i = 0; i < 6; ++i) host[i] = s.outputs[i];
    bool anyMoved = false;
    bool same[6];
    for (int32_t i = 0; i < 6; ++i) {
      float* const want = i < s.active ? host[i] : nullptr;
      same[i] = held[i] == want;
      anyMoved = anyMoved || !same[i];
      held[i] = want;
    }
    EXPECT_EQ(layout.Track(host), anyMoved) << s.what;
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(layout.Cache()[i], held[i]) << s.what << " " << i;
      EXPECT_EQ(layout.Unchanged(i), same[i]) << s.what << " " << i;
    }
    // The spare slots beyond the layout stay untouched.
    for (int32_t i = 6; i < layout.Capacity(); ++i) EXPECT_EQ(layout.Cache()[i], nullptr) << s.what << " " << i;
  }
}

TEST(AudioPortsTest, HostInputsMoveWithEachPieceAndTheShellsOwnStayAtTheirStart) {
  for (const int32_t host : {kHostUnknown, kHostFxTeleport}) {
    FakeSynth synth;
    synth.ports.SetOutputLayout(1, 0, 2);
    synth.ports.SetBlockSize(4);
    std::vector<float> inL(12), inR(12), outL(12), outR(12);
    std::array<float*, 2> inputs{inL.data(), inR.data()};
    std::array<float*, 2> outputs{outL.data(), outR.data()};
    synth.SetHost(host);
    synth.ports.SelectInputs(inputs.data());
    float* const startL = synth.ports.CurrentInputLeft();
    float* const startR = synth.ports.CurrentInputRight();
    const bool hostInputs = host != kHostFxTeleport;
    EXPECT_EQ(startL == inL.data(), hostInputs) << host;
    ASSERT_NE(startL, nullptr);
    synth.ports.BeginPieces();
    for (int32_t done = 0; done < 12; done += 4) {
      float** piece = synth.ports.StartPiece(outputs.data(), done);
      EXPECT_EQ(piece[0], outL.data() + done) << host;
      EXPECT_EQ(piece[1], outR.data() + done) << host;
      EXPECT_EQ(synth.ports.CurrentInputLeft(), startL + (hostInputs ? done : 0)) << host << " " << done;
      EXPECT_EQ(synth.ports.CurrentInputRight(), startR + (hostInputs ? done : 0)) << host << " " << done;
      // An instrument advances the pointers while it renders the piece and
      // rewinds them at its end, for the next instrument.
      synth.ports.AdvanceInputPointers(3);
      EXPECT_EQ(synth.ports.CurrentInputLeft(), startL + (hostInputs ? done : 0) + 3) << host << " " << done;
      synth.ports.AdvanceInputPointers(-3);
    }
    synth.ports.EndPieces();
    EXPECT_EQ(synth.ports.CurrentInputLeft(), startL) << host;
    EXPECT_EQ(synth.ports.CurrentInputRight(), startR) << host;
    // Without an output array every piece's output is null.
    EXPECT_EQ(synth.ports.StartPiece(nullptr, 4)[0], nullptr);
  }
}

}  // namespace
