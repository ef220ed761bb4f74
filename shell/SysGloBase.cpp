// SysGloBase_c: set 0 kept in the settings store as hex text of its chunk block.
#include "shell/SysGloBase.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/OsLib.h"

namespace {

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool IsHexText(const char* text) {
  size_t n = 0;
  for (; text[n]; ++n) {
    const char c = text[n];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return n > 0 && n % 2 == 0;
}

// True when the bytes are one whole block of this set as the writer makes it:
// its own type id, the exact size, and well-formed records for the parameters
// the set has. A block that ends after fewer parameters (an older, shorter
// set) is accepted, and so is one with records after the last parameter (a
// later, longer set: those are not ours to read); one that ends inside a
// record is not.
bool IsSoundBlock(const uint8_t* d, int32_t length, const ParaSet_c& set) {
  if (length < 12 || length % 4 != 0) return false;
  if (static_cast<int32_t>(Word(d)) != set.GetTypeId() || static_cast<int32_t>(Word(d + 4)) != length) return false;
  const size_t end = static_cast<size_t>(length);
  size_t pos = 12;
  for (int32_t i = 0; i < set.GetCount() && pos < end; ++i) {
    const Parameter_c* p = set.GetParameter(0, i);
    switch (p ? p->GetType() : ParamType::Undefined) {
      case ParamType::List:
      case ParamType::Text: {
        const uint32_t n = Word(d + pos);
        if (n < 4 || n % 4 != 0 || n > end - pos - 4) return false;
        if (!std::memchr(d + pos + 4, 0, n)) return false;
        pos += 4 + n;
        break;
      }
      case ParamType::FloatArray: {
        const uint32_t c = Word(d + pos);
        if (c < 1 || c > (end - pos - 4) / 4) return false;
        pos += 4 + 4 * static_cast<size_t>(c);
        break;
      }
      case ParamType::Transient:
        break;
      default:
        pos += 4;
        break;
    }
  }
  return pos <= end;
}

}  // namespace

SysGloBase_c::SysGloBase_c(const char* internalName, const char* setName) {
  const char* a = internalName ? internalName : "";
  const char* b = setName ? setName : "";
  const size_t la = std::strlen(a);
  const size_t lb = std::strlen(b);
  // A cut name would read and write some other value: without room, no name.
  if (la + lb < static_cast<size_t>(kValueNameSize)) {
    std::memcpy(valueName_, a, la);
    std::memcpy(valueName_ + la, b, lb);
    valueName_[la + lb] = 0;
  }
}

SysGloBase_c::~SysGloBase_c() = default;

bool SysGloBase_c::LoadFromRegistry() {
  if (!paraSet_ || !paraSet_->GetSet(0) || valueName_[0] == 0) return false;

  std::vector<char> text(static_cast<size_t>(OsLib_c::kHexTextLimit) + 1);
  uint8_t* block = nullptr;
  int32_t length = 0;
  if (OsLib_c::ReadRegistryString(valueName_, text.data(), static_cast<int>(text.size())) && IsHexText(text.data()) &&
      OsLib_c::ReadRegistryHex(valueName_, &block, &length)) {
    if (IsSoundBlock(block, length, *paraSet_)) {
      paraSet_->ReadChunk(block, length, 0);
      loaded_ = true;
    }
    std::free(block);
  }
  return loaded_.load();
}

bool SysGloBase_c::StoreInRegistry() {
  if (!paraSet_ || valueName_[0] == 0) return false;
  const int32_t size = paraSet_->GetChunkSize(0);
  if (size <= 0) return false;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  const int32_t written = paraSet_->WriteChunk(block.data(), size, 0);
  return written > 0 && OsLib_c::WriteRegistryHex(valueName_, block.data(), written);
}

void SysGloBase_c::ParameterChanged(int32_t set, int32_t index) {
  if (!loaded_.load()) {
    // Take the stored settings first, but keep the value just changed: it is
    // the newest, and the stored copy is rewritten below.
    Parameter_c* changed = paraSet_ ? paraSet_->GetParameter(0, index) : nullptr;
    Parameter_c keep;
    if (changed) keep.CopyFrom(*changed);
    if (LoadFromRegistry() && changed) changed->CopyFrom(keep);
  }
  Part_c::ParameterChanged(set, index);
  StoreInRegistry();
}
