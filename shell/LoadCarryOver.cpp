/*
 * Gathers, without locks, the note-offs, sustain changes and all-notes-offs among messages turned
 * away during a load, with the last bank and program. Keep sets bits or overwrites last values,
 * then raises pending_. Take lowers pending_ first and drains each item by exchange, leaving it
 * empty for the next load.
 */
#include "shell/LoadCarryOver.h"

namespace {
constexpr int32_t kSustainController = 64;
constexpr int32_t kBankController = 32;
// Controller numbers from this one up, taken unmasked, switch all notes off.
constexpr int32_t kFirstAllNotesOff = 123;
// A pedal value from this one up holds it down.
constexpr int32_t kPedalDown = 32;
}  // namespace

LoadCarryOver::LoadCarryOver() {
  for (auto& channel : noteOffs_) {
    for (auto& word : channel) word.store(0, std::memory_order_relaxed);
  }
  for (auto& p : pedal_) p.store(kNone, std::memory_order_relaxed);
}

void LoadCarryOver::Keep(uint8_t status, uint8_t data1, uint8_t data2) {
  const int32_t kind = status & 0xF0;
  const int32_t channel = status & 0x0F;
  const int32_t key = data1 & 0x7F;
  // A note-on of velocity 0 counts as a note-off. Key 60 sets bit 28 of word 1.
  if (kind == 0x80 || (kind == 0x90 && (data2 & 0x7F) == 0)) {
    noteOffs_[channel][key / 32].fetch_or(1u << (key % 32), std::memory_order_relaxed);
  } else if (kind == 0xC0) {
    program_.store(key, std::memory_order_relaxed);
  } else if (kind == 0xB0 && data1 == kBankController) {
    bank_.store(data2 & 0x7F, std::memory_order_relaxed);
  } else if (kind == 0xB0 && data1 == kSustainController) {
    KeepPedal(channel, (data2 & 0x7F) >= kPedalDown, false);
  } else if (kind == 0xB0 && data1 >= kFirstAllNotesOff) {
    KeepPedal(channel, false, true);
  } else {
    return;
  }
  // The release comes after the item's store, so a Take that sees pending_ raised also sees the
  // item.
  pending_.store(true, std::memory_order_release);
}

void LoadCarryOver::KeepPedal(int32_t channel, bool down, bool allNotesOff) {
  const uint32_t bit = 1u << channel;
  if (!down) released_.fetch_or(bit, std::memory_order_relaxed);
  if (allNotesOff) allNotesOff_.fetch_or(bit, std::memory_order_relaxed);
  pedal_[channel].store(down ? 1 : 0, std::memory_order_relaxed);
}

bool LoadCarryOver::Take(Kept& kept) {
  // A Keep landing between this exchange and the drains below is taken now and raises pending_
  // again. The next Take may then return true with nothing in it.
  if (!pending_.exchange(false, std::memory_order_acq_rel)) return false;
  for (int32_t c = 0; c < kChannels; ++c) {
    for (int32_t w = 0; w < kKeyWords; ++w) kept.noteOffs[c][w] = noteOffs_[c][w].exchange(0, std::memory_order_relaxed);
    kept.pedal[c] = pedal_[c].exchange(kNone, std::memory_order_relaxed);
  }
  kept.released = released_.exchange(0, std::memory_order_relaxed);
  kept.allNotesOff = allNotesOff_.exchange(0, std::memory_order_relaxed);
  kept.bank = bank_.exchange(kNone, std::memory_order_relaxed);
  kept.program = program_.exchange(kNone, std::memory_order_relaxed);
  return true;
}
