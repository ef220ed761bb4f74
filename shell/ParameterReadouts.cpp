/*
 * Keeps up to kMax readouts, each tying a display index to a range of instruments, and rewrites
 * their texts when a host parameter is touched. ParameterTouched finds the readouts whose range
 * holds the touched parameter's instrument, and UpdateParameterReadout picks single or range
 * writing by the readout's mode. Both ways format the target's name, value and unit, store the
 * result as an instrument's global display text and then notify the editor.
 */
#include "shell/ParameterReadouts.h"

#include <cstdio>

#include "framework/Part.h"
#include "shell/EditorNotices.h"
#include "shell/ParameterMap.h"
#include "shell/SynGloIns.h"
#include "shell/SynthThreadState.h"

namespace {

// Room for a formatted readout: name, value and unit with their spaces.
constexpr size_t kReadoutBytes = 320;

}  // namespace

void ParameterReadouts::AddParameterReadout(int32_t displayIndex, int32_t firstInstrument, int32_t endInstrument,
                                            int32_t mode, int32_t format) {
  // A readout past kMax is dropped without notice.
  if (count_ < kMax) readouts_[count_++] = Readout{displayIndex, firstInstrument, endInstrument, mode, format};
}

void ParameterReadouts::ParameterTouched(int32_t hostIndex) {
  if (hostIndex < 0 || count_ == 0) return;
  // Host indices repeat per instrument, so the remainder by stride_ is the map index: stride 100
  // and host index 205 give map index 5.
  const ParameterMap::Target target = map_.Lookup(hostIndex % stride_);
  if (target.number < 0) return;
  for (int32_t r = 0; r < count_; ++r) {
    const Readout& readout = readouts_[r];
    // endInstrument is exclusive: a readout over 0..4 covers instruments 0 to 3.
    if (target.instrument >= readout.firstInstrument && target.instrument < readout.endInstrument) {
      UpdateParameterReadout(r, hostIndex);
    }
  }
}

void ParameterReadouts::UpdateParameterReadout(int32_t readout, int32_t hostIndex) {
  const Readout* r = Get(readout);
  if (r == nullptr) return;
  const int32_t display = r->displayIndex;
  // A readout without a display index, or a touch of the display index itself, writes nothing.
  if (display < 0 || hostIndex == display) return;
  // A mode above 0 writes every instrument of the readout's range; otherwise only the instrument
  // the lookup resolved.
  if (r->mode > 0) {
    WriteReadoutRange(readout, hostIndex, display);
  } else {
    WriteReadoutText(readout, hostIndex, display);
  }
}

void ParameterReadouts::WriteReadoutText(int32_t readout, int32_t hostIndex, int32_t displayIndex) {
  const Readout* r = Get(readout);
  if (r == nullptr || r->mode > 0 || hostIndex < 0) return;
  char name[kNameBytes] = {};
  hooks_.getParameterName(hostIndex, name);
  // Only an entry flagged as readout is written; the name comes from the host index, the value
  // from the map index.
  const ParameterMap::Target target = map_.LookupForReadout(hostIndex % stride_);
  if (!target.readout || target.owner == nullptr || target.number < 0) return;
  // For an edit-instrument entry this is the current edit instrument.
  WriteInstrument(*r, name, target.owner, target.number, target.instrument);
  notices_.UpdateEditorParameter(displayIndex, InHostCallOf(owner_));
}

void ParameterReadouts::WriteReadoutRange(int32_t readout, int32_t hostIndex, int32_t displayIndex) {
  const Readout* r = Get(readout);
  if (r == nullptr || r->mode < 1 || hostIndex < 0) return;
  char name[kNameBytes] = {};
  hooks_.getParameterName(hostIndex, name);
  const ParameterMap::Target target = map_.LookupForReadout(hostIndex % stride_);
  if (!target.readout || target.owner == nullptr || target.number < 0) return;
  // Each instrument k gets its own value of the same parameter number, and a full editor refresh
  // follows each write.
  for (int32_t k = r->firstInstrument; k < r->endInstrument; ++k) {
    WriteInstrument(*r, name, target.owner, target.number, k);
    notices_.FullRefresh();
  }
  notices_.UpdateEditorParameter(displayIndex, InHostCallOf(owner_));
}

void ParameterReadouts::WriteInstrument(const Readout& readout, const char* name, Part_c* owner, int32_t number,
                                        int32_t instrument) {
  char value[kNameBytes] = {};
  char unit[kNameBytes] = {};
  owner->GetDisplay(instrument, number, value, kNameBytes);
  owner->GetUnit(instrument, number, unit, kNameBytes);
  char text[kReadoutBytes];
  // Value and unit are each bounded by kNameBytes before formatting into the larger readout
  // buffer.
  Format(text, sizeof text, readout.format, name, value, unit);
  // The formatted text replaces that instrument's global display text.
  texts_.SetText(instrument, SynGloIns_c::kGlobalDisplay, text);
}

void ParameterReadouts::Format(char* out, size_t size, int32_t format, const char* name, const char* value,
                               const char* unit) {
  if (out == nullptr || size == 0) return;
  // Format 2 gives value and unit ("3.5" and "dB" make "3.5 dB"), 3 puts the name in front, any
  // other format gives the value alone; snprintf truncates to size and always ends the string.
  if (format == 2) {
    std::snprintf(out, size, "%s %s", value, unit);
  } else if (format == 3) {
    std::snprintf(out, size, "%s %s %s", name, value, unit);
  } else {
    std::snprintf(out, size, "%s", value);
  }
}
