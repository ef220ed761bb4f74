// Output layout, pin names, the output probe and the prefill of the host's
// buffers. Outputs are numbered pairs first (pair p is outputs 2p, 2p + 1),
// then the mono outputs.
#include <cstdio>
#include <cstring>

#include "shell/Instrument.h"
#include "shell/SharedTables.h"
#include "shell/Synth.h"

namespace {

// A probe may turn a mono-only layout into one pair plus the mono outputs, so
// the arrays keep room for one more pair than the layout needs.
constexpr int32_t kSpareOutputs = 2;

char NameChar(const char* name, size_t i) {
  if (name == nullptr) return ' ';
  const size_t length = strnlen(name, i + 1);
  return length > i ? name[i] : ' ';
}

}  // namespace

void Synth::SetOutputLayout(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs) {
  const int32_t pairs = stereoPairs > 0 ? stereoPairs : 0;
  const int32_t mono = monoOutputs > 0 ? monoOutputs : 0;
  const int32_t count = 2 * pairs + mono;
  if (count > outputCapacity_ || !outputCache_) {
    // Only a layout larger than any before allocates; that never happens on
    // the audio thread (the probe only shrinks the layout).
    const int32_t capacity = count + kSpareOutputs;
    outputCache_ = std::make_unique<float*[]>(static_cast<size_t>(capacity));
    outputUnchanged_ = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    pieceOutputs_ = std::make_unique<float*[]>(static_cast<size_t>(capacity));
    outputCapacity_ = capacity;
  }
  for (int32_t i = 0; i < outputCapacity_; ++i) {
    outputCache_[static_cast<size_t>(i)] = nullptr;
    outputUnchanged_[static_cast<size_t>(i)] = 0;
  }
  stereoPairs_ = pairs;
  monoOutputs_ = mono;
  inputs_ = inputs > 0 ? inputs : 0;
  outputCount_ = count;
  selectableOutputs_ = pairs + mono;
  if (audioMaster != nullptr) {
    setNumOutputs(count);
    setNumInputs(inputs_);
  }
}

void Synth::ApplyOutputSelection(int32_t instrument) {
  if (!instrumentTable_ || instrument < 0 || instrument >= config_.instruments) return;
  Instrument_c* target = instrumentTable_[static_cast<size_t>(instrument)];
  if (target == nullptr) return;
  const int32_t pairs = stereoPairs_.load();
  const int32_t mono = monoOutputs_.load();
  int32_t selection = synGloIns_.GetInt(instrument, SynGloIns_c::kOutputSelection);
  if (selection < 0 || selection >= pairs + mono) {
    selection = 0;
    synGloIns_.SetInt(instrument, SynGloIns_c::kOutputSelection, 0);
  }
  // A pair's first channel is 2p; mono outputs follow the pairs' channels.
  target->SetOutputChannel(selection < pairs ? 2 * selection : pairs + selection);
}

bool Synth::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (properties == nullptr) return false;
  const char* name = config_.productName;
  const int32_t pairs = stereoPairs_.load();
  if (pairs == 1 && monoOutputs_.load() == 0) {
    std::snprintf(properties->label, sizeof properties->label, "%.6s", name != nullptr ? name : "");
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
  }
  const char first = NameChar(name, 0);
  const char second = NameChar(name, 1);
  if (index < 2 * pairs) {
    std::snprintf(properties->label, sizeof properties->label, "%c%c S%02d", first, second,
                  static_cast<int>(index / 2 + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
  } else {
    std::snprintf(properties->label, sizeof properties->label, "%c%c M%02d", first, second,
                  static_cast<int>(index - 2 * pairs + 1));
    properties->flags = kVstPinIsActive;
  }
  return true;
}

void Synth::ProbeConnectedOutputs() {
  // These hosts report pins unreliably; the configured layout stays.
  if (hostId_ != kHostCubase) {
    const int32_t configuredPairs = stereoPairs_.load();
    int32_t pairs = configuredPairs;
    int32_t mono = monoOutputs_.load();
    for (int32_t p = 0; p < pairs; ++p) {
      if (!isOutputConnected(2 * p) || !isOutputConnected(2 * p + 1)) {
        pairs = p;
        break;
      }
    }
    for (int32_t m = 0; m < mono; ++m) {
      if (!isOutputConnected(2 * configuredPairs + m)) {
        mono = m;
        break;
      }
    }
    if (2 * pairs + mono < 2) pairs = 1;
    SetOutputLayout(pairs, mono, inputs_);
    // Instruments that sent to an output the host does not connect fall back
    // to the first one. The probe may run before the gate (the prefill), so
    // the instrument table is read only while no open, close or resume can
    // run; the lock is only tried, never waited for.
    if (lifecycleLock_.TryEnter()) {
      for (int32_t i = 0; i < config_.instruments; ++i) {
        if (synGloIns_.GetInt(i, SynGloIns_c::kOutputSelection) >= pairs + mono) ApplyOutputSelection(i);
      }
      lifecycleLock_.Leave();
    }
    RefreshEditor();
    RequestDisplayUpdate();
  }
  outputsProbed_ = true;
}

void Synth::CheckOutputBuffers(float** outputs) {
  if (!outputsProbed_) ProbeConnectedOutputs();
  if (outputs == nullptr) return;
  bool changed = false;
  const int32_t count = outputCount_.load();
  for (int32_t i = 0; i < count; ++i) {
    const auto slot = static_cast<size_t>(i);
    const bool same = outputCache_[slot] == outputs[i];
    outputUnchanged_[slot] = same ? 1 : 0;
    if (!same) {
      outputCache_[slot] = outputs[i];
      changed = true;
    }
  }
  if (changed) OnOutputBuffersChanged();
}

void Synth::ClearOutputs(float** outputs, int32_t frames) {
  if (!outputsProbed_) ProbeConnectedOutputs();
  if (outputs == nullptr) return;
  const int32_t count = outputCount_.load();
  for (int32_t i = 0; i < count; ++i) {
    if (outputs[i] == nullptr) break;
    FillSilence(outputs[i], frames);
  }
}

void Synth::RefreshEditor() {
  if (editorLink_ != nullptr) editorLink_->RequestFullRefresh();
}

// Program-name display updates come with the programs; nothing to tell yet.
void Synth::RequestDisplayUpdate() {}
