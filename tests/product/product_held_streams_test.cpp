// A voice tells the readers of its own streams, through its stream hold,
// which streams hold one value through the piece (the layers' auxiliary
// values, balances, resonances and pans without step routes; the layer
// amplitudes and pitches and path gains while their modulators stand), and
// the oscillators, balance panners and ladder pairs then read those values
// instead of the rows. Two products play the same notes: in one the
// readers take the hold, in the other every voice's readers are unlinked
// from it and read the rows. Step routes switched on and off (held streams
// that start and stop moving), settings moved, a legato note, a release and
// a fresh attack, between pieces of 1, 7, 16 and 64 frames: after every
// piece every bus and host output must match to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "modulators/EnvADSFR.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "shell/InstrumentLink.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_held_streams_test {
namespace {

namespace glo = dravo_glo;

constexpr float kRate = 48000.0f;
constexpr int32_t kVoices = 5;  // two pairs batched, one flushed alone
constexpr int32_t kPieces = 72;
constexpr int32_t kWarmPieces = 12;  // of 256 frames, into the sustain
constexpr int32_t kPieceFrames[] = {1, 7, 16, 64};
// Mod.Source and Mod.Dest. values.
constexpr int32_t kModWheel = 5;
constexpr int32_t kLfo1 = 13;
constexpr int32_t kModEnvelope1 = 19;
constexpr int32_t kMainPitch = 31;
constexpr int32_t kLayer1Balance = 3;
constexpr int32_t kPath2Pan = 28;
// Graph id of voice 0's first balance panner.
constexpr int32_t kBalance1Id = 80;

class HeldStreamsTest : public ProductFixture {
 protected:
  struct Peek : DravoTone_c {
    static constexpr auto kClassic = &Peek::classicFilter_;
    static constexpr auto kBalance = &Peek::balance_;
    static constexpr auto kOscillator = &Peek::oscillator_;
    static constexpr auto kHold = &Peek::hold_;
    static constexpr auto kStreams = &Peek::streams_;
    static constexpr int32_t kLayer1Pitch = kStreamLayer + 1;
    static constexpr auto kEnvelopes = &Peek::envelope_;
    static constexpr int32_t kAmplifier = kAmpEnv;
    static constexpr int32_t kStandingGain = kHoldPair + 4;
    static constexpr uint32_t kLayer1Streams = 7u << kHoldLayer;  // the oscillator's
  };

  struct Side {
    std::unique_ptr<Dravo_c> dravo;
    std::vector<std::vector<float>> outputs;
  };

  void SetUp() override {
    ProductFixture::SetUp();
    for (Side* side : {&holding_, &rows_}) {
      side->dravo = OpenDravo(kRate, 256);
      ASSERT_NE(side->dravo, nullptr);
      DravoGlo_c& g = side->dravo->GetGlobals();
      // An analog spread (drawn alike on both sides, seeded at each note
      // start) gives every held stream a value of its own.
      g.SetInt(0, glo::kExactness, 85);
      for (int32_t n = 0; n < 2; ++n) {
        g.SetInt(0, glo::kLayerType[n], glo::kOscillator);
        g.SetBool(0, glo::kLayerOn[n], true);
      }
      for (int32_t p = 0; p < 2; ++p) g.SetBool(0, glo::kPathOn[p], true);
      side->outputs = AttachHostOutputs(*side->dravo);
    }
    // The twin's readers never learn of the hold: they read every row.
    for (int32_t v = 0; v < kVoices; ++v) {
      DravoTone_c& voice = rows_.dravo->GetVoicePart(v);
      for (int32_t p = 0; p < 2; ++p) (voice.*Peek::kClassic)[p].SetStreamHold(nullptr);
      for (int32_t n = 0; n < 4; ++n) {
        (voice.*Peek::kBalance)[n].SetStreamHold(nullptr, 0);
        (voice.*Peek::kOscillator)[n].SetStreamHold(nullptr, 0);
      }
    }
  }

  void ExpectAlike() {
    ASSERT_NO_FATAL_FAILURE(ExpectBusesAlike(*holding_.dravo, *rows_.dravo));
    ASSERT_NO_FATAL_FAILURE(ExpectHostOutputsAlike(holding_.outputs, rows_.outputs));
  }

  // Both sides start a note on every voice, render them into the sustain
  // and on through pieces of every length, sounding alike after each; then
  // check is given each voice's hold bits after every piece past the warm
  // ones. The bits are marked before each piece, so that each is told anew.
  void PlayHeldNotes(const std::function<void(uint32_t held, int32_t voice)>& check) {
    for (Side* side : {&holding_, &rows_}) {
      for (int32_t v = 0; v < kVoices; ++v) {
        OsLib_c::SeedRandom(31 + static_cast<uint32_t>(v));
        side->dravo->GetVoicePart(v).StartVoice(0, NoteC_c(40 + 5 * v, 100, 0), false, false);
      }
    }
    for (int32_t piece = 0; piece < kWarmPieces + 8; ++piece) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      const int32_t frames = piece < kWarmPieces ? 256 : kPieceFrames[piece % std::size(kPieceFrames)];
      for (int32_t v = 0; v < kVoices; ++v) (holding_.dravo->GetVoicePart(v).*Peek::kHold).held = 0xffffffffu;
      for (Side* side : {&holding_, &rows_}) RenderVoicesPiece(*side->dravo, kVoices, frames);
      ASSERT_NO_FATAL_FAILURE(ExpectAlike());
      if (piece < kWarmPieces) continue;
      for (int32_t v = 0; v < kVoices; ++v) check((holding_.dravo->GetVoicePart(v).*Peek::kHold).held, v);
    }
  }

  Side holding_;
  Side rows_;
};

TEST_F(HeldStreamsTest, ReadersTakingTheHoldSoundAsReadersOfTheRows) {
  const auto start = [](int32_t voice, int32_t key, bool legato) {
    return [=](Dravo_c& d) {
      OsLib_c::SeedRandom(31 + static_cast<uint32_t>(voice));
      d.GetVoicePart(voice).StartVoice(0, NoteC_c(key, 100, 0), legato, legato);
    };
  };
  const auto set = [](int32_t index, int32_t value) {
    return [=](Dravo_c& d) { d.GetGlobals().SetInt(0, index, value); };
  };
  // Routes 1-3 from the first LFO (none: -1) into the main pitch, layer 1's
  // balance and path 2's pan.
  const auto routes = [](int32_t source) {
    return [=](Dravo_c& d) {
      const int32_t destinations[] = {kMainPitch, kLayer1Balance, kPath2Pan};
      for (int32_t r = 0; r < 3; ++r) {
        d.GetGlobals().SetInt(0, glo::kModSource + r, source);
        d.GetGlobals().SetInt(0, glo::kModAmount + r, source < 0 ? 0 : 3000);
        d.GetGlobals().SetInt(0, glo::kModDestination + r, source < 0 ? -1 : destinations[r]);
      }
    };
  };
  struct Event {
    int32_t piece;
    std::function<void(Dravo_c&)> act;
  };
  const Event events[] = {
      {kWarmPieces + 2, routes(kLfo1)},
      {kWarmPieces + 2, start(1, 50, true)},  // legato, with a step route
      {kWarmPieces + 6, set(glo::kPathPan[0], 40)},
      {kWarmPieces + 9, set(glo::kLayerVolume[0], 60)},
      {kWarmPieces + 13, set(glo::kPathVolume[1], 70)},
      {kWarmPieces + 17, routes(-1)},
      {kWarmPieces + 17, start(1, 52, false)},  // the held streams stand again
      {kWarmPieces + 21, [](Dravo_c& d) { d.GetVoicePart(2).NoteOff(0, Note_c(50, 0)); }},
      {kWarmPieces + 25, start(3, 57, false)},
      {kWarmPieces + 29, [](Dravo_c& d) { d.GetVoicePart(0).GraphModule(kBalance1Id)->SetInt(0, Pan_c::kPan, 30); }},
      {kWarmPieces + 33, set(glo::kMainVolume, 90)},
      {kWarmPieces + 37, start(4, 62, true)},
  };
  for (Side* side : {&holding_, &rows_}) {
    for (int32_t v = 0; v < kVoices; ++v) start(v, 40 + 5 * v, false)(*side->dravo);
  }
  int32_t heldPieces = 0;
  int32_t standingPieces = 0;
  int32_t routedPieces = 0;
  for (int32_t piece = 0; piece < kPieces; ++piece) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    for (const Event& e : events) {
      if (e.piece != piece) continue;
      e.act(*holding_.dravo);
      e.act(*rows_.dravo);
    }
    const int32_t frames = piece < kWarmPieces ? 256 : kPieceFrames[piece % std::size(kPieceFrames)];
    for (Side* side : {&holding_, &rows_}) RenderVoicesPiece(*side->dravo, kVoices, frames);
    ASSERT_NO_FATAL_FAILURE(ExpectAlike());
    if (piece < kWarmPieces) continue;
    for (int32_t v = 0; v < kVoices; ++v) {
      const StreamHold& hold = holding_.dravo->GetVoicePart(v).*Peek::kHold;
      heldPieces += hold.held != 0;
      standingPieces += (hold.held >> Peek::kStandingGain) & 1;
      routedPieces += (hold.held & Peek::kLayer1Streams) != Peek::kLayer1Streams;  // the routed pitch moves
    }
  }
  // The pieces hold, stand and move as meant.
  EXPECT_GT(heldPieces, 100);
  EXPECT_GT(standingPieces, 50);
  EXPECT_GT(routedPieces, 10);
}

// Routes into the layers' pitch (through the main pitch) and balance: a
// source that stands through the piece (an envelope in its sustain, an LFO
// at depth zero, a controller nobody moves) leaves the first oscillator's streams one value each,
// and the voice tells it so; a moving one does not. Either way the readers
// of the hold sound as the readers of the rows.
TEST_F(HeldStreamsTest, RoutesTellTheOscillatorItsStreamsHoldWhereTheirSourcesStand) {
  struct Case {
    const char* name;
    int32_t source;
    int32_t amount;
    bool told;
  };
  const Case cases[] = {
      {"envelope in sustain", kModEnvelope1, 3000, true},
      {"envelope in sustain, negative depth", kModEnvelope1, -2000, true},
      {"LFO at depth zero", kLfo1, 0, true},
      {"mod wheel, not moved (a block route)", kModWheel, 3000, true},
      {"moving LFO", kLfo1, 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Side* side : {&holding_, &rows_}) {
      DravoGlo_c& g = side->dravo->GetGlobals();
      const int32_t destinations[] = {kMainPitch, kLayer1Balance};
      for (int32_t r = 0; r < 2; ++r) {
        g.SetInt(0, glo::kModSource + r, c.source);
        g.SetInt(0, glo::kModAmount + r, c.amount);
        g.SetInt(0, glo::kModDestination + r, destinations[r]);
      }
    }
    ASSERT_NO_FATAL_FAILURE(PlayHeldNotes([&c](uint32_t held, int32_t voice) {
      EXPECT_EQ((held & Peek::kLayer1Streams) == Peek::kLayer1Streams, c.told) << "voice " << voice;
    }));
  }
}

// Without routes, an amplifier envelope whose sustain falls moves the path
// gains through every piece of a held note: the oscillator's streams,
// which follow the generator envelope and the glide, still stand and it is
// told so; the gains are not told.
TEST_F(HeldStreamsTest, AFallingAmplifierEnvelopeLeavesTheOscillatorToldAndTheGainsNot) {
  for (Side* side : {&holding_, &rows_}) {
    for (int32_t v = 0; v < kVoices; ++v)
      (side->dravo->GetVoicePart(v).*Peek::kEnvelopes)[Peek::kAmplifier].SetInt(0, EnvADSFR_c::kFTime, -500);
  }
  ASSERT_NO_FATAL_FAILURE(PlayHeldNotes([](uint32_t held, int32_t voice) {
    EXPECT_EQ(held & Peek::kLayer1Streams, Peek::kLayer1Streams) << "voice " << voice;
    EXPECT_EQ((held >> Peek::kStandingGain) & 1, 0u) << "voice " << voice;
  }));
}

// A held note's amplifier envelope whose steps no longer move its level
// (a curved decay, or a straight one into a partial sustain, leaves the
// fall a residual increment below the level's last place) stands: the
// path gains are told, and the readers of the hold still sound as the
// readers of the rows. A fall that moves the level is not told.
TEST_F(HeldStreamsTest, AnAmplifierLevelThatNoStepMovesLeavesTheGainsTold) {
  struct Case {
    const char* name;
    bool logDecay;
    int32_t sustain;  // thousandths
    int32_t fall;
    bool told;
  };
  const Case cases[] = {
      {"curved decay into full sustain", true, 1000, 0, true},
      {"curved decay into a partial sustain", true, 700, 0, true},
      {"straight decay into a partial sustain", false, 300, 0, true},
      {"a fall that moves the level", true, 1000, -500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Side* side : {&holding_, &rows_}) {
      for (int32_t v = 0; v < kVoices; ++v) {
        EnvADSFR_c& amplifier = (side->dravo->GetVoicePart(v).*Peek::kEnvelopes)[Peek::kAmplifier];
        amplifier.SetInt(0, EnvADSFR_c::kLogDecay, c.logDecay ? 1 : 0);
        amplifier.SetInt(0, EnvADSFR_c::kDTime, 10);
        amplifier.SetInt(0, EnvADSFR_c::kSLevel, c.sustain);
        amplifier.SetInt(0, EnvADSFR_c::kFTime, c.fall);
      }
    }
    ASSERT_NO_FATAL_FAILURE(PlayHeldNotes([&c](uint32_t held, int32_t voice) {
      EXPECT_EQ((held >> Peek::kStandingGain) & 1, c.told ? 1u : 0u) << "voice " << voice;
    }));
  }
}

// A step route reads its source as each step leaves it, however the
// steps fall into pieces: a piece of eight steps writes layer 1's pitch
// row as eight pieces of one step each write it, for a source that moves
// every step (an LFO; a modulation envelope through its attack and decay)
// and one that stands. A route that read a source the step had not yet
// written back, or skipped a step, would lag behind the one-step pieces.
TEST_F(HeldStreamsTest, StepRoutesFollowTheirSourceStepByStepWithinAPiece) {
  struct Case {
    const char* name;
    int32_t source;
    int32_t amount;
    bool moves;
  };
  const Case cases[] = {
      {"LFO", kLfo1, 3000, true},
      {"LFO, negative depth", kLfo1, -2000, true},
      {"modulation envelope", kModEnvelope1, 3000, true},
      {"LFO at depth zero", kLfo1, 0, false},
  };
  constexpr int32_t kSteps = 8;
  constexpr int32_t kStepFrames = 8;
  constexpr int32_t kLongPieces = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Side* side : {&holding_, &rows_}) {
      DravoGlo_c& g = side->dravo->GetGlobals();
      g.SetInt(0, glo::kModSource, c.source);
      g.SetInt(0, glo::kModAmount, c.amount);
      g.SetInt(0, glo::kModDestination, kMainPitch);
      for (int32_t v = 0; v < kVoices; ++v) {
        OsLib_c::SeedRandom(31 + static_cast<uint32_t>(v));
        side->dravo->GetVoicePart(v).StartVoice(0, NoteC_c(40 + 5 * v, 100, 0), false, false);
      }
    }
    bool moved = false;
    for (int32_t piece = 0; piece < kLongPieces; ++piece) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      float stepwise[kVoices][kSteps];
      for (int32_t v = 0; v < kVoices; ++v) {
        std::fill(std::begin(stepwise[v]), std::end(stepwise[v]), -1.0e30f);
        std::fill_n((holding_.dravo->GetVoicePart(v).*Peek::kStreams)[Peek::kLayer1Pitch], kSteps, -1.0e30f);
      }
      RenderVoicesPiece(*holding_.dravo, kVoices, kSteps * kStepFrames);
      for (int32_t step = 0; step < kSteps; ++step) {
        for (int32_t v = 0; v < kVoices; ++v) (rows_.dravo->GetVoicePart(v).*Peek::kStreams)[Peek::kLayer1Pitch][0] = 1.0e30f;
        RenderVoicesPiece(*rows_.dravo, kVoices, kStepFrames);
        for (int32_t v = 0; v < kVoices; ++v)
          stepwise[v][step] = (rows_.dravo->GetVoicePart(v).*Peek::kStreams)[Peek::kLayer1Pitch][0];
      }
      for (int32_t v = 0; v < kVoices; ++v) {
        const float* row = (holding_.dravo->GetVoicePart(v).*Peek::kStreams)[Peek::kLayer1Pitch];
        for (int32_t step = 0; step < kSteps; ++step) {
          ASSERT_EQ(row[step], stepwise[v][step]) << "voice " << v << " step " << step;
          moved = moved || row[step] != row[0];
        }
      }
    }
    // The pitch moved within a piece only where the source moves it.
    EXPECT_EQ(moved, c.moves);
  }
}

}  // namespace
}  // namespace product_held_streams_test
}  // namespace product_test
