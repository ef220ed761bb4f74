#pragma once
// ParameterReadouts: up to two text readouts of the parameter under the
// user's hand, kept in the order they were added. Each names the control
// that shows the text, the instruments whose changes it follows, whether it
// rewrites every instrument's text or only the touched one's, and the text's
// format. The Synth fills the texts (Synth::WriteReadoutText and
// Synth::WriteReadoutRange); this keeps the table and the formatting.

#include <cstddef>
#include <cstdint>

class ParameterReadouts {
 public:
  static constexpr int32_t kMax = 2;

  struct Readout {
    int32_t displayIndex = -1;
    int32_t firstInstrument = 0;
    int32_t endInstrument = 0;
    int32_t mode = 0;    // > 0: every instrument of the range; else the touched one
    int32_t format = 3;  // 2: value unit; 3: name value unit; else the value
  };

  // Ignored once kMax are held.
  void Add(const Readout& readout);
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  // Null outside 0 .. Count() - 1.
  const Readout* Get(int32_t r) const { return r >= 0 && r < count_ ? &readouts_[r] : nullptr; }

  // The readout's text for a name, a value and a unit.
  static void Format(char* out, size_t size, int32_t format, const char* name, const char* value, const char* unit);

 private:
  Readout readouts_[kMax];
  int32_t count_ = 0;
};
