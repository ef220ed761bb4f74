#pragma once
// PolyNoteTable_c: the shell's voice table. Slot i is voice i of the shell's
// voice array; the table says which instrument and note each voice plays and
// in which state (VoiceSlot.h), and keeps each owner's sounding count,
// voice-started flag and per-channel single-note flag up to date.
//
// No lock of its own: only the audio thread uses it, inside the block (the
// note path, the render walk, the voices a loading thread asked it to stop),
// and the life cycle only while the audio gate is closed. A lock could not
// guard it: notes start and stop between the pieces that the render locks
// cover.
//
// Slot arguments out of range are ignored (null, false, outs -1): an error
// code of -1 must never act on voice 0.

#include <emmintrin.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <memory>

#include "framework/Note.h"
#include "platform/os/Lock.h"
#include "shell/VoiceSlot.h"

class PolyNoteTable_c : public Tool_c {
 public:
  static constexpr int32_t kAnyKey = 128;
  static constexpr int32_t kAnyChannel = 16;
  static constexpr int32_t kWalkFinished = -2;  // cursor value and walk result
  static constexpr int32_t kNoneInUse = -3;     // FirstVoiceOf: no slot in use

  explicit PolyNoteTable_c(int32_t voiceCount);
  ~PolyNoteTable_c() override = default;
  PolyNoteTable_c(const PolyNoteTable_c&) = delete;
  PolyNoteTable_c& operator=(const PolyNoteTable_c&) = delete;

  // Every slot free, fields -1, owners' sounding counts 0, owners cleared.
  void Reset();

  // Slot for a new note of instrument i, or -1 (no instrument, or nothing may
  // be stolen). takenOver: the slot was stolen from a sounding note (only then
  // can the voice start legato). limit < 1 counts as 1.
  int32_t Allocate(int32_t instrumentIndex, VoiceOwner_i* instrument, int32_t limit, const NoteC_c& note,
                   bool& takenOver);
  // First held slot of that instrument and key on the note's channel (16 =
  // any): released with the note's velocity as note-off velocity. Slot or -1.
  int32_t ReleaseNote(int32_t instrumentIndex, const NoteC_c& note);
  const VoiceSlot* FreeSlot(int32_t slot);
  const VoiceSlot* KillSlot(int32_t slot);
  // First held or released slot of that instrument, key (128 = any) and
  // channel (16 = any). Killed slots are ignored.
  int32_t FindVoice(int32_t instrumentIndex, int32_t key, int32_t channel) const;

  // Walk of an instrument's non-free slots. First: slot index, -2 when the
  // instrument has none, -3 when no slot is in use. Next: the following slot,
  // -2 at the end, -1 once the walk has finished. Freeing the current slot
  // during a walk is allowed; walks must not interleave.
  int32_t FirstVoiceOf(int32_t instrumentIndex, int32_t& note);
  int32_t NextVoiceOf(int32_t instrumentIndex, int32_t& note);
  // The same walk up to max slots at a time: from the start (first) or on
  // from the last slot handed out, into voices. The count, fewer than max
  // only at the walk's end; the cursor stays as the single steps leave it.
  int32_t NextVoicesOf(int32_t instrumentIndex, bool first, int32_t* voices, int32_t max);
  // The same walk handing each slot to put(position in the group, slot),
  // for a caller that keeps more per slot than its index; a run of kWalkRun
  // slots all in the walk, where the group has room for all of them, goes to
  // putRun(position of the first, first slot) as one.
  static constexpr int32_t kWalkRun = 8;
  template <class Put, class PutRun>
  int32_t WalkGroup(int32_t instrumentIndex, bool first, int32_t max, Put put, PutRun putRun);

  // Copies key, velocity and channel; false (note untouched) for a bad slot.
  bool GetSlotNote(int32_t slot, NoteC_c& out) const;
  // Slot not free and of that instrument; key = slot's note (else -1).
  bool IsSlotOf(int32_t slot, int32_t instrumentIndex, int32_t& key) const;
  // Slot held; outs -1 otherwise.
  bool GetHeldSlot(int32_t slot, int32_t& instrumentIndex, int32_t& key) const;
  const VoiceSlot* GetSlot(int32_t slot) const;
  // Held slots on that channel (16 = all).
  int32_t CountHeldOnChannel(int32_t channel) const;

  // Steal order and limit reduction (see the .cpp); public for the shell's
  // tests of the stealing order.
  int32_t StealVoice(int32_t instrumentIndex, int32_t key, int32_t channel) const;
  void ReduceVoices(int32_t instrumentIndex, int32_t count);

  int32_t GetSlotCount() const { return slotCount_; }
  int32_t GetInUseCount() const { return inUse_; }
  bool IsReady() const { return ready_; }

 private:
  // The held notes on the channel, counted up to limit: the walk stops there.
  int32_t CountHeldOnChannelUpTo(int32_t channel, int32_t limit) const;
  bool ValidSlot(int32_t slot) const { return ready_ && slot >= 0 && slot < slotCount_; }
  void AssignSlot(int32_t instrumentIndex, VoiceOwner_i* instrument, int32_t slot, const NoteC_c& note);
  void SetSlotState(int32_t slot, int32_t newState, VoiceOwner_i* newOwner);
  int32_t OldestOfInstrument(int32_t instrumentIndex, int32_t state) const;

  int32_t cursor_ = kWalkFinished;
  int32_t slotCount_ = 0;
  std::unique_ptr<VoiceSlot[]> slots_;
  // Each slot's instrument while in use, kFreeSlot while free: the group walk
  // reads these, a cache line for sixteen slots where the slots take ten.
  // Renewed wherever a slot's state or instrument changes.
  // Measured by bench_product NoteOn/*.
  static constexpr int32_t kFreeSlot = INT32_MIN;
  // The owners are padded to a whole kWalkRun, the slots the walk compares
  // at once.
  std::unique_ptr<int32_t[]> walkOwners_;
  int32_t inUse_ = 0;
  // Every slot below it is in use: a chord's notes take the slots in turn,
  // and the search for a free one began at slot 0 for each of them.
  // Lowered wherever a slot becomes free. Measured by bench_product NoteOn.
  int32_t firstMaybeFree_ = 0;
  bool ready_ = false;
};

template <class Put, class PutRun>
int32_t PolyNoteTable_c::WalkGroup(int32_t instrumentIndex, bool first, int32_t max, Put put, PutRun putRun) {
  if (!ready_ || max <= 0 || instrumentIndex == kFreeSlot) {
    return 0;
  }
  if (first) {
    cursor_ = inUse_ == 0 ? kWalkFinished : -1;
  }
  if (cursor_ == kWalkFinished) {
    return 0;
  }
  // In locals: the caller's stores could alias the members for all the
  // compiler knows. The owners go a run at a time into a mask of the slots
  // that match, so a slot costs a vector lane, not a test and a branch.
  // Measured by bench_product NoteOn/*.
  const int32_t count = slotCount_;
  const int32_t* owners = walkOwners_.get();
  const __m128i key = _mm_set1_epi32(instrumentIndex);
  int32_t n = 0;
  const int32_t from = cursor_ + 1;
  for (int32_t base = from & ~(kWalkRun - 1); base < count; base += kWalkRun) {
    const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(owners + base)), key);
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(owners + base + 4)), key);
    uint32_t match = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(low))) |
                     static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(high))) << 4;
    // Slots before the cursor's next one were handed out already.
    if (base < from) match &= ~0u << (from - base);
    // A run holds at most kWalkRun slots: with that much room left in the
    // group, no slot of it needs the test for a full group.
    if (max - n >= kWalkRun) {
      // Every slot of the run in the walk, as with many voices sounding:
      // handed out as one, without a slot's bit at a time.
      if (match == (1u << kWalkRun) - 1) {
        putRun(n, base);
        n += kWalkRun;
        if (n == max) {
          cursor_ = base + kWalkRun - 1;
          return n;
        }
        continue;
      }
      int32_t slot = base;
      for (; match != 0; match &= match - 1) {
        slot = base + std::countr_zero(match);
        put(n++, slot);
      }
      if (n == max) {
        cursor_ = slot;
        return n;
      }
      continue;
    }
    for (; match != 0; match &= match - 1) {
      const int32_t slot = base + std::countr_zero(match);
      put(n, slot);
      if (++n == max) {
        cursor_ = slot;
        return n;
      }
    }
  }
  cursor_ = kWalkFinished;
  return n;
}
