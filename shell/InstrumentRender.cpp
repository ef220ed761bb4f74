// Instrument_c: the block walk over the event list, pieces of at most 256
// frames under the render locks, controller smoothing in 64-frame segments,
// and the tempo-synced phases.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shell/InBuffer2.h"
#include "shell/Instrument.h"
#include "shell/ModuleTable.h"

namespace {
// Listener lists end at the first null; a bound keeps a broken one finite.
constexpr int32_t kMaxListeners = 128;
// Phases count as running above this increment per frame.
constexpr double kPhaseRunningIncrement = 1e-11;
// Smoothed values this close to their target take it, so a lane never
// crawls into denormals while it settles on 0.
constexpr float kSettleDistance = 1e-9f;
constexpr float kDefaultRate = 44100.0f;

// The lines a voice's audio half starts reading, fetched into the
// first-level cache while the voice before it renders. Only prefetched:
// an address off the voice (a slot without an object) costs nothing.
inline void FetchAudioLines(const ShellVoice_c* voice, const ShellVoice_c::AudioLines& lines) {
  const auto base = reinterpret_cast<uintptr_t>(voice);
  for (const uint32_t offset : lines.offset) __builtin_prefetch(reinterpret_cast<const char*>(base + offset), 0, 3);
}
}  // namespace

void Instrument_c::Resume() {
  for (auto& p : phase_) p.store(0.0, std::memory_order_relaxed);
  PartGroup_c::Resume();
}

void Instrument_c::Process(int32_t frames) {
  ProcessWithEvents(frames);
}

void Instrument_c::ProcessWithEvents(int32_t frames) {
  if (!shell_.Bound()) return;
  const int32_t n = std::max(frames, 0);
  // The exchange that takes the work is a locked instruction: only made
  // when a look shows work waiting (work asked for after the look waits for
  // the next block, as it would had it come after the exchange).
  // Measured by bench_product Sustain/*.
  if (pendingWork_.load(std::memory_order_acquire) != 0) RunPendingWork();
  TakeHandedIn();
  // What a load turned away and must still happen goes before anything new.
  if (carryOver_.Pending() && AcceptsEvents(std::memory_order_acquire)) ApplyKeptEvents();
  if (!active_.load(std::memory_order_relaxed) && eventCount_ == 0 && !alwaysProcess_) return;

  frameOffset_ = 0;
  int32_t i = 0;
  while (i < eventCount_) {
    const TimedMidiEvent event = events_[i];
    // A frame beyond the block is applied at its last frame, so nothing is
    // ever rendered past the end.
    const int32_t f = std::clamp(event.frame, 0, std::max(n - 1, 0));
    if (f > frameOffset_) {
      RenderFrames(f - frameOffset_);
      frameOffset_ = f;
      continue;
    }
    const uint8_t midi[3] = {event.status, event.data1, event.data2};
    walked_ = ++i;
    HandleMidiMessage(midi, true);
  }
  if (frameOffset_ < n) RenderFrames(n - frameOffset_);
  shell_.inputs->AdvanceInputPointers(-n);
  ResetListeners();
  eventCount_ = 0;
  walked_ = 0;
}

void Instrument_c::RenderFrames(int32_t frames) {
  RenderLocked(frames);
}

void Instrument_c::RenderLocked(int32_t frames) {
  if (frames <= 0) return;
  // A busy lock A silences the instrument, but offsets, inputs and phases
  // still move so later pieces of the block land where they belong. An
  // instrument with nothing active renders no more with its locks than
  // without (its pieces only move the same phases, offsets and inputs), so
  // it leaves them, and their locked instructions, alone.
  // Measured by bench_product Sustain/*.
  const bool haveA = (active_.load(std::memory_order_relaxed) || !shell_.Bound()) && renderLockA_.TryEnter();
  const bool haveB = haveA && renderLockB_.TryEnter();
  int32_t left = frames;
  while (left > kMaxPieceFrames) {
    StepPiece(kMaxPieceFrames, haveA);
    frameOffset_ += kMaxPieceFrames;
    left -= kMaxPieceFrames;
  }
  // The last piece leaves the frame offset to the event walk.
  StepPiece(left, haveA);
  if (haveB) renderLockB_.Leave();
  if (haveA) renderLockA_.Leave();
}

void Instrument_c::StepPiece(int32_t frames, bool render) {
  if (render) {
    RenderPiece(frames);
  } else if (phasesRunning_.load(std::memory_order_relaxed)) {
    AdvanceSyncPhases(frames);
  }
  if (shell_.Bound()) shell_.inputs->AdvanceInputPointers(frames);
  AdvanceListeners(frames);
}

void Instrument_c::AdvanceListeners(int32_t frames) {
  for (int32_t i = 0; i < kMaxListeners; ++i) {
    InBuffer2_c* bus = GetBlockListenerA(i);
    if (!bus) break;
    bus->AdvanceOffset(frames);
  }
  for (int32_t i = 0; i < kMaxListeners; ++i) {
    InBuffer2_c* bus = GetBlockListenerB(i);
    if (!bus) break;
    bus->AdvanceOffset(frames);
  }
}

void Instrument_c::ResetListeners() {
  for (int32_t i = 0; i < kMaxListeners; ++i) {
    InBuffer2_c* bus = GetBlockListenerA(i);
    if (!bus) break;
    bus->ResetOffset();
  }
  for (int32_t i = 0; i < kMaxListeners; ++i) {
    InBuffer2_c* bus = GetBlockListenerB(i);
    if (!bus) break;
    bus->ResetOffset();
  }
}

void Instrument_c::RenderPiece(int32_t frames) {
  if (!shell_.Bound()) return;
  if (active_.load(std::memory_order_relaxed)) {
    RampControllers(frames);
    shell_.buses->BeginPieceBuses(frames);
    RenderVoices(frames);
    RenderEffects(frames);
    EndControllerRamp();
  }
  if (phasesRunning_.load(std::memory_order_relaxed)) AdvanceSyncPhases(frames);
}

void Instrument_c::RenderVoices(int32_t frames) {
  // A voice's code does not fit the instruction cache, so voice after voice
  // would fetch all of it again. The voices go in groups instead, the
  // control halves of the group, then its audio halves, each half's code
  // staying cached across the group; a group small enough keeps what a
  // control half leaves for its audio half in the data cache. The order of
  // the voices stays, in either half, so each voice sees the controller ramp
  // and every shared bus sums in the same order as voice by voice.
  // The walk hands out the voices up to kWalkVoices at a time, with the
  // voice objects where the shell has them: one call per piece where a call
  // per group cost more than the group's own bookkeeping. A voice freed
  // below is one the walk already handed out.
  // The halves are called as the shell names them, not through each voice's
  // function table: a piece need not read a voice's first line for them.
  // They are kept in the instrument, whose address the walk holds anyway:
  // each call reads its function from there, with no register of its own.
  // A group whose voices all came with their objects (as the product's
  // always do) takes its audio halves without asking each for its object.
  // Measured by bench_product Sustain/*.
  int32_t walk[kWalkVoices];
  ShellVoice_c* tones[kWalkVoices];
  ModuleTable_c* const buses = shell_.buses->GetVoiceBusTable();
  halves_ = shell_.voices->VoiceHalves();
  for (bool first = true;; first = false) {
    const int32_t count = shell_.voices->NextVoicesOf(index_, first, walk, tones, kWalkVoices);
    for (int32_t from = 0; from < count; from += kPhaseVoices) {
      const int32_t to = std::min(from + kPhaseVoices, count);
      bool objects = true;
      const auto control = [&](int32_t i) {
        RestartControllerRamp();
        if (tones[i]) [[likely]] {
          halves_.control(*tones[i], frames);
        } else {
          objects = false;
          shell_.voices->RenderVoiceControl(walk[i], frames);
        }
      };
      // A whole group's control halves one after the other, without the
      // loop's count between them.
      if (to - from == kPhaseVoices) {
#pragma GCC unroll 8
        for (int32_t k = 0; k < kPhaseVoices; ++k) control(from + k);
      } else {
        for (int32_t i = from; i < to; ++i) control(i);
      }
      // The table's restart in line, unless the shell keeps its own: the
      // test is made once per group, not once per voice.
      if (buses && objects) [[likely]] {
        // The next voice's lines while this one renders: fetched any
        // earlier (with the control halves) they cost more than they save.
        const ShellVoice_c::AudioLines* const lines = halves_.lines;
        for (int32_t i = from; i < to; ++i) {
          buses->BeginVoiceBuses(frames);
          if (lines != nullptr && i + 1 < count) FetchAudioLines(tones[i + 1], *lines);
          if (halves_.audio(*tones[i], frames)) shell_.voices->FreeVoice(walk[i]);
        }
      } else {
        for (int32_t i = from; i < to; ++i) {
          if (buses)
            buses->BeginVoiceBuses(frames);
          else
            shell_.buses->BeginVoiceBuses(frames);
          const bool finished =
              tones[i] ? halves_.audio(*tones[i], frames) : shell_.voices->RenderVoiceAudio(walk[i], frames);
          if (finished) shell_.voices->FreeVoice(walk[i]);
        }
      }
    }
    // Fewer than asked for: the walk has ended.
    if (count < kWalkVoices) break;
  }
}

void Instrument_c::RenderEffects(int32_t /*frames*/) {
  active_.store(soundingVoices_.load(std::memory_order_relaxed) > 0, std::memory_order_relaxed);
}

float Instrument_c::SmoothingCoefficient() const {
  // 1400 / rate: about 3 % of the way per 64-frame segment at 44.1 kHz.
  const float rate = twoOverRate_ > 0.0f ? 2.0f / twoOverRate_ : kDefaultRate;
  return std::clamp(1400.0f / rate, 0.0025f, 0.25f);
}

void Instrument_c::RampControllers(int32_t frames) {
  const int32_t m = std::clamp((std::max(frames, 0) + kSegmentFrames - 1) / kSegmentFrames, 1, kSegmentSlots);
  // The coefficients follow the rate, which changes only between blocks:
  // taken from it again only when it moved.
  if (twoOverRate_ != rampRateKey_) {
    rampRateKey_ = twoOverRate_;
    rampB_ = SmoothingCoefficient();
    rampA_ = 1.0f - rampB_;
  }
  const float b = rampB_;
  const float a = rampA_;
  // Segment by segment, the controllers side by side: they vectorise, where
  // controller by controller each is a short chain of its own.
  float s[kControllers];
  float target[kControllers];
  for (int32_t c = 0; c < kControllers; ++c) {
    s[c] = current_[c];
    target[c] = target_[c];
  }
  for (int32_t k = 0; k < m; ++k) {
    for (int32_t c = 0; c < kControllers; ++c) {
      const float v = a * s[c] + b * target[c];
      s[c] = std::fabs(v - target[c]) < kSettleDistance ? target[c] : v;
    }
    for (int32_t c = 0; c < kControllers; ++c) segment_[c][k] = s[c];
  }
  segmentIndex_ = 0;
  segmentCount_ = m;
}

void Instrument_c::RestartControllerRamp() {
  segmentIndex_ = 0;
}

void Instrument_c::NextControllerStep(int32_t /*voiceIndex*/, Tone_c* /*voice*/) {
  // A voice that ticks more often than the piece has segments stays on the last.
  if (segmentIndex_ >= segmentCount_) return;
  for (int32_t c = 0; c < kControllers; ++c) current_[c] = segment_[c][segmentIndex_];
  ++segmentIndex_;
}

void Instrument_c::EndControllerRamp() {
  if (segmentCount_ <= 0) return;
  for (int32_t c = 0; c < kControllers; ++c) current_[c] = segment_[c][segmentCount_ - 1];
}

void Instrument_c::SetSyncPhaseRate(int32_t i, double increment) {
  if (i < 0 || i >= kSyncPhases) return;
  phaseIncrement_[i].store(std::isfinite(increment) ? increment : 0.0, std::memory_order_relaxed);
  bool running = false;
  for (const auto& inc : phaseIncrement_)
    running = running || inc.load(std::memory_order_relaxed) > kPhaseRunningIncrement;
  phasesRunning_.store(running, std::memory_order_relaxed);
}

void Instrument_c::SetSyncPhase(int32_t i, double phase) {
  if (i < 0 || i >= kSyncPhases || !std::isfinite(phase)) return;
  phase_[i].store(phase, std::memory_order_relaxed);
}

void Instrument_c::AdvanceSyncPhases(int32_t frames) {
  for (int32_t i = 0; i < kSyncPhases; ++i) {
    double p = phase_[i].load(std::memory_order_relaxed) +
               static_cast<double>(frames) * phaseIncrement_[i].load(std::memory_order_relaxed);
    if (p > 1.0) {
      // Whole turns drop; a phase landing on a whole turn reads 1.0, as
      // stepping down by 1.0 at a time would leave it.
      p -= std::floor(p);
      if (p == 0.0) p = 1.0;
    }
    if (!std::isfinite(p)) p = 0.0;
    phase_[i].store(p, std::memory_order_relaxed);
  }
}

bool Instrument_c::GetTransportPosition(int32_t* barFrames, int32_t* position) {
  if (!shell_.Bound()) return false;
  int32_t bar = 0;
  int32_t pos = 0;
  if (!shell_.clock->GetBarPosition(&bar, &pos)) return false;
  if (barFrames) *barFrames = bar;
  if (position) *position = pos + frameOffset_;
  return true;
}
