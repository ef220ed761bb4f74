// ParaSet_c: all parameters of one module class, `sets` x `count` Parameter_c
// (set-major) with one ParamDescriptor per index shared by every set. It is the
// unit of storage: one set at a time is written to and read from a chunk block
// (three little-endian words: type id, byte size, current set; then one record
// per parameter by type). Chunk blocks are outside input: reading never goes
// past the byte count given, and a damaged record ends the data.
//
// No lock of its own: writers serialise themselves, the audio thread only reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/Parameter.h"

class ParaSet_c {
 public:
  // Four-character id as stored: first letter in the most significant byte.
  static constexpr int32_t MakeTypeId(const char (&id)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(id[3])));
  }
  // Name and unit copies are at most 23 characters and a terminator.
  static constexpr int32_t kLabelSize = 24;

  // writes: what the set's stores count in (an instance's counter,
  // ParameterEpoch.h); null for a set of no instance.
  ParaSet_c(int32_t typeId, int32_t sets, int32_t count, std::atomic<uint32_t>* writes = nullptr);
  virtual ~ParaSet_c();
  ParaSet_c(const ParaSet_c&) = delete;
  ParaSet_c& operator=(const ParaSet_c&) = delete;

  virtual void ResetSet(int32_t set);
  virtual void ResetSets(int32_t first, int32_t last);
  virtual void ResetAll();
  virtual void SetCurrentSet(int32_t set);
  virtual void CopyFirstSetToAll();
  virtual bool IsDefined() const;
  virtual bool IsSetValid(int32_t set) const;
  virtual void SetNormalised(int32_t set, int32_t index, float t);
  virtual float GetNormalised(int32_t set, int32_t index) const;
  virtual void SetInt(int32_t set, int32_t index, int32_t v);
  virtual void SetMaxOverride(int32_t set, int32_t index, int32_t m);
  virtual void SetMinOverride(int32_t set, int32_t index, int32_t m);
  virtual float GetReal(int32_t set, int32_t index) const;
  // 0 for a set or index out of range.
  virtual int32_t GetInt(int32_t set, int32_t index) const;
  virtual void SetBool(int32_t set, int32_t index, bool b);
  // false for a set or index out of range.
  virtual bool GetBool(int32_t set, int32_t index) const;
  virtual float GetDefaultNormalised(int32_t set, int32_t index) const;
  virtual int32_t FindListValue(int32_t set, int32_t index, const char* t) const;
  virtual float GetGain(int32_t set, int32_t index) const;
  virtual void SetText(int32_t set, int32_t index, const char* t);
  virtual void GetText(int32_t set, int32_t index, char* out, int32_t outSize) const;
  virtual void GetTextString(int32_t set, int32_t index, std::string& s) const;
  virtual float GetStep(int32_t index, int32_t direction);
  virtual void GetUnit(int32_t set, int32_t index, char* out, int32_t outSize) const;
  virtual void GetDisplay(int32_t set, int32_t index, char* out, int32_t length) const;
  virtual void GetName(int32_t set, int32_t index, char* out, int32_t outSize) const;
  // First parameter of the set; null when not valid or set outside 0..sets-1.
  // Final for the same reason as Part_c::GetParameter.
  virtual Parameter_c* GetSet(int32_t set) const final;
  // Bytes WriteChunk needs (an upper bound: transient parameters count 4).
  virtual int32_t GetChunkSize(int32_t set) const;
  // Writes the block of the set; returns its byte size, or 0 (nothing
  // written) when the buffer is null, too small, or there are no parameters.
  virtual int32_t WriteChunk(void* buffer, int32_t bufferBytes, int32_t set);
  // Reads a block into the set; returns byteCount (0 when not valid).
  virtual int32_t ReadChunk(const void* data, int32_t byteCount, int32_t set);
  // Moves where every parameter of the set counts its writes (ParameterEpoch.h)
  // to writes: only before any other thread reads or writes the set.
  void CountWritesIn(std::atomic<uint32_t>* writes);
  // The same for parameter `index` of every set alone (nothing for an index
  // out of range).
  void CountWritesIn(int32_t index, std::atomic<uint32_t>* writes);
  virtual void SetLocked(bool b);
  virtual void BuildSetTable();

  // Parameter `index` of `set`; null when either is out of range.
  Parameter_c* GetParameter(int32_t set, int32_t index) const;
  bool IsValid() const { return valid_; }
  bool IsLocked() const { return locked_; }
  int32_t GetTypeId() const { return typeId_; }
  int32_t GetCount() const { return count_; }
  int32_t GetSets() const { return sets_; }
  int32_t GetCurrentSet() const { return currentSet_; }

 private:
  Parameter_c* Param(int32_t set, int32_t index) const;  // index clamped
  int32_t ClampSet(int32_t set) const;
  int64_t BlockBytes(int32_t set, bool countTransient) const;

  Parameter_c* parameters_ = nullptr;
  bool valid_ = false;
  bool defined_ = false;
  bool locked_ = false;
  int32_t typeId_ = 0;
  int32_t count_ = 0;
  int32_t currentSet_ = -1;
  int32_t sets_ = 0;
  ParamDescriptor* descriptors_ = nullptr;
  Parameter_c** setTable_ = nullptr;
};
