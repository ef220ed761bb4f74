// SampleInfo_c: who a sample is and whose arrays it plays. The code packs the
// part index, the slot index and the share state:
//   code = (part x 1000 + slot) x 4 + state,  state 0 own, 1 lent, 2 borrowed.
// The name is a heap copy of the path the data came from; the source is the
// sample whose arrays are borrowed (null unless borrowed).
//
// A notice handed to a store is a full copy of the record (name duplicated), so
// the receiver may change the sender's record while it reads the notice.
#pragma once

#include <cstdint>

class WaveSample_c;

class SampleInfo_c {
 public:
  static constexpr int32_t kStateOwn = 0;
  static constexpr int32_t kStateLent = 1;
  static constexpr int32_t kStateBorrowed = 2;

  SampleInfo_c() = default;
  ~SampleInfo_c();
  SampleInfo_c(const SampleInfo_c& other);
  SampleInfo_c& operator=(const SampleInfo_c& other);

  // Code and name from the other record; the source is not copied.
  void Assign(const SampleInfo_c& other);
  int32_t SetId(int32_t part, int32_t slot, int32_t state);
  // Replaces the held name by a copy (null: no name). A failed allocation
  // leaves no name.
  void SetName(const char* text);
  void SetLent();
  void SetBorrowed(WaveSample_c* source);
  void SetOwn();

  int32_t GetCode() const { return code_; }
  int32_t GetPartIndex() const { return code_ / 4000; }
  int32_t GetSlotIndex() const { return code_ / 4 - GetPartIndex() * 1000; }
  int32_t GetShareState() const { return code_ % 4; }
  const char* GetName() const { return name_; }
  WaveSample_c* GetSource() const { return source_; }
  bool IsOwn() const { return GetShareState() == kStateOwn; }
  bool IsShared() const { return !IsOwn(); }
  bool IsLent() const { return GetShareState() == kStateLent; }
  bool IsBorrowed() const { return GetShareState() == kStateBorrowed; }

 private:
  void SetState(int32_t state) { code_ = code_ - code_ % 4 + state; }

  int32_t code_ = 0;
  char* name_ = nullptr;
  WaveSample_c* source_ = nullptr;
};
