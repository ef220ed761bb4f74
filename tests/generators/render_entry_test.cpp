// A generator's own render entry against the general one it stands in for
// (Generator_c::Render): two generators set up alike, one driven through
// each entry, piece by piece at 1, 7, 16 and 64 frames with settings moved
// between the pieces. Output frame by frame, the reports and the derived
// settings must agree, and neither may write past its piece. The entries:
// a time sampler's own Render, and the oscillator's render slots called by
// name (RenderAs) through every input mode, with and without spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generators/OscAnalog4.h"
#include "generators/SamTC3.h"
#include "platform/os/OsLib.h"
#include "shell/InBuffer2.h"
#include "tests/generators/generator_support.h"

namespace render_entry_test {

namespace {

using gen_test::Rig;

constexpr std::array<int32_t, 4> kPieces = {1, 7, 16, 64};
// Written behind each piece before it renders; must be there after it.
constexpr float kMark = 12345.0f;

// One generator's rig: its output bus marked behind each piece and read back,
// its input (the rig's fillInput, if any) written into the cross-modulation bus.
struct Side {
  Rig rig;
  void Begin(int32_t frames) {
    rig.xmod.BeginBlock(frames);
    rig.out.BeginBlock(frames);
    if (rig.fillInput) {
      float* in = nullptr;
      if (rig.xmod.BeginMonoWrite(&in, false)) rig.fillInput(in, frames);
      rig.xmod.EndMonoWrite();
    }
    float* slot = rig.out.GetSlot(0);
    for (int32_t i = frames; i < rig.out.GetCapacity(); ++i) slot[i] = kMark;
  }
  // The piece as read back, NaN where nothing can be read.
  std::vector<float> Output(int32_t frames) {
    float* mono = nullptr;
    std::vector<float> result(static_cast<size_t>(frames), NAN);
    if (rig.out.GetMonoRead(&mono, true))
      for (int32_t i = 0; i < frames; ++i) result[static_cast<size_t>(i)] = mono[i];
    return result;
  }
  // Counts the marks overwritten, then puts the bus's own content back: a
  // bus nobody wrote is not cleared again.
  int32_t WrittenPast(int32_t frames) {
    float* slot = rig.out.GetSlot(0);
    const float* clear = rig.out.GetTemplate();
    int32_t count = 0;
    for (int32_t i = frames; i < rig.out.GetCapacity(); ++i) {
      count += slot[i] != kMark;
      slot[i] = clear[i];
    }
    return count;
  }
};

// A setting moved as the shell moves it: the value, then the request the
// next piece takes.
void Move(Generator_c& g, int32_t index, int32_t value) {
  g.SetInt(0, index, value);
  g.Recalculate(2, 0, index);
}

// Runs both generators over a sequence of pieces, fast through entry;
// move(step, g, side) moves settings of one generator before piece step
// (called for both); peak gets the largest output magnitude.
template <class G, class Mover, class Entry>
void ComparePieces(G& fast, Side& fastSide, G& general, Side& generalSide, int32_t steps, const Mover& move,
                   float& peak, const Entry& entry) {
  int32_t step = 0;
  peak = 0.0f;
  for (int32_t round = 0; round < steps; ++round) {
    for (const int32_t frames : kPieces) {
      SCOPED_TRACE(testing::Message() << "piece " << step << " of " << frames << " frames");
      move(step, fast, fastSide);
      move(step, general, generalSide);
      fastSide.Begin(frames);
      generalSide.Begin(frames);
      const bool fastEnded = entry(fast, frames);
      const bool generalEnded = general.Generator_c::Render(frames);
      ASSERT_EQ(fastEnded, generalEnded);
      const std::vector<float> a = fastSide.Output(frames);
      const std::vector<float> b = generalSide.Output(frames);
      for (int32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]) << "frame " << i;
        peak = std::max(peak, std::fabs(a[static_cast<size_t>(i)]));
      }
      ASSERT_EQ(fastSide.WrittenPast(frames), 0);
      ASSERT_EQ(generalSide.WrittenPast(frames), 0);
      ASSERT_EQ(fast.GetPitchFactor(), general.GetPitchFactor());
      ASSERT_EQ(fast.GetSpreadAmount(), general.GetSpreadAmount());
      ++step;
    }
  }
}

// A layer whose note found no sample, and a sampler without a sample rate
// (the general entry's own answer there), with spread moved between pieces.
struct SamplerCase {
  const char* name;
  float rate;
};
class SamplerRenderEntry : public testing::TestWithParam<SamplerCase> {};

TEST_P(SamplerRenderEntry, WithoutASampleMatchesTheGeneralEntry) {
  Side fastSide;
  Side generalSide;
  SamTC3_c fast;
  SamTC3_c general;
  for (auto [g, side] : {std::pair{&fast, &fastSide}, std::pair{&general, &generalSide}}) {
    side->rig.Bind(*g);
    g->SetSampleRate(GetParam().rate);
    g->StartNote(0, Note_c(60, 100), false);
  }
  float peak = 0.0f;
  ComparePieces(
      fast, fastSide, general, generalSide, 3,
      [](int32_t step, SamTC3_c& g, Side&) {
        if (step == 2) Move(g, SamTC3_c::kSpread, 900);
        if (step == 7) Move(g, SamTC3_c::kSpread, 0);
      },
      peak, [](SamTC3_c& g, int32_t frames) { return g.Render(frames); });
  EXPECT_LT(peak, 0.001f) << "nothing to play";
  // What a voice leaves such a layer out on: while the sampler says it
  // renders nothing, its render writes nothing and says finished.
  ASSERT_EQ(fast.RendersNothing(), GetParam().rate > 1.0f);
  for (const int32_t frames : kPieces) {
    if (!fast.RendersNothing()) break;
    fastSide.Begin(frames);
    EXPECT_TRUE(fast.Render(frames)) << frames;
    EXPECT_EQ(fastSide.rig.out.GetWriteState(), InBuffer2_c::kNotWritten) << frames;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SamplerRenderEntry,
                         testing::Values(SamplerCase{"WithARate", 44100.0f}, SamplerCase{"WithoutARate", 0.0f}),
                         [](const testing::TestParamInfo<SamplerCase>& info) { return std::string(info.param.name); });

// The oscillator as a voice holds it: its slots by name against the general
// entry's calls through its table. Spread on and off, the input mode and the
// streams moved between pieces; a modulating input sounds in both modes.
TEST(OscillatorRenderEntry, SlotsByNameMatchTheGeneralEntry) {
  Side fastSide;
  Side generalSide;
  OscAnalog4_c fast;
  OscAnalog4_c general;
  for (auto [g, side] : {std::pair{&fast, &fastSide}, std::pair{&general, &generalSide}}) {
    side->rig.Bind(*g);
    g->BuildEdgeTable();
    side->rig.fillInput = [](float* in, int32_t n) {
      for (int32_t i = 0; i < n; ++i) in[i] += 0.5f * std::sin(0.05f * static_cast<float>(i));
    };
    OsLib_c::SeedRandom(77);
    g->NoteOn(0, Note_c(57, 100), false, false);
  }
  float peak = 0.0f;
  ComparePieces(
      fast, fastSide, general, generalSide, 4,
      [](int32_t step, OscAnalog4_c& g, Side& side) {
        if (step == 2) Move(g, OscAnalog4_c::kSpread, 2500);
        if (step == 5) g.SetInputMode(Generator_c::kAmpMod);
        if (step == 6) side.rig.streams.Fill(0.7f, 0.05f, 0.3f, 0.0f);
        if (step == 9) g.SetInputMode(Generator_c::kRateMod);
        if (step == 10) Move(g, OscAnalog4_c::kSpread, 0);
        if (step == 13) g.SetInputMode(Generator_c::kNoInput);
        if (step == 14) Move(g, OscAnalog4_c::kPulseWidth, 30);
      },
      peak, [](OscAnalog4_c& g, int32_t frames) { return g.RenderAs<OscAnalog4_c>(frames); });
  EXPECT_GT(peak, 0.05f) << "the oscillator sounds";
}

}  // namespace

}  // namespace render_entry_test
