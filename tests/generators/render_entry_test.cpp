// A generator's own render entry against the general one it stands in for
// (Generator_c::Render): two generators set up alike, one driven through
// each entry, piece by piece at 1, 7, 16 and 64 frames with settings moved
// between the pieces. Output frame by frame, the reports and the derived
// settings must agree, and neither may write past its piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generators/SamTC3.h"
#include "shell/InBuffer2.h"
#include "tests/generators/generator_support.h"

namespace render_entry_test {

namespace {

using gen_test::Rig;

constexpr std::array<int32_t, 4> kPieces = {1, 7, 16, 64};
// Written behind each piece before it renders; must be there after it.
constexpr float kMark = 12345.0f;

// One generator's rig: its output bus marked behind each piece and read back.
struct Side {
  Rig rig;
  void Begin(int32_t frames) {
    rig.xmod.BeginBlock(frames);
    rig.out.BeginBlock(frames);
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

// Runs both generators over a sequence of pieces; move(step, g, side) moves
// settings of one generator before piece step (called for both); peak gets
// the largest output magnitude.
template <class G, class Mover>
void ComparePieces(G& fast, Side& fastSide, G& general, Side& generalSide, int32_t steps, const Mover& move,
                   float& peak) {
  int32_t step = 0;
  peak = 0.0f;
  for (int32_t round = 0; round < steps; ++round) {
    for (const int32_t frames : kPieces) {
      SCOPED_TRACE(testing::Message() << "piece " << step << " of " << frames << " frames");
      move(step, fast, fastSide);
      move(step, general, generalSide);
      fastSide.Begin(frames);
      generalSide.Begin(frames);
      const bool fastEnded = fast.Render(frames);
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
      peak);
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

}  // namespace

}  // namespace render_entry_test
