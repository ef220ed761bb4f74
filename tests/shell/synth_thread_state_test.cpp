// The questions the shell asks about the calling thread's work for one
// Synth: what each kind of work answers, and that another Synth's work on
// the same thread answers nothing for this one.
#include "shell/SynthThreadState.h"

#include <gtest/gtest.h>

namespace synth_thread_state_test {
namespace {

TEST(SynthThreadStateTest, EachKindOfWorkAnswersItsOwnQuestions) {
  struct Case {
    const char* what;
    int32_t hostCalls;
    int32_t valueDepth;
    bool audioSide;
    bool inHostCall;
    bool onAudioSide;
    bool defersFileWork;
  };
  const Case cases[] = {
      {"at rest", 0, 0, false, false, false, false},
      {"a host call", 1, 0, false, true, false, false},
      {"a value change", 0, 1, false, false, false, true},
      {"audio work", 0, 0, true, false, true, true},
      {"a host call on the audio thread", 1, 0, true, true, true, true},
      {"a value change inside a host call", 2, 3, false, true, false, true},
  };
  int owner = 0;
  int other = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SynthThreadState& state = AcquireThreadState(&other);
    state.hostCalls = c.hostCalls;
    state.valueDepth = c.valueDepth;
    state.audioSide = c.audioSide;
    // Only the other Synth is busy: this one sees nothing.
    EXPECT_FALSE(InHostCallOf(&owner));
    EXPECT_FALSE(OnAudioSideOf(&owner));
    EXPECT_FALSE(MustDeferFileWorkOf(&owner));
    EXPECT_EQ(InHostCallOf(&other), c.inHostCall);
    EXPECT_EQ(OnAudioSideOf(&other), c.onAudioSide);
    EXPECT_EQ(MustDeferFileWorkOf(&other), c.defersFileWork);
    state = SynthThreadState{&other};
    ReleaseThreadState(state);
    EXPECT_EQ(FindThreadState(&other), nullptr);
  }
}

// Plug-ins calling into one another fill several entries of one thread:
// each owner keeps its own entry until it is at rest and released, and a
// released entry is taken again by the next owner.
TEST(SynthThreadStateTest, OwnersOnOneThreadKeepTheirOwnEntries) {
  constexpr int kOwners = 8;
  int owners[kOwners] = {};
  SynthThreadState* states[kOwners] = {};
  for (int i = 0; i < kOwners; ++i) {
    states[i] = &AcquireThreadState(&owners[i]);
    states[i]->hostCalls = i + 1;
  }
  for (int i = 0; i < kOwners; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(&AcquireThreadState(&owners[i]), states[i]);
    ASSERT_EQ(FindThreadState(&owners[i]), states[i]);
    EXPECT_EQ(FindThreadState(&owners[i])->hostCalls, i + 1);
  }
  // A busy entry survives its release; one at rest is freed.
  states[5]->hostCalls = 0;
  ReleaseThreadState(*states[5]);
  ReleaseThreadState(*states[2]);
  EXPECT_EQ(FindThreadState(&owners[5]), nullptr);
  EXPECT_EQ(FindThreadState(&owners[2]), states[2]);
  int late = 0;
  SynthThreadState& reused = AcquireThreadState(&late);
  EXPECT_EQ(&reused, states[5]);
  EXPECT_EQ(FindThreadState(&late), &reused);
  ReleaseThreadState(reused);
  EXPECT_EQ(FindThreadState(&late), nullptr);
  for (int i = 0; i < kOwners; ++i) {
    SCOPED_TRACE(i);
    *states[i] = SynthThreadState{&owners[i]};
    ReleaseThreadState(*states[i]);
    EXPECT_EQ(FindThreadState(&owners[i]), nullptr);
  }
}

}  // namespace
}  // namespace synth_thread_state_test
