// The block core (BlockRunner.h). The prefill copies a fixed template and the
// pending list is a fixed ring: nothing here allocates or blocks.
#include "shell/BlockRunner.h"

#include "framework/DspUtil.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/vst/VstInterface.h"
#include "shell/AudioGate.h"
#include "shell/AudioPorts.h"
#include "shell/AudioThreadRecord.h"
#include "shell/DeferredChanges.h"
#include "shell/MidiRouter.h"
#include "shell/SynthScopes.h"

BlockRunner::BlockRunner(AudioGate& gate, AudioPorts& ports, MidiRouter& midi, AudioThreadRecord& audioThread,
                         const void* owner, platform::RandomLane& lane, WaitingChanges_i& waiting,
                         BlockRunnerHooks_i& hooks)
    : gate_(gate),
      ports_(ports),
      midi_(midi),
      audioThread_(audioThread),
      owner_(owner),
      lane_(lane),
      waiting_(waiting),
      hooks_(hooks) {}

void BlockRunner::Run(float** outputs, int32_t frames) {
  // Raises in-process before it reads can-process; leaves either way.
  if (!gate_.Enter()) {
    gate_.Leave();
    return;
  }
  dsp::DenormalGuard flush;
  ports_.ProbeOnce();
  const int32_t piece = ports_.GetBusFrames();
  // Host event offsets count from the start of the host's block; the events
  // handed in so far belong to it, later ones to the next.
  hostBlockFrames_ = frames;
  pieceStart_ = 0;
  pending_.TakeHandedIn();
  waiting_.RetryWaitingChanges();
  platform::RandomLane::Scope lane(lane_);
  if (frames <= piece && outputs != nullptr) {
    ports_.CheckOutputBuffers(outputs);
    hooks_.ProcessBlock(frames);
  } else {
    // The buses hold only the announced block size: render in pieces. A host
    // that gives no output array gets every output pointer null, so nothing
    // is written through pointers kept from an earlier block.
    ports_.BeginPieces();
    for (int32_t done = 0; done < frames; done += piece) {
      const int32_t n = frames - done < piece ? frames - done : piece;
      ports_.CheckOutputBuffers(ports_.StartPiece(outputs, done));
      pieceStart_ = done;
      hooks_.ProcessBlock(n);
    }
    ports_.EndPieces();
  }
  hostBlockFrames_ = 0;
  pieceStart_ = 0;
  gate_.Leave();
}

void BlockRunner::Replacing(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0) return;
  audioThread_.Record();
  AudioSideScope audioSide(owner_);
  ports_.SelectInputs(inputs);
  ports_.ClearOutputs(outputs, frames);
  Run(outputs, frames);
}

void BlockRunner::Accumulating(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0) return;
  audioThread_.Record();
  AudioSideScope audioSide(owner_);
  ports_.SelectInputs(inputs);
  Run(outputs, frames);
}

namespace {
// Each MIDI event of a host list, with its bytes, until `take` answers false.
template <class Take>
void ForEachMidiEvent(const VstEvents* events, Take take) {
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = events->events[i];
    // A host may leave holes in its list; other event types are not ours.
    if (event == nullptr || event->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    uint8_t bytes[4];
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(midi->midiData[b]);
    if (!take(midi->deltaFrames, bytes)) break;
  }
}
}  // namespace

int32_t BlockRunner::Intake(VstEvents* events) {
  platform::AudioThreadScope audioThread;
  // Same gate as the block: events arriving during resume or a rate change
  // are dropped.
  const bool open = gate_.Enter();
  if (events != nullptr && events->numEvents > 0) {
    if (open && midi_.InputOn()) {
      TakeEvents(events);
    } else if (open || gate_.TurningAway()) {
      // A load has the input off, or the gate shut while it settles: the
      // events are dropped, but the instruments keep what of them must
      // outlast the load.
      ForEachMidiEvent(events, [this](int32_t, const uint8_t* bytes) {
        midi_.TurnAwayMidiEvent(bytes);
        return true;
      });
    }
  }
  gate_.Leave();
  return 1;
}

void BlockRunner::TakeEvents(const VstEvents* events) {
  // Negative offsets play at the start of the next block; the block clamps the top.
  ForEachMidiEvent(events, [this](int32_t frame, const uint8_t* bytes) { return pending_.Add(frame, bytes); });
}

void BlockRunner::RoutePendingMidi(int32_t frames) {
  pending_.RoutePiece(pieceStart_, frames, hostBlockFrames_,
                      [this](int32_t frame, const uint8_t* midi) { midi_.RouteMidiEvent(frame, midi); });
}
