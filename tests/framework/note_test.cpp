/*
 * Checks the note records: Note_c holds a key and a velocity, and NoteC_c adds a MIDI channel.
 * Setting values clamps key and velocity to 0..127 and the channel to 0..15. Velocity 0 is valid
 * but does not count as a note-on, and a cleared record holds -1 throughout, so it fails both
 * checks. Calls made through a Note_c reference reach NoteC_c's channel handling, while a plain
 * Note_c ignores the channel setter.
 */
#include <gtest/gtest.h>

#include "framework/Note.h"

namespace {

TEST(Note, SetClampsIntoAValidRecord) {
  Note_c n;
  // 200 is clamped down to 127 and -5 up to 0.
  n.Set(200, -5);
  EXPECT_EQ(n.key, 127);
  EXPECT_EQ(n.velocity, 0);
  EXPECT_TRUE(n.IsValid());
  // Velocity 0 is a note-off, not a note-on.
  EXPECT_FALSE(n.IsValidNoteOn());
  // ClampNoteOn raises velocity 0 to 1, the lowest note-on.
  n.ClampNoteOn();
  EXPECT_EQ(n.velocity, 1);
  EXPECT_TRUE(n.IsValidNoteOn());
}

TEST(Note, ChannelRecordsStoreAndClampTheChannel) {
  NoteC_c c;
  Note_c& asBase = c;
  // Called through the base reference, the channel is still stored and 16 is clamped to 15.
  asBase.SetWithChannel(60, 100, 16);
  EXPECT_EQ(c.key, 60);
  EXPECT_EQ(c.velocity, 100);
  EXPECT_EQ(c.channel, 15);
  asBase.Set(-3, 300);  // channel untouched
  EXPECT_EQ(c.key, 0);
  EXPECT_EQ(c.velocity, 127);
  EXPECT_EQ(c.channel, 15);
  asBase.SetWithChannel(1, 1, -7);
  EXPECT_EQ(c.channel, 0);

  Note_c plain(5, 6);
  // On a plain record the call changes nothing: key 5 and velocity 6 stay.
  plain.SetWithChannel(60, 100, 16);
  EXPECT_EQ(plain.key, 5);
  EXPECT_EQ(plain.velocity, 6);
}

TEST(Note, ValidityFollowsTheRanges) {
  struct Case {
    int32_t key, velocity, channel;
    bool valid, validOn;
  };
  const Case cases[] = {
      {0, 0, 0, true, false},     {127, 127, 15, true, true}, {60, 1, 9, true, true},     {128, 64, 0, false, false},
      {60, 128, 0, false, false}, {60, 64, 16, false, false}, {60, 64, -1, false, false}, {-1, 64, 0, false, false},
  };
  for (const auto& t : cases) {
    NoteC_c c(t.key, t.velocity, t.channel);
    EXPECT_EQ(c.IsValid(), t.valid) << t.key << " " << t.velocity << " " << t.channel;
    EXPECT_EQ(c.IsValidNoteOn(), t.validOn) << t.key << " " << t.velocity << " " << t.channel;
    // The channel does not matter to a plain note.
    Note_c n(t.key, t.velocity);
    const bool keyVelOk = t.key >= 0 && t.key <= 127 && t.velocity >= 0 && t.velocity <= 127;
    EXPECT_EQ(n.IsValid(), keyVelOk);
  }
}

TEST(Note, ClearedRecordsFailBothTests) {
  NoteC_c c(60, 100, 3);
  Note_c& asBase = c;
  asBase.Clear();
  EXPECT_EQ(c.key, -1);
  EXPECT_EQ(c.velocity, -1);
  EXPECT_EQ(c.channel, -1);
  EXPECT_FALSE(c.IsValid());
  EXPECT_FALSE(c.IsValidNoteOn());
  Note_c n(60, 100);
  n.Clear();
  EXPECT_FALSE(n.IsValid());
  EXPECT_FALSE(n.IsValidNoteOn());
}

TEST(Note, LimitOperationsDispatchToTheChannelRecord) {
  NoteC_c c(300, 0, 99);
  Note_c& asBase = c;
  // Key 300 goes to 127, velocity 0 is raised to 1 and channel 99 drops to 15.
  asBase.LimitNoteOn();
  EXPECT_EQ(c.key, 127);
  EXPECT_EQ(c.velocity, 1);
  EXPECT_EQ(c.channel, 15);
  c.channel = -20;
  c.velocity = -20;
  asBase.Limit();
  EXPECT_EQ(c.velocity, 0);
  EXPECT_EQ(c.channel, 0);
}

}  // namespace
