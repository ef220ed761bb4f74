#pragma once
// ParameterReadouts: up to two text readouts of the parameter under the
// user's hand, kept in the order they were added. Each names the control
// that shows the text, the instruments whose changes it follows, whether it
// rewrites every instrument's text or only the touched one's, and the text's
// format. A touched parameter's name, value and unit are written into the
// "Global Display" text of the instruments the readout shows; the owner
// names the parameter and redraws (ParameterReadoutsHooks_i).
//
// Threads: the editor's thread or a host call (ParameterTouched follows
// every editor change), holding every parameter lock (Synth::TouchReadouts):
// a readout reads any part's value, texts included, and replaces texts.
// Readouts are added while the product opens and cleared when it closes.
// Lifetime: a part of its Synth (SynthParts), holding references to the map
// and the settings texts, both older than it.

#include <cstddef>
#include <cstdint>

class ParameterMap;
class Part_c;
class SynGloIns_c;

// What a readout asks of its owner.
class ParameterReadoutsHooks_i {
 public:
  virtual ~ParameterReadoutsHooks_i() = default;
  // The host's name of host index h, at most ParameterReadouts::kNameBytes - 1 characters.
  virtual void ReadoutName(int32_t hostIndex, char* name) = 0;
  // The readout's own control is redrawn.
  virtual void ReadoutShown(int32_t displayIndex) = 0;
  // The whole editor is redrawn (after each text of a range readout).
  virtual void ReadoutRefresh() = 0;
};

class ParameterReadouts {
 public:
  static constexpr int32_t kMax = 2;
  // A parameter's name, value or unit text with its terminator.
  static constexpr int32_t kNameBytes = 24;

  struct Readout {
    int32_t displayIndex = -1;
    int32_t firstInstrument = 0;
    int32_t endInstrument = 0;
    int32_t mode = 0;    // > 0: every instrument of the range; else the touched one
    int32_t format = 3;  // 2: value unit; 3: name value unit; else the value
  };

  // stride: host indices per instrument.
  ParameterReadouts(const ParameterMap& map, SynGloIns_c& texts, int32_t stride, ParameterReadoutsHooks_i& hooks)
      : map_(map), texts_(texts), stride_(stride), hooks_(hooks) {}
  ParameterReadouts(const ParameterReadouts&) = delete;
  ParameterReadouts& operator=(const ParameterReadouts&) = delete;

  // Ignored once kMax are held.
  void AddParameterReadout(int32_t displayIndex, int32_t firstInstrument, int32_t endInstrument, int32_t mode,
                           int32_t format);
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  // Null outside 0 .. Count() - 1.
  const Readout* Get(int32_t r) const { return r >= 0 && r < count_ ? &readouts_[r] : nullptr; }

  // Host index h was touched: every readout whose instrument range holds
  // its instrument is rewritten.
  void ParameterTouched(int32_t hostIndex);
  // Nothing for a readout without a control or for its own control.
  void UpdateParameterReadout(int32_t readout, int32_t hostIndex);
  // Mode 0: the touched instrument's text.
  void WriteReadoutText(int32_t readout, int32_t hostIndex, int32_t displayIndex);
  // Mode > 0: every instrument's text of the range.
  void WriteReadoutRange(int32_t readout, int32_t hostIndex, int32_t displayIndex);

  // The readout's text for a name, a value and a unit.
  static void Format(char* out, size_t size, int32_t format, const char* name, const char* value, const char* unit);

 private:
  // Formats the owner's value and unit of set `instrument` into that
  // instrument's "Global Display".
  void WriteInstrument(const Readout& readout, const char* name, Part_c* owner, int32_t number, int32_t instrument);

  const ParameterMap& map_;
  SynGloIns_c& texts_;
  const int32_t stride_;
  ParameterReadoutsHooks_i& hooks_;
  Readout readouts_[kMax];
  int32_t count_ = 0;
};
