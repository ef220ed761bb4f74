// Parameter_c texts: stored texts, list matching by entry text, names and units.
// Every copy out is bounded by the size of its destination.
#include "framework/Parameter.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Copies at most maxChars characters of src (and never more than fits) plus a
// terminator. Nothing is written when outSize <= 0.
void CopyBounded(char* out, int32_t outSize, const char* src, size_t maxChars) {
  if (!out || outSize <= 0) return;
  size_t n = 0;
  size_t limit = static_cast<size_t>(outSize) - 1;
  if (maxChars < limit) limit = maxChars;
  if (src)
    while (n < limit && src[n] != 0) ++n;
  if (n) std::memcpy(out, src, n);
  out[n] = 0;
}

int32_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t v = a + b;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

const char* Parameter_c::GetTextPointer() const {
  if (!descriptor_ || descriptor_->type != ParamType::Text) return "";
  return static_cast<const char*>(data_);
}

void Parameter_c::SetText(const char* t) {
  if (!descriptor_) return;
  if (descriptor_->type == ParamType::List) {
    SelectByText(t);
    return;
  }
  if (descriptor_->type != ParamType::Text) return;
  // The same text again changes nothing: its storage stays where it is.
  const char* stored = static_cast<const char*>(data_);
  if (std::strcmp(t ? t : "", stored) == 0) return;
  // Copy before freeing: t may be the stored text itself.
  char* copy = nullptr;
  if (t && t[0] != 0) {
    size_t n = std::strlen(t) + 1;
    copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, t, n);
  }
  ReplaceData(copy);
}

// Index of the entry of `list` that starts with t, or -1. With
// firstOccurrenceOnly only the first occurrence of t anywhere in the list counts
// (it must lie on an entry boundary); otherwise the first entry boundary where t
// occurs, so an occurrence inside or across entries does not hide a later entry.
int32_t Parameter_c::MatchEntries(const char* list, const char* t, bool firstOccurrenceOnly) const {
  const int32_t width = descriptor_->decimals;
  if (!list || !t || width <= 0) return -1;
  const size_t len = std::strlen(list);
  const size_t tl = std::strlen(t);
  const size_t step = firstOccurrenceOnly ? 1 : static_cast<size_t>(width);
  for (size_t off = 0; off + tl <= len; off += step) {
    if (std::memcmp(list + off, t, tl) != 0) continue;
    if (off % static_cast<size_t>(width) != 0) return -1;
    size_t k = off / static_cast<size_t>(width);
    return k > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? -1 : static_cast<int32_t>(k);
  }
  return -1;
}

void Parameter_c::SelectByText(const char* t) {
  if (!descriptor_ || !t) return;
  const ParamDescriptor& d = *descriptor_;
  if (!d.entries || d.decimals <= 0 || d.type == ParamType::Text || d.type == ParamType::FloatArray) return;
  // Alias strings cover the whole original list; after a raised minimum the
  // entries moved, so an alias index counts from the original minimum.
  const int32_t aliasBase = d.copiedFrom ? d.copiedFrom->min : d.min;
  // Every text that matched by its first occurrence keeps its value (stored
  // blocks rely on it); only a text that matched nowhere that way is looked
  // for at later entry boundaries.
  for (bool firstOnly : {true, false}) {
    int32_t k = MatchEntries(d.entries, t, firstOnly);
    if (k >= 0) {
      SetInt(SaturatingAdd(d.min, k));
      return;
    }
    if (!d.aliasLists) continue;
    for (const char* const* alias = d.aliasLists; *alias; ++alias) {
      k = MatchEntries(*alias, t, firstOnly);
      if (k >= 0) {
        SetInt(SaturatingAdd(aliasBase, k));
        return;
      }
    }
  }
  if (!d.aliasLists) SetInt(d.defaultValue);
}

int32_t Parameter_c::FindListValue(const char* t) const {
  if (!descriptor_ || !t) return 0;
  const ParamDescriptor& d = *descriptor_;
  if (!d.entries || d.decimals <= 0 || d.type == ParamType::Text || d.type == ParamType::FloatArray) return 0;
  int32_t k = MatchEntries(d.entries, t, false);
  return k < 0 ? 0 : SaturatingAdd(d.min, k);
}

void Parameter_c::GetText(char* out, int32_t outSize) const {
  CopyBounded(out, outSize, GetTextPointer(), static_cast<size_t>(-1));
}

void Parameter_c::GetTextString(std::string& s) const {
  const char* t = GetTextPointer();
  if (s.data() != t) s.assign(t);
}

void Parameter_c::GetEntryTextOfValue(char* out, int32_t outSize) const {
  CopyBounded(out, outSize, "", 0);
  if (!descriptor_) return;
  const ParamDescriptor& d = *descriptor_;
  if (!d.entries || d.decimals <= 0) return;
  // A value outside the range shows the nearer bound's entry; the copy stops
  // at the end of the entries text.
  int32_t v = value_ < d.min ? d.min : (value_ > d.max ? d.max : value_);
  size_t off = static_cast<size_t>(static_cast<int64_t>(v) - d.min) * static_cast<size_t>(d.decimals);
  size_t len = std::strlen(d.entries);
  if (off >= len) return;
  CopyBounded(out, outSize, d.entries + off, static_cast<size_t>(d.decimals));
}

void Parameter_c::GetName(char* out, int32_t length) const {
  CopyBounded(out, length, descriptor_ ? descriptor_->name : nullptr, static_cast<size_t>(-1));
}

void Parameter_c::GetUnit(char* out, int32_t length) const {
  CopyBounded(out, length, descriptor_ ? descriptor_->unit : nullptr, static_cast<size_t>(-1));
}

