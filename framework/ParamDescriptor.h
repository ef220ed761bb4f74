// ParamDescriptor: what the integer of a Parameter_c means. One descriptor per
// parameter index of a ParaSet_c, shared by that index in every set; a range
// override gives one parameter a private copy (copiedFrom points at the shared one).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Flags.h"

enum class ParamType : int32_t {
  Undefined = 0,
  Numeric = 1,
  List = 2,  // fixed-width entry texts, stored in chunks by text
  MidiChannel = 3,
  Note = 4,
  Decibel = 5,  // steps of 1/5 dB
  OffOn = 6,
  Text = 7,  // names, paths, commands
  FloatArray = 8,
  Pan = 9,         // numeric with its own display
  Transient = 10,  // never written to chunks
};

// Bits of ParamDescriptor::flags.
enum ParamDescriptorFlags : uint32_t {
  kParamFlagMinusInfinity = 1,  // min means minus infinity (decibel: gain 0)
  kParamFlagInfiniteMax = 2,    // max shows "oo"
  kParamFlagNoteName = 4,       // note shown by name
  kParamFlagFileNameOnly = 8,   // text shows the file name of a path
  kParamFlagNoExtension = 16,   // text shows the name without extension
};

struct ParamDescriptor {
  ParamType type = ParamType::Undefined;
  const char* name = nullptr;  // static text of the defining module
  const char* unit = nullptr;  // static text
  int32_t min = 0;
  int32_t max = 0;
  int32_t defaultValue = 0;
  float curve = 0.0f;  // linear when -0.01 <= curve <= 0.01
  // List: all entries joined, each exactly `decimals` characters.
  // Text: the initial text or null.
  const char* entries = nullptr;
  // List only: null-terminated table of older spellings of the entries, same width.
  const char* const* aliasLists = nullptr;
  // Numeric, note, decibel, MIDI channel: decimal digits; list and off/on:
  // entry width; float array: element count.
  int16_t decimals = 0;
  int16_t displayCut = 0;  // numeric: display cut to this many characters when > 0
  int32_t scale = 1;       // 10^decimals where decimals are digits, else 1
  Flags_c flags;
  const ParamDescriptor* copiedFrom = nullptr;  // set only in a private copy
  // The instance's count of writes (ParameterEpoch.h), fixed when the set is
  // made and kept by private copies; null for a set of no instance.
  std::atomic<uint32_t>* writes = nullptr;
};
