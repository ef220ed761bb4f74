/*
 * Fills one parameter-map entry from its setup arguments and copies the host name into storage the
 * entry owns.
 */
#include "shell/EPAS.h"

#include <cstring>
#include <new>

void EPAS_c::Set(int32_t mapIndex, const char* name, bool readout, int32_t instrumentCode, int32_t group, Part_c* owner,
                 int32_t number, bool disabled, int32_t extra, ParameterCallback callback) {
  if (name == nullptr) return;
  index_ = mapIndex;
  // The old name is dropped first, so an empty name or a failed allocation leaves the entry with
  // no name.
  name_.reset();
  const size_t length = std::strlen(name);
  if (length > 0) {
    name_.reset(new (std::nothrow) char[length + 1]);
    if (name_) std::memcpy(name_.get(), name, length + 1);
  }
  readout_ = readout;
  // C++ remainder keeps the sign: -1 stays -1, 1003 becomes 3.
  instrument_ = instrumentCode % 1000;
  // This tests the whole code: -1 and 5 follow edits, 1003 does not.
  followsEdit_ = instrumentCode < 1000;
  group_ = group;
  owner_ = owner;
  number_ = number;
  disabled_ = disabled;
  extra_ = extra;
  callback_ = callback;
}
