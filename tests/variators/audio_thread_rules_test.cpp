// What never runs on an audio thread is checked where it happens: a blocking
// lock, an AudioPause (it waits for the audio thread), and the allocation of
// effect lines and of bus channels. Checked builds (DRAVO_ASSERT) stop at
// once when audio code reaches one of them; off the audio thread each works.
#include <gtest/gtest.h>

#include <functional>

#include "platform/os/AudioThreadMark.h"
#include "platform/os/Lock.h"
#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"
#include "variators/AudioHandshake.h"
#include "variators/DelayLines.h"
#include "variators/ReverbLines.h"

namespace {

struct Rule {
  const char* what;
  std::function<void()> work;
};

std::vector<Rule> Rules() {
  return {
      {"blocking lock",
       [] {
         Lock_c lock;
         lock.Enter();
         lock.Leave();
       }},
      {"audio pause",
       [] {
         Part_c part;
         AudioPause pause(part);
       }},
      {"delay lines",
       [] {
         DelayLines<2> lines;
         lines.Resize(64);
       }},
      {"reverb line",
       [] {
         ReverbLine line;
         line.baseLength = 64;
         line.Allocate(44100.0f);
       }},
      {"bus channels",
       [] {
         InBuffer2_c bus;
         bus.Create("bus", 64, 2, SilenceTemplate.data(), false, false);
       }},
  };
}

TEST(AudioThreadRules, EachWorksOffTheAudioThread) {
  for (const Rule& rule : Rules()) {
    SCOPED_TRACE(rule.what);
    rule.work();
  }
  // A tried lock is what the audio thread uses instead.
  Lock_c lock;
  platform::AudioThreadScope audio;
  ASSERT_TRUE(lock.TryEnter());
  lock.Leave();
}

TEST(AudioThreadRulesDeathTest, EachStopsACheckedBuildOnTheAudioThread) {
#if defined(DRAVO_ASSERTS) && DRAVO_ASSERTS
  for (const Rule& rule : Rules()) {
    SCOPED_TRACE(rule.what);
    EXPECT_DEATH(
        {
          platform::AudioThreadScope audio;
          rule.work();
        },
        "internal rule broken");
  }
#else
  GTEST_SKIP() << "the checks are compiled away in this build";
#endif
}

}  // namespace
