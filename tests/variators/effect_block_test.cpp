// The effects' block opening: the in-line form for the common case must open
// exactly what the full form opens, whatever the buses hold, so two twin bus
// pairs, one opened each way, must read the same samples, take the same
// writes and end in the same state.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/InBuffer2.h"
#include "tests/variators/variator_support.h"
#include "variators/EffectBlock.h"

namespace {

using namespace vartest;

// What a bus holds before the block: nothing, or content in one layout.
enum class Content { kNone, kMono, kStereo, kSurround };

struct BusCase {
  int32_t channels;
  Content content;
};

const char* Name(Content c) {
  switch (c) {
    case Content::kNone:
      return "none";
    case Content::kMono:
      return "mono";
    case Content::kStereo:
      return "stereo";
    case Content::kSurround:
      return "surround";
  }
  return "?";
}

// The bus started for `frames` and filled in its layout with samples that
// tell the channel and frame apart (`seed` keeps the input's and output's
// apart).
void Prepare(InBuffer2_c& bus, const BusCase& c, int32_t frames, float seed) {
  MakeBus(bus, "EffBufX", c.channels);
  bus.BeginBlock(frames);
  std::array<std::vector<float>, 6> rows;
  std::vector<const float*> pointers;
  const size_t count = c.content == Content::kMono ? 1 : (c.content == Content::kStereo ? 2 : 6);
  for (size_t ch = 0; ch < count; ++ch) {
    for (int32_t i = 0; i < frames; ++i) rows[ch].push_back(seed + 0.1f * static_cast<float>(ch) + 0.001f * i);
    pointers.push_back(rows[ch].data());
  }
  if (c.content != Content::kNone) WriteBus(bus, pointers, frames);
}

struct Opened {
  bool began = false;
  variator::EffectBlock block;
  std::vector<float> inLeft, inRight;
  std::array<std::vector<float>, 6> output;
  int32_t writeState = -1;
  bool mono = false, stereo = false, surround = false;
};

// Opens the block (in line or not), reads its input cursors, writes a ramp
// through its output cursors, closes it and reads the output bus back.
Opened Open(InBuffer2_c* in, InBuffer2_c* out, int32_t frames, bool inLine) {
  Opened o;
  o.began = inLine ? variator::BeginEffectBlockInLine(in, out, o.block) : variator::BeginEffectBlock(in, out, o.block);
  if (o.began) {
    o.inLeft.assign(o.block.inLeft, o.block.inLeft + frames);
    o.inRight.assign(o.block.inRight, o.block.inRight + frames);
    for (int32_t i = 0; i < frames; ++i) {
      o.block.outLeft[i] += 2.0f + 0.01f * i;
      o.block.outRight[i] += 3.0f - 0.01f * i;
    }
    variator::EndEffectBlock(out);
  }
  if (out != nullptr) {
    o.output = ReadBus(*out, frames);
    o.writeState = out->GetWriteState();
    o.mono = out->HasMonoContent();
    o.stereo = out->HasStereoContent();
    o.surround = out->HasSurroundContent();
  }
  return o;
}

TEST(EffectBlockTest, InLineOpeningEqualsTheFullOneForEveryBusState) {
  const std::vector<BusCase> inputs = {{2, Content::kNone},   {2, Content::kMono},     {2, Content::kStereo},
                                       {6, Content::kStereo}, {6, Content::kSurround}, {1, Content::kMono}};
  const std::vector<BusCase> outputs = {{2, Content::kNone}, {2, Content::kMono},   {2, Content::kStereo},
                                        {6, Content::kNone}, {6, Content::kStereo}, {6, Content::kSurround},
                                        {1, Content::kNone}};
  int32_t inLineOpened = 0;
  for (int32_t frames : {1, 7, 16, 64}) {
    for (const BusCase& ic : inputs) {
      for (const BusCase& oc : outputs) {
        for (int missing = 0; missing < 3; ++missing) {
          InBuffer2_c inA, outA, inB, outB;
          Prepare(inA, ic, frames, 1.0f);
          Prepare(inB, ic, frames, 1.0f);
          Prepare(outA, oc, frames, 5.0f);
          Prepare(outB, oc, frames, 5.0f);
          const Opened full = Open(missing == 1 ? nullptr : &inA, missing == 2 ? nullptr : &outA, frames, false);
          const Opened fast = Open(missing == 1 ? nullptr : &inB, missing == 2 ? nullptr : &outB, frames, true);
          const std::string where = std::string("in ") + std::to_string(ic.channels) + "/" + Name(ic.content) +
                                    ", out " + std::to_string(oc.channels) + "/" + Name(oc.content) + ", missing " +
                                    std::to_string(missing) + ", frames " + std::to_string(frames);
          ASSERT_EQ(fast.began, full.began) << where;
          EXPECT_EQ(fast.block.stereoInput, full.block.stereoInput) << where;
          EXPECT_EQ(fast.inLeft, full.inLeft) << where;
          EXPECT_EQ(fast.inRight, full.inRight) << where;
          for (size_t c = 0; c < 6; ++c) EXPECT_EQ(fast.output[c], full.output[c]) << where << " channel " << c;
          EXPECT_EQ(fast.writeState, full.writeState) << where;
          EXPECT_EQ(fast.mono, full.mono) << where;
          EXPECT_EQ(fast.stereo, full.stereo) << where;
          EXPECT_EQ(fast.surround, full.surround) << where;
          if (fast.began && ic.content == Content::kStereo) ++inLineOpened;
        }
      }
    }
  }
  // The common case was among them, opened and written.
  EXPECT_GT(inLineOpened, 0);
}

}  // namespace
