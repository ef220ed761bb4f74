// Output layout, pin names, the output probe, the prefill of the host's
// buffers and the shell's own inputs. Outputs are numbered pairs first (pair
// p is outputs 2p, 2p + 1), then the mono outputs.
#include "shell/AudioPorts.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/Lock.h"
#include "platform/vst/AudioEffectX.h"
#include "shell/HostIdentity.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/SharedTables.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"

namespace {

char NameChar(const char* name, size_t i) {
  if (name == nullptr) return ' ';
  const size_t length = strnlen(name, i + 1);
  return length > i ? name[i] : ' ';
}

}  // namespace

AudioPorts::AudioPorts(AudioPortHooks_i& hooks, const SynthConfig& config, const HostIdentity& host,
                       SynGloIns_c& settings, const InstrumentSlots& instruments, Lock_c& lifeCycleLock)
    : hooks_(hooks),
      config_(config),
      host_(host),
      settings_(settings),
      instruments_(instruments),
      lifeCycleLock_(lifeCycleLock) {}

void AudioPorts::SetOutputLayout(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs) {
  // Only a layout larger than any before allocates; that never happens on
  // the audio thread (the probe only shrinks the layout).
  layout_.Set(stereoPairs, monoOutputs, inputs);
  // The probe runs in the first block: the host, which may read the effect
  // record's counts on its own threads, learns the new count on the idle side.
  hooks_.AnnounceOutputCount();
}

void AudioPorts::ApplyOutputSelection(int32_t instrument) {
  if (instrument < 0 || instrument >= config_.instruments) return;
  Instrument_c* target = instruments_.Get(instrument);
  if (target == nullptr) return;
  const int32_t pairs = layout_.Pairs();
  const int32_t mono = layout_.Mono();
  int32_t selection = settings_.GetInt(instrument, SynGloIns_c::kOutputSelection);
  if (selection < 0 || selection >= pairs + mono) {
    selection = 0;
    settings_.SetInt(instrument, SynGloIns_c::kOutputSelection, 0);
  }
  // A pair's first channel is 2p; mono outputs follow the pairs' channels.
  target->SetOutputChannel(selection < pairs ? 2 * selection : pairs + selection);
}

bool AudioPorts::GetPinProperties(int32_t index, VstPinProperties* properties) const {
  if (properties == nullptr) return false;
  const char* name = config_.productName;
  const int32_t pairs = layout_.Pairs();
  if (pairs == 1 && layout_.Mono() == 0) {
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

void AudioPorts::ProbeConnectedOutputs() {
  // These hosts report pins unreliably; the configured layout stays.
  if (!host_.ReportsPinsUnreliably()) {
    const int32_t configuredPairs = layout_.Pairs();
    int32_t pairs = configuredPairs;
    int32_t mono = layout_.Mono();
    for (int32_t p = 0; p < pairs; ++p) {
      if (!hooks_.IsPortConnected(2 * p) || !hooks_.IsPortConnected(2 * p + 1)) {
        pairs = p;
        break;
      }
    }
    for (int32_t m = 0; m < mono; ++m) {
      if (!hooks_.IsPortConnected(2 * configuredPairs + m)) {
        mono = m;
        break;
      }
    }
    if (2 * pairs + mono < 2) pairs = 1;
    SetOutputLayout(pairs, mono, layout_.Inputs());
    // Instruments that sent to an output the host does not connect fall back
    // to the first one. The probe may run before the gate (the prefill), so
    // the instrument table is read only while no open, close or resume can
    // run; the lock is only tried, never waited for.
    if (lifeCycleLock_.TryEnter()) {
      for (int32_t i = 0; i < config_.instruments; ++i) {
        if (settings_.GetInt(i, SynGloIns_c::kOutputSelection) >= pairs + mono) ApplyOutputSelection(i);
      }
      lifeCycleLock_.Leave();
    }
    hooks_.RefreshEditor();
    hooks_.RequestDisplayUpdate();
  }
  probed_.store(true);
}

void AudioPorts::CheckOutputBuffers(float** outputs) {
  ProbeOnce();
  if (layout_.Track(outputs)) hooks_.OnOutputBuffersChanged();
}

void AudioPorts::ClearOutputs(float** outputs, int32_t frames) {
  ProbeOnce();
  if (outputs == nullptr) return;
  const int32_t count = layout_.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (outputs[i] == nullptr) break;
    FillSilence(outputs[i], frames);
  }
}

void AudioPorts::SetBlockSize(int32_t frames) {
  if (layout_.Inputs() > 0) {
    // Room for renderers that read a little past the end.
    const size_t size = static_cast<size_t>(frames) + 17;
    inputBufferL_.reset(new (std::nothrow) float[size]());
    inputBufferR_.reset(new (std::nothrow) float[size]());
  }
  busFrames_.store(frames);
}

void AudioPorts::SelectInputs(float** inputs) {
  if (layout_.Inputs() <= 0 || inputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr) return;
  if (host_.PassesUnusableInputs()) {
    currentInputL_ = inputBufferL_.get();
    currentInputR_ = inputBufferR_.get();
  } else {
    currentInputL_ = inputs[0];
    currentInputR_ = inputs[1];
  }
}

void AudioPorts::AdvanceInputPointers(int32_t frames) {
  // Without inputs both stay null.
  if (currentInputL_ != nullptr) currentInputL_ += frames;
  if (currentInputR_ != nullptr) currentInputR_ += frames;
}

void AudioPorts::BeginPieces() {
  pieceInputL_ = currentInputL_;
  pieceInputR_ = currentInputR_;
}

float** AudioPorts::StartPiece(float** outputs, int32_t done) {
  if (pieceInputL_ != inputBufferL_.get()) {
    currentInputL_ = pieceInputL_ != nullptr ? pieceInputL_ + done : nullptr;
    currentInputR_ = pieceInputR_ != nullptr ? pieceInputR_ + done : nullptr;
  }
  return layout_.PieceOutputs(outputs, done);
}

void AudioPorts::EndPieces() {
  currentInputL_ = pieceInputL_;
  currentInputR_ = pieceInputR_;
}
