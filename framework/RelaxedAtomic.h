#pragma once
// RelaxedAtomic<T>: a value that one thread writes while others read it
// (a parameter changed by the host while the audio thread reads it). Loads
// and stores are relaxed atomics: no reader ever sees half a value, and on
// the processors we build for they cost what plain ones do. It reads and
// assigns like a plain T.

#include <atomic>

template <class T>
class RelaxedAtomic {
 public:
  explicit RelaxedAtomic(T value = T()) : value_(value) {}
  RelaxedAtomic(const RelaxedAtomic&) = delete;

  RelaxedAtomic& operator=(T value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  RelaxedAtomic& operator=(const RelaxedAtomic& other) { return *this = static_cast<T>(other); }
  operator T() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};
