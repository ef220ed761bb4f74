#pragma once
// MpscRing: a bounded queue that any number of threads fill without a lock
// and one consumer empties, never blocking either side. It carries work to
// the audio thread (host MIDI, events for an instrument) where a mutex would
// let another thread stall the block.
//
// Each cell holds a sequence number that says whose turn it is: a producer
// claims a position with one compare-exchange, writes the value, then
// publishes the cell; the consumer takes a cell only once it is published.
// A full ring refuses the value (Push returns false). The storage is made
// once at construction; a failed allocation leaves a ring that refuses all.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

template <class T>
class MpscRing {
 public:
  explicit MpscRing(size_t capacity) {
    if (capacity == 0) return;
    cells_.reset(new (std::nothrow) Cell[capacity]);
    if (!cells_) return;
    for (size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    capacity_ = capacity;
  }
  MpscRing(const MpscRing&) = delete;
  MpscRing& operator=(const MpscRing&) = delete;

  size_t Capacity() const { return capacity_; }

  // Any thread.
  bool Push(const T& value) {
    if (capacity_ == 0) return false;
    size_t position = head_.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;) {
      cell = &cells_[position % capacity_];
      const size_t sequence = cell->sequence.load(std::memory_order_acquire);
      const auto lag = static_cast<std::ptrdiff_t>(sequence - position);
      if (lag == 0) {
        if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
      } else if (lag < 0) {
        return false;  // the consumer has not freed this cell yet: full
      } else {
        position = head_.load(std::memory_order_relaxed);
      }
    }
    cell->value = value;
    cell->sequence.store(position + 1, std::memory_order_release);
    return true;
  }

  // The one consumer.
  bool Pop(T* out) {
    if (capacity_ == 0) return false;
    const size_t position = tail_.load(std::memory_order_relaxed);
    Cell& cell = cells_[position % capacity_];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1) return false;
    if (out != nullptr) *out = cell.value;
    cell.sequence.store(position + capacity_, std::memory_order_release);
    tail_.store(position + 1, std::memory_order_release);
    return true;
  }

  // Values handed in and not yet taken; exact only while nobody pushes.
  size_t Size() const {
    const size_t head = head_.load(std::memory_order_acquire);
    const size_t tail = tail_.load(std::memory_order_acquire);
    return head > tail ? head - tail : 0;
  }

 private:
  struct Cell {
    std::atomic<size_t> sequence{0};
    T value{};
  };

  std::unique_ptr<Cell[]> cells_;
  size_t capacity_ = 0;
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};
