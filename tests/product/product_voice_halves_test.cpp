// A voice sounds as it does with every module of it run one after another.
// Two products opened alike play the same notes (the random draws seeded
// alike), piece by piece, and must match to the bit.
//
// Rendered in halves: in one product every voice renders whole, one after
// another; in the other the voices go as the shell runs them in halves, the
// control halves of a group, then its audio halves, called by their names
// or through the halves the shell keeps for its voices. Voices start
// between pieces of uneven length (1 to 256 frames), one ends in a fast
// release, the main volume and a path's pan move between pieces; the path
// buses every voice adds into must match, and the finished voice must end
// in the same piece.
//
// A silent layer left out: a layer whose time sampler found no sample at
// note start plays no part in the voice's pieces (its 5.1 panner, if on,
// still runs). The other product runs every layer switched on and the 5.1
// panners of those, as the switches read. Samples loaded, replaced
// and removed while notes sound, layer, 5.1 panner and routing switches
// moved, generator kinds changed, notes started again and a rate that
// leaves a sampler unable to play: after every voice's piece of 1, 7, 16 or
// 64 frames every bus must hold the same content, in the same layout, and
// the voice must give the same finished answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ParameterEpoch.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "shell/Instrument.h"
#include "shell/InstrumentShell.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "tests/waves/waveram_test_support.h"

namespace product_test {
namespace product_voice_halves_test {
namespace {

constexpr float kRate = 48000.0f;
// More voices than a group of halves, so a group boundary lies among them.
constexpr int32_t kVoices = Instrument_c::kPhaseVoices + 4;
constexpr int32_t kPieces = 48;
// Uneven pieces, as a note inside a block splits it.
constexpr int32_t kPieceFrames[] = {64, 20, 44, 16, 256, 64, 7, 57, 1};
constexpr int32_t kLateVoice = kVoices - 1;
constexpr int32_t kLatePiece = 9;
constexpr int32_t kEndingVoice = 2;
constexpr int32_t kReleasePiece = 5;
// Pieces before which a setting moves, and the values.
constexpr int32_t kSettingPieces[] = {3, 13, 22};
constexpr float kMainVolumes[] = {0.3f, 0.9f, 0.6f};
constexpr float kPathPans[] = {0.1f, 0.8f, 0.45f};

// Pieces before which the plain module set is left and taken again:
// path 2 off, on, layer 1's 5.1 panner on, off.
constexpr int32_t kPlainSettingPieces[] = {3, 13, 22, 30};

// Pieces before which both ladder cutoffs move as if written right after
// the voices read the parameters' epoch: the filters' requests wait for the
// control halves, which see no parameter moved. The cutoffs.
constexpr int32_t kLateCutoffPieces[] = {8, 17, 26, 36, 41};
constexpr float kLateCutoffs[] = {0.35f, 0.8f, 0.55f, 0.2f, 0.65f};
// Pieces at whose last step one LFO's segment ends (with the late cutoffs).
constexpr int32_t kSegmentEndPieces[] = {11, 19, 24, 33, 39, 44};
// Pieces before whose last step one output's segment ends (with the late
// cutoffs): a held piece that has counted some outputs' ticks down already
// must take its count back. The outputs, the first and the last included.
struct ShortSegment {
  int32_t piece;
  int32_t output;
};
constexpr ShortSegment kShortSegments[] = {{12, DravoTone_c::kGenEnv1},     {14, DravoTone_c::kFilEnv2},
                                           {20, DravoTone_c::kGlideOutput}, {27, DravoTone_c::kAmpEnv},
                                           {32, DravoTone_c::kModEnv1},     {37, DravoTone_c::kModulators - 1}};

// Standing outputs written between pieces with values that an add of zero
// does not keep bit for bit: -0 (becomes +0) and, where denormals are
// flushed, a denormal. Written before each piece of a stretch, so that a
// value the piece before took as standing comes back.
struct StandingWrite {
  int32_t output;
  float value;
};
constexpr StandingWrite kStandingWrites[] = {{DravoTone_c::kGenEnv1, -0.0f},
                                             {DravoTone_c::kGenEnv2, 1.0e-40f},
                                             {DravoTone_c::kGlideOutput, -0.0f},
                                             {DravoTone_c::kAmpEnv, -0.0f}};
constexpr int32_t kFirstStandingWritePiece = 28;
constexpr int32_t kStandingWritePieces = 4;  // per output

// Pieces before which every voice's record takes new LFO speeds with its
// block values standing, the told flag cleared as any move of the speeds
// clears it: two before the modulators stand, then pieces of 7 to 64 frames
// no longer than the piece before, which held pieces take. The speeds
// (LFO 1; each next one 0.1 higher).
constexpr int32_t kLfoSpeedPieces[] = {10, 17, 24, 30, 33, 37, 41, 46};
constexpr float kLfoSpeeds[] = {0.4f, -0.3f, 0.15f, -0.45f, 0.25f, 0.05f, -0.2f, 0.35f};

// Pieces before which both ladders' settings move as the late cutoffs do,
// their requests waiting for the control halves: pieces of 1, 7, 16 and 64
// frames (kLadderPieceFrames) that held pieces take, a resonance moved
// alone included. The normalised values, or -1 where the setting stays.
struct LadderMove {
  int32_t piece;
  float cutoff;
  float resonance;
};
constexpr int32_t kLadderPieceFrames[] = {64, 16, 1, 64, 7, 7, 64, 1, 256};
constexpr LadderMove kLadderMoves[] = {{28, 0.3f, -1.0f}, {31, 0.7f, 0.6f},   {34, 0.45f, -1.0f},
                                       {36, -1.0f, 0.2f}, {37, 0.6f, 0.35f},  {40, 0.25f, -1.0f},
                                       {43, 0.55f, 0.1f}, {45, 0.35f, -1.0f}, {46, -1.0f, 0.5f}};

// How a piece's voices render: each whole, in halves called by name, in
// the halves the shell keeps for its voices (ShellVoice_c::Halves), in
// halves whose control half never takes the held note's way, or in halves
// whose audio half never takes the plain module set's.
enum class Way { kWhole, kHalves, kShellHalves, kGeneralControl, kGeneralAudio };

// The halves without the held note's and the plain module set's ways.
struct ControlPeek : DravoTone_c {
  static constexpr auto kControlFully = &ControlPeek::RenderControlFully;
  static constexpr auto kAudioFully = &ControlPeek::RenderAudioFully;
  static constexpr auto kSwitches = &ControlPeek::moduleSwitches_;
  static constexpr auto kRoutingEpoch = &ControlPeek::routingEpoch_;
  static constexpr auto kBlockEpoch = &ControlPeek::blockEpoch_;
  static constexpr auto kRecord = &ControlPeek::record_;
  static constexpr auto kLfoSpeedsTold = &ControlPeek::lfoSpeedsTold_;
  using DravoTone_c::kPlainSet;
};

class VoiceHalvesTest : public ProductFixture {
 protected:
  struct Rig {
    std::unique_ptr<Dravo_c> dravo;
    std::vector<int32_t> sounding;  // in the walk's order
    int32_t endedAt = -1;           // piece in which kEndingVoice finished
    // Layer 1 alone (the plain module set) rather than every layer, and
    // the buses compared whole rather than the piece's frames.
    bool plain = false;
    int32_t plainPieces = 0;  // voice pieces with the plain set known
    int32_t voicePieces = 0;
    // The host outputs the layers' 5.1 panners add into (plain only).
    std::vector<std::vector<float>> outputs;
  };

  std::unique_ptr<Dravo_c> Open(bool plain) {
    auto dravo = OpenDravo(kRate, 256);
    if (dravo == nullptr) return nullptr;
    DravoGlo_c& g = dravo->GetGlobals();
    // Every layer (or the first alone) and both ladder paths, so the pairs
    // batch across voices.
    for (int32_t n = 0; n < 4; ++n) g.SetBool(0, dravo_glo::kLayerOn[n], n == 0 || !plain);
    for (int32_t p = 0; p < 2; ++p) g.SetBool(0, dravo_glo::kPathOn[p], true);
    return dravo;
  }

  static void Start(Rig& rig, int32_t voice) {
    rig.dravo->GetVoicePart(voice).StartVoice(0, NoteC_c(36 + 5 * voice, 100, 0), false, false);
    rig.sounding.push_back(voice);
    std::sort(rig.sounding.begin(), rig.sounding.end());
  }

  // One piece; halves: grouped as the shell walks them, otherwise whole.
  // The summed path buses (left and right of both) after it.
  static std::vector<float> Piece(Rig& rig, int32_t piece, int32_t frames, Way way) {
    Dravo_c& d = *rig.dravo;
    if (rig.plain) d.GetBus(dravo_graph::kOutBuf).BeginBlock(frames);
    d.Parts().ForInstruments().buses->BeginPieceBuses(frames);
    std::vector<int32_t> finished;
    auto audio = [&](int32_t v, bool finishedNow) {
      if (finishedNow) finished.push_back(v);
    };
    const ShellVoice_c::Halves shellHalves = d.Parts().Voices().VoiceHalves();
    auto control = [&](DravoTone_c& voice) {
      if (way == Way::kShellHalves) return shellHalves.control(voice, frames);
      if (way != Way::kGeneralControl) return voice.RenderControl(frames);
      if (const Parameter_c* p = voice.GetNoteGlobals()) (voice.*ControlPeek::kControlFully)(p, frames);
    };
    auto audioHalf = [&](DravoTone_c& voice) {
      if (way == Way::kGeneralAudio) return (voice.*ControlPeek::kAudioFully)(frames);
      return way == Way::kShellHalves ? shellHalves.audio(voice, frames) : voice.RenderAudio(frames);
    };
    if (way != Way::kWhole) {
      for (size_t first = 0; first < rig.sounding.size(); first += Instrument_c::kPhaseVoices) {
        const size_t end = std::min(rig.sounding.size(), first + Instrument_c::kPhaseVoices);
        for (size_t i = first; i < end; ++i) control(d.GetVoicePart(rig.sounding[i]));
        for (size_t i = first; i < end; ++i) {
          d.Parts().ForInstruments().buses->BeginVoiceBuses(frames);
          audio(rig.sounding[i], audioHalf(d.GetVoicePart(rig.sounding[i])));
        }
      }
    } else {
      for (int32_t v : rig.sounding) {
        d.Parts().ForInstruments().buses->BeginVoiceBuses(frames);
        audio(v, d.GetVoicePart(v).Render(frames));
      }
    }
    d.GetInstrumentPart().GetLadderBatch().Flush();
    for (int32_t v : rig.sounding)
      rig.plainPieces += d.GetVoicePart(v).*ControlPeek::kSwitches == ControlPeek::kPlainSet;
    rig.voicePieces += static_cast<int32_t>(rig.sounding.size());
    for (int32_t v : finished) {
      if (v == kEndingVoice && rig.endedAt < 0) rig.endedAt = piece;
      // Only the voice meant to end may; the others are held throughout.
      if (v == kEndingVoice) std::erase(rig.sounding, v);
    }
    std::vector<float> out;
    // The LFOs' rate offsets and the modulators' outputs, heard only
    // through routes, as state.
    for (int32_t v : rig.sounding) {
      DravoTone_c& voice = d.GetVoicePart(v);
      for (int32_t k = 0; k < DravoTone_c::kLfos; ++k) out.push_back(voice.GetLfo(k).GetRateOffset());
      for (int32_t i = 0; i < DravoTone_c::kModulators; ++i) {
        const ModulatorOutput_c& m = voice.GetModulatorOutput(i);
        out.insert(out.end(), {m.value, m.increment, static_cast<float>(m.ticks)});
      }
      // The voice's control streams, the piece's steps of each.
      const int32_t steps = (frames + 7) / 8;
      for (int32_t entry = 0; entry < VoiceBusTable::kEntries; ++entry) {
        const float* row = voice.GetBusTable().Get(entry);
        if (row != nullptr) out.insert(out.end(), row, row + steps);
      }
    }
    for (int32_t bus : {dravo_graph::kEffBuf0, dravo_graph::kEffBuf1}) {
      InBuffer2_c& b = d.GetBus(bus);
      const int32_t extent = rig.plain ? Generator_c::kMaxFrames : frames;
      for (int32_t slot : {0, 2}) out.insert(out.end(), b.GetSlot(slot), b.GetSlot(slot) + extent);
    }
    for (const std::vector<float>& o : rig.outputs) out.insert(out.end(), o.begin(), o.end());
    return out;
  }

  Rig Play(Way way, std::vector<std::vector<float>>& sound, bool plain, bool fastLfos, bool lateCutoffs,
           bool standingWrites = false) {
    Rig rig;
    rig.plain = plain;
    rig.dravo = Open(plain);
    if (rig.dravo == nullptr) return rig;
    // fastLfos: the LFOs on and fast, their segments ending often, now and
    // then right at a piece's last step; the filter envelopes heard and
    // the filters' cutoffs moved.
    for (int32_t k = 0; fastLfos && k < DravoTone_c::kLfos; ++k) {
      AdvLFO_c& lfo = rig.dravo->GetVoicePart(0).GetLfo(k);
      lfo.SetInt(0, AdvLFO_c::kOnOff, 1);
      lfo.SetNormalised(0, AdvLFO_c::kFrequency, 0.55f + 0.1f * static_cast<float>(k));
    }
    for (int32_t path = 0; fastLfos && path < 2; ++path)
      rig.dravo->GetGlobals().SetNormalised(0, dravo_glo::kEnvDepth[path], 0.9f);
    // And path 2 with the all-type filter, whose cutoff a held piece reads
    // through its own call, unless the ladders' cutoffs move late: then
    // both paths keep the ladder, and held pieces see segments end.
    const bool allType = fastLfos && !lateCutoffs;
    if (allType) rig.dravo->GetGlobals().SetInt(0, dravo_glo::kPathKind[1], 1);
    if (plain) {
      rig.outputs.assign(6, std::vector<float>(512, 0.0f));
      float* pointers[6];
      for (size_t c = 0; c < 6; ++c) pointers[c] = rig.outputs[c].data();
      rig.dravo->GetBus(dravo_graph::kOutBuf).SetChannelPointers(pointers);
    }
    OsLib_c::SeedRandom(4242);
    for (int32_t v = 0; v < kVoices - 1; ++v) Start(rig, v);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      if (piece == kLatePiece) {
        Start(rig, kLateVoice);
        // A piece of no frames first: its steps tell the LFOs nothing.
        if (fastLfos) sound.push_back(Piece(rig, piece, 0, way));
      }
      if (piece == kReleasePiece) rig.dravo->GetVoicePart(kEndingVoice).FastRelease();
      for (size_t k = 0; k < std::size(kSettingPieces); ++k) {
        if (piece != kSettingPieces[k]) continue;
        rig.dravo->GetGlobals().SetNormalised(0, dravo_glo::kMainVolume, kMainVolumes[k]);
        rig.dravo->GetGlobals().SetNormalised(0, dravo_glo::kPathPan[1], kPathPans[k]);
        // The base cutoffs glide after their filters' cutoffs for many steps.
        if (fastLfos) {
          DravoTone_c& owner = rig.dravo->GetVoicePart(0);
          owner.GetActiveFilter(0)->SetNormalised(0, FilterMoogSI_c::kCutoff, kPathPans[k]);
          const int32_t cutoff2 = allType ? int32_t{FilterFree_c::kCutoff} : int32_t{FilterMoogSI_c::kCutoff};
          owner.GetActiveFilter(1)->SetNormalised(0, cutoff2, 1.0f - kPathPans[k]);
        }
      }
      for (size_t k = 0; lateCutoffs && k < std::size(kLateCutoffPieces); ++k) {
        if (piece != kLateCutoffPieces[k]) continue;
        DravoTone_c& owner = rig.dravo->GetVoicePart(0);
        for (int32_t path = 0; path < 2; ++path)
          owner.GetActiveFilter(path)->SetNormalised(0, FilterMoogSI_c::kCutoff, kLateCutoffs[k] + 0.1f * path);
        for (int32_t v : rig.sounding) {
          DravoTone_c& voice = rig.dravo->GetVoicePart(v);
          voice.*ControlPeek::kRoutingEpoch = rig.dravo->Parts().Graph().ParameterEpoch().Read();
          voice.*ControlPeek::kBlockEpoch = rig.dravo->Parts().Graph().ParameterEpoch().Read();
        }
      }
      for (size_t k = 0; lateCutoffs && k < std::size(kSegmentEndPieces); ++k) {
        if (piece != kSegmentEndPieces[k]) continue;
        const int32_t steps = (Frames(piece) + 7) / 8;
        for (int32_t v : rig.sounding) {
          const int32_t lfo = DravoTone_c::kFirstLfoOutput + static_cast<int32_t>(k) % DravoTone_c::kLfos;
          rig.dravo->GetVoicePart(v).GetModulatorOutput(lfo).ticks = steps;
        }
      }
      for (const ShortSegment& s : kShortSegments) {
        if (!lateCutoffs || piece != s.piece) continue;
        const int32_t steps = (Frames(piece) + 7) / 8;
        for (int32_t v : rig.sounding) rig.dravo->GetVoicePart(v).GetModulatorOutput(s.output).ticks = steps - 1;
      }
      const int32_t write = (piece - kFirstStandingWritePiece) / kStandingWritePieces;
      if (standingWrites && piece >= kFirstStandingWritePiece &&
          write < static_cast<int32_t>(std::size(kStandingWrites))) {
        const StandingWrite& w = kStandingWrites[write];
        for (int32_t v : rig.sounding) {
          ModulatorOutput_c& out = rig.dravo->GetVoicePart(v).GetModulatorOutput(w.output);
          // Only a standing output: one that moves is stepped either way.
          if (out.increment == 0.0f) out.value = w.value;
        }
      }
      for (size_t k = 0; plain && !plainThroughout_ && k < std::size(kPlainSettingPieces); ++k) {
        if (piece != kPlainSettingPieces[k]) continue;
        DravoGlo_c& g = rig.dravo->GetGlobals();
        if (k < 2) g.SetBool(0, dravo_glo::kPathOn[1], k == 1);
        if (k >= 2) g.SetBool(0, dravo_glo::kLayerPan51[0], k == 2);
      }
      for (const LadderMove& m : kLadderMoves) {
        if (!lateLadderMoves_ || piece != m.piece) continue;
        DravoTone_c& owner = rig.dravo->GetVoicePart(0);
        for (int32_t path = 0; path < 2; ++path) {
          Part_c* const ladder = owner.GetActiveFilter(path);
          const float shift = 0.1f * static_cast<float>(path);
          if (m.cutoff >= 0.0f) ladder->SetNormalised(0, FilterMoogSI_c::kCutoff, m.cutoff + shift);
          if (m.resonance >= 0.0f) ladder->SetNormalised(0, FilterMoogSI_c::kResonance, m.resonance + shift);
        }
        for (int32_t v : rig.sounding) {
          DravoTone_c& voice = rig.dravo->GetVoicePart(v);
          voice.*ControlPeek::kRoutingEpoch = rig.dravo->Parts().Graph().ParameterEpoch().Read();
          voice.*ControlPeek::kBlockEpoch = rig.dravo->Parts().Graph().ParameterEpoch().Read();
        }
      }
      float speed = 0.0f;
      bool speedsMoved = false;
      for (size_t k = 0; lfoSpeedWrites_ && k < std::size(kLfoSpeedPieces); ++k) {
        if (piece != kLfoSpeedPieces[k]) continue;
        speed = kLfoSpeeds[k];
        speedsMoved = true;
        for (int32_t v : rig.sounding) {
          DravoTone_c& voice = rig.dravo->GetVoicePart(v);
          for (int32_t lfo = 0; lfo < DravoTone_c::kLfos; ++lfo)
            (voice.*ControlPeek::kRecord)[DravoTone_c::kLfoSpeed + lfo] = speed + 0.1f * static_cast<float>(lfo);
          voice.*ControlPeek::kLfoSpeedsTold = false;
        }
      }
      const int32_t frames = Frames(piece);
      sound.push_back(Piece(rig, piece, frames, way));
      for (int32_t v : rig.sounding) {
        for (int32_t lfo = 0; speedsMoved && lfo < DravoTone_c::kLfos; ++lfo) {
          const float told = Modulator_c::SanitiseRateOffset(speed + 0.1f * static_cast<float>(lfo));
          EXPECT_EQ(rig.dravo->GetVoicePart(v).GetLfo(lfo).GetRateOffset(), told)
              << "piece " << piece << ", voice " << v << ", LFO " << lfo;
        }
      }
    }
    return rig;
  }

  // The plain rig keeps the plain module set throughout (no switch moved).
  bool plainThroughout_ = false;
  // The voices' records take new LFO speeds between pieces (kLfoSpeedPieces).
  bool lfoSpeedWrites_ = false;
  // Both ladders' settings move late between pieces (kLadderMoves).
  bool lateLadderMoves_ = false;
  // The pieces' lengths, in turn.
  std::vector<int32_t> pieceFrames_{std::begin(kPieceFrames), std::end(kPieceFrames)};
  int32_t Frames(int32_t piece) const { return pieceFrames_[static_cast<size_t>(piece) % pieceFrames_.size()]; }

  // The buses of two ways must match to the bit, piece by piece.
  // The same render played two ways sounds the same and ends at the same
  // piece; returns the second way's rig.
  Rig ExpectWaysAlike(Way reference, Way tested, bool plain = false, bool fastLfos = false, bool lateCutoffs = false,
                      bool standingWrites = false) {
    std::vector<std::vector<float>> expected;
    std::vector<std::vector<float>> got;
    const Rig a = Play(reference, expected, plain, fastLfos, lateCutoffs, standingWrites);
    EXPECT_NE(a.dravo, nullptr);
    Rig b = Play(tested, got, plain, fastLfos, lateCutoffs, standingWrites);
    EXPECT_NE(b.dravo, nullptr);
    if (a.dravo == nullptr || b.dravo == nullptr) return b;
    EXPECT_GT(a.endedAt, kReleasePiece) << "the released voice ends within the render";
    EXPECT_EQ(b.endedAt, a.endedAt);
    EXPECT_EQ(b.plainPieces, a.plainPieces);
    ExpectSameSound(expected, got);
    return b;
  }

  static void ExpectSameSound(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
    ASSERT_EQ(b.size(), a.size());
    float peak = 0.0f;
    for (size_t piece = 0; piece < a.size(); ++piece) {
      SCOPED_TRACE(piece);
      ASSERT_EQ(b[piece].size(), a[piece].size());
      for (size_t i = 0; i < a[piece].size(); ++i) {
        // Bit for bit: the sign of a zero too.
        ASSERT_EQ(std::bit_cast<uint32_t>(b[piece][i]), std::bit_cast<uint32_t>(a[piece][i]))
            << "sample " << i << ": " << b[piece][i] << " against " << a[piece][i];
        peak = std::max(peak, std::abs(a[piece][i]));
      }
    }
    EXPECT_GT(peak, 0.01f) << "the voices sound";
  }
};

TEST_F(VoiceHalvesTest, VoicesInGroupedHalvesSoundAsVoicesRenderedWhole) {
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kWhole, Way::kHalves));
}

// The held note's control half sounds as the one that asks every step:
// settings moved between pieces reach both at the same piece.
TEST_F(VoiceHalvesTest, AHeldNotesControlHalfSoundsAsTheGeneralOne) {
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves));
  // Its segments ending at any step, right at a piece's end included.
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves, true, true));
  // Both paths' ladder cutoffs moved with their requests still waiting at
  // the control half: a held piece takes them before it reads the cutoffs.
  // The LFOs fast, their segments ending at a held piece's last step too.
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves, true, true, true));
}

// A held piece leaves the standing outputs as they are rather than adding
// their zero increments: only values that such an add keeps bit for bit may
// stand. Standing outputs written with -0 and a denormal between pieces of
// 1 to 256 frames must end each piece as the general way leaves them.
TEST_F(VoiceHalvesTest, AHeldNotesStandingOutputsEndAsTheGeneralOnes) {
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves, false, false, false, true));
}

// LFO speeds moved in a record whose block values stand reach the LFOs at
// the very next piece, a held one (which trusts a flag for the speeds told
// rather than asking each) as a general one: the moved speeds clear it.
TEST_F(VoiceHalvesTest, AHeldNotesControlHalfTellsMovedLfoSpeedsAsTheGeneralOne) {
  lfoSpeedWrites_ = true;
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves));
}

// A held piece reads the ladders' cutoffs without a call where no
// recalculation waits: one that does (a cutoff, a resonance or both moved
// with the requests still waiting at the control half) is applied before
// the cutoff is read, as the general way applies it, on held pieces of 1,
// 7, 16 and 64 frames.
TEST_F(VoiceHalvesTest, AHeldPieceAppliesAWaitingLadderRecalculationBeforeItReadsTheCutoff) {
  pieceFrames_.assign(std::begin(kLadderPieceFrames), std::end(kLadderPieceFrames));
  lateLadderMoves_ = true;
  ASSERT_NO_FATAL_FAILURE(ExpectWaysAlike(Way::kGeneralControl, Way::kHalves));
}

// The plain module set's audio half (layer 1's oscillator, the ladder pair,
// by name) sounds as the walk over the switches, the buses compared whole:
// it writes nothing the walk does not. Path 2 and layer 1's 5.1 panner
// switched off and on between pieces leave the plain set and take it again.
TEST_F(VoiceHalvesTest, ThePlainModuleSetsAudioHalfSoundsAsTheGeneralOne) {
  const Rig b = ExpectWaysAlike(Way::kGeneralAudio, Way::kHalves, true);
  // 30 of the 48 pieces, the first three included.
  EXPECT_GT(b.plainPieces, b.voicePieces / 2);
  EXPECT_LT(b.plainPieces, b.voicePieces * 3 / 4);
}

// A voice ending while the plain module set is known ends in the same piece
// as through the walk over the switches, its buses and the others' alike:
// the plain set's audio half asks whether the voice finished before the
// modules after the generator, which do not touch the envelope.
TEST_F(VoiceHalvesTest, AVoiceEndingInThePlainModuleSetEndsAsInTheGeneralOne) {
  plainThroughout_ = true;
  const Rig b = ExpectWaysAlike(Way::kGeneralAudio, Way::kHalves, true);
  EXPECT_EQ(b.plainPieces, b.voicePieces) << "every piece in the plain set";
}

// The halves the shell keeps are the voice's own, not the calls through its
// table: they must sound the same.
TEST_F(VoiceHalvesTest, VoicesThroughTheShellsHalvesSoundAsVoicesRenderedWhole) {
  const Rig b = ExpectWaysAlike(Way::kWhole, Way::kShellHalves);
  ASSERT_NE(b.dravo, nullptr);
  EXPECT_NE(b.dravo->Parts().Voices().VoiceHalves(), ShellVoice_c::ByTable()) << "the voices name their halves";
}

// The lines the shell fetches ahead of each voice's audio half reach it
// with the halves, and each names a line of its own inside the voice,
// past its first (which a piece never reads): a table run past the object
// or onto one line twice would fetch for nothing.
TEST_F(VoiceHalvesTest, TheShellFetchesDistinctLinesInsideEachVoice) {
  auto dravo = OpenDravo(kRate, 256);
  ASSERT_NE(dravo, nullptr);
  const ShellVoice_c::AudioLines* lines = dravo->Parts().Voices().VoiceHalves().lines;
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines, dravo->GetVoicePart(Dravo_c::kVoices - 1).GetAudioLines()) << "one table for every voice";
  std::vector<uint32_t> seen;
  for (const uint32_t offset : lines->offset) {
    EXPECT_GE(offset, 64u);
    EXPECT_LT(offset, sizeof(DravoTone_c));
    seen.push_back(offset / 64);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a line named twice";
}

namespace glo = dravo_glo;

// Graph id of voice 0's time sampler of layer 2 (its set is every voice's).
constexpr int32_t kLayer2SamplerId = 57;
constexpr int32_t kSilentPieceFrames[] = {1, 7, 16, 64};

class SilentLayerTest : public VoiceHalvesTest {
 protected:
  // The voice's own record of what its pieces run.
  struct Peek : DravoTone_c {
    using DravoTone_c::kLayerPan51Switch;
    using DravoTone_c::kLayerSwitch;
    using DravoTone_c::ReadModuleSwitches;
    static constexpr auto kSwitches = &Peek::moduleSwitches_;
    static constexpr auto kEpoch = &Peek::modulesEpoch_;
    static constexpr auto kKnown = &Peek::modulesKnown_;
  };

  struct Side {
    std::unique_ptr<Dravo_c> dravo;
    // The host outputs the output bus (and the layers' 5.1 panners) write.
    std::vector<std::vector<float>> outputs;
    bool wholeWay = false;  // every layer switched on runs
  };

  void SetUp() override {
    VoiceHalvesTest::SetUp();
    const std::vector<float> sine = [] {
      std::vector<float> v(24000);
      for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f * static_cast<float>(std::sin(6.2831853 * i / 91.0));
      return v;
    }();
    wav_ = root_ + "/sine.wav";
    ASSERT_TRUE(wavetest::WriteWav16(wav_, {sine}, 44100));
    for (Side* side : {&general_, &skipping_}) {
      side->dravo = Open(false);
      ASSERT_NE(side->dravo, nullptr);
      Dravo_c& d = *side->dravo;
      DravoGlo_c& g = d.GetGlobals();
      g.SetInt(0, glo::kExactness, 100);  // no analog spread
      g.SetInt(0, glo::kLayerType[0], glo::kOscillator);
      for (int32_t n = 1; n < 4; ++n) g.SetInt(0, glo::kLayerType[n], glo::kTimeSampler);
      for (int32_t n = 0; n < 4; ++n) d.GetTimeSampleStore(n).SetLoadFiles(true);
      // Layer 3 plays a sample throughout; layers 2 and 4 start without.
      d.GetTimeSampleStore(2).SetText(0, WaveRAM_c::kFilename, wav_.c_str());
      ASSERT_TRUE(d.GetTimeSampleStore(2).GetSample().HasData());
      side->outputs.assign(6, std::vector<float>(512, 0.0f));
      float* pointers[6];
      for (int32_t c = 0; c < 6; ++c) pointers[c] = side->outputs[static_cast<size_t>(c)].data();
      d.GetBus(dravo_graph::kOutBuf).SetChannelPointers(pointers);
    }
    general_.wholeWay = true;
  }

  // One voice's piece: the switches as the parameters read them, before
  // the piece, for the side that runs every layer.
  static bool RenderVoice(Side& side, int32_t voice, int32_t frames) {
    DravoTone_c& v = side.dravo->GetVoicePart(voice);
    if (side.wholeWay && v.GetNoteGlobals() != nullptr) {
      uint32_t on = Peek::ReadModuleSwitches(v.GetNoteGlobals());
      // A layer's 5.1 panner is heard through its layer only.
      for (int32_t n = 0; n < 2; ++n) {
        if ((on & (Peek::kLayerSwitch << n)) == 0) on &= ~(Peek::kLayerPan51Switch << n);
      }
      v.*Peek::kSwitches = static_cast<uint8_t>(on);
      v.*Peek::kEpoch = side.dravo->Parts().Graph().ParameterEpoch().Read();
      v.*Peek::kKnown = true;
    }
    side.dravo->Parts().ForInstruments().buses->BeginVoiceBuses(frames);
    return v.Render(frames);
  }

  std::string wav_;
  Side general_;
  Side skipping_;
};

TEST_F(SilentLayerTest, ALayerLeftOutAsSilentSoundsAndEndsAsOneRunWhole) {
  auto store = [this](int32_t layer, bool load) {
    return [this, layer, load](Dravo_c& d) {
      WaveRAM_c& slot = d.GetTimeSampleStore(layer);
      if (load) {
        slot.SetText(0, WaveRAM_c::kFilename, wav_.c_str());
      } else {
        slot.ClearSample(0);
      }
    };
  };
  auto spread = [](int32_t cents) {
    return
        [cents](Dravo_c& d) { d.GetVoicePart(0).GraphModule(kLayer2SamplerId)->SetInt(0, SamTC3_c::kSpread, cents); };
  };
  auto rate = [](int32_t voice, float r) { return [voice, r](Dravo_c& d) { d.GetVoicePart(voice).SetSampleRate(r); }; };
  auto set = [](int32_t index, int32_t value) {
    return [index, value](Dravo_c& d) { d.GetGlobals().SetInt(0, index, value); };
  };
  auto start = [](int32_t voice, bool legato) {
    return [voice, legato](Dravo_c& d) {
      OsLib_c::SeedRandom(77 + static_cast<uint32_t>(voice));
      d.GetVoicePart(voice).StartVoice(0, NoteC_c(40 + 7 * voice, 100, 0), legato, legato);
    };
  };
  struct Event {
    int32_t piece;
    std::function<void(Dravo_c&)> act;
    int32_t starts = -1;  // the voice it starts sounding
  };
  const Event events[] = {
      {0, start(0, false), 0},
      {2, spread(900)},         // a request for the silent sampler
      {4, store(1, true)},      // loaded while voice 1 holds a note without it
      {6, start(1, false), 1},  // finds it
      {8, set(glo::kLayerPan51[1], 1)},
      {9, set(glo::kLayerPan51[0], 1)},
      {10, set(glo::kLayerOn[1], 0)},  // its 5.1 panner still on
      {12, set(glo::kLayerOn[1], 1)},
      {13, set(glo::kLayerPan51[1], 0)},
      {14, set(glo::kLayerPan51[0], 0)},
      // Only layers 2 and 4 left: the voices' answers are theirs.
      {15, set(glo::kLayerOn[0], 0)},
      {15, set(glo::kLayerOn[2], 0)},
      {17, store(1, false)},     // removed under voice 2's note
      {19, start(2, false), 2},  // finds none
      {21, rate(2, 1.0f)},       // too low for a sampler to play
      {24, rate(2, kRate)},
      {26, set(glo::kLayerOn[0], 1)},
      {26, set(glo::kLayerOn[2], 1)},
      {27, spread(0)},
      {28, set(glo::kLayerType[1], glo::kOscillator)},
      {30, start(0, false)},  // layer 2 an oscillator
      {31, set(glo::kLayerType[1], glo::kTimeSampler)},
      {33, start(0, true)},  // a sampler again, legato
      {34, set(glo::kGen0Routing, glo::kRoutingAm)},
      {37, set(glo::kGen0Routing, glo::kRoutingMix)},
      {38, store(1, true)},  // replaced
      {39, start(2, false)},
      {40, store(3, true)},
      {42, start(1, true)},
  };

  std::vector<int32_t> sounding;
  int32_t leftOut = 0;
  int32_t finished = 0;
  int32_t surround = 0;
  float peak = 0.0f;
  for (int32_t piece = 0; piece < 48; ++piece) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    for (const Event& e : events) {
      if (e.piece != piece) continue;
      e.act(*general_.dravo);
      e.act(*skipping_.dravo);
      if (e.starts >= 0) sounding.push_back(e.starts);
    }
    const int32_t frames = kSilentPieceFrames[piece % std::size(kSilentPieceFrames)];
    for (Side* side : {&general_, &skipping_}) {
      side->dravo->GetBus(dravo_graph::kOutBuf).BeginBlock(frames);
      side->dravo->Parts().ForInstruments().buses->BeginPieceBuses(frames);
    }
    for (int32_t v : sounding) {
      SCOPED_TRACE(testing::Message() << "voice " << v << ", " << frames << " frames");
      const bool generalEnded = RenderVoice(general_, v, frames);
      const bool skippingEnded = RenderVoice(skipping_, v, frames);
      ASSERT_EQ(skippingEnded, generalEnded);
      finished += generalEnded;
      const DravoTone_c& voice = skipping_.dravo->GetVoicePart(v);
      ASSERT_EQ(voice.GetActiveGenerator(1)->GetSpreadAmount(),
                general_.dravo->GetVoicePart(v).GetActiveGenerator(1)->GetSpreadAmount());
      ASSERT_NO_FATAL_FAILURE(ExpectBusesAlike(*general_.dravo, *skipping_.dravo));
      leftOut += (voice.*Peek::kSwitches & (Peek::kLayerSwitch << 1)) == 0 &&
                 skipping_.dravo->GetGlobals().GetInt(0, glo::kLayerOn[1]) != 0;
      surround += skipping_.dravo->GetBus(dravo_graph::kOutBuf).HasSurroundContent();
    }
    for (Side* side : {&general_, &skipping_}) side->dravo->GetInstrumentPart().GetLadderBatch().Flush();
    ASSERT_NO_FATAL_FAILURE(ExpectBusesAlike(*general_.dravo, *skipping_.dravo));
    for (size_t c = 0; c < general_.outputs.size(); ++c) {
      const std::vector<float>& x = general_.outputs[c];
      const std::vector<float>& y = skipping_.outputs[c];
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(x[i]), std::bit_cast<uint32_t>(y[i])) << "output " << c << " frame " << i;
    }
    for (int32_t bus : {dravo_graph::kEffBuf0, dravo_graph::kEffBuf1}) {
      const float* left = skipping_.dravo->GetBus(bus).GetSlot(0);
      for (int32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(left[i]));
    }
  }
  EXPECT_GT(leftOut, 20) << "voice pieces with layer 2 switched on and left out";
  EXPECT_GT(finished, 10) << "voice pieces answered finished";
  EXPECT_GT(surround, 4) << "voice pieces heard through layer 2's 5.1 panner";
  EXPECT_GT(peak, 0.01f) << "the voices sound";
}

}  // namespace
}  // namespace product_voice_halves_test
}  // namespace product_test
