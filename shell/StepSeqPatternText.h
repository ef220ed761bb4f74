// StepSeqPatternText: the step pattern of the arpeggiator as the text value it
// is stored in. The text is exactly kTextLength characters: character 0 holds
// the current step + 1, character 1 the pattern length + 1, then every step
// has two characters, note + 1 and velocity + 1, so no character is ever 0 and
// the pattern survives wherever a text parameter goes (chunks, module files,
// the editor's step grid). A step velocity of 0 is a rest, 128 a tie.
#pragma once

#include <cstdint>

struct StepSeqStep {
  uint8_t note = 60;
  uint8_t velocity = 100;
};

class StepSeqPatternText {
 public:
  static constexpr int32_t kSteps = 128;
  static constexpr int32_t kTextLength = 2 + 2 * kSteps;
  static constexpr uint8_t kRest = 0;
  static constexpr uint8_t kTie = 128;
  static constexpr uint8_t kMaxNote = 127;
  // Header and step bytes carry their value + 1.
  static constexpr uint8_t kBias = 1;

  // The default pattern: step 1, length 16, every step note 60 velocity 100.
  StepSeqPatternText();

  // The whole text (kTextLength characters and a terminator).
  const char* GetText() const { return text_; }
  // Takes a text of exactly kTextLength characters; any other text (or null)
  // changes nothing and gives false.
  bool Assign(const char* text);

  // Steps outside 0..kSteps-1 read as the default step and are not written.
  // Read values are held to their ranges (note 0..127, velocity 0..128),
  // whatever bytes the text carries.
  StepSeqStep GetStep(int32_t i) const;
  void SetStep(int32_t i, StepSeqStep step);

  // Header fields, stored as value + 1; values are held to 0..kSteps.
  int32_t GetCurrentStep() const;
  int32_t GetLength() const;
  void SetLength(int32_t length);

  // The default text (kTextLength characters and a terminator).
  static const char* DefaultText();
  // Header bytes of a step or length value, as the text stores them.
  static char HeaderByte(int32_t value);
  // The steps of a text into two arrays of kSteps; false (nothing written)
  // unless the text is exactly kTextLength characters.
  static bool ParseSteps(const char* text, uint8_t* notes, uint8_t* velocities);

 private:
  char text_[kTextLength + 1];
};
