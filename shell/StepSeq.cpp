// StepSeq_c: note input, the render walk over step boundaries, step timing,
// stopping and synchronisation. Everything here runs on the audio thread.
#include "shell/StepSeq.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "shell/Instrument.h"
#include "shell/StepSeqShell.h"

namespace {

// Step lengths are held below this many frames before they become integers:
// far beyond any musical step (over an hour at 192 kHz) and far from int32
// overflow when sounding and gap frames are added.
constexpr double kMaxStepFrames = 1 << 30;

// A made note's key: base note moved by octaves, folded back into 0..127 by
// octaves from the top or the bottom so it keeps its pitch class.
int32_t MakeKey(int32_t base, int32_t octave) {
  const int32_t k = base + 12 * octave;
  if (k > 127) return 116 + (k - 128) % 12;
  if (k < 0) return 11 - (-1 - k) % 12;
  return k;
}

}  // namespace

StepSeq_c::StepSeq_c(Instrument_c* owner, int32_t maxSteps, float* stepValue)
    : owner_(owner), stepValue_(stepValue), maxSteps_(std::clamp(maxSteps, 2, kSteps)) {
  const StepSeqStep step{};
  for (int32_t i = 0; i < kSteps; ++i) {
    stepNote_[i].store(step.note, std::memory_order_relaxed);
    stepVelocity_[i].store(step.velocity, std::memory_order_relaxed);
  }
  ClearHeld();
}

StepSeq_c::~StepSeq_c() = default;

void StepSeq_c::SetSynth(const StepSeqShell& shell) {
  shell_ = shell;
}

void StepSeq_c::SetTempo(float bpm) {
  if (!std::isfinite(bpm) || bpm <= 10.0f) return;
  tempo_ = bpm;
  tempoRecip_ = 1.0f / bpm;
}

uint8_t StepSeq_c::GetStepVelocity(int32_t i) const {
  return i >= 0 && i < kSteps ? stepVelocity_[i].load(std::memory_order_relaxed) : 0;
}

uint8_t StepSeq_c::GetStepNote(int32_t i) const {
  return i >= 0 && i < kSteps ? stepNote_[i].load(std::memory_order_relaxed) : 0;
}

int32_t StepSeq_c::StepVelocity(int32_t step) const {
  return GetStepVelocity(step);
}

// --- Requests from the parameter side -----------------------------------------------

void StepSeq_c::RequestStop() {
  requests_.fetch_or(kRequestStop, std::memory_order_acq_rel);
}

void StepSeq_c::Reset() {
  RequestStop();
  Part_c::Reset();
}

void StepSeq_c::ServiceRequests() {
  // The exchange is a locked instruction: made only when a look finds a
  // request (one made after the look waits for the next call, as it would
  // had it come after the exchange).
  const uint32_t r =
      requests_.load(std::memory_order_acquire) != 0 ? requests_.exchange(0, std::memory_order_acq_rel) : 0;
  if (r != 0) {
    const bool runningOnNote = framesIntoStep_ >= 0 && StepVelocity(currentStep_) != StepSeqPatternText::kRest;
    const bool modeStop = (r & kRequestModeStop) || ((r & kRequestModeStopIfRunning) && runningOnNote);
    // The pattern's own notes end first, each with its one note-off from
    // the sounding list.
    if (modeStop || (r & kRequestStop)) Stop(true);
    if (modeStop && owner_) {
      // Then whatever else the instrument played in the old mode (keys passed
      // straight through) must not outlive the change.
      if (const InstrumentShell& shell = owner_->GetShell(); shell.Bound())
        shell.voices->ReleaseInstrumentNotes(owner_->GetIndex());
    }
  }
  // A shorter pattern or fewer octaves take effect at once.
  if (currentStep_ >= patternLength_.load(std::memory_order_relaxed)) {
    currentStep_ = 0;
    ShowStep();
  }
  const int32_t octaves = octaveCount_.load(std::memory_order_relaxed);
  if (octave_ >= octaves) octave_ = octaves - 1;
}

// --- Note input -----------------------------------------------------------------------

void StepSeq_c::NoteIn(const NoteC_c& note, const NoteC_c& played) {
  if (!owner_) return;
  ServiceRequests();
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  if (mode == kModeOff) {
    owner_->StartNote(note, played);
    return;
  }
  if (mode == kModeModOnly) owner_->StartNote(note, played);

  if (heldCount_ < kMaxHeld) {
    StepSeqHeldNote& entry = held_[heldCount_];
    entry.note = static_cast<uint8_t>(std::clamp(note.key, 0, 127));
    entry.velocity = static_cast<uint8_t>(std::clamp(note.velocity, 0, 127));
    entry.order = static_cast<int32_t>(orderCounter_++ & 0x7FFFFFFFu);
    entry.played = played;
    ++heldCount_;
    // A key joining a sounding chord sounds at once, to the end of the step.
    if (mode == kModeChord && heldCount_ > 1 && framesIntoStep_ > 0 && framesIntoStep_ < soundingFrames_) {
      const int32_t v = StepVelocity(currentStep_);
      if (v >= 1 && v <= 127) StartStepNote(entry, v);
    }
    SortHeld();
  }
  if (heldCount_ == 1 && current_.note == kNoNote) RestartPattern(mode);
}

void StepSeq_c::NoteOffIn(const NoteC_c& note) {
  if (!owner_) return;
  ServiceRequests();
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  if (mode == kModeOff) {
    owner_->StopNote(note);
    return;
  }
  if (mode == kModeModOnly) owner_->StopNote(note);
  // The pattern keeps its note and timing: with no key left it stops at the
  // next step change. The same key held on two channels is held twice; a
  // note-off lets go of its own channel's.
  for (int32_t i = 0; i < heldCount_; ++i) {
    if (held_[i].note != note.key || held_[i].played.channel != note.channel) continue;
    for (int32_t j = i + 1; j < heldCount_; ++j) held_[j - 1] = held_[j];
    held_[heldCount_ - 1] = StepSeqHeldNote{};
    --heldCount_;
    return;
  }
}

void StepSeq_c::RestartPattern(int32_t mode) {
  firstStep_ = true;
  framesIntoStep_ = 0;
  if (restart_.load(std::memory_order_relaxed)) currentStep_ = 0;
  Select(0);
  ShowStep();
  falling_ = mode == kModeDownUp || mode == kModeDownUpPlus;
  const bool fromTop = mode == kModeDown || mode == kModeDownUp || mode == kModeDownUpPlus;
  octave_ = fromTop ? octaveCount_.load(std::memory_order_relaxed) - 1 : 0;
}

void StepSeq_c::SortHeld() {
  // Stable: equal keys keep their playing order.
  for (int32_t pass = 0; pass < heldCount_; ++pass) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < heldCount_ - pass; ++i) {
      if (held_[i].note > held_[i + 1].note) {
        std::swap(held_[i], held_[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void StepSeq_c::ClearHeld() {
  for (StepSeqHeldNote& h : held_) h = StepSeqHeldNote{};
  heldCount_ = 0;
}

void StepSeq_c::Select(int32_t heldIndex) {
  if (heldIndex < 0 || heldIndex >= heldCount_) {
    current_ = StepSeqHeldNote{};
    return;
  }
  current_ = held_[heldIndex];
}

// --- Rendering ----------------------------------------------------------------------

void StepSeq_c::RenderOwner(int32_t frames) {
  if (frames > 0) owner_->RenderLocked(frames);
}

void StepSeq_c::Render(int32_t frames) {
  if (!owner_) return;
  ServiceRequests();
  framesAtRenderStart_ = framesIntoStep_;
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  if (mode == kModeOff) {
    RenderOwner(frames);
    return;
  }
  int32_t n = std::max(frames, 0);
  while (n > 0) {
    if (shell_.Bound() && framesIntoStep_ == 0) StartStep(mode);
    const int32_t f = framesIntoStep_;
    if (f < 0) {
      RenderOwner(n);
      return;
    }
    if (f < soundingFrames_) {
      if (f + n < soundingFrames_) {
        RenderOwner(n);
        framesIntoStep_ = f + n;
        return;
      }
      const int32_t d = soundingFrames_ - f;
      RenderOwner(d);
      n -= d;
      framesIntoStep_ = soundingFrames_;
      ReleaseStepNotes(mode);
    } else {
      const int32_t end = soundingFrames_ + gapFrames_;
      if (f + n < end) {
        RenderOwner(n);
        framesIntoStep_ = f + n;
        return;
      }
      const int32_t d = std::max(end - f, 0);
      RenderOwner(d);
      n -= d;
      AdvanceStep(mode);
    }
  }
}

// --- Steps ----------------------------------------------------------------------------

float StepSeq_c::StepFrames(int32_t resolution) {
  return NoteValueToSeconds(resolution) * sampleRate_;
}

void StepSeq_c::StartStep(int32_t mode) {
  const int32_t v = StepVelocity(currentStep_);
  if (v != StepSeqPatternText::kTie) {
    // Whatever a tie or a changed pattern left sounding ends before this
    // step's notes begin.
    ReleaseSounding();
    if (v != StepSeqPatternText::kRest && mode != kModeModOnly) {
      if (mode == kModeChord) {
        for (int32_t i = 0; i < heldCount_; ++i) StartStepNote(held_[i], v);
      } else if (current_.note != kNoNote) {
        StartStepNote(current_, v);
      }
    }
    if (stepValue_) *stepValue_ = static_cast<float>(v) / 127.0f;
  }
  TimeStep();
}

void StepSeq_c::TimeStep() {
  const int32_t resolution = resolution_.load(std::memory_order_relaxed);
  const float m = StepFrames(resolution);
  const float swing = swing_.load(std::memory_order_relaxed);
  float length = m * (currentStep_ % 2 == 0 ? 1.0f + swing * 0.5f : 1.0f - swing * 0.5f);
  if (firstStep_) {
    if (std::fabs(syncOffset_) < 0.001f && shell_.Bound() && owner_)
      syncOffset_ = shell_.clock->GetStepSyncFromOthers(owner_->GetIndex(), resolution);
    if (std::isfinite(syncOffset_)) length += syncOffset_;
    if (length < 0.0f) length += m;
    syncOffset_ = 0.0f;
  }
  const double fraction = static_cast<double>(noteFraction_.load(std::memory_order_relaxed));
  const double held = std::clamp(static_cast<double>(length), 0.0, kMaxStepFrames);
  soundingFrames_ = std::max(1, dsp::TruncateClamp(fraction * held + 0.5, 0, static_cast<int32_t>(kMaxStepFrames)));
  const int32_t whole = dsp::TruncateClamp(held + 0.5, 0, static_cast<int32_t>(kMaxStepFrames));
  gapFrames_ = std::max(0, whole - soundingFrames_);
  firstStep_ = false;
}

void StepSeq_c::StartStepNote(const StepSeqHeldNote& note, int32_t stepVelocity) {
  if (note.note == kNoNote || !owner_) return;
  // A full list starts nothing more: every started note must be endable.
  if (soundingCount_ >= kMaxSounding) return;
  const float p = playedVelocity_.load(std::memory_order_relaxed);
  const float velocity = static_cast<float>(note.velocity) * p + (1.0f - p) * static_cast<float>(stepVelocity);
  const int32_t key = MakeKey(note.note, octave_);
  const NoteC_c made(key, std::clamp(static_cast<int32_t>(velocity), 1, 127), 0);
  sounding_[soundingCount_++] = key;
  owner_->StartNote(made, note.played);
}

void StepSeq_c::ReleaseSounding() {
  const int32_t n = soundingCount_;
  soundingCount_ = 0;
  if (!owner_) return;
  for (int32_t i = 0; i < n; ++i) owner_->StopNote(NoteC_c(sounding_[i], 0, 0));
}

void StepSeq_c::ReleaseStepNotes(int32_t mode) {
  if (!owner_ || mode == kModeModOnly) return;
  const int32_t length = std::max(patternLength_.load(std::memory_order_relaxed), 1);
  // A tie next keeps these notes through its step.
  if (StepVelocity((currentStep_ + 1) % length) == StepSeqPatternText::kTie) return;
  if (StepVelocity(currentStep_) == StepSeqPatternText::kRest) return;
  ReleaseSounding();
}

void StepSeq_c::AdvanceStep(int32_t mode) {
  const int32_t length = std::max(patternLength_.load(std::memory_order_relaxed), 1);
  currentStep_ = (currentStep_ + 1) % length;
  ShowStep();
  framesIntoStep_ = 0;
  const int32_t v = StepVelocity(currentStep_);
  if (v == StepSeqPatternText::kRest || v == StepSeqPatternText::kTie) return;
  if (mode == kModeChord) {
    if (heldCount_ > 0) {
      octave_ = (octave_ + 1) % std::max(octaveCount_.load(std::memory_order_relaxed), 1);
    } else {
      current_ = StepSeqHeldNote{};
      framesIntoStep_ = -1;
    }
    return;
  }
  NextNote(mode);
  if (current_.note == kNoNote) framesIntoStep_ = -1;
}

void StepSeq_c::ShowStep() {
  shownStep_.store(currentStep_, std::memory_order_relaxed);
  if (shell_.display != nullptr) shell_.display->StepDisplay();
}

// --- Stop -----------------------------------------------------------------------------

void StepSeq_c::Stop(bool backToStart) {
  ReleaseSounding();
  ClearHeld();
  if (backToStart && currentStep_ != 0) {
    currentStep_ = 0;
    ShowStep();
  }
  framesIntoStep_ = -1;
  current_ = StepSeqHeldNote{};
}

void StepSeq_c::ClearHeldNotes() {
  Stop(restart_.load(std::memory_order_relaxed));
}

// --- Synchronisation ----------------------------------------------------------------

void StepSeq_c::AlignToPosition(float framesIntoBar) {
  const float m = NoteValueToSamples(resolution_.load(std::memory_order_relaxed));
  // No grid (no rate yet, or a broken position): no correction.
  if (!(m > 0.0f) || !std::isfinite(m) || !std::isfinite(framesIntoBar)) {
    syncOffset_ = 0.0f;
    return;
  }
  const float r = std::fmod(framesIntoBar, m);
  syncOffset_ = r >= m * 0.5f ? m - r : -r;
}

float StepSeq_c::GetStepSyncOffset(bool earlier, int32_t resolution) {
  if (mode_.load(std::memory_order_relaxed) == kModeOff) return 0.0f;
  if (resolution_.load(std::memory_order_relaxed) > resolution) return 0.0f;
  const float m = NoteValueToSamples(resolution);
  if (!(m > 0.0f) || !std::isfinite(m)) return 0.0f;
  const int32_t f = earlier ? framesAtRenderStart_ : framesIntoStep_;
  return f > 0 ? -std::fmod(static_cast<float>(f), m) : 0.0f;
}
