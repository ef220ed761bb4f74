#pragma once
// SysGloBase_c: a settings part whose set 0 lives in the settings store, as
// upper-case hex text of its chunk block under "<internal name><set name>".
// It is read on first use and rewritten after every change, so the settings
// of the installation are shared by every instance and survive them.
//
// The stored value is outside input: a block that is not a whole, well-formed
// block of this part's own type is refused and changes nothing; records after
// the ones this set has (a later version's) are ignored. A stored value that
// cannot be read is replaced by the next change: kept, it would stop every
// later setting (the last preset among them) from being stored at all.

#include <atomic>
#include <cstdint>

#include "framework/Part.h"

class SysGloBase_c : public Part_c {
 public:
  // Size of the value-name buffer (a name of 320 characters or more is not used).
  static constexpr int32_t kValueNameSize = 320;

  SysGloBase_c(const char* internalName, const char* setName);
  ~SysGloBase_c() override;
  SysGloBase_c(const SysGloBase_c&) = delete;
  SysGloBase_c& operator=(const SysGloBase_c&) = delete;

  // Reads the stored value into set 0; true (and loaded from then on) when it
  // was there and sound. False without a parameter set.
  bool LoadFromRegistry();
  bool IsLoaded() const { return loaded_.load(); }
  // Loads first when never loaded, then reports, then stores set 0.
  void ParameterChanged(int32_t set, int32_t index) override;

  // Empty when the joined name did not fit.
  const char* GetValueName() const { return valueName_; }

 protected:
  // Writes set 0 as hex text under the value name; false when it could not.
  bool StoreInRegistry();

  char valueName_[kValueNameSize] = {};
  std::atomic<bool> loaded_{false};
};
