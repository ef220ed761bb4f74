// ParaSet_c chunk blocks. Layout, all words little-endian 32-bit:
//   0: type id   1: block bytes (header included)   2: current set (0 if negative)
//   then one record per parameter in index order:
//     list, text : n, then n bytes of text + zero padding (n = len + 1 rounded up to 4)
//     float array: c, then c float32
//     transient  : nothing
//     other      : the integer value
// Texts are written whole, whatever their length (no fixed work buffer), and
// the size is reckoned the same way. Bytes are assembled one by one, so buffers
// need no alignment. Blocks come from hosts and files: the reader never looks
// past the byte count it is given, and a record that cannot be right ends the data
// (IsParaSetBlockSound finds such a record before anything is read).
#include "framework/ParaSet.h"
#include "framework/ParaSetCheck.h"

#include <bit>
#include <cstring>

namespace {

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(GetWord(p));
}

// Text record payload size: the text, its terminator, padded to whole words.
int64_t PaddedTextBytes(size_t len) {
  return (static_cast<int64_t>(len) + 1 + 3) & ~int64_t{3};
}

// Record text of a list (the current entry) or a text parameter.
const char* RecordText(const Parameter_c& p, char* work, int32_t workSize) {
  if (p.GetType() == ParamType::List) {
    p.GetEntryTextOfValue(work, workSize);
    return work;
  }
  return p.GetTextPointer();
}

// Entry texts are at most 31 characters (list widths are 1..31).
constexpr int32_t kEntryWorkSize = 32;

// Bytes of the record at pos (end: the whole words of the block) of a
// parameter of this type; -1 when it cannot be right: a negative count, a
// count past the block, a text without its terminator. A count of 0 is a
// record without text or elements (the parameter keeps its default): the
// layout allows it, though our writer never makes one. A text count that is
// not a whole number of words advances by its whole words, as it always did.
int64_t RecordBytes(ParamType type, const uint8_t* in, size_t pos, size_t end) {
  switch (type) {
    case ParamType::List:
    case ParamType::Text: {
      const int32_t n = GetInt32(in + pos);
      if (n < 0 || static_cast<size_t>(n) > end - pos - 4) return -1;
      if (n > 0 && !std::memchr(in + pos + 4, 0, static_cast<size_t>(n))) return -1;
      return 4 + static_cast<int64_t>(n / 4) * 4;
    }
    case ParamType::FloatArray: {
      const int32_t c = GetInt32(in + pos);
      if (c < 0 || static_cast<size_t>(c) > (end - pos - 4) / 4) return -1;
      return 4 + 4 * static_cast<int64_t>(c);
    }
    case ParamType::Transient:
      return 0;
    default:
      return 4;
  }
}

}  // namespace

int64_t ParaSet_c::BlockBytes(int32_t set, bool countTransient) const {
  const Parameter_c* params = GetSet(ClampSet(set));
  if (!params) return 0;
  char work[kEntryWorkSize];
  int64_t bytes = 12;
  for (int32_t i = 0; i < count_; ++i) {
    const Parameter_c& p = params[i];
    switch (p.GetType()) {
      case ParamType::List:
      case ParamType::Text:
        bytes += 4 + PaddedTextBytes(std::strlen(RecordText(p, work, kEntryWorkSize)));
        break;
      case ParamType::FloatArray:
        bytes += 4 + 4 * static_cast<int64_t>(p.GetDecimals());
        break;
      case ParamType::Transient:
        bytes += countTransient ? 4 : 0;
        break;
      default:
        bytes += 4;
        break;
    }
  }
  return bytes;
}

int32_t ParaSet_c::GetChunkSize(int32_t set) const {
  int64_t bytes = BlockBytes(set, true);
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

int32_t ParaSet_c::WriteChunk(void* buffer, int32_t bufferBytes, int32_t set) {
  const Parameter_c* params = GetSet(ClampSet(set));
  if (!buffer || !params) return 0;
  // The exact size, so a buffer that holds the block is never refused.
  const int64_t total = BlockBytes(set, false);
  if (total > bufferBytes || total > INT32_MAX) return 0;

  uint8_t* out = static_cast<uint8_t*>(buffer);
  PutWord(out, static_cast<uint32_t>(typeId_));
  PutWord(out + 4, static_cast<uint32_t>(total));
  PutWord(out + 8, static_cast<uint32_t>(currentSet_ < 0 ? 0 : currentSet_));
  size_t pos = 12;
  char work[kEntryWorkSize];
  for (int32_t i = 0; i < count_; ++i) {
    const Parameter_c& p = params[i];
    switch (p.GetType()) {
      case ParamType::List:
      case ParamType::Text: {
        const char* text = RecordText(p, work, kEntryWorkSize);
        const size_t len = std::strlen(text);
        const int64_t n = PaddedTextBytes(len);
        PutWord(out + pos, static_cast<uint32_t>(n));
        pos += 4;
        std::memset(out + pos, 0, static_cast<size_t>(n));
        std::memcpy(out + pos, text, len);
        pos += static_cast<size_t>(n);
        break;
      }
      case ParamType::FloatArray: {
        const int32_t c = p.GetDecimals();
        PutWord(out + pos, static_cast<uint32_t>(c));
        pos += 4;
        for (int32_t k = 0; k < c; ++k, pos += 4) PutWord(out + pos, std::bit_cast<uint32_t>(p.GetArrayValue(k)));
        break;
      }
      case ParamType::Transient:
        break;
      default:
        PutWord(out + pos, static_cast<uint32_t>(p.GetInt()));
        pos += 4;
        break;
    }
  }
  return static_cast<int32_t>(total);
}

int32_t ParaSet_c::ReadChunk(const void* data, int32_t byteCount, int32_t set) {
  Parameter_c* params = GetSet(ClampSet(set));
  if (!params) return 0;
  if (locked_ || !data || byteCount <= 0) return byteCount;

  const uint8_t* in = static_cast<const uint8_t*>(data);
  // Only whole words count; the header words are not checked or used.
  const size_t end = static_cast<size_t>(byteCount) / 4 * 4;
  size_t pos = 12;
  for (int32_t i = 0; i < count_ && pos + 4 <= end; ++i) {
    Parameter_c& p = params[i];
    const ParamType type = p.GetType();
    // A damaged record is detected before the parameter is touched, so it and
    // every parameter after it keep their values.
    const int64_t bytes = RecordBytes(type, in, pos, end);
    if (bytes < 0) return byteCount;
    switch (type) {
      case ParamType::List:
      case ParamType::Text: {
        const char* text = reinterpret_cast<const char*>(in + pos + 4);
        // No text, or a list entry the text does not name, keeps the
        // default; a text replaces the stored one at once, never passing
        // through the default.
        if (type == ParamType::List || GetInt32(in + pos) == 0) p.ResetToDefault();
        if (GetInt32(in + pos) == 0) break;
        if (type == ParamType::List)
          p.SelectByText(text);
        else
          p.SetText(text);
        break;
      }
      case ParamType::FloatArray:
        p.ResetToDefault();
        for (int32_t k = 0; k < (bytes - 4) / 4; ++k) {
          p.SetArrayValue(k, std::bit_cast<float>(GetWord(in + pos + 4 + 4 * static_cast<size_t>(k))));
        }
        break;
      case ParamType::Transient:
        p.ResetToDefault();
        break;
      default:
        // Stored once, final: a reader never sees the default pass by.
        p.SetInt(GetInt32(in + pos));
        break;
    }
    pos += static_cast<size_t>(bytes);
  }
  return byteCount;
}

bool IsParaSetBlockSound(const ParaSet_c& set, const void* data, int32_t byteCount) {
  const Parameter_c* params = set.GetSet(0);
  if (!params || !data || byteCount <= 0) return true;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  const size_t end = static_cast<size_t>(byteCount) / 4 * 4;
  size_t pos = 12;
  for (int32_t i = 0; i < set.GetCount() && pos + 4 <= end; ++i) {
    const int64_t bytes = RecordBytes(params[i].GetType(), in, pos, end);
    if (bytes < 0) return false;
    pos += static_cast<size_t>(bytes);
  }
  return true;
}
