// Automation while notes are held reaches the sound as it does with every
// cache of the voices dropped. Two products play the same notes, and before
// every third piece one parameter moves in both (main and layer volume, a
// path's pan, a filter's cutoff, an LFO's speed, a layer's balance panner,
// an effect's cutoff through the host, and one parameter of each other kind
// of voice module, in turn). The general side's voices forget, before every
// piece, all they derived from parameters, while the cached side's keep it
// between the writes, as long as their epoch says nothing moved. The cached side's only
// other writes go to a third product, which must leave that epoch where it
// was. After every piece every bus and host output must match to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/ParameterEpoch.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_automation_test {
namespace {

namespace glo = dravo_glo;

constexpr float kRate = 48000.0f;
constexpr int32_t kVoices = 4;
constexpr int32_t kPieces = 128;
constexpr int32_t kWarmPieces = 8;  // of 256 frames, into the sustain
constexpr int32_t kPieceFrames[] = {64, 16, 256, 7};
// Graph ids of voice 0's modules: the amplifier envelope, the glide, the
// first two oscillators, both classic filters, the first balance panner, the
// first path's 5.1 panner. Each layer's and path's module has a set of its
// own: the writes reach more than the first.
constexpr int32_t kAmpEnvelopeId = 50;
constexpr int32_t kGlideId = 51;
constexpr int32_t kOscillator1Id = 52;
constexpr int32_t kOscillator2Id = 53;
constexpr int32_t kClassic1Id = 66;
constexpr int32_t kClassic2Id = 67;
constexpr int32_t kBalance1Id = 80;
constexpr int32_t kPathPanner1Id = 86;
// Host parameter: the cutoff of rack 1's filter effect.
constexpr VstInt32 kRackFilterCutoff = 300;

struct Side {
  std::unique_ptr<Dravo_c> dravo;
  std::vector<std::vector<float>> outputs;
};

// One kind of automated parameter: its write of position t (0..1).
struct Automated {
  const char* what;
  std::function<void(Dravo_c&, float)> write;
};

Part_c& Module(Dravo_c& d, int32_t graphId) {
  return *d.GetVoicePart(0).GraphModule(graphId);
}

class AutomationTest : public ProductFixture {
 protected:
  struct Peek : DravoTone_c {
    static constexpr auto kKnown = &Peek::known_;
    static constexpr auto kModulesKnown = &Peek::modulesKnown_;
    using DravoTone_c::kClassicPaths;
    using DravoTone_c::kHeldKnown;
  };

  void SetUp() override {
    ProductFixture::SetUp();
    for (Side* side : {&cached_, &general_, &neighbour_}) {
      side->dravo = OpenDravo(kRate, 256);
      ASSERT_NE(side->dravo, nullptr);
      DravoGlo_c& g = side->dravo->GetGlobals();
      for (int32_t n = 0; n < 2; ++n) {
        g.SetInt(0, glo::kLayerType[n], glo::kOscillator);
        g.SetBool(0, glo::kLayerOn[n], true);
      }
      for (int32_t p = 0; p < 2; ++p) g.SetBool(0, glo::kPathOn[p], true);
      side->outputs = AttachHostOutputs(*side->dravo);
    }
  }

  void ExpectAlike() {
    ASSERT_NO_FATAL_FAILURE(ExpectBusesAlike(*cached_.dravo, *general_.dravo));
    ASSERT_NO_FATAL_FAILURE(ExpectHostOutputsAlike(cached_.outputs, general_.outputs));
  }

  Side cached_;
  Side general_;
  Side neighbour_;
};

TEST_F(AutomationTest, HeldNotesHearEveryAutomatedParameterAsWithoutCaches) {
  const Automated kinds[] = {
      {"main volume", [](Dravo_c& d, float t) { d.GetGlobals().SetNormalised(0, glo::kMainVolume, t); }},
      {"layer volume", [](Dravo_c& d, float t) { d.GetGlobals().SetNormalised(0, glo::kLayerVolume[1], t); }},
      {"path pan", [](Dravo_c& d, float t) { d.GetGlobals().SetNormalised(0, glo::kPathPan[0], t); }},
      {"cutoff",
       [](Dravo_c& d, float t) {
         d.GetVoicePart(0).GetActiveFilter(0)->SetNormalised(0, FilterMoogSI_c::kCutoff, 0.2f + 0.6f * t);
       }},
      {"LFO speed", [](Dravo_c& d, float t) { d.GetVoicePart(0).GetLfo(0).SetNormalised(0, AdvLFO_c::kFrequency, t); }},
      {"balance",
       [](Dravo_c& d, float t) { d.GetVoicePart(0).GraphModule(kBalance1Id)->SetNormalised(0, Pan_c::kPan, t); }},
      {"an effect's cutoff", [](Dravo_c& d, float t) { d.setParameter(kRackFilterCutoff, t); }},
      {"resonance",
       [](Dravo_c& d, float t) { Module(d, kClassic2Id).SetNormalised(0, FilterMoogSI_c::kResonance, t); }},
      {"key tracking",
       [](Dravo_c& d, float t) { Module(d, kClassic1Id).SetNormalised(0, FilterMoogSI_c::kKeyTrack, t); }},
      {"pulse width",
       [](Dravo_c& d, float t) { Module(d, kOscillator1Id).SetNormalised(0, OscAnalog4_c::kPulseWidth, t); }},
      {"semitone", [](Dravo_c& d, float t) { Module(d, kOscillator1Id).SetNormalised(0, OscAnalog4_c::kSemitone, t); }},
      {"spread", [](Dravo_c& d, float t) { Module(d, kOscillator2Id).SetNormalised(0, OscAnalog4_c::kSpread, t); }},
      {"sustain level",
       [](Dravo_c& d, float t) { Module(d, kAmpEnvelopeId).SetNormalised(0, EnvADSFR_c::kSLevel, 0.3f + 0.5f * t); }},
      {"glide time", [](Dravo_c& d, float t) { Module(d, kGlideId).SetNormalised(0, RampGlide_c::kTime, t); }},
      {"path 5.1 panner",
       [](Dravo_c& d, float t) { Module(d, kPathPanner1Id).SetNormalised(0, Pan51_c::kLeftRight, t); }},
  };
  for (Side* side : {&cached_, &general_}) {
    for (int32_t v = 0; v < kVoices; ++v) {
      OsLib_c::SeedRandom(17 + static_cast<uint32_t>(v));
      side->dravo->GetVoicePart(v).StartVoice(0, NoteC_c(45 + 7 * v, 100, 0), false, false);
    }
  }
  const ParameterEpoch_c& epoch = cached_.dravo->Parts().Graph().ParameterEpoch();
  int32_t heldPieces = 0;
  for (int32_t piece = 0; piece < kPieces; ++piece) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    for (int32_t v = 0; v < kVoices; ++v) {
      DravoTone_c& voice = general_.dravo->GetVoicePart(v);
      voice.*Peek::kKnown &= Peek::kClassicPaths;
      voice.*Peek::kModulesKnown = false;
    }
    if (piece >= kWarmPieces && piece % 3 == 0) {
      const Automated& kind = kinds[static_cast<size_t>(piece / 3) % std::size(kinds)];
      SCOPED_TRACE(kind.what);
      // Slow moves, as a host's automation curve gives them.
      const float t = 0.5f + 0.4f * std::sin(0.37f * static_cast<float>(piece));
      kind.write(*cached_.dravo, t);
      kind.write(*general_.dravo, t);
      const uint32_t before = epoch.Read();
      neighbour_.dravo->GetGlobals().SetNormalised(0, glo::kMainVolume, t);
      neighbour_.dravo->GetVoicePart(0).GetActiveFilter(0)->SetNormalised(0, FilterMoogSI_c::kCutoff, t);
      ASSERT_EQ(epoch.Read(), before) << "a write to another instance";
    }
    const int32_t frames = piece < kWarmPieces ? 256 : kPieceFrames[piece % std::size(kPieceFrames)];
    RenderVoicesPiece(*cached_.dravo, kVoices, frames);
    RenderVoicesPiece(*general_.dravo, kVoices, frames);
    ASSERT_NO_FATAL_FAILURE(ExpectAlike());
    for (int32_t v = 0; v < kVoices; ++v)
      heldPieces += cached_.dravo->GetVoicePart(v).*Peek::kKnown == Peek::kHeldKnown;
  }
  // The cached side kept what it derived for most pieces.
  EXPECT_GT(heldPieces, kVoices * kPieces / 2);
}

// A host write to an effect's parameter or to one a voice's module follows
// by itself lands, and leaves the epoch the held notes keep their caches by;
// one to a parameter those caches or the section's switches read moves it.
TEST_F(AutomationTest, OnlyWritesTheHeldNotesReadMoveTheirEpoch) {
  struct Case {
    VstInt32 index;
    const char* name;
    bool moves;
  };
  const Case cases[] = {
      {134, "Main Volume", true},
      {593, "Filter 1 Cutoff", false},                // the voices' ladder follows it itself
      {594, "Filter 1 Resonance", true},              // a block value of the voices
      {585, "Gen 1 Balance", true},                   // a block value too
      {141, "Filter 1 Attack", false},                // an envelope follows it itself
      {kRackFilterCutoff, "Filter 1 Cutoff", false},  // rack 1's filter effect
      {225, "Delay 1 Time", false},
      {252, "Chorus 1 Rate", false},
  };
  Dravo_c& d = *cached_.dravo;
  const ParameterEpoch_c& epoch = d.Parts().Graph().ParameterEpoch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    char name[64] = {};
    d.getParameterName(c.index, name);
    ASSERT_STREQ(name, c.name);
    const float target = d.getParameter(c.index) < 0.5f ? 0.8f : 0.2f;
    const uint32_t before = epoch.Read();
    d.setParameter(c.index, target);
    EXPECT_NEAR(d.getParameter(c.index), target, 0.02f);
    EXPECT_EQ(epoch.Read() != before, c.moves);
  }
}

// Each instrument's count of sounding notes, written at every note start and
// end, is for display: playing notes leaves the epoch the held notes keep
// their caches by (else every note made every voice derive all afresh),
// while the count still shows them.
TEST_F(AutomationTest, NotesStartingAndEndingLeaveTheEpoch) {
  Dravo_c& d = *cached_.dravo;
  const ParameterEpoch_c& epoch = d.Parts().Graph().ParameterEpoch();
  const Parameter_c* notesOn = d.Parts().GetSynGloIns().GetParameter(0, SynGloIns_c::kNotesOn);
  ASSERT_NE(notesOn, nullptr);
  d.resume();
  std::vector<std::vector<float>> buffers(6, std::vector<float>(64));
  float* outputs[6];
  for (size_t c = 0; c < buffers.size(); ++c) outputs[c] = buffers[c].data();
  const struct {
    uint8_t status;
    uint8_t key;
    int32_t sounding;  // the count after the block; -1: not checked (a tail may ring on)
  } events[] = {{0x90, 60, 1}, {0x90, 64, 2}, {0x80, 60, -1}, {0x90, 67, -1}, {0x80, 64, -1}};
  for (const auto& e : events) {
    SCOPED_TRACE(testing::Message() << int{e.status} << " " << int{e.key});
    const uint32_t before = epoch.Read();
    OneMidiEvent message(e.status, e.key, 100);
    d.processEvents(message.Events());
    d.processReplacing(nullptr, outputs, 64);
    if (e.sounding >= 0) {
      EXPECT_EQ(notesOn->GetInt(), e.sounding);
    }
    EXPECT_EQ(epoch.Read(), before);
  }
  // A parameter the voices read still moves it.
  const uint32_t before = epoch.Read();
  d.GetGlobals().SetInt(0, glo::kExactness, d.GetGlobals().GetInt(0, glo::kExactness) == 100 ? 90 : 100);
  EXPECT_NE(epoch.Read(), before);
  d.suspend();
}

}  // namespace
}  // namespace product_automation_test
}  // namespace product_test
