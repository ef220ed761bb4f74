// Parameter_c::GetDisplay: the text shown for a value, by type. Built in a
// fixed work buffer with bounded formatting, then cut to the caller's length.
#include "framework/Parameter.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kNoteNames[12] = {"C%d",  "C#%d", "D%d",  "D#%d", "E%d",  "F%d",
                                    "F#%d", "G%d",  "G#%d", "A%d",  "A#%d", "B%d"};

// Last part of a path; separators are backslash, slash and the drive colon.
const char* FileNamePart(const char* path) {
  // A path with no separator is shown whole, and one ending in a separator gives an empty name;
  // "C:\a\b.wav" gives "b.wav".
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// A cut of 0 or less, or one not shorter than the text, leaves the text as it is.
void CutAt(char* buf, int32_t c) {
  if (c > 0 && static_cast<size_t>(c) < std::strlen(buf)) buf[c] = 0;
}

}  // namespace

void Parameter_c::GetDisplay(char* out, int32_t length) const {
  const int16_t len16 = static_cast<int16_t>(length);
  if (!out || len16 <= 0) return;
  // From here on, every early return leaves an empty text in out.
  out[0] = 0;
  if (!descriptor_ || descriptor_->decimals < 0) return;
  const ParamDescriptor& d = *descriptor_;
  const int32_t v = value_;

  char buf[kDisplayBufferSize];
  // This stays when a case writes nothing, for example a note whose decimals are neither 0 nor 2.
  std::snprintf(buf, sizeof buf, "Error!");

  switch (d.type) {
    case ParamType::List: {
      if (d.decimals <= 0 || !d.entries) return;
      // The value is clamped only to test for the infinite maximum; GetEntryTextOfValue picks the
      // entry text itself.
      int32_t shown = v < d.min ? d.min : (v > d.max ? d.max : v);
      if (d.flags.Test(kParamFlagInfiniteMax) && shown == d.max)
        std::snprintf(buf, sizeof buf, "oo");
      else
        GetEntryTextOfValue(buf, sizeof buf);
      break;
    }
    case ParamType::MidiChannel:
      // Channels show one-based with two digits (value 0 shows "01"); 16 stands for all channels.
      if (v == 16)
        std::snprintf(buf, sizeof buf, "all");
      else
        std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(static_cast<int64_t>(v) + 1));
      break;
    case ParamType::Note: {
      int64_t note = 0;
      int64_t cents = 0;
      if (d.scale != 0) {
        note = static_cast<int64_t>(v) / d.scale;
        cents = static_cast<int64_t>(v) % d.scale;
      }
      // Floored octave and name index: a negative note stays inside the name
      // table and counts down from C-2 (note -1 is B-3).
      int64_t nameIndex = ((note % 12) + 12) % 12;
      // Note 60 gives 60/12 - 2 = 3 and index 0, so "C3".
      int64_t octave = (note >= 0 ? note / 12 : -((-note + 11) / 12)) - 2;
      char name[32];
      std::snprintf(name, sizeof name, kNoteNames[nameIndex], static_cast<int>(octave));
      // The name is formatted before this test, so 128 gets "all" whatever the decimals.
      if (v == 128)
        std::snprintf(buf, sizeof buf, "all");
      else if (d.decimals == 0) {
        if (d.flags.Test(kParamFlagNoteName))
          std::snprintf(buf, sizeof buf, "%s", name);
        else
          std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
      } else if (d.decimals == 2)
        std::snprintf(buf, sizeof buf, "%s %02dc", name, static_cast<int>(cents));
      break;
    }
    case ParamType::Decibel: {
      const int64_t w = v;
      // Values are fifths of a dB: -7 shows "-1.4", 12 shows "2.4", and from -50 down only whole
      // dB show ("-10").
      if (v == d.min)
        std::snprintf(buf, sizeof buf, "-oo");
      else if (w < -49)
        std::snprintf(buf, sizeof buf, "-%lld", static_cast<long long>(-w / 5));
      else if (w < 0)
        std::snprintf(buf, sizeof buf, "-%lld.%lld", static_cast<long long>(-w / 5),
                      static_cast<long long>((-w % 5) * 2));
      else
        std::snprintf(buf, sizeof buf, "%lld.%lld", static_cast<long long>(w / 5), static_cast<long long>((w % 5) * 2));
      break;
    }
    case ParamType::OffOn:
      // Only values 0 and 1 have an entry text here.
      if ((v != 0 && v != 1) || d.decimals <= 0 || !d.entries) return;
      GetEntryTextOfValue(buf, sizeof buf);
      break;
    case ParamType::Text: {
      const char* text = GetTextPointer();
      if (text[0] == 0) return;
      if (d.flags.Test(kParamFlagFileNameOnly)) text = FileNamePart(text);
      std::snprintf(buf, sizeof buf, "%s", text);
      // The last dot in the shown text is cut, after the file name part was taken.
      if (d.flags.Test(kParamFlagNoExtension)) {
        char* dot = std::strrchr(buf, '.');
        if (dot) *dot = 0;
      }
      break;
    }
    case ParamType::Pan:
      // Pan values are hundredths: -25 shows "L 0.25".
      if (v < 0)
        std::snprintf(buf, sizeof buf, "L %0.2f", v * -0.01);
      else if (v == 0)
        std::snprintf(buf, sizeof buf, "  < C >  ");
      else
        std::snprintf(buf, sizeof buf, "  %0.2f R", v * 0.01);
      break;
    default: {
      if (d.flags.Test(kParamFlagInfiniteMax) && v == d.max) {
        std::snprintf(buf, sizeof buf, "oo");
        break;
      }
      // A two-decimal percent value shows its raw integer: 1234 shows "1234", not "12.34".
      if (d.decimals == 0 || (d.decimals == 2 && d.unit && d.unit[0] == '%')) {
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v));
        break;
      }
      long q = 0;
      long r = 0;
      if (d.scale != 0) {
        q = static_cast<long>(static_cast<int64_t>(v) / d.scale);
        r = static_cast<long>(static_cast<int64_t>(v) % d.scale);
      }
      // Fixed point with exactly `decimals` zero-filled fraction digits; the
      // format is made at run time because the digit count is data.
      char format[32];
      // The sign is written by the format because q is 0 for values between -scale and 0: -5 with
      // scale 100 gives "-0.05". The cut is one longer to make room for the minus sign.
      if (r < 0) {
        std::snprintf(format, sizeof format, "-%%ld.%%0%dld", static_cast<int>(d.decimals));
        std::snprintf(buf, sizeof buf, format, -q, -r);
        CutAt(buf, d.displayCut > 0 ? d.displayCut + 1 : 0);
      } else {
        std::snprintf(format, sizeof format, "%%ld.%%0%dld", static_cast<int>(d.decimals));
        std::snprintf(buf, sizeof buf, format, q, r);
        CutAt(buf, d.displayCut);
      }
      break;
    }
  }

  // At most length-1 characters are copied, then the terminator: with length 4, "Error!" becomes
  // "Err".
  const size_t limit = static_cast<size_t>(len16) - 1;
  size_t n = std::strlen(buf);
  if (n > limit) n = limit;
  std::memcpy(out, buf, n);
  out[n] = 0;
}
