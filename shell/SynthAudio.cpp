// The audio thread's side: processReplacing / process, the gate and the block
// core. Nothing here allocates or blocks; the prefill copies a fixed template
// and the queue drain copies fixed records. The thread is recorded as this
// instance's audio thread (AudioThreadRecord.h), marked as doing its audio
// work for the whole call, the output probe included, and runs the block
// with denormals flushed. Event intake is in SynthMidi.cpp.
#include "framework/DspUtil.h"
#include "platform/os/Clock.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"

void Synth::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  if (frames <= 0) return;
  audioThread_.Record();
  AudioSideScope audioSide(*this);
  ports_.SelectInputs(inputs);
  ports_.ClearOutputs(outputs, frames);
  RunBlock(outputs, frames);
}

void Synth::process(float** inputs, float** outputs, VstInt32 frames) {
  // Accumulating: adds into whatever the host's buffers hold.
  if (frames <= 0) return;
  audioThread_.Record();
  AudioSideScope audioSide(*this);
  ports_.SelectInputs(inputs);
  RunBlock(outputs, frames);
}

void Synth::RunBlock(float** outputs, int32_t frames) {
  if (!EnterAudio()) {
    LeaveAudio();
    return;
  }
  dsp::DenormalGuard flush;
  if (!ports_.OutputsProbed()) ProbeConnectedOutputs();
  const int32_t piece = ports_.GetBusFrames();
  // Host event offsets count from the start of the host's block; the events
  // handed in so far belong to it, later ones to the next.
  hostBlockFrames_ = frames;
  pieceStart_ = 0;
  pendingMidi_.TakeHandedIn();
  RetryDeferredChanges();
  if (frames <= piece && outputs != nullptr) {
    ports_.CheckOutputBuffers(outputs);
    ProcessBlock(frames);
  } else {
    // The buses hold only the announced block size: render in pieces. A host
    // that gives no output array gets every output pointer null, so nothing
    // is written through pointers kept from an earlier block.
    ports_.BeginPieces();
    for (int32_t done = 0; done < frames; done += piece) {
      const int32_t n = frames - done < piece ? frames - done : piece;
      ports_.CheckOutputBuffers(ports_.StartPiece(outputs, done));
      pieceStart_ = done;
      ProcessBlock(n);
    }
    ports_.EndPieces();
  }
  hostBlockFrames_ = 0;
  pieceStart_ = 0;
  LeaveAudio();
}

void Synth::ProcessBlock(int32_t frames) {
  PollHostTransport();
  queues_.Audio().Drain([this](const HoldData_c& record) { ProcessAudioCommand(record); });
  RoutePendingMidi(frames);
  RenderInstruments(frames);
  processedSamples_.fetch_add(static_cast<uint32_t>(frames));
  // A host that stopped its idle calls gets the timer back.
  idle_.KeepAlive(OsLib_c::GetTimeMs());
}

VstTimeInfo* Synth::FetchTimeInfo(int32_t filter) {
  transport_.KeepTimeInfo(getTimeInfo(filter));
  return transport_.TimeInfo();
}

void Synth::RenderInstruments(int32_t frames) {
  if (instrumentTable_) {
    for (int32_t i = 0; i < config_.instruments; ++i) {
      if (Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)]) instrument->Process(frames);
    }
  }
  for (int32_t i = 0; i < config_.effectParts; ++i) {
    Instrument_c* part = GetEffectPart(i);
    if (part == nullptr) break;
    part->Process(frames);
  }
}
