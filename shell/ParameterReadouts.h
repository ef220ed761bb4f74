#pragma once
// ParameterReadouts: up to two text readouts of the parameter under the
// user's hand, kept in the order they were added. Each names the control
// that shows the text, the instruments whose changes it follows, whether it
// rewrites every instrument's text or only the touched one's, and the text's
// format. A touched parameter's name, value and unit are written into the
// "Global Display" text of the instruments the readout shows. The Synth
// names the parameter as the host reads it (ParameterReadoutsHooks_i, which
// it implements); the editor notices redraw.
//
// Threads: the editor's thread or a host call (ParameterTouched follows
// every editor change), holding every parameter lock (Synth::TouchReadouts):
// a readout reads any part's value, texts included, and replaces texts.
// Readouts are added while the product opens and cleared when it closes.
// Lifetime: a part of its Synth (SynthParts), holding references to the map,
// the settings texts and the editor notices, all older than it.

#include <cstddef>
#include <cstdint>

class EditorNotices;
class ParameterMap;
class Part_c;
class SynGloIns_c;

// What a readout asks of its owner: the host's name of host index h, at
// most ParameterReadouts::kNameBytes - 1 characters (the VST call).
class ParameterReadoutsHooks_i {
 public:
  virtual void getParameterName(int32_t hostIndex, char* name) = 0;

 protected:
  ~ParameterReadoutsHooks_i() = default;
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

  // stride: host indices per instrument; owner: the key of the owner's
  // per-thread state (whether a redraw comes from a host call).
  ParameterReadouts(const ParameterMap& map, SynGloIns_c& texts, int32_t stride, const EditorNotices& notices,
                    const void* owner, ParameterReadoutsHooks_i& hooks)
      : map_(map), texts_(texts), stride_(stride), notices_(notices), owner_(owner), hooks_(hooks) {}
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
  const EditorNotices& notices_;
  const void* const owner_;
  ParameterReadoutsHooks_i& hooks_;
  Readout readouts_[kMax];
  int32_t count_ = 0;
};
