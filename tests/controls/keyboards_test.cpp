// The keyboard: keys and velocities under the pointer with the pages'
// geometry, notes played by mouse gestures, key states shown by the note
// display, and the strips drawn for them.
#include <gtest/gtest.h>

#include "controls/CKeyboard2.h"
#include "tests/controls/controls_test_support.h"

namespace keyboards_test {

using controlstest::CommandEngine;
using controlstest::FrameFixture;
using namespace controlart;

namespace {

// Note commands carry this tag as their first argument.
constexpr int32_t kTag = 608;
// The pages' keyboard: at (58, 34), white keys 18 x 95, black keys 10 x 60
// from 13 pixels into each octave.
const CRect kKeys(58, 34, 706, 129);

// The frame is widened to 760 so the 648-wide keyboard from x = 58 fits. The five numbers after
// the engine are the geometry in the comment above: 18, 95, 10, 60 and 13.
struct KeyboardFixture : FrameFixture {
  CommandEngine engine{&platform};
  CKeyboard2* keys = nullptr;
  KeyboardFixture() {
    frame->setSize(760, 200);
    keys = new CKeyboard2(kKeys, &listener, kTag, art.Get(kKeysLeftId), art.Get(kKeysRightId), &engine, 18, 95, 10, 60,
                          13);
    frame->addView(keys);
  }
  // (key, velocity) of every note command.
  std::vector<std::pair<int32_t, int32_t>> Notes() const {
    std::vector<std::pair<int32_t, int32_t>> notes;
    for (const auto& c : engine.commands) {
      EXPECT_EQ(c.code, 61);
      EXPECT_EQ(c.a, kTag);
      EXPECT_EQ(c.b, 0);
      notes.emplace_back(c.key, c.velocity);
    }
    return notes;
  }
  // Turns keyboard-relative coordinates into frame coordinates.
  CPoint At(CCoord x, CCoord y) const { return CPoint(kKeys.left + x, kKeys.top + y); }
};

struct KeyCase {
  const char* name;
  CCoord x;
  CCoord y;
  int32_t key;
  int32_t velocity;
};

class KeyUnderPointer : public KeyboardFixture, public testing::WithParamInterface<KeyCase> {};

// KeyFromPoint takes keyboard-relative coordinates. An octave is 7 x 18 = 126 pixels from key 36.
// In the black keys' height, velocity grows with y on white and black keys alike: 1 at y = 0, 23
// at 10, 69 at 30, 92 at 40. Below that it is 127. x = 4 * 126 + 13 + 5 * 18 + 2 = 609 gives 36 +
// 48 + 10 = 94. x = 649, past the right edge, still continues the pattern to 98.
TEST_P(KeyUnderPointer, GivesKeyAndVelocity) {
  const KeyCase& c = GetParam();
  Note_c note;
  ASSERT_TRUE(keys->KeyFromPoint(c.x, c.y, note));
  EXPECT_EQ(note.key, c.key);
  EXPECT_EQ(note.velocity, c.velocity);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, KeyUnderPointer,
    testing::Values(KeyCase{"LowCLowerPart", 0, 70, 36, 127}, KeyCase{"CSharpOverC", 15, 30, 37, 69},
                    KeyCase{"CSharpOverD", 20, 10, 37, 23}, KeyCase{"DBelowTheBlackKeys", 20, 70, 38, 127},
                    KeyCase{"TopEdgePlaysVelocityOne", 5, 0, 36, 1}, KeyCase{"NoBlackKeyBetweenEAndF", 50, 10, 40, 23},
                    KeyCase{"ASharpOfTheTopOctave", 4 * 126 + 13 + 5 * 18 + 2, 40, 94, 92},
                    KeyCase{"ClosingC", 630, 30, 96, 69}, KeyCase{"ClosingCRightEdge", 641, 94, 96, 127},
                    KeyCase{"RightOfTheKeysBelowBlackKeys", 649, 70, 98, 127}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// With black keys only 4 high, y = 2 already plays 127. A keyboard of zero size still answers the
// lowest key, 36, at full velocity.
TEST(Keyboard, VeryShortBlackKeysPlayFullVelocity) {
  CKeyboard2 keys(CRect(0, 0, 648, 10), nullptr, kTag, nullptr, nullptr, nullptr, 18, 10, 10, 4, 13);
  Note_c note;
  keys.KeyFromPoint(15, 2, note);
  EXPECT_EQ(note.key, 37);
  EXPECT_EQ(note.velocity, 127);
  CKeyboard2 flat(CRect(0, 0, 0, 0), nullptr, kTag, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
  flat.KeyFromPoint(5, 5, note);
  EXPECT_EQ(note.key, 36);
  EXPECT_EQ(note.velocity, 127);
}

// The small move stays on key 36, so only its note-on at 127 and its release go out. The keyboard
// sends no clicks and no edit notices.
TEST_F(KeyboardFixture, PressAndReleaseOnOneKeyPlaysOneNote) {
  platform.Press(At(5, 70), kLButton).Move(At(7, 80), 40).Release(100);
  platform.Dispatch(*frame);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int32_t, int32_t>>{{36, 127}, {36, 0}}));
  EXPECT_TRUE(listener.clicks.empty());
  EXPECT_TRUE(editor.edits.empty());
}

// Crossing from C (x 5) to D (x 23) starts 38 before 36 ends. Release then ends 38.
TEST_F(KeyboardFixture, SlidingPlaysLegatoNewNoteBeforeTheOldEnds) {
  platform.Press(At(5, 70), kLButton).Move(At(23, 70), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int32_t, int32_t>>{{36, 127}, {38, 127}, {36, 0}, {38, 0}}));
}

// Moving off the keyboard to the left and then below the frame starts no new note and ends none.
// Only the release ends 36.
TEST_F(KeyboardFixture, DraggingOffTheSideKeepsTheLastNoteUntilRelease) {
  platform.Press(At(5, 70), kLButton).Move(CPoint(2, 70), 40).Move(CPoint(20, 300), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int32_t, int32_t>>{{36, 127}, {36, 0}}));
}

TEST_F(KeyboardFixture, BelowTheKeysStillChoosesByX) {
  platform.Press(At(5, 70), kLButton).Move(At(23, 150), 40).Release(40);
  platform.Dispatch(*frame);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int32_t, int32_t>>{{36, 127}, {38, 127}, {36, 0}, {38, 0}}));
}

// The right button plays nothing. The second keyboard has no engine, so a left click on it adds
// nothing to the fixture's engine.
TEST_F(KeyboardFixture, RightButtonAloneAndNoEnginePlayNothing) {
  Click(At(5, 70), kRButton);
  EXPECT_TRUE(engine.commands.empty());
  auto* silent =
      new CKeyboard2(CRect(0, 140, 648, 199), &listener, kTag, nullptr, nullptr, nullptr, 18, 95, 10, 60, 13);
  frame->addView(silent);
  Click(CPoint(5, 150));
  EXPECT_TRUE(engine.commands.empty());
}

// SetKey clamps the key to 0..127 and the state to at most 127. It marks a redraw only when a
// state changes; ClearKeys zeroes every state and always marks one.
TEST_F(KeyboardFixture, SetKeyClampsAndMarksARedrawOnlyOnAChange) {
  frame->update();
  ASSERT_FALSE(keys->isDirty());
  keys->SetKey(200, 300);
  EXPECT_EQ(keys->GetKeyState(127), 127);
  EXPECT_TRUE(keys->isDirty());
  frame->update();
  keys->SetKey(200, 300);
  EXPECT_FALSE(keys->isDirty());
  keys->SetKey(-5, 64);
  EXPECT_EQ(keys->GetKeyState(0), 64);
  keys->ClearKeys();
  EXPECT_TRUE(keys->isDirty());
  EXPECT_EQ(keys->GetKeyState(0), 0);
  EXPECT_EQ(keys->GetKeyState(127), 0);
  EXPECT_EQ(keys->GetNoteDisplayTag(), kTag);
}

// The sub-image a strip shows at x (left strips are 10 wide, right ones 8).
struct StripRead {
  int index;
  bool left;
};

// Each white key holds a 10-wide left strip at offset 4 and an 8-wide right strip at offset 13. A
// plain strip shows 0, or 1 when its white key is down. A strip beside a black key starts at 2,
// adds 1 when that black key is down and 2 when its white key is down: 2 + 1 + 2 = 5 for C's right
// strip. The closing C has no black neighbour, so both its strips show 1.
TEST_F(KeyboardFixture, DrawsEachStripForItsKeysStates) {
  auto read = [&](CCoord x) {
    const CColor c = Pixel(kKeys.left + x, kKeys.top + 50);
    return StripRead{IndexOfRed(c.red), c.green == kKeysLeftGreen};
  };
  // All up: plain strips 0, strips beside black keys 2.
  const int upIndices[14] = {0, 2, 2, 2, 2, 0, 0, 2, 2, 2, 2, 2, 2, 0};
  for (int s = 0; s < 14; ++s) {
    // s / 2 picks the white key of the first octave, and even s reads its left strip, odd s its
    // right.
    const CCoord x = (s / 2) * 18 + (s % 2 == 0 ? 4 : 13);
    EXPECT_EQ(read(x).index, upIndices[s]) << s;
    EXPECT_EQ(read(x).left, s % 2 == 0) << s;
  }
  // C and C# down in the first octave, D down in the second, the closing C.
  keys->SetKey(36, 100);
  keys->SetKey(37, 90);
  keys->SetKey(50, 80);
  keys->SetKey(96, 70);
  EXPECT_EQ(read(4).index, 1);                 // C
  EXPECT_EQ(read(13).index, 2 + 1 + 2);        // right of C: black and white down
  EXPECT_EQ(read(18 + 4).index, 2 + 1 + 0);    // left of D: black down
  EXPECT_EQ(read(126 + 18 + 4).index, 2 + 2);  // D of the second octave
  EXPECT_EQ(read(126 + 18 + 13).index, 2 + 2);
  EXPECT_EQ(read(630 + 4).index, 1);  // closing C
  EXPECT_EQ(read(630 + 13).index, 1);
  keys->ClearKeys();
  EXPECT_EQ(read(4).index, 0);
  EXPECT_EQ(read(13).index, 2);
  EXPECT_EQ(read(630 + 13).index, 0);
}

}  // namespace

}  // namespace keyboards_test
