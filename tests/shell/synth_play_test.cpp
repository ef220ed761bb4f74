// End-to-end notes through the VST interface of a small playing product:
// onset frames at every block size, pitch, silence between notes, stealing.
#include <cmath>
#include <vector>

#include "tests/shell/tonesynth_support.h"

namespace tone_test {
namespace {

constexpr float kSilence = 1e-6f;

class SynthPlayTest : public ToneFixture {};

// A note sounds from exactly the frame its event names, for any host block size.
TEST_F(SynthPlayTest, NoteStartsOnItsFrameAtEveryBlockSize)
{
  for (int32_t blockSize : {1, 7, 64, 256, 1024}) {
    for (int32_t onset : {0, 300, 1023, 1500}) {
      SCOPED_TRACE(testing::Message() << "block " << blockSize << " onset " << onset);
      auto synth = MakeTone(1, blockSize);
      const auto out = Play(*synth, 2048, blockSize, {{onset, 0x90, 69, 127}});
      if (onset > 0) {
        EXPECT_LT(Peak(out, 0, static_cast<size_t>(onset)), kSilence);
      }
      EXPECT_NEAR(out[static_cast<size_t>(onset)], kFullLevel, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace tone_test
