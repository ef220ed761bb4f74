// The .TUN reader. A definition is plain text, one item a line:
//   note <number> = <cents>
// with blanks allowed anywhere in the numbers, "." or "," before the
// fraction, cents counted from MIDI note 0. Every other line is ignored. Files
// are read line by line as Disk_c::ReadLine gives them; bytes in memory are cut
// into the same pieces, so both paths judge a text alike.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Disk.h"
#include "shell/NoteFreqTable.h"

namespace {

// Numbers stop growing here; the note is then clamped to 0..127 and such a
// pitch lies far beyond the highest frequency a table may hold.
constexpr int64_t kNoteSaturation = 1000000;
constexpr double kCentsSaturation = 1.0e7;
constexpr double kOctavesPerCent = 0.00083333333333333;  // 1/1200
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

NoteFreqTable_c::LineKind NoteFreqTable_c::ParseLine(const char* line, int32_t* note, float* frequency) {
  if (!line) return LineKind::Ignored;
  const char* c = line;
  while (*c && static_cast<unsigned char>(*c) < '!') ++c;
  if (Lower(c[0]) != 'n' || Lower(c[1]) != 'o' || Lower(c[2]) != 't' || Lower(c[3]) != 'e') return LineKind::Ignored;
  c += 4;

  int64_t number = 0;
  bool numberDigits = false;
  for (;; ++c) {
    if (IsBlank(*c)) continue;
    if (!IsDigit(*c)) break;
    number = std::min<int64_t>(number * 10 + (*c - '0'), kNoteSaturation);
    numberDigits = true;
  }
  if (*c != '=' || !numberDigits) return LineKind::Rejected;
  ++c;

  double cents = 0.0;
  double fractionScale = 0.1;
  bool centsDigits = false;
  bool fraction = false;
  for (;; ++c) {
    if (IsBlank(*c)) continue;
    if (IsDigit(*c)) {
      const int digit = *c - '0';
      if (!fraction) {
        cents = std::min(cents * 10.0 + digit, kCentsSaturation);
      } else {
        cents += digit * fractionScale;
        fractionScale *= 0.1;
      }
      centsDigits = true;
    } else if ((*c == '.' || *c == ',') && !fraction) {
      fraction = true;
    } else {
      break;
    }
  }
  if (*c != 0 || !centsDigits) return LineKind::Rejected;

  const float f = static_cast<float>(kNoteZeroHz * std::pow(2.0, cents * kOctavesPerCent));
  if (!IsUsableFrequency(f)) return LineKind::Rejected;
  if (note) *note = static_cast<int32_t>(std::min<int64_t>(number, 127));
  if (frequency) *frequency = f;
  return LineKind::Accepted;
}

// Applies line pieces to a table. A piece that filled the whole buffer is
// held until the next one tells whether its line ended there (the next piece
// is empty: only the line end was left) or goes on. A line that goes on is
// longer than a line may be: its cut head would read as another value (the
// digits after the cut are lost), so a note line is refused whole, a
// comment stays ignored, and the rest of the line is not read as new lines.
struct NoteFreqTable_c::LineFeed {
  float* table;
  bool allAccepted = true;
  bool continuing = false;
  bool first = true;
  bool held = false;
  char heldText[kLineBufferSize] = {};

  void Piece(const char* text, int32_t n) {
    // Editors that save UTF-8 may put a byte-order mark before the first line.
    if (first && std::strncmp(text, kByteOrderMark, sizeof kByteOrderMark - 1) == 0) text += sizeof kByteOrderMark - 1;
    first = false;
    const bool filled = n >= kLineBufferSize - 1;
    if (held) {
      held = false;
      continuing = filled;
      if (n == 0) {
        Apply(heldText);
      } else if (ParseLine(heldText, nullptr, nullptr) != LineKind::Ignored) {
        allAccepted = false;
      }
      return;
    }
    if (continuing) {
      continuing = filled;
      return;
    }
    if (filled) {
      const size_t length = std::min(std::strlen(text), static_cast<size_t>(kLineBufferSize - 1));
      std::memcpy(heldText, text, length);
      heldText[length] = 0;
      held = true;
      return;
    }
    Apply(text);
  }

  // The input ended: a held piece was a whole line.
  void Finish() {
    if (held) Apply(heldText);
    held = false;
  }

  void Apply(const char* text) {
    int32_t note = 0;
    float frequency = 0.0f;
    switch (ParseLine(text, &note, &frequency)) {
      case LineKind::Accepted:
        // Entry 128 only ever comes from the built-in table or a chunk.
        table[note] = frequency;
        break;
      case LineKind::Rejected:
        allAccepted = false;
        break;
      case LineKind::Ignored:
        break;
    }
  }
};

bool NoteFreqTable_c::LoadTunFile(const char* path) {
  if (!table_ || !path || !path[0]) return false;
  Disk_c disk;
  if (!disk.OpenText(path)) return false;
  LineFeed feed{table_};
  char line[kLineBufferSize];
  for (int32_t n; (n = disk.ReadLine(line, kLineBufferSize)) >= 0;) feed.Piece(line, n);
  disk.Close();
  feed.Finish();
  return feed.allAccepted;
}

bool NoteFreqTable_c::LoadTunData(const char* data, size_t size) {
  if (!table_ || (!data && size > 0)) return false;
  LineFeed feed{table_};
  char line[kLineBufferSize];
  size_t pos = 0;
  while (pos < size) {
    // What fgets would take: up to the buffer's room, or through a line end.
    size_t take = 0;
    while (take < static_cast<size_t>(kLineBufferSize - 1) && pos + take < size) {
      if (data[pos + take++] == '\n') break;
    }
    std::memcpy(line, data + pos, take);
    line[take] = 0;
    pos += take;
    // Then what ReadLine strips.
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    feed.Piece(line, static_cast<int32_t>(n));
  }
  feed.Finish();
  return feed.allAccepted;
}
