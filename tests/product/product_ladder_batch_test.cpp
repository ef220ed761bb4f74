// The voices' ladder pairs across voices (DravoLadderBatch_c): pairs parked
// and joined four lanes wide, or flushed pair by pair, sound frame by frame
// as each filter rendered alone, through every way the batch takes (piece
// lengths that differ, pairs bound as tables or apart, storing and adding
// outputs, shared buses, moving cutoffs, broken inputs, held streams).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "product/DravoLadderBatch.h"
#include "tests/variators/moog_rig.h"

namespace ladder_batch_test {

namespace {

using namespace moogtest;

// Runs four filters' piece as two pairs through one batch, and their twins'
// piece each alone, for a comparison frame by frame.
template <class Rigs>
void RenderPairedAndAlone(Rigs& paired, Rigs& alone, int32_t frames, DravoLadderBatch_c& batch) {
  ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
  ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
  batch.Flush();
  for (auto& rig : alone) rig->filter.Process(frames);
}

// count ladders started alternately as 24 and 12 dB, filter n at rateOf(n)
// hertz, each with a twin rendered alone; the paired ones bound as their
// voice's table, kept while parked.
template <class RateOf>
void StartBound(std::vector<std::unique_ptr<MoogRig>>& paired, std::vector<std::unique_ptr<MoogRig>>& alone,
                std::vector<PairTable>& tables, int32_t count, RateOf rateOf) {
  for (int32_t n = 0; n < count; ++n) {
    for (auto* list : {&paired, &alone}) {
      list->push_back(std::make_unique<MoogRig>(rateOf(n)));
      list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
    }
    Bind(*paired.back(), tables, Binding::kOneTableKept, n);
  }
}

// A piece of no frames (or a count below that) pairs nothing, with or
// without a batch, and leaves the filters and their buses as they were:
// the pieces after it sound as the twins rendered alone, which never saw
// it.
TEST(LadderBatchTest, EmptyPiecesPairNothing) {
  MoogRig pairA(kRate), pairB(kRate), aloneA(kRate), aloneB(kRate);
  for (MoogRig* r : {&pairA, &aloneA}) r->Start(FilterMoogSI_c::kLp24);
  for (MoogRig* r : {&pairB, &aloneB}) r->Start(FilterMoogSI_c::kLp12);
  DravoLadderBatch_c batch;
  for (const int32_t frames : {16, 0, 7, -5, 1, 0, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    for (DravoLadderBatch_c* b : {static_cast<DravoLadderBatch_c*>(nullptr), &batch}) {
      if (frames <= 0) {
        ASSERT_FALSE(DravoLadderBatch_c::ProcessPair(pairA.filter, pairB.filter, frames, b));
        ASSERT_FALSE(batch.Waiting());
        continue;
      }
      const std::vector<float> x(static_cast<size_t>(frames), 0.3f);
      for (MoogRig* r : {&pairA, &pairB, &aloneA, &aloneB}) {
        WriteBus(r->in, {x.data()}, frames);
        r->out.BeginBlock(frames);
      }
      ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(pairA.filter, pairB.filter, frames, b));
      batch.Flush();
      aloneA.filter.Process(frames);
      aloneB.filter.Process(frames);
      const std::pair<MoogRig*, MoogRig*> kTwins[] = {{&pairA, &aloneA}, {&pairB, &aloneB}};
      for (const auto& [paired, alone] : kTwins) {
        const auto p = ReadBus(paired->out, frames), a = ReadBus(alone->out, frames);
        ASSERT_GT(PeakAbs(a[0]), 0.0f);
        for (size_t ch : {0u, 1u}) ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(p[ch], a[ch]));
      }
    }
  }
}

// The pair path keeps its own copy of whether a filter overwrites its
// output: pairs of storing filters must overwrite what the bus held (one
// voice or two through a batch, either loop, the four-lane one where bound
// as tables) exactly as each alone, and a storing filter never pairs with an
// adding one.
TEST(LadderBatchTest, StoringPairsOverwriteAndNeverPairWithAddingOnes) {
  for (const bool baseline : {false, true}) {
    const BaselineOnly loop(baseline);
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::to_string(frames) + " frames, " + BindingName(binding) + (baseline ? ", baseline loop" : ""));
        std::vector<std::unique_ptr<MoogRigOf<StoringMoog>>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          paired.push_back(std::make_unique<MoogRigOf<StoringMoog>>(kRate));
          alone.push_back(std::make_unique<MoogRigOf<StoringMoog>>(kRate));
          for (auto* r : {paired.back().get(), alone.back().get()}) {
            r->Fill(0.4f + 0.1f * static_cast<float>(n), 0.6f);
            r->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
          }
          Bind(*paired.back(), tables, binding, n);
          Load(*paired.back(), tables, binding, n);
        }
        MoogRig adding(kRate);
        adding.Start(FilterMoogSI_c::kLp24);
        DravoLadderBatch_c batch;
        std::vector<float> x(static_cast<size_t>(frames)), held(static_cast<size_t>(frames), 5.0f);
        for (int32_t piece = 0; piece < 6; ++piece) {
          for (int32_t i = 0; i < frames; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(0.05 * (piece * frames + i) + 0.3));
          for (int32_t n = 0; n < 4; ++n) {
            for (auto* r : {paired[n].get(), alone[n].get()}) {
              WriteBus(r->in, {x.data()}, frames);
              r->out.BeginBlock(frames);
              // What an earlier writer left: a storing filter overwrites it.
              WriteBus(r->out, {held.data(), held.data()}, frames);
            }
          }
          WriteBus(adding.in, {x.data()}, frames);
          adding.out.BeginBlock(frames);
          ASSERT_FALSE(DravoLadderBatch_c::ProcessPair(paired[0]->filter, adding.filter, frames, &batch));
          ASSERT_FALSE(DravoLadderBatch_c::ProcessPair(adding.filter, paired[0]->filter, frames, &batch));
          RenderPairedAndAlone(paired, alone, frames, batch);
          for (int32_t n = 0; n < 4; ++n) {
            const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
            ASSERT_GT(PeakAbs(a[0]), 0.0f);
            for (size_t ch : {0u, 1u})
              ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(p[ch], a[ch])) << "filter " << n << " piece " << piece;
          }
        }
      }
    }
  }
}

// Two voices' pairs through a batch sound exactly as each filter alone: the
// first voice's pair waits while the shared input bus and control streams
// are rewritten for the next voice (as the voices of a piece share them),
// then runs with the second voice's pair in one loop, or alone at the
// flush when no second pair comes; a pair bound as one table is rewritten
// there as well (without the word that it stays, it is copied). With the baseline loop nothing waits.
// Gain and position move every step and lane by lane, pieces end inside a
// step, long pieces park more than eight steps of each stream, and some stream values are not numbers or out of range:
// every lane must clamp, smooth and place exactly as its filter alone.
TEST(LadderBatchTest, BatchedPairsSoundAsEachFilterAlone) {
  constexpr int32_t kPieces[] = {64, 64, 61, 16, 3, 64, 64, 40, 64, 13, 64, 64, 64, 256, 131, 64};
  constexpr int32_t kResponses[4] = {FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp12, FilterMoogSI_c::kLp12,
                                     FilterMoogSI_c::kLp24};
  const bool avx = __builtin_cpu_supports("avx");
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Filter n's streams in a piece.
  const auto fill = [&](MoogRig& rig, int32_t n, int32_t piece) {
    // Held for a few pieces, then moving: the coefficients are kept, then
    // reloaded lane by lane.
    const float c = 0.35f + 0.1f * static_cast<float>(n) + 0.03f * static_cast<float>(std::max(piece - 5, 0));
    const float r = 0.9f - 0.15f * static_cast<float>(n);
    rig.Fill(c, r);
    for (int32_t i = 0; i < kStreamValues; ++i) {
      const double t = piece * 8 + i + 3 * n;
      rig.gain[i] = static_cast<float>(0.6 + 0.5 * std::sin(0.37 * t));
      rig.pan[i] = static_cast<float>(std::sin(0.23 * t + n));
    }
    if (piece == 7) {
      // One lane at a time meets a broken value.
      const float broken[4] = {kNan, kInf, -kInf, 1e9f};
      rig.gain[1] = broken[n];
      rig.pan[2] = broken[(n + 1) % 4];
      rig.cutoff[3] = broken[(n + 2) % 4];
      rig.resonance[4] = broken[(n + 3) % 4];
    }
  };
  for (const Loops loops : kEveryLoops) {
    const bool baseline = loops == Loops::kBaseline;
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const bool secondVoice : {true, false}) {
        const LoopsOnly loop(loops);
        SCOPED_TRACE(std::string(secondVoice ? "two voices, " : "one voice, ") + BindingName(binding) +
                     LoopsName(loops));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          paired.push_back(std::make_unique<MoogRig>(kRate));
          alone.push_back(std::make_unique<MoogRig>(kRate));
          paired.back()->Start(kResponses[n]);
          alone.back()->Start(kResponses[n]);
          Bind(*paired.back(), tables, binding, n);
        }
        DravoLadderBatch_c batch;
        std::vector<float> x[4], noise;
        for (int32_t piece = 0; piece < static_cast<int32_t>(std::size(kPieces)); ++piece) {
          const int32_t frames = kPieces[piece];
          SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
          for (int32_t n = 0; n < 4; ++n) {
            x[n].resize(static_cast<size_t>(frames));
            for (int32_t i = 0; i < frames; ++i) {
              const double t = piece * 64 + i;
              x[n][static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin((0.011 + 0.017 * n) * t));
            }
            for (MoogRig* rig : {paired[n].get(), alone[n].get()}) {
              fill(*rig, n, piece);
              WriteBus(rig->in, {x[n].data()}, frames);
              rig->out.BeginBlock(frames);
            }
            Load(*paired[n], tables, binding, n);
          }
          ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
          const bool parked = batch.Waiting();
          ASSERT_EQ(parked, avx && !baseline);
          // What the next voice does to the buses and streams the first read.
          noise.resize(static_cast<size_t>(frames));
          for (int32_t i = 0; i < frames; ++i) noise[static_cast<size_t>(i)] = (i % 3 == 0) ? 0.9f : -0.7f;
          for (int32_t n = 0; n < 2; ++n) {
            paired[n]->Fill(0.05f, 0.0f);
            for (float& g : paired[n]->gain) g = 0.1f;
            for (float& v : paired[n]->pan) v = -1.0f;
            Load(*paired[n], tables, binding, n);
            WriteBus(paired[n]->in, {noise.data()}, frames);
          }
          if (secondVoice) {
            ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
          } else {
            paired[2]->filter.Process(frames);
            paired[3]->filter.Process(frames);
          }
          batch.Flush();
          EXPECT_FALSE(batch.Waiting());
          for (int32_t n = 0; n < 4; ++n) {
            alone[n]->filter.Process(frames);
            const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
            ASSERT_GT(PeakAbs(a[0]), 0.0f);
            ASSERT_GT(PeakAbs(a[1]), 0.0f);
            for (size_t ch : {0u, 1u}) ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(p[ch], a[ch])) << "filter " << n;
            EXPECT_TRUE(StateAsAlone(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()))
                << "filter " << n;
            EXPECT_TRUE(StateAsAlone(paired[n]->filter.GetCutoffCoefficient(), alone[n]->filter.GetCutoffCoefficient()))
                << "filter " << n;
          }
        }
      }
    }
  }
}

// Two voices' pairs through a batch into the buses all voices add into (the
// first filter of each voice into one, the second into another), each
// filter into a bus of its own, or only the first filters sharing one: every
// bus must hold what the filters alone leave, and be left written, with the
// content they leave, at every piece size.
TEST(LadderBatchTest, BatchedPairsLeaveSharedAndOwnBusesAsEachFilterAlone) {
  enum Sharing { kShared, kOwn, kFirstShared };
  static const char* const kSharingNames[] = {"shared buses, ", "own buses, ", "first filters' bus shared, "};
  for (const Sharing sharing : {kShared, kOwn, kFirstShared}) {
    // Filter n's bus is another's: the second voice adds into the first's.
    const auto sharesBus = [sharing](int32_t n) {
      return n >= 2 && (sharing == kShared || (sharing == kFirstShared && n == 2));
    };
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::string(kSharingNames[sharing]) + std::to_string(frames) + " frames, " + BindingName(binding));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          for (auto* list : {&paired, &alone}) {
            list->push_back(std::make_unique<MoogRig>(kRate));
            MoogRig& rig = *list->back();
            rig.Fill(0.4f + 0.1f * static_cast<float>(n), 0.5f);
            rig.Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
            if (sharesBus(n)) rig.filter.SetPatchLinks(&(*list)[static_cast<size_t>(n - 2)]->out, nullptr);
          }
          Bind(*paired.back(), tables, binding, n);
          Load(*paired.back(), tables, binding, n);
        }
        DravoLadderBatch_c batch;
        for (int32_t piece = 0; piece < 6; ++piece) {
          SCOPED_TRACE("piece " + std::to_string(piece));
          FeedSines(paired, alone, piece, frames);
          RenderPairedAndAlone(paired, alone, frames, batch);
          for (int32_t n = 0; n < 4; ++n) {
            if (sharesBus(n)) continue;
            InBuffer2_c& p = paired[static_cast<size_t>(n)]->out;
            InBuffer2_c& a = alone[static_cast<size_t>(n)]->out;
            EXPECT_EQ(p.GetWriteState(), InBuffer2_c::kWritten) << "bus " << n;
            EXPECT_EQ(p.GetWriteState(), a.GetWriteState()) << "bus " << n;
            EXPECT_EQ(p.HasStereoContent(), a.HasStereoContent()) << "bus " << n;
            EXPECT_EQ(p.HasMonoContent(), a.HasMonoContent()) << "bus " << n;
            const auto pb = ReadBus(p, frames), ab = ReadBus(a, frames);
            ASSERT_GT(PeakAbs(ab[0]), 0.0f) << "bus " << n;
            for (size_t ch : {0u, 1u}) ASSERT_EQ(pb[ch], ab[ch]) << "bus " << n;
          }
        }
      }
    }
  }
}

// With a batch, a voice's pair takes other ways where it neither waits nor
// runs four lanes wide as it is: a cutoff change waits to be derived (taken
// before the pair renders, as each filter's own block takes it), or the
// second voice's second output holds mono content and asks for a
// conversion (its first filter renders alone, the second through Process,
// the waiting pair waits on). The ways change piece by piece, pieces of 1,
// 7, 16 and 64 frames: every filter must sound frame by frame as it does
// alone, write nothing past the piece and end with the cutoff position it
// has alone.
TEST(LadderBatchTest, BatchedPairsTakeEveryOtherWayAsEachFilterAlone) {
  constexpr int32_t kPieces = 12;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  enum Way { kPlain, kCutoffMoved, kMonoOnLastOutput };
  for (const int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    StartKeptFour(paired, alone, tables, 0.6f);
    DravoLadderBatch_c batch;
    const std::vector<float> earlier(static_cast<size_t>(frames), 0.375f);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      const Way way = static_cast<Way>(piece % 3);
      SCOPED_TRACE("piece " + std::to_string(piece) + " way " + std::to_string(way));
      FeedSines(paired, alone, piece, frames, kPast, kMark);
      for (auto* list : {&paired, &alone}) {
        for (int32_t n = 0; n < 4; ++n) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          if (way == kCutoffMoved) rig.filter.SetInt(0, FilterMoogSI_c::kCutoff, 2000 + 1000 * piece + 100 * n);
          if (way == kMonoOnLastOutput && n == 3) WriteBus(rig.out, {earlier.data()}, frames);
        }
      }
      ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
      ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
      batch.Flush();
      for (auto& rig : alone) rig->filter.Process(frames);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
      for (int32_t n = 0; n < 4; ++n)
        ASSERT_EQ(paired[n]->filter.GetCutoffPosition(), alone[n]->filter.GetCutoffPosition()) << "filter " << n;
    }
  }
}

// Cutoffs swept step by step across the whole range (and past its ends, where
// the clamps hold them), the resonance moving too, one lane held now and
// then: the four-lane loop forms the moved lanes' coefficients together,
// and every lane must still sound as its filter alone, at 44.1 and 96 kHz
// (where the rate scales the cutoff).
TEST(LadderBatchTest, CutoffsSweptEveryStepSoundAsEachFilterAlone) {
  for (const float rate : {44100.0f, 96000.0f}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    StartBound(paired, alone, tables, 4, [rate](int32_t) { return rate; });
    DravoLadderBatch_c batch;
    for (int32_t piece = 0; piece < 6; ++piece) {
      for (int32_t n = 0; n < 4; ++n) {
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          for (int32_t i = 0; i < kStreamValues; ++i) {
            const int32_t step = piece * kStreamValues + i;
            // Lane 3 holds through odd pieces.
            const int32_t at = n == 3 && piece % 2 == 1 ? piece * kStreamValues : step;
            rig.cutoff[i] =
                -0.05f + 1.1f * std::fmod(0.29f * static_cast<float>(n) + 0.0137f * static_cast<float>(at), 1.0f);
            rig.resonance[i] = 0.5f + 0.5f * std::sin(0.21f * static_cast<float>(at) + static_cast<float>(n));
            rig.gain[i] = 0.7f;
            rig.pan[i] = 0.3f * static_cast<float>(n - 2);
          }
        }
        Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
      }
      FeedSines(paired, alone, piece, kPiece);
      RenderPairedAndAlone(paired, alone, kPiece, batch);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, kPiece)) << "piece " << piece;
    }
  }
}

// Four voices whose pairs read the same cutoffs and resonances give both
// groups of the four-lane loop the same lanes, whose coefficients the first
// group makes and the second takes; the batch keeps them for the next
// piece. A lane that differs from those in one input alone (its cutoff,
// its resonance, or the rate its voice runs at) must take coefficients of
// its own: every filter must sound frame by frame as it does alone, piece
// after piece through one batch, the moved lane's group first or second.
TEST(LadderBatchTest, LanesAlikeAcrossVoicesShareCoefficientsAndEachOtherTakesItsOwn) {
  constexpr int32_t kVoices = 4;
  constexpr int32_t kFilters = 2 * kVoices;
  constexpr int32_t kFrames = 64;
  struct Apart {
    const char* what;
    int32_t filter;   // the lane apart, -1: none
    float cutoff;     // added to its cutoff
    float resonance;  // added to its resonance
    float rate;       // its voice's rate
  };
  const Apart kApart[] = {
      {"none apart", -1, 0.0f, 0.0f, kRate},
      {"a first filter's cutoff in the second group", 6, 0.002f, 0.0f, kRate},
      {"a second filter's cutoff in the first group", 1, -0.002f, 0.0f, kRate},
      {"a resonance alone in the second group", 7, 0.0f, 0.05f, kRate},
      {"a resonance alone in the first group", 2, 0.0f, -0.05f, kRate},
      {"the second group's last voice at 96 kHz", 6, 0.0f, 0.0f, 96000.0f},
      {"the first voice at 96 kHz", 0, 0.0f, 0.0f, 96000.0f},
  };
  for (const Apart& apart : kApart) {
    SCOPED_TRACE(apart.what);
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(kVoices);
    StartBound(paired, alone, tables, kFilters,
               [&apart](int32_t n) { return apart.filter >= 0 && n / 2 == apart.filter / 2 ? apart.rate : kRate; });
    DravoLadderBatch_c batch;
    for (int32_t piece = 0; piece < 6; ++piece) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      // Every piece moves the cutoffs (a swept parameter); the pairs' two
      // filters apart, so that no pair shares a lane.
      const float first = 0.35f + 0.03f * static_cast<float>(piece);
      const float second = 0.8f - 0.02f * static_cast<float>(piece);
      for (int32_t n = 0; n < kFilters; ++n) {
        const bool moved = n == apart.filter;
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          rig.Fill((n % 2 == 0 ? first : second) + (moved ? apart.cutoff : 0.0f),
                   0.4f + (moved ? apart.resonance : 0.0f));
          for (float& p : rig.pan) p = 0.2f * static_cast<float>(n % 3) - 0.2f;
        }
        Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
      }
      FeedSines(paired, alone, piece, kFrames);
      for (int32_t v = 0; v < kVoices; ++v)
        ASSERT_TRUE(DravoLadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, kFrames, &batch));
      batch.Flush();
      for (auto& rig : alone) rig->filter.Process(kFrames);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, kFrames));
      for (int32_t n = 0; n < kFilters; ++n)
        ASSERT_TRUE(StateAsAlone(paired[n]->filter.GetCutoffCoefficient(), alone[n]->filter.GetCutoffCoefficient()))
            << "filter " << n;
    }
  }
}

// A swept parameter glides over several steps of a piece, alike in every
// voice: the four-lane loop keeps the coefficients of each step it made,
// and the voices that run later in the piece take them at whatever step
// they meet the same inputs. Eight voices in two rounds of four through one
// batch, the second round gliding as the first, a step behind it, or with
// one input apart at every step (the resonance, or the rate its voices run
// at): every filter must sound frame by frame as it does alone, piece after
// piece, on the lanes with fused products and on the exact ones.
TEST(LadderBatchTest, GlidesAlikeAcrossRoundsTakeCoefficientsOfAnyStep) {
  constexpr int32_t kVoices = 8;
  constexpr int32_t kFilters = 2 * kVoices;
  constexpr int32_t kFrames = 64;
  struct SecondRound {
    const char* what;
    int32_t stepsBehind;
    float resonance;  // added to its resonance
    float rate;       // its voices' rate
  };
  const SecondRound kRounds[] = {
      {"the same glide", 0, 0.0f, kRate},
      {"the glide a step behind", 1, 0.0f, kRate},
      {"the glide three steps behind", 3, 0.0f, kRate},
      {"the resonance apart", 0, 0.05f, kRate},
      {"another rate", 0, 0.0f, 96000.0f},
  };
  for (const Loops loops : {Loops::kDefault, Loops::kExactLanes}) {
    for (const SecondRound& round : kRounds) {
      SCOPED_TRACE(std::string(round.what) + LoopsName(loops));
      const LoopsOnly loop(loops);
      const auto second = [](int32_t n) { return n >= kFilters / 2; };
      std::vector<std::unique_ptr<MoogRig>> paired, alone;
      std::vector<PairTable> tables(kVoices);
      StartBound(paired, alone, tables, kFilters, [&](int32_t n) { return second(n) ? round.rate : kRate; });
      DravoLadderBatch_c batch;
      for (int32_t piece = 0; piece < 6; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        for (int32_t n = 0; n < kFilters; ++n) {
          for (auto* list : {&paired, &alone}) {
            MoogRig& rig = *(*list)[static_cast<size_t>(n)];
            for (int32_t i = 0; i < kStreamValues; ++i) {
              // The first filters of the voices glide; the second hold.
              const int32_t step = piece * kStreamValues + i - (second(n) ? round.stepsBehind : 0);
              rig.cutoff[i] = n % 2 == 0 ? 0.3f + 0.004f * static_cast<float>(step) : 0.7f;
              rig.resonance[i] = 0.4f + (second(n) ? round.resonance : 0.0f);
              rig.gain[i] = 0.8f;
              rig.pan[i] = 0.2f * static_cast<float>(n % 3) - 0.2f;
            }
          }
          Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
        }
        FeedSines(paired, alone, piece, kFrames);
        for (int32_t v = 0; v < kVoices; ++v)
          ASSERT_TRUE(
              DravoLadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, kFrames, &batch));
        batch.Flush();
        for (auto& rig : alone) rig->filter.Process(kFrames);
        ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, kFrames));
      }
    }
  }
}

// A batch takes each voice's pair where it finds room: the first pairs of a
// piece wait where their writes were begun, the fourth runs with them as
// two groups of four lanes, a fifth waits again for the flush (which runs
// two waiting pairs four lanes wide, a third or a lone one in two); a pair
// that cannot run with the waiting ones (a piece of another length) has
// them rendered first and waits in their place; a pending cutoff change is
// taken whichever lanes the pair was begun in; and a pair whose second
// output asks for a conversion renders alone, leaving waiting pairs waiting
// and an empty batch empty; with the baseline loop asked for, a pair joins
// pairs that wait already, and one that finds none renders at once. Five
// voices take these ways in turns of their own, with their streams moved
// piece by piece,
// at pieces of 1, 7, 16 and 64 frames: every filter must sound frame by
// frame as it does alone, write nothing past its piece and end with the
// cutoff position it has alone, and the flush must leave the batch empty.
TEST(LadderBatchTest, FiveVoicesTakeEveryWayThroughOneBatch) {
  constexpr int32_t kVoices = 5;
  constexpr int32_t kFilters = 2 * kVoices;
  constexpr int32_t kPieces = 25;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  enum Way { kPlain, kCutoffMoved, kMonoOnSecondOutput, kOtherLength, kBaselineLoop, kWays };
  // Voice v's way changes every kEvery[v] pieces.
  constexpr int32_t kEvery[kVoices] = {1, kWays, 2, 3, 4};
  for (const int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(kVoices);
    StartKeptFour(paired, alone, tables, 0.6f, kFilters);
    DravoLadderBatch_c batch;
    // Room for either length.
    std::vector<float> x(static_cast<size_t>(std::max(frames, 7)));
    const std::vector<float> earlier(x.size(), 0.375f);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      Way way[kVoices];
      int32_t length[kVoices];
      for (int32_t v = 0; v < kVoices; ++v) {
        way[v] = static_cast<Way>((piece / kEvery[v]) % kWays);
        length[v] = way[v] == kOtherLength ? (frames == 1 ? 7 : frames - 1) : frames;
      }
      for (int32_t n = 0; n < kFilters; ++n) {
        const int32_t v = n / 2;
        for (int32_t i = 0; i < length[v]; ++i)
          x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.02 + 0.013 * n) * (piece * frames + i)));
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          rig.Fill(0.4f + 0.05f * static_cast<float>(n + piece % 5), 0.3f + 0.1f * static_cast<float>(piece % 4));
          WriteBus(rig.in, {x.data()}, length[v]);
          rig.out.BeginBlock(length[v]);
          for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + length[v], kPast, kMark);
          if (way[v] == kCutoffMoved) rig.filter.SetInt(0, FilterMoogSI_c::kCutoff, 2000 + 700 * piece + 100 * n);
          if (way[v] == kMonoOnSecondOutput && n % 2 == 1) WriteBus(rig.out, {earlier.data()}, length[v]);
        }
        Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
      }
      for (int32_t v = 0; v < kVoices; ++v) {
        const bool waited = batch.Waiting();
        {
          const BaselineOnly loop(way[v] == kBaselineLoop);
          ASSERT_TRUE(
              DravoLadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, length[v], &batch))
              << "voice " << v;
        }
        if (way[v] == kBaselineLoop && !waited) {
          ASSERT_FALSE(batch.Waiting()) << "voice " << v << " rendered at once";
        }
        if (way[v] == kMonoOnSecondOutput) {
          ASSERT_EQ(batch.Waiting(), waited) << "voice " << v << " rendered alone";
        }
      }
      batch.Flush();
      ASSERT_FALSE(batch.Waiting());
      for (int32_t n = 0; n < kFilters; ++n) {
        const int32_t frames = length[n / 2];
        alone[static_cast<size_t>(n)]->filter.Process(frames);
        ASSERT_NO_FATAL_FAILURE(ExpectFilterAsAlone(paired, alone, static_cast<size_t>(n), frames, kPast, kMark));
        ASSERT_EQ(paired[n]->filter.GetCutoffPosition(), alone[n]->filter.GetCutoffPosition()) << "filter " << n;
      }
    }
  }
}

// A voice's two ladders alike (the same input, response, cutoff and
// resonance; only gain and pan apart, as a mono source through both paths
// gives them): four voices' pairs then run one lane per pair, whose output
// both filters' gain/pan stages take, and so do three voices' at the flush
// (a fourth lane repeats the third, its outputs unheard). Every filter must sound frame by
// frame as it does alone and keep its own gain, pan and ladder values;
// once a pair parts (an input sample, a cutoff step or a fresh note of
// another response in one filter) every filter must still sound as alone
// through the ways the batch then takes. Buses as the voices share them,
// one per filter, or two voices' first filters adding into the first
// voice's second filter's bus (whose lanes must stay in voice order: the
// sums round otherwise); pairs' tables read in place or copied; pieces of
// 1, 7, 16 and 64 frames; filters adding into their outputs (MoogRig) or
// storing them (StoringMoog).
template <class Rig>
void ExpectAlikePairsAsEachFilterAlone(int32_t voices) {
  const int32_t filters = 2 * voices;
  constexpr int32_t kPieces = 8;
  constexpr int32_t kPartAt = 3;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  enum Buses { kVoiceBuses, kOwnBuses, kCrossed };
  static const char* const kBusNames[] = {"voices' buses", "own buses", "crossed buses"};
  enum Part { kNone, kInput, kCutoff, kResponse };
  static const char* const kPartNames[] = {"alike throughout", "an input parts", "a cutoff parts", "a response parts"};
  // The filter whose path parts, and the bus filter n adds into (an earlier
  // filter's, or its own).
  constexpr int32_t kParting = 5;
  const auto busOf = [](Buses buses, int32_t n) {
    if (buses == kVoiceBuses) return n % 2;
    if (buses == kCrossed && (n == 2 || n == 4)) return 1;
    return n;
  };
  for (const Buses buses : {kVoiceBuses, kOwnBuses, kCrossed}) {
    for (const Part part : {kNone, kInput, kCutoff, kResponse}) {
      for (const Binding binding : {Binding::kOneTableKept, Binding::kOneTable}) {
        for (const int32_t frames : {1, 7, 16, 64}) {
          SCOPED_TRACE(std::to_string(voices) + " voices, " + kBusNames[buses] + ", " + kPartNames[part] + ", " +
                       BindingName(binding) + ", " + std::to_string(frames) + " frames");
          std::vector<std::unique_ptr<Rig>> paired, alone;
          std::vector<PairTable> tables(voices);
          for (int32_t n = 0; n < filters; ++n) {
            for (auto* list : {&paired, &alone}) {
              list->push_back(std::make_unique<Rig>(kRate));
              Rig& rig = *list->back();
              rig.Start((n / 2) % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
              if (busOf(buses, n) != n)
                rig.filter.SetPatchLinks(&(*list)[static_cast<size_t>(busOf(buses, n))]->out, nullptr);
            }
            Bind(*paired.back(), tables, binding, n);
          }
          DravoLadderBatch_c batch;
          std::vector<float> x(static_cast<size_t>(frames));
          for (int32_t piece = 0; piece < kPieces; ++piece) {
            SCOPED_TRACE("piece " + std::to_string(piece));
            for (int32_t n = 0; n < filters; ++n) {
              const int32_t v = n / 2;
              for (int32_t i = 0; i < frames; ++i)
                x[static_cast<size_t>(i)] =
                    static_cast<float>(0.7 * std::sin((0.02 + 0.013 * v) * (piece * frames + i) + 0.5));
              const bool parts = piece == kPartAt && n == kParting;
              if (parts && part == kInput) x.back() += 0.001f;
              for (auto* list : {&paired, &alone}) {
                Rig& rig = *(*list)[static_cast<size_t>(n)];
                // The cutoff moves piece by piece: the shared lanes form
                // their coefficients afresh.
                rig.Fill(0.35f + 0.1f * static_cast<float>(v) + 0.02f * static_cast<float>(piece), 0.6f);
                for (int32_t i = 0; i < kStreamValues; ++i) {
                  const double t = piece * 8 + i;
                  rig.gain[i] = static_cast<float>(0.6 + 0.4 * std::sin(0.37 * t + n));
                  rig.pan[i] = static_cast<float>(std::sin(0.23 * t + 2 * n));
                }
                if (parts && part == kCutoff) rig.cutoff[(frames - 1) / 8] += 0.01f;
                // A fresh note of the other response than its voice's.
                if (parts && part == kResponse) rig.Start(v % 2 == 0 ? FilterMoogSI_c::kLp12 : FilterMoogSI_c::kLp24);
                WriteBus(rig.in, {x.data()}, frames);
                if (busOf(buses, n) == n) {
                  rig.out.BeginBlock(frames);
                  for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + frames, kPast, kMark);
                }
              }
              Load(*paired[static_cast<size_t>(n)], tables, binding, n);
            }
            for (int32_t v = 0; v < voices; ++v)
              ASSERT_TRUE(
                  DravoLadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, frames, &batch));
            batch.Flush();
            for (auto& rig : alone) rig->filter.Process(frames);
            for (int32_t n = 0; n < filters; ++n) {
              const size_t k = static_cast<size_t>(n);
              if (busOf(buses, n) == n) {
                ASSERT_NO_FATAL_FAILURE(ExpectFilterAsAlone(paired, alone, k, frames, kPast, kMark));
              }
              const FilterMoogSI_c& p = paired[k]->filter;
              const FilterMoogSI_c& a = alone[k]->filter;
              ASSERT_TRUE(StateAsAlone(p.GetPanState(), a.GetPanState())) << "filter " << n;
              ASSERT_TRUE(StateAsAlone(p.GetCutoffCoefficient(), a.GetCutoffCoefficient())) << "filter " << n;
              ASSERT_TRUE(StateAsAlone(p.GetLadderK(), a.GetLadderK())) << "filter " << n;
              ASSERT_TRUE(StateAsAlone(p.GetResonanceScale(), a.GetResonanceScale())) << "filter " << n;
            }
          }
        }
      }
    }
  }
}

TEST(LadderBatchTest, AlikePairsShareALaneAndSoundAsEachFilterAlone) {
  for (const int32_t voices : {4, 3}) {
    ExpectAlikePairsAsEachFilterAlone<MoogRig>(voices);
    ExpectAlikePairsAsEachFilterAlone<MoogRigOf<StoringMoog>>(voices);
  }
}

// Every lane of the four-lane loop (and of the pair loop) keeps its own
// coefficients: here each filter's cutoff and resonance move at steps of
// their own, inside pieces and between them, while the others hold, and one
// filter starts a fresh note (another response, cleared memory and
// coefficients) part way. Pieces of 1, 7, 12, 16, 23 and 64 frames, one size per
// run and all mixed, with the paired filters' streams bound each way:
// every filter must sound frame by frame as it does alone, and nothing may
// be written past the piece.
TEST(LadderBatchTest, EachLaneFollowsItsOwnMovesAtEveryPieceSize) {
  // 12 and 23: whole steps and a part step in one piece (the loop takes
  // them different ways).
  const std::vector<std::vector<int32_t>> kRuns = {
      {1}, {7}, {16}, {64}, {16, 1, 64, 7, 16, 16, 1, 64}, {12}, {23}, {23, 64, 12, 1, 16, 7}};
  constexpr int32_t kPieces = 24;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  const Binding kBindings[] = {Binding::kOwnArrays, Binding::kOneTable, Binding::kOneTableKept,
                               Binding::kTablePerFilter};
  for (const bool baseline : {false, true}) {
    const BaselineOnly loop(baseline);
    for (const Binding binding : kBindings) {
      for (const auto& sizes : kRuns) {
        SCOPED_TRACE(std::to_string(sizes.size() == 1 ? sizes[0] : 0) + " frames, " + BindingName(binding) +
                     (baseline ? ", baseline loop" : ""));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          for (auto* list : {&paired, &alone}) {
            list->push_back(std::make_unique<MoogRig>(kRate));
            list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
          }
          Bind(*paired.back(), tables, binding, n);
        }
        DravoLadderBatch_c batch;
        int32_t clock = 0;  // frames rendered so far
        std::vector<float> x(kPiece);
        for (int32_t piece = 0; piece < kPieces; ++piece) {
          const int32_t frames = sizes[static_cast<size_t>(piece) % sizes.size()];
          SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
          if (piece == kPieces / 2) {
            // A fresh note on filter 2 only, with the other response.
            for (auto* list : {&paired, &alone}) (*list)[2]->Start(FilterMoogSI_c::kLp12);
          }
          for (int32_t n = 0; n < 4; ++n) {
            for (int32_t i = 0; i < frames; ++i) {
              const double t = clock + i;
              x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.013 + 0.011 * n) * t) + 0.2);
            }
            for (auto* list : {&paired, &alone}) {
              MoogRig& rig = *(*list)[n];
              // The step values of this piece: lane n moves every (n + 2)-th
              // step of the run, the others hold.
              for (int32_t s = 0; s < kStreamValues; ++s) {
                const int32_t step = (clock + 8 * s) / 8;
                const int32_t moves = step / (n + 2);
                rig.cutoff[s] = 0.3f + 0.05f * static_cast<float>(moves % 9);
                rig.resonance[s] = 0.2f + 0.1f * static_cast<float>((moves + n) % 7);
                rig.gain[s] = 0.5f + 0.1f * static_cast<float>(n);
              }
              WriteBus(rig.in, {x.data()}, frames);
              rig.out.BeginBlock(frames);
              for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + frames, kPast, kMark);
            }
            Load(*paired[n], tables, binding, n);
          }
          RenderPairedAndAlone(paired, alone, frames, batch);
          ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
          for (int32_t n = 0; n < 4; ++n) {
            EXPECT_TRUE(StateAsAlone(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()))
                << "filter " << n;
            EXPECT_TRUE(StateAsAlone(paired[n]->filter.GetCutoffCoefficient(), alone[n]->filter.GetCutoffCoefficient()))
                << "filter " << n;
          }
          clock += frames;
        }
      }
    }
  }
}

// Inputs the filters clamp before the ladder (not numbers, infinities,
// values past the signal limit either way, a negative zero) in every lane
// of the four-lane loop, at frames of whole steps and of part steps:
// every filter must sound frame by frame as it does alone.
TEST(LadderBatchTest, BrokenInputsAreClampedAsEachFilterAlone) {
  const float kBroken[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1e9f,
                           -1e9f,
                           2.0f * dsp::kSignalLimit,
                           -2.0f * dsp::kSignalLimit,
                           -0.0f};
  constexpr int32_t kPieces = 12;
  for (const int32_t frames : {1, 7, 16, 23, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    StartKeptFour(paired, alone, tables, 0.7f);
    DravoLadderBatch_c batch;
    std::vector<float> x(static_cast<size_t>(frames));
    int32_t clock = 0;
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      for (int32_t n = 0; n < 4; ++n) {
        for (int32_t i = 0; i < frames; ++i) {
          const int32_t t = clock + i;
          // Every lane meets each broken value at frames of its own.
          x[static_cast<size_t>(i)] = (t + n) % 5 == 0 ? kBroken[static_cast<size_t>((t / 5 + n) % 8)]
                                                       : static_cast<float>(0.6 * std::sin(0.05 * t + n));
        }
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          WriteBus(rig.in, {x.data()}, frames);
          rig.out.BeginBlock(frames);
        }
      }
      RenderPairedAndAlone(paired, alone, frames, batch);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames));
      clock += frames;
    }
  }
}

// A voice keeps, right after its stream rows, a word on which streams hold
// one value through the piece and that value (StreamHold); the four-lane
// loop reads held resonance, gain and pan from there instead of the rows.
// Here each filter's three streams hold or move piece by piece, lane by
// lane (all four lanes held, some, none), and a stream the hold does not
// name carries a wrong value in its slot; the parked pair's table is read
// in place or copied (and then rewritten, hold and all, before the pair
// runs), two voices' pairs (one group of four lanes) or four (two groups,
// each with holds of its own). Pieces of 1, 7, 16 and 64 frames: every filter must
// sound frame by frame as it does alone, reading its own arrays, and write
// nothing past the piece.
TEST(LadderBatchTest, HeldStreamsSoundAsTheirRows) {
  using F = FilterMoogSI_c;
  struct HeldTable {
    alignas(64) float rows[F::kPairRows][F::kPairRowStride] = {};
    StreamHold hold;
  };
  static_assert(offsetof(HeldTable, hold) == sizeof(float) * F::kPairRows * F::kPairRowStride);
  constexpr int32_t kPieces = 25;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  constexpr float kWrong = 0.25f;  // a plausible value no stream carries
  const float kBroken[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e9f};
  for (const int32_t voices : {2, 4}) {
    for (const bool kept : {true, false}) {
      for (const int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::to_string(voices) + " voices, " + std::to_string(frames) +
                     (kept ? " frames, kept" : " frames, copied"));
        const int32_t filters = 2 * voices;
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<HeldTable> tables(static_cast<size_t>(voices));
        for (int32_t n = 0; n < filters; ++n) {
          for (auto* list : {&paired, &alone}) {
            list->push_back(std::make_unique<MoogRig>(kRate));
            list->back()->Start(n % 2 == 0 ? F::kLp24 : F::kLp12);
          }
          float(*const rows)[F::kPairRowStride] = tables[static_cast<size_t>(n / 2)].rows;
          const auto row = [&](int32_t s) { return rows[F::PairRow(n % 2, s)]; };
          F& f = paired.back()->filter;
          f.SetStreams(row(F::kPairCutoff), row(F::kPairResonance), row(F::kPairGain), row(F::kPairPan));
          f.SetStreamHold(&tables[static_cast<size_t>(n / 2)].hold);
          f.KeepStreamsWhileParked(kept);
        }
        DravoLadderBatch_c batch;
        for (int32_t piece = 0; piece < kPieces; ++piece) {
          SCOPED_TRACE("piece " + std::to_string(piece));
          for (HeldTable& t : tables) t.hold.held = 0;
          for (int32_t n = 0; n < filters; ++n) {
            HeldTable& t = tables[static_cast<size_t>(n / 2)];
            // Pieces 0-3 and 8-11 hold everything (the loop's fast way), the
            // others hold some streams of some lanes; the cutoff moves in
            // the second half.
            const bool all = piece % 8 < 4;
            for (int32_t s = 0; s < 4; ++s) {
              const int32_t r = F::PairRow(n % 2, s);
              const bool named = s != F::kPairCutoff && (all || (piece + n + s) % 3 == 0);
              const bool moves = !named && (s == F::kPairCutoff ? piece >= 8 : (piece + s) % 2 == 0);
              for (int32_t i = 0; i < kStreamValues; ++i) {
                const float base = 0.15f + 0.1f * static_cast<float>(n) + 0.05f * static_cast<float>(s + piece % 5);
                const float v = moves ? base + 0.02f * static_cast<float>(i % 4) : base;
                t.rows[r][i] = s == F::kPairPan ? 2.0f * v - 1.0f : v;
                // In pieces 2 and 10 every held stream of a lane carries a
                // value of its own out of range or not a number, which the
                // held way must clamp as the rows' way does.
                if (named && piece % 8 == 2) t.rows[r][i] = kBroken[(n + s) % 4];
              }
              t.hold.value[r] = named ? t.rows[r][0] : kWrong;
              if (named) t.hold.held |= 1u << r;
            }
            float* const to[4] = {alone[n]->cutoff, alone[n]->resonance, alone[n]->gain, alone[n]->pan};
            for (int32_t s = 0; s < 4; ++s) std::copy_n(t.rows[F::PairRow(n % 2, s)], kStreamValues, to[s]);
          }
          FeedSines(paired, alone, piece, frames, kPast, kMark);
          for (int32_t v = 0; v < voices; ++v) {
            ASSERT_TRUE(
                DravoLadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, frames, &batch));
            if (!kept && v + 1 < voices) {
              // What a voice may do to its rows and hold once its pair waits
              // without the word that they stay: the waiting pair reads its
              // copy, never the hold of the rows written since.
              HeldTable& t = tables[static_cast<size_t>(v)];
              for (auto& row : t.rows) std::fill(std::begin(row), std::end(row), 0.9f);
              std::fill(std::begin(t.hold.value), std::end(t.hold.value), 0.9f);
              t.hold.held = ~0u;
            }
          }
          batch.Flush();
          for (auto& rig : alone) rig->filter.Process(frames);
          ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
          for (int32_t n = 0; n < filters; ++n)
            EXPECT_TRUE(StateAsAlone(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()))
                << "filter " << n;
        }
      }
    }
  }
}

}  // namespace

}  // namespace ladder_batch_test
