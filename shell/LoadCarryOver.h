// LoadCarryOver: what of the events an instrument turns away while a load
// holds its input must still happen once the load is over.
//
// A load drops the events that come meanwhile, and stops the instrument's
// voices; most of what it drops is then moot (a note that would have started
// in a program about to change). Some events are not: a note-off, a sustain
// pedal coming up and an all-notes-off leave the note state the player
// released (a pedal still held in sustain_, a key still held in the mono key
// table), so the next note on that channel would ring past its note-off; and
// a program or bank asked for while the previous one loads would leave the
// instrument on the wrong one. These are kept here and applied by the audio
// thread before the first event after the load.
//
// Threads: Keep runs on whichever thread turns the event away (the host's
// MIDI thread, the audio thread); Take on the audio thread. Neither blocks
// or allocates: a fixed set of atomics, each kept item a bit or a last value.
#pragma once

#include <atomic>
#include <cstdint>

class LoadCarryOver {
 public:
  static constexpr int32_t kChannels = 16;
  static constexpr int32_t kKeys = 128;
  static constexpr int32_t kKeyWords = kKeys / 32;
  static constexpr int32_t kNone = -1;

  // What was kept since the last Take, in the order Take's reader applies it.
  struct Kept {
    // Keys released, per channel, one bit each.
    uint32_t noteOffs[kChannels][kKeyWords] = {};
    // Channels whose pedal came up, or that had all notes switched off (bit
    // per channel); and of those, the ones with an all-notes-off.
    uint32_t released = 0;
    uint32_t allNotesOff = 0;
    // The pedal as the last pedal message or all-notes-off left it: kNone
    // when none came, else 0 up, 1 down.
    int8_t pedal[kChannels] = {};
    int32_t bank = kNone;
    int32_t program = kNone;
  };

  LoadCarryOver();

  // Any thread. Keeps what the message leaves that must not be lost; every
  // other message is let go.
  void Keep(uint8_t status, uint8_t data1, uint8_t data2);
  // A look, without a locked instruction, for anything kept.
  bool Pending() const { return pending_.load(std::memory_order_acquire); }
  // Audio thread: moves everything kept into `kept`; false when nothing was.
  bool Take(Kept& kept);

 private:
  void KeepPedal(int32_t channel, bool down, bool allNotesOff);

  std::atomic<uint32_t> noteOffs_[kChannels][kKeyWords];
  std::atomic<uint32_t> released_{0};
  std::atomic<uint32_t> allNotesOff_{0};
  std::atomic<int8_t> pedal_[kChannels];
  std::atomic<int32_t> bank_{kNone};
  std::atomic<int32_t> program_{kNone};
  // Raised after an item is stored, so a Take that finds it low has missed
  // nothing stored before it was raised.
  std::atomic<bool> pending_{false};
};
