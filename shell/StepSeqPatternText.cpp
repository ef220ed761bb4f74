/*
 * Keeps an arpeggiator step pattern as a fixed-length text and converts between that text and step
 * values. Each byte is stored with kBias added and read back through Unbias. Notes and velocities
 * are clamped on reading, so any byte content gives values in range. The default text is built
 * once in g_default and copied by the constructor.
 */
#include "shell/StepSeqPatternText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kDefaultLength = 16;
constexpr StepSeqStep kDefaultStep{};

struct DefaultPattern {
  char text[StepSeqPatternText::kTextLength + 1];
  DefaultPattern() {
    text[0] = StepSeqPatternText::HeaderByte(0);
    text[1] = StepSeqPatternText::HeaderByte(kDefaultLength);
    for (int32_t i = 0; i < StepSeqPatternText::kSteps; ++i) {
      // Note 60 and velocity 100 are stored as bytes 61 and 101.
      text[2 + 2 * i] = static_cast<char>(kDefaultStep.note + StepSeqPatternText::kBias);
      text[3 + 2 * i] = static_cast<char>(kDefaultStep.velocity + StepSeqPatternText::kBias);
    }
    text[StepSeqPatternText::kTextLength] = 0;
  }
};

const DefaultPattern g_default;

// A stored byte back to its value: the bias comes off, and a byte that was
// damaged to 0 (only possible in memory, never in a valid text) reads as 0.
int32_t Unbias(char c) {
  // Read as unsigned, so a tie of 128, stored as 129, comes back as 128 rather than as a negative
  // value.
  const int32_t v = static_cast<uint8_t>(c);
  return v > 0 ? v - StepSeqPatternText::kBias : 0;
}

uint8_t HoldNote(int32_t v) {
  return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, StepSeqPatternText::kMaxNote));
}

uint8_t HoldVelocity(int32_t v) {
  return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, StepSeqPatternText::kTie));
}

}  // namespace

StepSeqPatternText::StepSeqPatternText() {
  std::memcpy(text_, g_default.text, sizeof text_);
}

const char* StepSeqPatternText::DefaultText() {
  return g_default.text;
}

char StepSeqPatternText::HeaderByte(int32_t value) {
  // A value of -5 clamps to 0 and is stored as 1; 200 clamps to 128 and is stored as 129.
  return static_cast<char>(std::clamp<int32_t>(value, 0, kSteps) + kBias);
}

bool StepSeqPatternText::Assign(const char* text) {
  if (!text || std::strlen(text) != static_cast<size_t>(kTextLength)) return false;
  // Copies the terminator as well.
  std::memcpy(text_, text, kTextLength + 1);
  return true;
}

StepSeqStep StepSeqPatternText::GetStep(int32_t i) const {
  if (i < 0 || i >= kSteps) return kDefaultStep;
  // Step i lives at bytes 2 + 2i and 3 + 2i, so step 127 uses bytes 256 and 257, the last two
  // before the terminator.
  return StepSeqStep{HoldNote(Unbias(text_[2 + 2 * i])), HoldVelocity(Unbias(text_[3 + 2 * i]))};
}

void StepSeqPatternText::SetStep(int32_t i, StepSeqStep step) {
  if (i < 0 || i >= kSteps) return;
  text_[2 + 2 * i] = static_cast<char>(HoldNote(step.note) + kBias);
  text_[3 + 2 * i] = static_cast<char>(HoldVelocity(step.velocity) + kBias);
}

int32_t StepSeqPatternText::GetCurrentStep() const {
  return Unbias(text_[0]);
}

int32_t StepSeqPatternText::GetLength() const {
  return Unbias(text_[1]);
}

void StepSeqPatternText::SetLength(int32_t length) {
  text_[1] = HeaderByte(length);
}

bool StepSeqPatternText::ParseSteps(const char* text, uint8_t* notes, uint8_t* velocities) {
  if (!text || !notes || !velocities || std::strlen(text) != static_cast<size_t>(kTextLength)) return false;
  for (int32_t i = 0; i < kSteps; ++i) {
    notes[i] = HoldNote(Unbias(text[2 + 2 * i]));
    velocities[i] = HoldVelocity(Unbias(text[3 + 2 * i]));
  }
  return true;
}
