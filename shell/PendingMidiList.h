#pragma once
// PendingMidiList: host MIDI between processEvents and the block that plays
// it. processEvents hands events in through a lock-free ring (the host may
// call it on another thread while a block runs); the block takes everything
// handed in so far once, at its start, into a list that only the audio thread
// touches, and routes from there the events of each piece at frames relative
// to that piece. Events handed in while a block runs wait for the next one.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "framework/MpscRing.h"

class PendingMidiList {
 public:
  struct Event {
    int32_t frame = 0;
    uint8_t midi[4] = {0, 0, 0, 0};
  };

  explicit PendingMidiList(int32_t capacity);
  PendingMidiList(const PendingMidiList&) = delete;
  PendingMidiList& operator=(const PendingMidiList&) = delete;

  // Producer side (any thread, never blocks): false when the list is full.
  // A negative frame plays at the start of the next block.
  bool Add(int32_t frame, const uint8_t midi[4]);

  // Consumer side: the audio thread, or any thread while no block runs.
  void TakeHandedIn();
  // Hands fn (frame in the piece, midi) every taken event that falls into the
  // piece [pieceStart, pieceStart + frames) of a host block of blockFrames;
  // an offset at or past the block's end plays on its last frame. Events of
  // later pieces stay, in order.
  template <class Fn>
  void RoutePiece(int32_t pieceStart, int32_t frames, int32_t blockFrames, Fn&& fn) {
    if (frames <= 0 || takenCount_ == 0) return;
    const int32_t blockEnd = blockFrames > pieceStart ? blockFrames : pieceStart + frames;
    const bool lastPiece = pieceStart + frames >= blockEnd;
    int32_t kept = 0;
    for (int32_t i = 0; i < takenCount_; ++i) {
      const Event event = taken_[static_cast<size_t>(i)];
      const int32_t frame = std::clamp(event.frame, 0, blockEnd - 1) - pieceStart;
      if (frame < frames || lastPiece) {
        fn(std::clamp(frame, 0, frames - 1), event.midi);
      } else {
        taken_[static_cast<size_t>(kept++)] = event;
      }
    }
    takenCount_ = kept;
  }
  void Clear();

  // Handed in and taken, not yet routed; exact only while nobody adds.
  int32_t Count() const;

 private:

  MpscRing<Event> handedIn_;
  std::unique_ptr<Event[]> taken_;
  int32_t capacity_ = 0;
  int32_t takenCount_ = 0;
};
