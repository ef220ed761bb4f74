#pragma once
// AudioPorts: the shell's audio ports as the host sees them and the buffers
// behind them. It keeps the output layout (OutputLayout: stereo pairs first,
// pair p being outputs 2p and 2p + 1, then mono outputs, with the host's
// pointers of the current block), the probe that cuts the layout to the
// outputs the host really connects, each instrument's output channel from
// its "Output Selection", the pin names, the prefill of the host's buffers,
// the bus size (the host's announced block size), and the shell's own input
// buffers with the running input pointers the instruments advance (they are
// handed the ports as InstrumentInputs_i).
//
// What only the Synth knows (the host's pin query and counts, its
// product's hooks, the redraws) comes through AudioPortHooks_i, which the
// Synth implements; who the host is
// comes from HostIdentity, the instruments an output selection reaches from
// the instrument table (InstrumentSlots); the probe itself is reached through the hook so that a
// product's own probe applies.
//
// Threads: the layout, the block size and the input buffers are set on the
// host's main thread (never during a block: the gate is closed); the probe,
// the buffer tracking, the prefill and the input pointers run on the audio
// thread and allocate nothing (the probe only shrinks the layout). Pin
// queries may come on any thread and read atomics. Lifetime: a member of
// the Synth, made with it.

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/InstrumentShell.h"
#include "shell/OutputLayout.h"

class HostIdentity;
class Instrument_c;
class InstrumentSlots;
class Lock_c;
class SynGloIns_c;
struct SynthConfig;
struct VstPinProperties;

class AudioPortHooks_i {
 public:
  // Whether the host connects output index (its pin query).
  virtual bool IsPortConnected(int32_t index) = 0;
  // The host learns the new counts: at once off the audio side, else from
  // the idle side; never without a host.
  virtual void AnnounceOutputCount() = 0;
  // The Synth's probe (a product may override it).
  virtual void ProbeConnectedOutputs() = 0;
  // The host's output buffers moved: the product re-points its output bus.
  virtual void OnOutputBuffersChanged() = 0;
  // After a probe changed what is connected: the editor, then the host's
  // display, redraw (the display from the idle side when on the audio side).
  virtual void RefreshEditor() = 0;
  virtual void RequestDisplayUpdate() = 0;

 protected:
  ~AudioPortHooks_i() = default;
};

class AudioPorts final : public InstrumentInputs_i {
 public:
  static constexpr int32_t kInitialBusFrames = 256;

  AudioPorts(AudioPortHooks_i& hooks, const SynthConfig& config, const HostIdentity& host, SynGloIns_c& settings,
             const InstrumentSlots& instruments, Lock_c& lifeCycleLock);
  AudioPorts(const AudioPorts&) = delete;
  AudioPorts& operator=(const AudioPorts&) = delete;

  // --- Layout -------------------------------------------------------------------
  // Only a layout larger than any before allocates (never on the audio
  // thread); the host learns the counts (AnnounceOutputCount).
  void SetOutputLayout(int32_t stereoPairs, int32_t monoOutputs, int32_t inputs);
  const OutputLayout& Layout() const { return layout_; }
  // How many outputs the product renders into (the probe's finding), held to
  // the output count; a new layout makes it the output count again.
  void SetActiveOutputs(int32_t active) { layout_.SetActive(active); }
  // Points the instrument at the output its "Output Selection" names (pairs
  // first, then mono outputs); a selection the layout no longer has becomes 0.
  void ApplyOutputSelection(int32_t instrument);
  // The host's pin query (labels from the product's name).
  bool GetPinProperties(int32_t index, VstPinProperties* properties) const;

  // --- The probe (first audio block) --------------------------------------------
  // Cuts the layout to the outputs the host connects (not for hosts that
  // report pins unreliably), moves instruments off outputs that went, and
  // marks the outputs probed.
  void ProbeConnectedOutputs();
  bool OutputsProbed() const { return probed_.load(); }
  // Before the probe ran: runs it (the product's, through the hooks).
  void ProbeOnce() {
    if (!probed_.load()) hooks_.ProbeConnectedOutputs();
  }
  // A product's own probe marks its end here.
  void MarkProbed() { probed_.store(true); }
  // A restored project may come with other outputs connected: probe again.
  void ProbeAgain() { probed_.store(false); }

  // --- The host's buffers of a block (audio thread) -----------------------------
  // Probes first if needed; tracks the pointers and tells the product when they moved.
  void CheckOutputBuffers(float** outputs);
  // Probes first if needed; then the outputs the layout has are silent.
  void ClearOutputs(float** outputs, int32_t frames);

  // --- Block size and inputs ----------------------------------------------------
  // The host's announced block size: the buses' size, and the shell's own
  // input buffers when there are inputs (main thread, gate closed).
  void SetBlockSize(int32_t frames);
  int32_t GetBusFrames() const { return busFrames_.load(); }
  // The inputs of a block: the host's, or the shell's own buffers for a
  // host that hands none the instruments may read (audio thread).
  void SelectInputs(float** inputs);
  // The running input pointers the instruments advance by each piece.
  void AdvanceInputPointers(int32_t frames) override;
  float* CurrentInputLeft() const { return currentInputL_; }
  float* CurrentInputRight() const { return currentInputR_; }
  // An oversized block is rendered in pieces of the bus size: the host's
  // inputs move with each piece (the shell's own buffers hold one bus-sized
  // block and are read from their start); EndPieces puts the inputs back.
  void BeginPieces();
  // The outputs of the piece done frames in; the inputs move there.
  float** StartPiece(float** outputs, int32_t done);
  void EndPieces();

 private:
  AudioPortHooks_i& hooks_;
  const SynthConfig& config_;
  const HostIdentity& host_;
  SynGloIns_c& settings_;
  const InstrumentSlots& instruments_;
  Lock_c& lifeCycleLock_;
  OutputLayout layout_;
  // Set by the probe on the audio thread; a bank chunk the host sets clears
  // it on the dispatcher thread, so the next block probes again.
  std::atomic<bool> probed_{false};
  std::atomic<int32_t> busFrames_{kInitialBusFrames};
  // The shell's own inputs (host id 17); sized by SetBlockSize when there are inputs.
  std::unique_ptr<float[]> inputBufferL_;
  std::unique_ptr<float[]> inputBufferR_;
  float* currentInputL_ = nullptr;
  float* currentInputR_ = nullptr;
  // The inputs at the start of a block rendered in pieces.
  float* pieceInputL_ = nullptr;
  float* pieceInputR_ = nullptr;
};
