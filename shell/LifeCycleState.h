#pragma once
// LifeCycleState: where one Synth stands in its life cycle, as flags and
// counters any thread may read.
//
// The life-cycle calls (open, resume, suspend, close, a new sample rate)
// write it on the host's main thread, mostly behind the audio gate; the
// block counts its frames here; a host or editor call raises the host-call
// count for its span. Readers on any thread (the value core, the posting
// rules, the product, tests) take one answer from one atomic, never a
// consistent picture of several: whatever must hold together is decided
// behind the gate (AudioGate), which this class does not replace. No
// allocation, no lock: the audio thread reads and counts here.
//
// The value core and the posting rules get a const reference: they only ask.

#include <atomic>
#include <cstdint>

class LifeCycleState {
 public:
  // A rate at or below this cannot be right; blocks stay silent until a valid one.
  static constexpr float kMinValidRate = 1000.0f;

  // Tables allocated and the product's open complete.
  bool IsOpened() const { return opened_.load(); }
  void SetOpened(bool opened) { opened_.store(opened); }
  // Between resume and suspend.
  bool IsActive() const { return active_.load(); }
  void SetActive(bool active) { active_.store(active); }
  // A resume (or a bank's settling) resets the instruments: no block runs.
  bool IsResumeRunning() const { return resumeRunning_.load(); }
  void SetResumeRunning(bool running) { resumeRunning_.store(running); }

  // The host's rate; valid only above kMinValidRate (NaN is never valid).
  void SetRate(float rate);
  float Rate() const { return rate_.load(); }
  bool IsRateValid() const { return rateValid_.load(); }

  // Frames rendered since construction (wraps); zero until the first block.
  void AddProcessed(int32_t frames) { processedSamples_.fetch_add(static_cast<uint32_t>(frames)); }
  uint32_t ProcessedSamples() const { return processedSamples_.load(); }

  // Clock time (ms) of the last successful open.
  void StampOpen(uint32_t timeMs) { openTime_.store(timeMs); }
  uint32_t OpenTimeMs() const { return openTime_.load(); }

  // Non-zero while the shell or the product builds its parts (construction,
  // open): reactions that would redraw or tell the host wait for zero. A
  // product's open nests inside the shell's (Nest) and ends it (End).
  void BeginConstruction() { constructionCounter_.store(1); }
  void NestConstruction() { constructionCounter_.fetch_add(1); }
  void EndConstruction() { constructionCounter_.store(0); }
  int32_t ConstructionCount() const { return constructionCounter_.load(); }

  // Host and editor calls in progress on all threads (each thread's own count
  // is in SynthThreadState); each Enter is matched by one Leave.
  void EnterHostCall() { hostCallCounter_.fetch_add(1); }
  void LeaveHostCall() { hostCallCounter_.fetch_sub(1); }
  int32_t HostCallCount() const { return hostCallCounter_.load(); }

  // The start-up content is in (display updates wait for it); a bank or a
  // preset was loaded (by the host or the start-up load).
  void MarkStartupLoaded() { startupLoaded_.store(true); }
  bool IsStartupLoaded() const { return startupLoaded_.load(); }
  void MarkBankOrPresetLoaded() { bankOrPresetLoaded_.store(true); }
  bool IsBankOrPresetLoaded() const { return bankOrPresetLoaded_.load(); }

 private:
  std::atomic<bool> opened_{false};
  std::atomic<bool> active_{false};
  std::atomic<bool> resumeRunning_{false};
  std::atomic<float> rate_{-1.0f};
  std::atomic<bool> rateValid_{false};
  std::atomic<uint32_t> processedSamples_{0};
  std::atomic<uint32_t> openTime_{0};
  std::atomic<int32_t> constructionCounter_{1};
  std::atomic<int32_t> hostCallCounter_{0};
  std::atomic<bool> startupLoaded_{false};
  std::atomic<bool> bankOrPresetLoaded_{false};
};
