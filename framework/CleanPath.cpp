/*
 * Cleans raw text into a fixed path buffer and records whether the result is absolute. The
 * constructor cleans first and then derives the flag from the stored text, so the flag always
 * describes the cleaned form.
 */
#include "framework/CleanPath.h"

#include <cstring>
#include <string>

CleanPath::CleanPath(const char* source) {
  CleanText(source);
  UpdateAbsoluteFlag();
}

void CleanPath::CleanText(const char* source) {
  text[0] = 0;
  if (source == nullptr) return;
  std::string cleaned;
  for (size_t i = 0; source[i] != 0; ++i) {
    const char c = source[i];
    if (c == '*' || c == '?' || c == '|' || c == '"') continue;
    // Index in the cleaned text: the drive colon sits at index 1.
    if (c == ':' && cleaned.size() >= 2) continue;
    cleaned += c == '\\' ? kPathSeparator : c;
  }
  // A leading colon cannot be a drive prefix, so it is blanked and the blanks around the text are
  // trimmed: ": a b " becomes "a b".
  if (!cleaned.empty() && cleaned[0] == ':') {
    cleaned[0] = ' ';
    const size_t first = cleaned.find_first_not_of(' ');
    if (first == std::string::npos) {
      cleaned.clear();
    } else {
      cleaned = cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
    }
  }
  // A text too long for the buffer is refused, and text keeps the empty value set at the top.
  if (cleaned.size() >= static_cast<size_t>(kPathSize)) return;
  std::memcpy(text, cleaned.c_str(), cleaned.size() + 1);
}

void CleanPath::UpdateAbsoluteFlag() {
  const size_t length = std::strlen(text);
  absolute =
      (length >= 1 && text[0] == '/') || (length > 2 && pathops::HasDrivePrefix(text) && pathops::IsSeparator(text[2]));
}
