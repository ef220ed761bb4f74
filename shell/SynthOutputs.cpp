// Output layout, pin names, the output probe and the prefill of the host's
// buffers. Outputs are numbered pairs first (pair p is outputs 2p, 2p + 1),
// then the mono outputs.
#include <cstdio>
#include <cstring>

#include "shell/Instrument.h"
#include "shell/QueueCommand.h"
#include "shell/SharedTables.h"
#include "shell/Synth.h"

namespace {

char NameChar(const char* name, size_t i) {
  if (name == nullptr) return ' ';
  const size_t length = strnlen(name, i + 1);
  return length > i ? name[i] : ' ';
}

}  // namespace

void Synth::SetOutputLayout(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs) {
  // Only a layout larger than any before allocates; that never happens on
  // the audio thread (the probe only shrinks the layout).
  outputs_.Set(stereoPairs, monoOutputs, inputs);
  if (audioMaster == nullptr) return;
  // The probe runs in the first block: the host, which may read the effect
  // record's counts on its own threads, learns the new count on the idle side.
  if (OnAudioSide()) {
    PostIdleCommand(IdleQueueCommand::kOutputCount, 0, 0, nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
    return;
  }
  PublishOutputCount();
}

void Synth::PublishOutputCount() {
  if (audioMaster == nullptr) return;
  setNumOutputs(outputs_.Count());
  setNumInputs(outputs_.Inputs());
}

void Synth::ApplyOutputSelection(int32_t instrument) {
  if (!instrumentTable_ || instrument < 0 || instrument >= config_.instruments) return;
  Instrument_c* target = instrumentTable_[static_cast<size_t>(instrument)];
  if (target == nullptr) return;
  const int32_t pairs = outputs_.Pairs();
  const int32_t mono = outputs_.Mono();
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
  const int32_t pairs = outputs_.Pairs();
  if (pairs == 1 && outputs_.Mono() == 0) {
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
  if (host_.Id() != kHostCubase) {
    const int32_t configuredPairs = outputs_.Pairs();
    int32_t pairs = configuredPairs;
    int32_t mono = outputs_.Mono();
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
    SetOutputLayout(pairs, mono, outputs_.Inputs());
    // Instruments that sent to an output the host does not connect fall back
    // to the first one. The probe may run before the gate (the prefill), so
    // the instrument table is read only while no open, close or resume can
    // run; the lock is only tried, never waited for.
    if (gate_.Serial().TryEnter()) {
      for (int32_t i = 0; i < config_.instruments; ++i) {
        if (synGloIns_.GetInt(i, SynGloIns_c::kOutputSelection) >= pairs + mono) ApplyOutputSelection(i);
      }
      gate_.Serial().Leave();
    }
    RefreshEditor();
    RequestDisplayUpdate();
  }
  outputsProbed_.store(true);
}

void Synth::CheckOutputBuffers(float** outputs) {
  if (!outputsProbed_.load()) ProbeConnectedOutputs();
  if (outputs_.Track(outputs)) OnOutputBuffersChanged();
}

void Synth::ClearOutputs(float** outputs, int32_t frames) {
  if (!outputsProbed_.load()) ProbeConnectedOutputs();
  if (outputs == nullptr) return;
  const int32_t count = outputs_.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (outputs[i] == nullptr) break;
    FillSilence(outputs[i], frames);
  }
}

void Synth::RequestDisplayUpdate() {
  // Hosts asking for program names before the start-up content is in would
  // only get placeholders.
  if (!startupLoaded_.load()) return;
  // The host redraws and asks for names under its own locks: never from the
  // audio side (the output probe, a reaction to automation).
  if (OnAudioSide()) {
    PostIdleCommand(IdleQueueCommand::kDisplayUpdate, 0, 0, nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
    return;
  }
  updateDisplay();
}
