// Dependency_c: a fixed list of key -> value pairs looked up one key at a
// time (FindFirst, then FindNext until -1). The editor keeps one for the
// slots to redraw together with a parameter; nothing fills it today, so its
// lookups find nothing. Collect answers the same values without the running
// cursor, for callers on other threads.
#pragma once

#include <cstdint>

class Dependency_c {
 public:
  explicit Dependency_c(int32_t capacity);
  virtual ~Dependency_c();
  Dependency_c(const Dependency_c&) = delete;
  Dependency_c& operator=(const Dependency_c&) = delete;

  // Forgets everything without freeing (construction only).
  void Reset();
  int32_t FindFirst(int32_t key);
  int32_t FindNext();
  // Every value of the key, at most capacity; answers how many.
  int32_t Collect(int32_t key, int32_t* out, int32_t capacity) const;

  int32_t GetCapacity() const { return capacity_; }
  int32_t GetCount() const { return count_; }

 private:
  bool Usable() const;

  int32_t* keys_ = nullptr;
  int32_t* values_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t cursor_ = 0;
  int32_t currentKey_ = 0;
};
