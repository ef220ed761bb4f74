// Instrument_c: construction, binding, the sorted event list and the decoding
// of one MIDI message.
#include <algorithm>
#include <bit>
#include <new>
#include <thread>

#include "framework/CmdBuffer.h"
#include "platform/os/Assert.h"
#include "shell/Instrument.h"
#include "shell/QueueCommand.h"

namespace {
// 1/127 as the float the controller and pressure scaling has always used.
constexpr float kInv127 = 0.007874016f;
// Largest output layout: 5.1.
constexpr int32_t kMaxOutputChannels = 6;
}  // namespace

Instrument_c::Instrument_c(int32_t outputChannels) {
  outputChannels_ = std::clamp(outputChannels, 1, kMaxOutputChannels);
  endOutput_ = firstOutput_ + outputChannels_;
  for (int32_t i = 0; i < kChannels; ++i) lastNote_[i] = -1;
  ClearKeyTable();
  ResetState();
  rampRateKey_ = twoOverRate_;
  rampB_ = SmoothingCoefficient();
  rampA_ = 1.0f - rampB_;
}

Instrument_c::~Instrument_c() = default;

void Instrument_c::Setup(const InstrumentShell& shell, int32_t index, int32_t maxPolyphony, bool directStart) {
  if (!shell.Bound()) return;
  // A shell hands every part an instrument calls, or none.
  DRAVO_ASSERT(shell.voices != nullptr && shell.buses != nullptr && shell.inputs != nullptr && shell.zones != nullptr &&
               shell.messages != nullptr && shell.requests != nullptr && shell.clock != nullptr &&
               shell.settings != nullptr);
  held_.reset();
  heldCapacity_ = 0;
  // The held list is 2n + 1 records; a silly n must not overflow it.
  const int32_t n = std::clamp(maxPolyphony, 1, 4096);
  maxPolyphony_ = n;
  polyphony_.store(n, std::memory_order_relaxed);
  mono_.store(n == 1, std::memory_order_relaxed);
  directStart_ = directStart;
  shell_ = shell;
  index_ = index;
  held_.reset(new (std::nothrow) NoteC_c[2 * n + 1]);
  if (!held_) return;
  heldCapacity_ = 2 * n;
  ResetState();
}

void Instrument_c::ResetState() {
  current_[kExpression] = defaultExpression_;
  target_[kExpression] = defaultExpression_;
  // The list and the inbox's taking side belong to the audio thread, or to
  // whoever runs while no block does (set-up, a reset behind the gate).
  eventCount_ = 0;
  inputGeneration_.fetch_add(1, std::memory_order_acq_rel);
  while (inbox_.Pop(nullptr)) {}
  pressure_.store(0.0f, std::memory_order_relaxed);
  lastPressure_.store(0.0f, std::memory_order_relaxed);
  for (int32_t c = 0; c < kControllers; ++c) {
    if (c == kExpression) continue;
    current_[c] = 0.0f;
    target_[c] = 0.0f;
  }
  volume_ = 0.0f;
  pan_ = 0.0f;
  for (float& g : generalPurpose_) g = 0.0f;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    sustain_[ch] = false;
    singleNote_[ch] = false;
    lastNote_[ch] = -1;
  }
  ClearKeyTable();
  heldCount_ = 0;
}

void Instrument_c::ClearKeyTable() {
  for (int32_t k = 0; k < kKeys; ++k) {
    keyStamp_[k] = kNoStamp;
    keyNote_[k].Clear();
  }
}

void Instrument_c::QueueMidiEvent(int32_t frame, const uint8_t* midi) {
  if (!midi) return;
  if (!AcceptsEvents(std::memory_order_acquire)) {
    TurnAwayMidiEvent(midi);
    return;
  }
  // The block walk clamps the other end once it knows the block's length.
  HandedEvent handed;
  handed.event = TimedMidiEvent{std::max(frame, 0), midi[0], midi[1], midi[2]};
  handed.generation = inputGeneration_.load(std::memory_order_acquire);
  inbox_.Push(handed);
}

void Instrument_c::TurnAwayMidiEvent(const uint8_t* midi) {
  if (midi) carryOver_.Keep(midi[0], midi[1], midi[2]);
}

void Instrument_c::TakeHandedIn() {
  const uint32_t generation = inputGeneration_.load(std::memory_order_acquire);
  HandedEvent handed;
  // Only what the list can hold: events handed in while this runs wait in
  // the inbox for the next block rather than being dropped.
  while (eventCount_ < kMaxEvents && inbox_.Pop(&handed)) {
    if (handed.generation == generation) {
      InsertEvent(handed.event);
    } else {
      KeepThroughLoad(handed.event);
    }
  }
}

void Instrument_c::InsertEvent(const TimedMidiEvent& event) {
  if (eventCount_ >= kMaxEvents) return;
  // After every entry of an equal frame, so equal frames keep arrival order.
  int32_t at = eventCount_;
  while (at > 0 && events_[at - 1].frame > event.frame) {
    events_[at] = events_[at - 1];
    --at;
  }
  events_[at] = event;
  ++eventCount_;
}

namespace {
// The instrument whose event the calling thread is applying, so switching the
// input off from inside that event does not wait for itself.
thread_local const Instrument_c* tApplying = nullptr;
}  // namespace

void Instrument_c::EnableEventInput(bool on) {
  if (on) {
    eventInput_.store(true, std::memory_order_seq_cst);
    return;
  }
  if (!eventInput_.exchange(false, std::memory_order_seq_cst)) return;
  StopTakingEvents();
}

void Instrument_c::HoldEventInput() {
  inputHolds_.fetch_add(1, std::memory_order_seq_cst);
  StopTakingEvents();
}

void Instrument_c::ReleaseEventInput() {
  inputHolds_.fetch_sub(1, std::memory_order_seq_cst);
}

void Instrument_c::StopTakingEvents() {
  // Events handed in so far belong to the old input; the audio thread drops
  // its list and stops this instrument's voices before it renders again.
  inputGeneration_.fetch_add(1, std::memory_order_acq_rel);
  RequestWork(kPendingDropEvents | kPendingStopVoices);
  // An event being applied right now finishes first; every later one sees
  // the input off (both sides sequentially consistent).
  if (tApplying == this) return;
  while (applying_.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
}

bool Instrument_c::RunPendingWork() {
  const uint32_t work = pendingWork_.exchange(0, std::memory_order_acq_rel);
  if (work == 0) return false;
  if (work & kPendingDropEvents) {
    // Only the events the walk has not reached: those before are applied.
    for (int32_t i = walked_; i < eventCount_; ++i) KeepThroughLoad(events_[i]);
    eventCount_ = 0;
  }
  if ((work & kPendingStopVoices) && shell_.Bound()) shell_.voices->StopInstrumentVoices(index_);
  if (work & kPendingClearKeys) ClearKeyTable();
  if (work & kPendingModWheelOff) target_[kModWheel] = 0.0f;
  if (work & kPendingReleaseSustain) {
    for (int32_t ch = 0; ch < kChannels; ++ch) {
      if (sustain_[ch]) ReleaseSustainedNotes(ch);
      sustain_[ch] = false;
    }
  }
  return (work & kPendingDropEvents) != 0;
}

void Instrument_c::KeepThroughLoad(const TimedMidiEvent& event) {
  carryOver_.Keep(event.status, event.data1, event.data2);
}

void Instrument_c::ApplyKeptEvents() {
  LoadCarryOver::Kept kept;
  if (!carryOver_.Take(kept) || !shell_.Bound()) return;
  // Note-offs first, so a pedal that came up after them lets them go.
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    for (int32_t w = 0; w < LoadCarryOver::kKeyWords; ++w) {
      for (uint32_t bits = kept.noteOffs[ch][w]; bits != 0; bits &= bits - 1) {
        NoteOff(NoteC_c(w * 32 + std::countr_zero(bits), 0, ch));
      }
    }
  }
  const bool sustainReceived = receiveSustain_.load(std::memory_order_relaxed);
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    const uint32_t bit = 1u << ch;
    if (kept.allNotesOff & bit) {
      AllNotesOff(ch);
    } else if ((kept.released & bit) && sustainReceived) {
      SetSustain(ch, false);
    }
    if (kept.pedal[ch] != LoadCarryOver::kNone && sustainReceived) SetSustain(ch, kept.pedal[ch] != 0);
  }
  // The bank first, as a controller sends it, so the program lands in it.
  if (kept.bank != LoadCarryOver::kNone) PostSelection(IdleQueueCommand::kMidiBank, kept.bank);
  if (kept.program != LoadCarryOver::kNone) PostSelection(IdleQueueCommand::kMidiProgram, kept.program);
}

void Instrument_c::PostSelection(char code, int32_t value) {
  shell_.requests->PostIdleCommand(code, static_cast<int16_t>(index_), static_cast<int16_t>(value), nullptr, nullptr,
                                   CmdBuffer_c::kAppend);
}

void Instrument_c::HandleMidiMessage(const uint8_t* midi, bool testZone) {
  if (!midi || !shell_.Bound()) return;
  // Raised before the input is read: a thread that switched the input off
  // and then saw nothing being applied knows no event of the old input runs.
  struct Applying {
    Instrument_c& self;
    const Instrument_c* outer;
    explicit Applying(Instrument_c& s) : self(s), outer(tApplying) {
      self.applying_.fetch_add(1, std::memory_order_seq_cst);
      tApplying = &self;
    }
    ~Applying() {
      tApplying = outer;
      self.applying_.fetch_sub(1, std::memory_order_seq_cst);
    }
  } applying(*this);
  if (!AcceptsEvents(std::memory_order_seq_cst)) {
    TurnAwayMidiEvent(midi);
    return;
  }
  // Work that drops the list means a load began while this event waited in
  // it, and ended: what the load kept is newer than this event.
  const bool waitedThroughLoad = RunPendingWork();
  if (!waitedThroughLoad && carryOver_.Pending()) ApplyKeptEvents();
  ApplyMessage(midi, testZone);
  if (waitedThroughLoad && carryOver_.Pending()) ApplyKeptEvents();
}

void Instrument_c::ApplyMessage(const uint8_t* midi, bool testZone) {
  const uint8_t status = midi[0];
  const int32_t s = status & 0xF0;
  const int32_t c = status & 0x0F;
  const int32_t d1 = midi[1] & 0x7F;
  const int32_t d2 = midi[2] & 0x7F;
  if (s != 0xB0) parameterPairState_ = true;

  switch (s) {
    case 0x80:
    case 0x90: {
      const NoteC_c note(d1, d2, c);
      if (s == 0x80 || d2 == 0) {
        NoteOff(note);
      } else if (!testZone || shell_.zones->IsNoteForInstrument(index_, note)) {
        NoteOn(note);
      }
      break;
    }
    case 0xA0:
      if (receiveAftertouch_.load(std::memory_order_relaxed)) {
        // Voices hold the key they sound, after transposition.
        const int32_t voice = shell_.voices->FindVoice(index_, SoundingKey(d1), c);
        if (voice >= 0) shell_.voices->SetPolyPressure(voice, static_cast<float>(d2) * kInv127);
      }
      break;
    case 0xC0:
      PostSelection(IdleQueueCommand::kMidiProgram, d1);
      break;
    case 0xD0:
      if (receiveAftertouch_.load(std::memory_order_relaxed)) SetChannelPressure(static_cast<float>(d1) * kInv127);
      break;
    case 0xE0:
      if (receivePitchWheel_) {
        // 2/16383 per step: 0 gives -1, 16383 gives +1 (the centre is just above 0).
        target_[kPitchBend] = static_cast<float>(static_cast<double>((d2 << 7) | d1) * 0.000122077763535372 - 1.0);
      }
      break;
    case 0xB0: {
      const int32_t controller = midi[1];  // unmasked: 123 and above are all-notes-off
      if (controller == 0) break;
      if (controller == 32) {
        PostSelection(IdleQueueCommand::kMidiBank, d2);
      } else if (controller >= 123) {
        AllNotesOff(c);
      } else {
        if (index_ == 0) shell_.messages->HandleControllerInput(midi[0], midi[1], midi[2]);
        ControlChange(c, controller, midi[2]);
      }
      break;
    }
    case 0xF0:
      shell_.messages->HandleSystemMessage(midi[0]);
      break;
    default:
      break;
  }
}

bool Instrument_c::IsSustainDown(int32_t channel) const {
  return channel >= 0 && channel < kChannels && sustain_[channel];
}

bool Instrument_c::IsChannelSingleNote(int32_t channel) {
  return channel >= 0 && channel < kChannels && singleNote_[channel];
}

int32_t Instrument_c::GetChannelLastNote(int32_t channel) {
  return channel >= 0 && channel < kChannels ? lastNote_[channel] : -1;
}

void Instrument_c::SetChannelSingleNote(int32_t channel, bool single) {
  if (channel >= 0 && channel < kChannels) singleNote_[channel] = single;
}

void Instrument_c::SetChannelLastNote(int32_t channel, int32_t note) {
  if (channel >= 0 && channel < kChannels) lastNote_[channel] = note;
}

void Instrument_c::SetOutputChannel(int32_t first) {
  firstOutput_ = first;
  endOutput_ = first + outputChannels_;
}

bool Instrument_c::SetPolyphony(int32_t n) {
  const int32_t p = n < 1 ? 1 : std::min(n, maxPolyphony_);
  // The key table belongs to the audio side; it clears it before its next note.
  RequestWork(kPendingClearKeys);
  polyphony_.store(p, std::memory_order_relaxed);
  const bool mono = p == 1;
  mono_.store(mono, std::memory_order_relaxed);
  return mono;
}
