// The program side and the preset side reach their Synth only through its
// hooks (ProgramPluginHooks.h): a host's chunk and program-name calls count as host
// calls while the product's hooks run inside them and end balanced, and the
// start-up content a host's early name query loads arrives without redraws.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/ProgramSide.h"
#include "shell/SynthParts.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace {

// Notes, at each product hook the program work reaches, whether the Synth
// saw a host call and whether program loads redraw.
class WatchedSynth : public TestSynth {
 public:
  using TestSynth::TestSynth;
  void LoadStartupBank() override {
    Note("startup");
    TestSynth::LoadStartupBank();
  }
  int32_t GetProgramChunk(int32_t slot, void** data) override {
    Note("program chunk");
    return TestSynth::GetProgramChunk(slot, data);
  }
  bool CanCaptureProgram(int32_t /*slot*/) override {
    Note("capture");
    return true;
  }
  void RefreshInstruments(int32_t first, int32_t end) override {
    Note("refresh");
    TestSynth::RefreshInstruments(first, end);
  }
  void Note(const char* hook) { seen.push_back({hook, InHostCall(), Parts().Programs().IsDisplayRefreshOn()}); }

  struct Seen {
    std::string hook;
    bool inHostCall;
    bool refreshOn;
  };
  std::vector<Seen> seen;
};

class ProgramHooksTest : public SynthFixture {
 protected:
  std::unique_ptr<WatchedSynth> MakeWatched() {
    auto synth = std::make_unique<WatchedSynth>(&HostCallback);
    synth->open();
    return synth;
  }
};

TEST_F(ProgramHooksTest, HostCallsCountWhileTheHooksRunAndEndBalanced) {
  auto source = MakeWatched();
  void* data = nullptr;
  const VstInt32 bankBytes = source->getChunk(&data, false);
  ASSERT_GT(bankBytes, 0);
  const std::vector<char> bank(static_cast<char*>(data), static_cast<char*>(data) + bankBytes);

  struct Case {
    const char* name;
    std::function<void(WatchedSynth&)> call;
    const char* hook;
  };
  const Case cases[] = {
      {"program name before anything loaded",
       [](WatchedSynth& s) {
         char name[32];
         std::memset(name, 'x', sizeof name);
         EXPECT_TRUE(s.getProgramNameIndexed(0, 0, name));
         EXPECT_STREQ(name, "unknown");  // no instrument, no program list
       },
       "startup"},
      {"preset chunk",
       [](WatchedSynth& s) {
         void* d = nullptr;
         s.getChunk(&d, true);
       },
       "program chunk"},
      {"bank chunk out",
       [](WatchedSynth& s) {
         void* d = nullptr;
         EXPECT_GT(s.getChunk(&d, false), 0);
       },
       "capture"},
      {"bank chunk in",
       [&bank](WatchedSynth& s) {
         std::vector<char> copy = bank;
         EXPECT_EQ(s.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false),
                   static_cast<VstInt32>(copy.size()));
       },
       "refresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto synth = MakeWatched();
    ASSERT_FALSE(synth->InHostCall());
    c.call(*synth);
    bool reached = false;
    for (const auto& seen : synth->seen) {
      if (seen.hook != c.hook) continue;
      reached = true;
      EXPECT_TRUE(seen.inHostCall) << seen.hook;
    }
    EXPECT_TRUE(reached) << c.hook;
    EXPECT_FALSE(synth->InHostCall());
    EXPECT_EQ(synth->Parts().Life().HostCallCount(), 0);
  }
}

TEST_F(ProgramHooksTest, EarlyNameQueryLoadsTheStartupContentOnceWithoutRedraws) {
  auto synth = MakeWatched();
  char name[32];
  ASSERT_TRUE(synth->getProgramNameIndexed(0, 3, name));
  ASSERT_TRUE(synth->getProgramNameIndexed(0, 4, name));
  EXPECT_EQ(synth->startupLoads, 1);
  EXPECT_TRUE(synth->Parts().Life().IsStartupLoaded());
  ASSERT_EQ(synth->seen.size(), 1u);
  EXPECT_FALSE(synth->seen[0].refreshOn) << "program loads of the start-up content redraw nothing";
  EXPECT_TRUE(synth->Parts().Programs().IsDisplayRefreshOn()) << "and redraw again once it is in";
  // Outside the host's programs nothing loads and nothing is written.
  std::memset(name, 'x', sizeof name);
  EXPECT_FALSE(synth->getProgramNameIndexed(0, 128, name));
  EXPECT_EQ(name[0], 'x');
}

}  // namespace
}  // namespace synth_test
