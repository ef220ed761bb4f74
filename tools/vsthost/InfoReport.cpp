/*
 * Writes a plain-text report of one plug-in instance: identity strings, unique id, decoded flags,
 * each pin's properties, program names, and each parameter's name, display, label and value.
 * Fixed-size text fields filled by the plug-in are cut at their first NUL or at the buffer's end.
 * Effect flags are spelled out by name, and any bits without a name are shown in hex.
 */
#include "tools/vsthost/InfoReport.h"

#include <cstdio>
#include <cstring>

namespace vsthost {
namespace {

// The value is printed as its unsigned bits, so -1 appears as 0xffffffff.
std::string Hex(VstInt32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Without a NUL the whole buffer is taken, so reading never goes past its size.
std::string Cut(const char* text, std::size_t size) {
  const void* end = std::memchr(text, '\0', size);
  return std::string(text, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size);
}

void WritePins(PluginInstance& plugin, std::ostream& out, const char* kind, VstInt32 count, VstInt32 opcode) {
  out << kind << "s: " << count << '\n';
  for (VstInt32 i = 0; i < count; ++i) {
    VstPinProperties pin{};
    // The pin record starts zeroed, and an answer of 0 is taken to mean the plug-in gave no
    // properties.
    const VstIntPtr known = plugin.Dispatch(opcode, i, 0, &pin);
    out << kind << ' ' << i << ": ";
    if (known == 0) {
      out << "(no properties)\n";
      continue;
    }
    out << '"' << Cut(pin.label, sizeof pin.label) << "\" short \"" << Cut(pin.shortLabel, sizeof pin.shortLabel)
        << "\" flags " << DecodePinFlags(pin.flags) << '\n';
  }
}

}  // namespace

std::string DecodeEffectFlags(VstInt32 flags) {
  static constexpr struct {
    VstInt32 bit;
    const char* name;
  } kNames[] = {
      {effFlagsHasEditor, "editor"},
      {effFlagsCanReplacing, "replacing"},
      {effFlagsProgramChunks, "chunks"},
      {effFlagsIsSynth, "synth"},
      {effFlagsNoSoundInStop, "no-sound-in-stop"},
      {effFlagsCanDoubleReplacing, "double-replacing"},
  };
  std::string text;
  // Each named bit is cleared from rest, so whatever remains is exactly the bits without a name,
  // printed after "other:".
  VstInt32 rest = flags;
  for (const auto& n : kNames) {
    if (flags & n.bit) {
      // A space goes only between names, never before the first one.
      text += text.empty() ? "" : " ";
      text += n.name;
      rest &= ~n.bit;
    }
  }
  if (rest != 0) {
    if (!text.empty()) text += ' ';
    text += "other:";
    text += Hex(rest);
  }
  // A word of zero prints "none" instead of an empty field.
  return text.empty() ? "none" : text;
}

// Only these three bits are named, and any other bits are left out of the text.
std::string DecodePinFlags(VstInt32 flags) {
  std::string text;
  if (flags & kVstPinIsActive) text += "active";
  if (flags & kVstPinIsStereo) text += text.empty() ? "stereo" : " stereo";
  if (flags & kVstPinUseSpeaker) text += text.empty() ? "speaker" : " speaker";
  return text.empty() ? "none" : text;
}

void WriteInfo(PluginInstance& plugin, std::ostream& out) {
  AEffect* e = plugin.Effect();
  out << "path: " << plugin.Library()->Path() << '\n';
  out << "name: " << plugin.Text(effGetEffectName) << '\n';
  out << "vendor: " << plugin.Text(effGetVendorString) << '\n';
  out << "product: " << plugin.Text(effGetProductString) << '\n';
  out << "vendor version: " << plugin.Dispatch(effGetVendorVersion) << '\n';
  out << "unique id: " << FourCharText(e->uniqueID) << " (" << Hex(e->uniqueID) << ")\n";
  out << "version: " << e->version << '\n';
  out << "vst version: " << plugin.Dispatch(effGetVstVersion) << '\n';
  out << "category: " << plugin.Dispatch(effGetPlugCategory) << '\n';
  out << "flags: " << DecodeEffectFlags(e->flags) << " (" << Hex(e->flags) << ")\n";
  out << "initial delay: " << e->initialDelay << '\n';
  WritePins(plugin, out, "input", e->numInputs, effGetInputProperties);
  WritePins(plugin, out, "output", e->numOutputs, effGetOutputProperties);
  out << "programs: " << e->numPrograms << '\n';
  // Each name is requested by index through effGetProgramNameIndexed, without switching the
  // current program.
  for (VstInt32 i = 0; i < e->numPrograms; ++i)
    out << "program " << i << ": " << plugin.Text(effGetProgramNameIndexed, i) << '\n';
  out << "parameters: " << e->numParams << '\n';
  // Each value comes from GetParameter, printed beside the plug-in's own display text for it.
  for (VstInt32 i = 0; i < e->numParams; ++i) {
    out << "parameter " << i << ": name \"" << plugin.Text(effGetParamName, i) << "\" display \""
        << plugin.Text(effGetParamDisplay, i) << "\" label \"" << plugin.Text(effGetParamLabel, i) << "\" value "
        << plugin.GetParameter(i) << '\n';
  }
}

}  // namespace vsthost
