/*
 * Answers the callback that plug-ins call. HostCallback chooses the HostState from effect->user,
 * else the one a LoadingScope set on this thread, else a process-wide default. Answer then handles
 * each opcode under that state's mutex. The setters change what later answers report,
 * AdvanceTransport moves the sample and beat positions after each block, and automation and MIDI
 * sent by the plug-in are recorded and read back as copies.
 */
#include "tools/vsthost/HostState.h"

#include <cmath>
#include <cstring>

namespace vsthost {
namespace {

// Kept per thread so that loading on one thread does not redirect callbacks made during a load on
// another thread.
thread_local HostState* tLoading = nullptr;

HostState& DefaultState() {
  // Built on first use and shared by every call that has no known state.
  static HostState state;
  return state;
}

void CopyText(void* ptr, const char* text, std::size_t limit) {
  if (ptr == nullptr) return;
  auto* out = static_cast<char*>(ptr);
  std::size_t n = std::strlen(text);
  // Leaves room for the terminator: with a limit of 64, a 70-character text keeps 63 characters
  // followed by '\0'. The limit must be above zero.
  if (n >= limit) n = limit - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

// Scopes nest: each one saves the previous mark and puts it back in its destructor.
LoadingScope::LoadingScope(HostState* state) : previous_(tLoading) {
  tLoading = state;
}
LoadingScope::~LoadingScope() {
  tLoading = previous_;
}

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  HostState* state = nullptr;
  if (effect != nullptr && effect->user != nullptr)
    state = static_cast<HostState*>(effect->user);
  else if (tLoading != nullptr)
    state = tLoading;
  else
    state = &DefaultState();
  return state->Answer(effect, opcode, index, value, ptr, opt);
}

void HostState::SetSampleRate(double rate) {
  std::lock_guard lock(mutex_);
  sampleRate_ = rate;
}

void HostState::SetBlockSize(VstInt32 frames) {
  std::lock_guard lock(mutex_);
  blockSize_ = frames;
}

void HostState::SetTempo(double bpm) {
  std::lock_guard lock(mutex_);
  // The changed flag is set only on a real change. The next AdvanceTransport clears it, so it is
  // reported only until the next rendered block.
  if (bpm != tempo_) transportChanged_ = true;
  tempo_ = bpm;
}

void HostState::SetPlaying(bool playing) {
  std::lock_guard lock(mutex_);
  if (playing != playing_) transportChanged_ = true;
  playing_ = playing;
}

void HostState::SetSupplyIdle(bool supply) {
  std::lock_guard lock(mutex_);
  supplyIdle_ = supply;
}

bool HostState::SuppliesIdle() const {
  std::lock_guard lock(mutex_);
  return supplyIdle_;
}

void HostState::SetCurrentId(VstInt32 id) {
  std::lock_guard lock(mutex_);
  currentId_ = id;
}

void HostState::SetPins(VstInt32 inputs, VstInt32 outputs) {
  std::lock_guard lock(mutex_);
  inputs_ = inputs;
  outputs_ = outputs;
}

void HostState::ResetTransport() {
  std::lock_guard lock(mutex_);
  samplePos_ = 0.0;
  ppqPos_ = 0.0;
  transportChanged_ = true;
}

void HostState::AdvanceTransport(VstInt32 frames) {
  std::lock_guard lock(mutex_);
  if (frames <= 0 || sampleRate_ <= 0.0) return;
  samplePos_ += frames;
  // Quarter notes advance by seconds times beats per second: 512 frames at 44100 Hz and 120 bpm
  // add about 0.0232. The sample position moves even when stopped.
  if (playing_) ppqPos_ += frames / sampleRate_ * tempo_ / 60.0;
  transportChanged_ = false;
}

VstTimeInfo HostState::TimeInfoLocked() const {
  VstTimeInfo info{};
  info.samplePos = samplePos_;
  info.sampleRate = sampleRate_;
  info.ppqPos = ppqPos_;
  info.tempo = tempo_;
  // Bars of 4/4: a bar starts every four quarter notes.
  info.barStartPos = std::floor(ppqPos_ / 4.0) * 4.0;
  info.timeSigNumerator = 4;
  info.timeSigDenominator = 4;
  info.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
  if (playing_) info.flags |= kVstTransportPlaying;
  if (transportChanged_) info.flags |= kVstTransportChanged;
  return info;
}

VstTimeInfo HostState::TimeInfo() const {
  std::lock_guard lock(mutex_);
  return TimeInfoLocked();
}

std::vector<AutomationRecord> HostState::Automation() const {
  std::lock_guard lock(mutex_);
  return automation_;
}

std::vector<HostMidiRecord> HostState::HostEvents() const {
  std::lock_guard lock(mutex_);
  return hostEvents_;
}

std::size_t HostState::AutomationCount() const {
  std::lock_guard lock(mutex_);
  return automationCount_;
}

std::size_t HostState::BeginEditCount() const {
  std::lock_guard lock(mutex_);
  return beginEditCount_;
}

std::size_t HostState::EndEditCount() const {
  std::lock_guard lock(mutex_);
  return endEditCount_;
}

VstInt32 HostState::Outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

VstInt32 HostState::Inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void HostState::ClearRecords() {
  std::lock_guard lock(mutex_);
  automation_.clear();
  hostEvents_.clear();
  automationCount_ = beginEditCount_ = endEditCount_ = 0;
}

// Reads supplyIdle_ without locking, because its caller Answer already holds the mutex.
VstIntPtr HostState::AnswerCanDo(const char* text) const {
  if (text == nullptr) return 0;
  static constexpr const char* kYes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                                         "receiveVstMidiEvent"};
  for (const char* yes : kYes) {
    if (std::strcmp(text, yes) == 0) return 1;
  }
  if (std::strcmp(text, "supplyIdle") == 0) return supplyIdle_ ? 1 : 0;
  return 0;
}

void HostState::RecordEvents(const VstEvents* events) {
  if (events == nullptr || events->numEvents <= 0) return;
  // A plug-in's list is trusted no further than a sane count.
  const VstInt32 count = events->numEvents < 4096 ? events->numEvents : 4096;
  for (VstInt32 i = 0; i < count; ++i) {
    const VstEvent* event = events->events[i];
    if (event == nullptr) continue;
    // Non-MIDI events are skipped, and once kRecordCap MIDI events are stored, further ones are
    // dropped.
    if (event->type != kVstMidiType || hostEvents_.size() >= kRecordCap) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    HostMidiRecord record{};
    record.deltaFrames = midi->deltaFrames;
    for (int b = 0; b < 3; ++b) record.bytes[b] = static_cast<unsigned char>(midi->midiData[b]);
    hostEvents_.push_back(record);
  }
}

VstIntPtr HostState::Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // The time info lives per thread, so an answer stays intact while another
  // thread asks again.
  thread_local VstTimeInfo timeInfo{};

  std::lock_guard lock(mutex_);
  switch (opcode) {
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterCurrentId:
      return currentId_;
    case audioMasterAutomate:
      // The counter keeps rising after the list stops at kRecordCap.
      ++automationCount_;
      if (automation_.size() < kRecordCap) automation_.push_back({index, opt});
      return 0;
    case audioMasterBeginEdit:
      ++beginEditCount_;
      return 1;
    case audioMasterEndEdit:
      ++endEditCount_;
      return 1;
    case audioMasterIdle:
    case audioMasterNeedIdle:
    case audioMasterWantMidi:
    case audioMasterUpdateDisplay:
      return 1;
    case audioMasterIOChanged:
      if (effect != nullptr) {
        inputs_ = effect->numInputs;
        outputs_ = effect->numOutputs;
      }
      return 1;
    case audioMasterPinConnected: {
      // value 0 asks about an input, anything else about an output; 0 means connected.
      const VstInt32 pins = value == 0 ? inputs_ : outputs_;
      // An index outside the pin count answers 1, meaning not connected.
      return (index >= 0 && index < pins) ? 0 : 1;
    }
    case audioMasterGetTime:
      // The returned pointer refers to this thread's copy, which the same thread's next time
      // request overwrites.
      timeInfo = TimeInfoLocked();
      return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents:
      RecordEvents(static_cast<const VstEvents*>(ptr));
      return 1;
    case audioMasterGetSampleRate:
      // The rate is truncated to an integer, so 44100.0 becomes 44100.
      return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize:
      return blockSize_;
    case audioMasterGetVendorString:
      CopyText(ptr, kHostVendor, kVstMaxVendorStrLen);
      // Reports success only when a buffer was given to copy into.
      return ptr != nullptr ? 1 : 0;
    case audioMasterGetProductString:
      CopyText(ptr, kHostProduct, kVstMaxProductStrLen);
      return ptr != nullptr ? 1 : 0;
    case audioMasterGetVendorVersion:
      return kHostVendorVersion;
    case audioMasterCanDo:
      return AnswerCanDo(static_cast<const char*>(ptr));
    // Every unlisted opcode answers 0.
    default:
      return 0;
  }
}

}  // namespace vsthost
