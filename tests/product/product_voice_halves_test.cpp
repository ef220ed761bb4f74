// A voice rendered in halves sounds as it does rendered whole. Two products
// opened alike play the same notes (the random draws seeded alike): in one
// every voice renders whole, one after another; in the other the voices go
// as the shell runs them in halves, the control halves of a group, then its
// audio halves. Voices start between pieces of uneven length and one ends
// in a fast release; piece by piece, the path buses every voice adds into
// must match to the bit, and the finished voice must end in the same piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "shell/Instrument.h"
#include "shell/InstrumentLink.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_voice_halves_test {
namespace {

constexpr float kRate = 48000.0f;
// More voices than a group of halves, so a group boundary lies among them.
constexpr int32_t kVoices = Instrument_c::kPhaseVoices + 4;
constexpr int32_t kPieces = 48;
// Uneven pieces, as a note inside a block splits it.
constexpr int32_t kPieceFrames[] = {64, 20, 44, 16, 256, 64, 7, 57};
constexpr int32_t kLateVoice = kVoices - 1;
constexpr int32_t kLatePiece = 9;
constexpr int32_t kEndingVoice = 2;
constexpr int32_t kReleasePiece = 5;

class VoiceHalvesTest : public ProductFixture {
 protected:
  struct Rig {
    std::unique_ptr<Dravo_c> dravo;
    std::vector<int32_t> sounding;  // in the walk's order
    int32_t endedAt = -1;           // piece in which kEndingVoice finished
  };

  std::unique_ptr<Dravo_c> Open() {
    auto dravo = OpenDravo(kRate, 256);
    if (dravo == nullptr) return nullptr;
    DravoGlo_c& g = dravo->GetGlobals();
    // Every layer and both ladder paths, so the pairs batch across voices.
    for (int32_t n = 0; n < 4; ++n) g.SetBool(0, dravo_glo::kLayerOn[n], true);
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
  static std::vector<float> Piece(Rig& rig, int32_t piece, int32_t frames, bool halves) {
    Dravo_c& d = *rig.dravo;
    d.Parts().Link().BeginPieceBuses(frames);
    std::vector<int32_t> finished;
    auto audio = [&](int32_t v, bool finishedNow) {
      if (finishedNow) finished.push_back(v);
    };
    if (halves) {
      for (size_t first = 0; first < rig.sounding.size(); first += Instrument_c::kPhaseVoices) {
        const size_t end = std::min(rig.sounding.size(), first + Instrument_c::kPhaseVoices);
        for (size_t i = first; i < end; ++i) d.GetVoicePart(rig.sounding[i]).RenderControl(frames);
        for (size_t i = first; i < end; ++i) {
          d.Parts().Link().BeginVoiceBuses(frames);
          audio(rig.sounding[i], d.GetVoicePart(rig.sounding[i]).RenderAudio(frames));
        }
      }
    } else {
      for (int32_t v : rig.sounding) {
        d.Parts().Link().BeginVoiceBuses(frames);
        audio(v, d.GetVoicePart(v).Render(frames));
      }
    }
    FilterMoogSI_c::FlushPairs(d.GetInstrumentPart().GetLadderBatch());
    for (int32_t v : finished) {
      if (v == kEndingVoice && rig.endedAt < 0) rig.endedAt = piece;
      // Only the voice meant to end may; the others are held throughout.
      if (v == kEndingVoice) std::erase(rig.sounding, v);
    }
    std::vector<float> out;
    for (int32_t bus : {dravo_graph::kEffBuf0, dravo_graph::kEffBuf1}) {
      InBuffer2_c& b = d.GetBus(bus);
      for (int32_t slot : {0, 2}) out.insert(out.end(), b.GetSlot(slot), b.GetSlot(slot) + frames);
    }
    return out;
  }

  Rig Play(bool halves, std::vector<std::vector<float>>& sound) {
    Rig rig;
    rig.dravo = Open();
    if (rig.dravo == nullptr) return rig;
    OsLib_c::SeedRandom(4242);
    for (int32_t v = 0; v < kVoices - 1; ++v) Start(rig, v);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      if (piece == kLatePiece) Start(rig, kLateVoice);
      if (piece == kReleasePiece) rig.dravo->GetVoicePart(kEndingVoice).FastRelease();
      const int32_t frames = kPieceFrames[piece % std::size(kPieceFrames)];
      sound.push_back(Piece(rig, piece, frames, halves));
    }
    return rig;
  }
};

TEST_F(VoiceHalvesTest, VoicesInGroupedHalvesSoundAsVoicesRenderedWhole) {
  std::vector<std::vector<float>> whole;
  std::vector<std::vector<float>> halved;
  const Rig a = Play(false, whole);
  ASSERT_NE(a.dravo, nullptr);
  const Rig b = Play(true, halved);
  ASSERT_NE(b.dravo, nullptr);

  ASSERT_GT(a.endedAt, kReleasePiece) << "the released voice ends within the render";
  EXPECT_EQ(b.endedAt, a.endedAt);
  ASSERT_EQ(halved.size(), whole.size());
  float peak = 0.0f;
  for (size_t piece = 0; piece < whole.size(); ++piece) {
    SCOPED_TRACE(piece);
    ASSERT_EQ(halved[piece].size(), whole[piece].size());
    for (size_t i = 0; i < whole[piece].size(); ++i) {
      ASSERT_EQ(halved[piece][i], whole[piece][i]) << "sample " << i;
      peak = std::max(peak, std::abs(whole[piece][i]));
    }
  }
  EXPECT_GT(peak, 0.01f) << "the voices sound";
}

}  // namespace
}  // namespace product_voice_halves_test
}  // namespace product_test
