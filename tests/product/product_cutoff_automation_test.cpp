// A host automating the voices' ladder cutoff while a note is held, through
// both built libraries: the sound changes from the block the write lands
// before, not a block later, and a write of the value the parameter already
// holds changes nothing at all. Each take plays on a thread of its own, so
// every take starts from the same random state and takes without a
// difference in what the host sent render alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace product_cutoff_automation_test {
namespace {

constexpr std::size_t kBlock = LibraryPlayer::kBlock;
// The write lands before this block, well into the note's sustain.
constexpr int kWriteBlock = 24;
constexpr int kBlocks = kWriteBlock + 8;

// What the host writes before kWriteBlock: nothing, the value the cutoff
// holds, or a position far below it.
enum class Write { kNone, kSame, kLower };

// The mono sum of a held note, the cutoff written as `write` says.
std::vector<float> Take(const char* path, Write write) {
  std::vector<float> mono;
  std::thread player([&] {
    LibraryPlayer p(path);
    if (!p.Ok()) return;
    const VstInt32 cutoff = FindParameter(p.Plugin(), "Filter 1 Cutoff", true);
    if (cutoff < 0) return;
    p.NoteOn(57, 100);
    mono = p.Render(static_cast<double>(kWriteBlock * kBlock) / LibraryPlayer::kRate);
    const float held = p.Plugin().GetParameter(cutoff);
    EXPECT_GT(held, 0.3f) << "the program's cutoff lies far above the one written";
    if (write != Write::kNone) p.Plugin().SetParameter(cutoff, write == Write::kSame ? held : 0.05f);
    const std::vector<float> rest =
        p.Render(static_cast<double>((kBlocks - kWriteBlock) * kBlock) / LibraryPlayer::kRate);
    mono.insert(mono.end(), rest.begin(), rest.end());
  });
  player.join();
  return mono;
}

// The level of a block of a take, and of its difference from another take.
double BlockRms(const std::vector<float>& a, const std::vector<float>* b, int block) {
  double sum = 0.0;
  for (std::size_t i = static_cast<std::size_t>(block) * kBlock; i < static_cast<std::size_t>(block + 1) * kBlock;
       ++i) {
    const double v = static_cast<double>(a[i]) - (b != nullptr ? (*b)[i] : 0.0f);
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(kBlock));
}

class CutoffAutomationTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const char* Path() { return GetParam() ? SURROUND_PATH : STEREO_PATH; }
};

TEST_P(CutoffAutomationTest, AWrittenCutoffDarkensFromItsBlockAndAnUnchangedOneChangesNothing) {
  const std::vector<float> plain = Take(Path(), Write::kNone);
  const std::vector<float> same = Take(Path(), Write::kSame);
  const std::vector<float> lower = Take(Path(), Write::kLower);
  const std::size_t frames = static_cast<std::size_t>(kBlocks) * kBlock;
  ASSERT_EQ(plain.size(), frames);
  ASSERT_EQ(same.size(), frames);
  ASSERT_EQ(lower.size(), frames);
  ASSERT_TRUE(AllFinite(plain));
  ASSERT_GT(Peak(plain, static_cast<std::size_t>(kWriteBlock) * kBlock), 0.01f) << "the note sounds";
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(same[i], plain[i]) << "frame " << i << ": a write of the value held";
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(kWriteBlock) * kBlock; ++i) {
    ASSERT_EQ(lower[i], plain[i]) << "frame " << i << ", before the write";
  }
  // From the write's block on, the difference is one a listener hears:
  // above -50 dB of the held note's level (the filter's cutoff glides to
  // its new place over a few blocks, so it only grows from there).
  for (int block = kWriteBlock; block < kBlocks; ++block) {
    EXPECT_GT(BlockRms(lower, &plain, block), 0.003 * BlockRms(plain, nullptr, block)) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, CutoffAutomationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Surround" : "Stereo"; });

}  // namespace
}  // namespace product_cutoff_automation_test
}  // namespace product_test
