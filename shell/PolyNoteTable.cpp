/*
 * Keeps one record per voice slot and moves slots between free, held, released and killed. Apart
 * from Reset, every such move goes through SetSlotState, which keeps inUse_, the walkOwners_
 * mirror, firstMaybeFree_ and each owner's sounding count and flags in step. Allocate trims an
 * instrument to its limit with ReduceVoices, then takes a free slot or steals one through
 * StealVoice. ReleaseNote, FreeSlot and KillSlot move slots on from there. FirstVoiceOf,
 * NextVoiceOf and the group walk share cursor_, and stealing ranks slots by os.GetTimeMs stamps
 * taken at note-on and note-off.
 */
#include "shell/PolyNoteTable.h"

#include <algorithm>
#include <limits>

namespace {

// Killed counts as sounding: a killed slot keeps its place in inUse_ and in its owner's count
// until it is freed.
bool IsSounding(int32_t state) {
  return state == kVoiceHeld || state == kVoiceReleased || state == kVoiceKilled;
}

bool IsValidChannel(int32_t channel) {
  return channel >= 0 && channel < 16;
}

}  // namespace

PolyNoteTable_c::PolyNoteTable_c(int32_t voiceCount) {
  if (voiceCount < 1) {
    return;  // a table without slots refuses every operation
  }
  slotCount_ = voiceCount;
  slots_ = std::make_unique<VoiceSlot[]>(static_cast<size_t>(voiceCount));
  // The group walk reads whole runs of kWalkRun; the padding never matches.
  const int32_t padded = (voiceCount + kWalkRun - 1) / kWalkRun * kWalkRun;
  walkOwners_ = std::make_unique<int32_t[]>(static_cast<size_t>(padded));
  for (int32_t i = voiceCount; i < padded; ++i) walkOwners_[i] = kFreeSlot;
  // Reset runs while ready_ is still false, so here it clears slots without calling any owner; all
  // owners are null at this point anyway.
  Reset();
  ready_ = true;
}

void PolyNoteTable_c::Reset() {
  if (!slots_) {
    return;
  }
  for (int32_t i = 0; i < slotCount_; ++i) {
    VoiceSlot& slot = slots_[i];
    // The owner's count is zeroed before the slot forgets its owner, since the next line drops the
    // pointer.
    if (ready_ && slot.owner != nullptr) {
      slot.owner->SetSoundingVoices(0);
    }
    slot = VoiceSlot{};
    walkOwners_[i] = kFreeSlot;
  }
  inUse_ = 0;
  firstMaybeFree_ = 0;
  // With kWalkFinished, a NextVoiceOf after a reset returns -1 until FirstVoiceOf starts a new
  // walk.
  cursor_ = kWalkFinished;
}

int32_t PolyNoteTable_c::Allocate(int32_t instrumentIndex, VoiceOwner_i* instrument, int32_t limit, const NoteC_c& note,
                                  bool& takenOver) {
  if (!ready_ || instrument == nullptr) {
    return -1;
  }
  limit = std::max(limit, 1);
  // Preset to true so it stays true on a steal or on failure; it is cleared only when a free slot
  // is found.
  takenOver = true;

  const int32_t sounding = instrument->GetSoundingVoices();
  // Example: the limit drops to 6 while 8 voices sound, so ReduceVoices frees the 2 oldest,
  // released voices before held ones.
  if (sounding > limit) {
    ReduceVoices(instrumentIndex, sounding - limit);
  }

  int32_t slot = -1;
  // A free slot is used only while the instrument is under its limit and the table is not full. At
  // limit 4 with 4 sounding, the note steals even though free slots exist.
  if (instrument->GetSoundingVoices() < limit && inUse_ < slotCount_) {
    for (int32_t i = firstMaybeFree_; i < slotCount_; ++i) {
      if (slots_[i].state == kVoiceFree) {
        slot = i;
        takenOver = false;
        break;
      }
    }
  }
  if (slot < 0) {
    // Returns -1 only when no slot is held or released, since killed slots are never stolen.
    slot = StealVoice(instrumentIndex, note.key, note.channel);
  }
  if (slot >= 0) {
    AssignSlot(instrumentIndex, instrument, slot, note);
  }
  return slot;
}

void PolyNoteTable_c::AssignSlot(int32_t instrumentIndex, VoiceOwner_i* instrument, int32_t slot, const NoteC_c& note) {
  if (IsValidChannel(note.channel)) {
    instrument->SetSingleNoteFlag(note.channel, false);
  }
  VoiceSlot& s = slots_[slot];
  s.instrument = instrumentIndex;
  s.note = note.key;
  s.velocity = note.velocity;
  s.channel = note.channel;
  s.onStamp = os.GetTimeMs();
  // SetSlotState reads s.channel for the single-note flag, so the note fields must be stored
  // before the state changes.
  SetSlotState(slot, kVoiceHeld, instrument);
  s.owner = instrument;
}

int32_t PolyNoteTable_c::ReleaseNote(int32_t instrumentIndex, const NoteC_c& note) {
  if (!ready_) {
    return -1;
  }
  for (int32_t i = 0; i < slotCount_; ++i) {
    VoiceSlot& s = slots_[i];
    // Only held slots match, and the lowest index wins, so a repeated note-off for a key already
    // released finds nothing.
    if (s.state == kVoiceHeld && s.instrument == instrumentIndex && s.note == note.key &&
        (note.channel == kAnyChannel || s.channel == note.channel)) {
      s.offStamp = os.GetTimeMs();
      // The velocity becomes the note-off velocity; offStamp is the age that StealVoice and
      // ReduceVoices use to rank released slots.
      s.velocity = note.velocity;
      SetSlotState(i, kVoiceReleased, s.owner);
      return i;
    }
  }
  return -1;
}

const VoiceSlot* PolyNoteTable_c::FreeSlot(int32_t slot) {
  if (!ValidSlot(slot)) {
    return nullptr;
  }
  // Only the state and the walk mirror change, so the returned record still shows what the slot
  // played.
  SetSlotState(slot, kVoiceFree, slots_[slot].owner);
  return &slots_[slot];
}

const VoiceSlot* PolyNoteTable_c::KillSlot(int32_t slot) {
  if (!ValidSlot(slot)) {
    return nullptr;
  }
  // Killing a free slot changes nothing, because SetSlotState refuses that move.
  SetSlotState(slot, kVoiceKilled, slots_[slot].owner);
  return &slots_[slot];
}

int32_t PolyNoteTable_c::FindVoice(int32_t instrumentIndex, int32_t key, int32_t channel) const {
  if (!ready_) {
    return -1;
  }
  for (int32_t i = 0; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if ((s.state == kVoiceHeld || s.state == kVoiceReleased) && s.instrument == instrumentIndex &&
        (key == kAnyKey || s.note == key) && (channel == kAnyChannel || s.channel == channel)) {
      return i;
    }
  }
  return -1;
}

int32_t PolyNoteTable_c::FirstVoiceOf(int32_t instrumentIndex, int32_t& note) {
  note = -1;
  if (!ready_) {
    return -1;
  }
  if (inUse_ == 0) {
    cursor_ = kWalkFinished;
    return kNoneInUse;
  }
  // A cursor of -1 makes NextVoiceOf start at slot 0; an instrument with no slots ends the walk at
  // once with kWalkFinished.
  cursor_ = -1;
  return NextVoiceOf(instrumentIndex, note);
}

int32_t PolyNoteTable_c::NextVoiceOf(int32_t instrumentIndex, int32_t& note) {
  note = -1;
  if (!ready_ || cursor_ == kWalkFinished) {
    return -1;
  }
  // The scan starts after the last slot handed out, so freeing that slot in between neither skips
  // nor repeats a slot.
  for (int32_t i = cursor_ + 1; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != kVoiceFree && s.instrument == instrumentIndex) {
      cursor_ = i;
      note = s.note;
      return i;
    }
  }
  // Once the walk has finished, later calls return -1 through the check above.
  cursor_ = kWalkFinished;
  return kWalkFinished;
}

int32_t PolyNoteTable_c::NextVoicesOf(int32_t instrumentIndex, bool first, int32_t* voices, int32_t max) {
  return WalkGroup(
      instrumentIndex, first, max, [voices](int32_t n, int32_t slot) { voices[n] = slot; },
      [voices](int32_t n, int32_t base) {
        // A whole run writes slots base to base+7 at positions n to n+7, so voices needs room for
        // max entries.
        for (int32_t k = 0; k < kWalkRun; ++k) voices[n + k] = base + k;
      });
}

bool PolyNoteTable_c::GetSlotNote(int32_t slot, NoteC_c& out) const {
  if (!ValidSlot(slot)) {
    return false;
  }
  const VoiceSlot& s = slots_[slot];
  out.key = s.note;
  out.velocity = s.velocity;
  out.channel = s.channel;
  return true;
}

bool PolyNoteTable_c::IsSlotOf(int32_t slot, int32_t instrumentIndex, int32_t& key) const {
  key = -1;
  if (!ValidSlot(slot)) {
    return false;
  }
  const VoiceSlot& s = slots_[slot];
  if (s.state == kVoiceFree || s.instrument != instrumentIndex) {
    return false;
  }
  key = s.note;
  return true;
}

bool PolyNoteTable_c::GetHeldSlot(int32_t slot, int32_t& instrumentIndex, int32_t& key) const {
  instrumentIndex = -1;
  key = -1;
  if (!ValidSlot(slot) || slots_[slot].state != kVoiceHeld) {
    return false;
  }
  instrumentIndex = slots_[slot].instrument;
  key = slots_[slot].note;
  return true;
}

const VoiceSlot* PolyNoteTable_c::GetSlot(int32_t slot) const {
  return ValidSlot(slot) ? &slots_[slot] : nullptr;
}

int32_t PolyNoteTable_c::CountHeldOnChannel(int32_t channel) const {
  return CountHeldOnChannelUpTo(channel, std::numeric_limits<int32_t>::max());
}

int32_t PolyNoteTable_c::CountHeldOnChannelUpTo(int32_t channel, int32_t limit) const {
  if (!ready_) {
    return 0;
  }
  // A chord's starts each asked the whole table while the answer was known
  // at the first or second held slot. Measured by bench_product NoteOn.
  int32_t count = 0;
  // With limit 2 the loop stops at the second held slot on the channel, which is enough to tell
  // none, one or more apart.
  for (int32_t i = 0; i < slotCount_ && count < limit; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state == kVoiceHeld && (channel == kAnyChannel || s.channel == channel)) {
      ++count;
    }
  }
  return count;
}

int32_t PolyNoteTable_c::StealVoice(int32_t instrumentIndex, int32_t key, int32_t channel) const {
  if (!ready_) {
    return -1;
  }
  struct Search {
    int32_t state;
    bool sameInstrument;
    bool sameKey;
    bool sameChannel;
  };
  // Released before held, own notes on the channel before anyone else's; a
  // held note of the same key is the next best thing to a retrigger.
  static constexpr Search kOrder[] = {
      {kVoiceReleased, true, true, true}, {kVoiceReleased, true, false, true},   {kVoiceHeld, true, true, true},
      {kVoiceHeld, true, false, true},    {kVoiceReleased, false, false, false}, {kVoiceHeld, false, false, false},
  };
  const uint32_t now = os.GetTimeMs();
  // The first pass in kOrder that has any candidate decides; within that pass the oldest candidate
  // wins.
  for (const Search& search : kOrder) {
    int32_t best = -1;
    uint32_t bestAge = 0;
    for (int32_t i = 0; i < slotCount_; ++i) {
      const VoiceSlot& s = slots_[i];
      if (s.state != search.state) continue;
      if (search.sameInstrument && s.instrument != instrumentIndex) continue;
      if (search.sameKey && s.note != key) continue;
      // A request for kAnyChannel matches a slot on any channel.
      if (search.sameChannel && !(s.channel == channel || channel == kAnyChannel)) continue;
      const uint32_t stamp = search.state == kVoiceReleased ? s.offStamp : s.onStamp;
      // Example: now 5 and stamp 0xFFFFFFF0 give an age of 21.
      const uint32_t age = now - stamp;  // unsigned: survives the clock's wrap
      // The age must be strictly greater, so on a tie the lower slot index is kept.
      if (best < 0 || age > bestAge) {
        best = i;
        bestAge = age;
      }
    }
    if (best >= 0) {
      return best;
    }
  }
  return -1;
}

int32_t PolyNoteTable_c::OldestOfInstrument(int32_t instrumentIndex, int32_t state) const {
  const uint32_t now = os.GetTimeMs();
  int32_t best = -1;
  uint32_t bestAge = 0;
  for (int32_t i = 0; i < slotCount_; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != state || s.instrument != instrumentIndex) continue;
    const uint32_t age = now - (state == kVoiceReleased ? s.offStamp : s.onStamp);
    if (best < 0 || age > bestAge) {
      best = i;
      bestAge = age;
    }
  }
  return best;
}

void PolyNoteTable_c::ReduceVoices(int32_t instrumentIndex, int32_t count) {
  if (!ready_) {
    return;
  }
  // A pass that finds no candidate frees nothing, so extra passes are harmless; each pass rescans
  // because the previous one changed the candidates.
  count = std::min(count, slotCount_);
  for (int32_t pass = 0; pass < count; ++pass) {
    int32_t slot = OldestOfInstrument(instrumentIndex, kVoiceReleased);
    if (slot < 0) {
      slot = OldestOfInstrument(instrumentIndex, kVoiceHeld);
    }
    if (slot >= 0) {
      // Freeing through the slot's own owner lowers that owner's sounding count, which Allocate
      // then reads again.
      SetSlotState(slot, kVoiceFree, slots_[slot].owner);
    }
  }
}

void PolyNoteTable_c::SetSlotState(int32_t slot, int32_t newState, VoiceOwner_i* newOwner) {
  VoiceSlot& s = slots_[slot];
  const int32_t oldState = s.state;
  VoiceOwner_i* const oldOwner = s.owner;
  const int32_t channel = s.channel;

  // Counts held slots before s.state changes. Free to held: this slot is not yet counted, so held
  // == 0 means the new note is alone on the channel. Held to held with another owner: this slot is
  // still counted, so held == 1 means it alone.
  auto gainOwner = [&](bool singleIfNoneHeld) {
    newOwner->SetSoundingVoices(newOwner->GetSoundingVoices() + 1);
    newOwner->SetVoiceStarted(true);
    if (IsValidChannel(channel)) {
      const int32_t held = CountHeldOnChannelUpTo(channel, 2);
      newOwner->SetSingleNoteFlag(channel, singleIfNoneHeld ? held == 0 : held == 1);
    }
  };
  auto loseOwner = [&](VoiceOwner_i* owner) {
    if (owner != nullptr) {
      owner->SetSoundingVoices(owner->GetSoundingVoices() - 1);
    }
  };

  if (newState == kVoiceHeld) {
    if (newOwner == nullptr) {
      // Asking for held without an owner leaves the slot in its old state.
      return;  // a voice never sounds for nobody
    }
    if (oldState == kVoiceFree) {
      ++inUse_;
      gainOwner(true);
    } else if (oldState == kVoiceHeld) {
      // When the same owner re-holds the slot, the minus one and the plus one cancel out, and
      // voice-started is set again.
      loseOwner(oldOwner);
      if (newOwner != oldOwner) {
        gainOwner(false);
      } else {
        newOwner->SetSoundingVoices(newOwner->GetSoundingVoices() + 1);
        newOwner->SetVoiceStarted(true);
      }
    } else {
      loseOwner(oldOwner);
      gainOwner(true);
    }
    s.owner = newOwner;
  } else if (newState == kVoiceFree) {
    // Freeing a slot that is already free changes no count.
    if (IsSounding(oldState)) {
      --inUse_;
      loseOwner(oldOwner);
    }
  } else if (oldState == kVoiceFree) {
    // Releasing or killing a free slot would count a voice nobody started.
    return;
  }
  s.state = newState;
  // The group walk reads only this mirror, so it has to change together with the state.
  walkOwners_[slot] = newState != kVoiceFree ? s.instrument : kFreeSlot;
  if (newState == kVoiceFree) {
    // Example: slots 0 to 4 in use gives firstMaybeFree_ 5. Freeing slot 2 lowers it to 2; taking
    // slot 2 again raises it to 3 even if slot 3 is in use, and Allocate's search steps past that
    // slot.
    firstMaybeFree_ = std::min(firstMaybeFree_, slot);
  } else if (slot == firstMaybeFree_) {
    ++firstMaybeFree_;
  }

  if (s.owner != nullptr) {
    // The count is kept within 0 to slotCount_ after every change.
    s.owner->SetSoundingVoices(std::clamp(s.owner->GetSoundingVoices(), 0, slotCount_));
  }
}
