// What the test host tells a plug-in and what it hears back from it.
//
// Every plug-in instance gets one HostState; the C callback that plug-ins call
// (HostCallback) finds it through the effect record's user field. Plug-ins may
// call the host from any thread (automation from an editor or worker thread
// while the audio thread asks for the time), so everything here is guarded by
// one mutex and the time info is handed out as a per-thread copy.
#pragma once

#include "platform/vst/VstInterface.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vsthost {

inline constexpr const char* kHostVendor = "Dravo Tools";
inline constexpr const char* kHostProduct = "vsthost";
inline constexpr VstInt32 kHostVendorVersion = 1000;

struct AutomationRecord {
  VstInt32 index;
  float value;
};

struct HostMidiRecord {
  VstInt32 deltaFrames;
  unsigned char bytes[3];
};

class HostState {
 public:
  // Recorded lists stop growing here; the counters keep counting.
  static constexpr std::size_t kRecordCap = 100000;

  HostState() = default;
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // Answers of the callback.
  void SetSampleRate(double rate);
  void SetBlockSize(VstInt32 frames);
  void SetTempo(double bpm);
  void SetPlaying(bool playing);
  void SetSupplyIdle(bool supply);
  bool SuppliesIdle() const;
  void SetCurrentId(VstInt32 id);
  void SetPins(VstInt32 inputs, VstInt32 outputs);

  // Transport: rewinds to sample 0 / moves on after a rendered block.
  void ResetTransport();
  void AdvanceTransport(VstInt32 frames);
  VstTimeInfo TimeInfo() const;

  // What the plug-in told the host.
  std::vector<AutomationRecord> Automation() const;
  std::vector<HostMidiRecord> HostEvents() const;
  std::size_t AutomationCount() const;
  std::size_t BeginEditCount() const;
  std::size_t EndEditCount() const;
  VstInt32 Outputs() const;
  VstInt32 Inputs() const;
  void ClearRecords();

  VstIntPtr Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  VstIntPtr AnswerCanDo(const char* text) const;
  void RecordEvents(const VstEvents* events);
  VstTimeInfo TimeInfoLocked() const;

  mutable std::mutex mutex_;
  double sampleRate_ = 44100.0;
  VstInt32 blockSize_ = 512;
  double tempo_ = 120.0;
  bool playing_ = true;
  bool supplyIdle_ = true;
  VstInt32 currentId_ = 0;
  VstInt32 inputs_ = 0;
  VstInt32 outputs_ = 0;
  double samplePos_ = 0.0;
  double ppqPos_ = 0.0;
  bool transportChanged_ = true;

  std::vector<AutomationRecord> automation_;
  std::vector<HostMidiRecord> hostEvents_;
  std::size_t automationCount_ = 0;
  std::size_t beginEditCount_ = 0;
  std::size_t endEditCount_ = 0;
};

// The callback handed to plug-ins. Calls made while an entry point runs (before
// the effect record carries its HostState) go to the state of the instance
// being loaded on this thread; calls without any known state get a shared
// default one.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// Marks the HostState that answers for effects being created on this thread.
class LoadingScope {
 public:
  explicit LoadingScope(HostState* state);
  ~LoadingScope();
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  HostState* previous_;
};

}  // namespace vsthost
