// A sample taken by another thread (a load or an edit holds its lock): the
// sampler on the audio thread never waits for it, plays silence for the
// piece, keeps its place and keeps the note going; once the lock is free it
// plays on from where it was.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "tests/generators/kinds_support.h"

namespace {

using gen_test::Kind;

class BusySampleTest : public ::testing::TestWithParam<Kind> {
 protected:
  static double Position(gen_test::KindRig& rig) {
    return GetParam() == Kind::kTimeSampler ? rig.timeSampler.GetCopyState(0).a
                                            : rig.loopSampler.GetZoneState(0).position;
  }
};

TEST_P(BusySampleTest, PlaysSilenceWithoutWaitingAndTheNoteGoesOn) {
  gen_test::KindRig rig(GetParam());
  if (!rig.Usable()) GTEST_SKIP() << "sox is not installed";
  rig.Play(60);
  ASSERT_GT(gen_test::Peak(rig.Render(rig.Generator(), 1024)), 0.5f);
  const double before = Position(rig);

  std::promise<void> locked;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WaveSample_c* sample = rig.Sample();
  std::thread holder([&locked, released, sample] {
    sample->lock_.Enter();
    locked.set_value();
    released.wait();
    sample->lock_.Leave();
  });
  locked.get_future().wait();
  const std::vector<float> busy = rig.Render(rig.Generator(), 512);
  const std::vector<bool> busyFinished = rig.Finished();
  const double during = Position(rig);
  release.set_value();
  holder.join();

  EXPECT_LT(gen_test::Peak(busy), 1e-6f);
  for (const bool finished : busyFinished) EXPECT_FALSE(finished);
  EXPECT_EQ(during, before) << "a busy sample keeps its place";
  const std::vector<float> after = rig.Render(rig.Generator(), 512);
  EXPECT_GT(gen_test::Peak(after), 0.5f);
  EXPECT_GT(Position(rig), before);
}

INSTANTIATE_TEST_SUITE_P(Samplers, BusySampleTest, ::testing::Values(Kind::kTimeSampler, Kind::kLoopSampler),
                         [](const auto& info) { return std::string(gen_test::KindName(info.param)); });

}  // namespace
